#pragma once
// Everything one VoSecurity raises, for the end-to-end tests of the transport against the
// server program. The server's answers to keep-alives, which come whenever one falls due
// (sooner in real time on a fast clock, and among other packets on a slow machine), are
// counted apart from the other packets. Header-only.
#include "server/commands/CommandPacketHeader.h"
#include "server/gateway/ClientSession.h"
#include "support/TestClock.h"
#include "transport/VoSecurity.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <string>

namespace testing_support {

struct ClientEvents {
    QStringList traces;
    QList<QByteArray> packets;  // keep-alive answers left out
    int keepAliveAnswers = 0;
    QList<QByteArray> loginCmds;
    int loginOK = 0;
    qint32 userId = 0;
    quint32 localIP = 0;
    QString webServer;
    int loginFailed = 0;
    qint64 loginFailedAt = -1;
    int lost = 0;

    explicit ClientEvents(Pelorin::VoSecurity& v) {
        using Pelorin::VoSecurity;
        QObject::connect(&v, &VoSecurity::DebugString, &v, [this](const QString& t) { traces << t; });
        QObject::connect(&v, &VoSecurity::PacketReceived, &v, [this](const QByteArray& p) {
            if (netserver::CommandPacketHeader::commandOf(p) == netserver::ClientSession::kKeepAliveAnswerCommand)
                ++keepAliveAnswers;
            else
                packets << p;
        });
        QObject::connect(&v, &VoSecurity::LoginCmd, &v, [this](const QByteArray& p) { loginCmds << p; });
        QObject::connect(&v, &VoSecurity::LoginOK, &v, [this](qint32 id, quint32 ip, const QString& web) {
            ++loginOK;
            userId = id;
            localIP = ip;
            webServer = web;
        });
        QObject::connect(&v, &VoSecurity::LoginFailed, &v, [this] {
            ++loginFailed;
            loginFailedAt = nowMs();
        });
        QObject::connect(&v, &VoSecurity::LostConnection, &v, [this] { ++lost; });
    }
    // How many traces contain the fragment.
    int count(const QString& fragment) const {
        int n = 0;
        for (const QString& t : traces)
            if (t.contains(fragment)) ++n;
        return n;
    }
    std::string dump() const { return traces.join(QLatin1Char('\n')).toStdString(); }
};

}  // namespace testing_support
