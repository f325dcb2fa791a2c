#pragma once
// What the end-to-end abuse tests check after each abuse: a normal login still goes
// through, a request from another address is answered, and the server's own counters
// come back to where they were.
#include "ScriptedClient.h"
#include "ServerProcess.h"
#include "platform/Clock.h"
#include "server/gateway/TcpGateway.h"
#include "support/TestSupport.h"
#include "transport/LoginCodec.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMap>
#include <QTcpSocket>
#include <QThread>

#include <functional>
#include <memory>

namespace testing_support::abuse {

using Stats = QMap<QString, qint64>;

inline const QString kUser = QStringLiteral("alice");
inline const QString kPass = QStringLiteral("wonder land");
inline constexpr int kPollRealMs = 20;
// The fastest clock at which a login never meets the login-step time-out.
inline constexpr double kLoginSafeSpeed = fastestSpeedFor(netserver::TcpGateway::kLoginStepTimeoutMs);

// The user's account (and the echo handler unless told otherwise) and the extra arguments.
inline QStringList withUser(const QStringList& extra = {}, bool echo = true) {
    QStringList arguments{QStringLiteral("--user"), kUser + QLatin1Char(':') + kPass};
    if (echo) arguments << QStringLiteral("--echo-commands");
    return arguments + extra;
}

// A normal login over TCP: pre-login, login, acceptance. The client stays logged on
// (its socket may be bound to a source address first).
inline ::testing::AssertionResult logsOn(ServerProcess& server, ScriptedClient& client) {
    using Pelorin::LoginCodec;
    if (!client.connectTo(server.address(), server.tcpPort())) return ::testing::AssertionFailure() << "no connection";
    if (!client.preLogin()) return ::testing::AssertionFailure() << "no pre-login answer";
    client.sendLogin(server.publicKey(), kUser, kPass);
    const auto plain = client.loginReply();
    if (!plain) return ::testing::AssertionFailure() << "no login reply";
    const int code = LoginCodec::parseLoginReply(*plain).code;
    if (code != LoginCodec::kReplyAccepted) return ::testing::AssertionFailure() << "login refused with " << code;
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult logsOn(ServerProcess& server) {
    ScriptedClient client;
    return logsOn(server, client);
}

// A connection from a loopback address of the test's choosing.
inline std::unique_ptr<QTcpSocket> connectFrom(const QString& source, const QString& server, quint16 port) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->bind(QHostAddress(source), 0);
    socket->connectToHost(QHostAddress(server), port);
    return socket;
}

// The HTTP status of the answer to the request sent from the source address; 0 when
// the connection ends (or the time passes) without one.
inline int httpStatus(const QString& source, const QString& server, quint16 port, const QByteArray& request) {
    const auto socket = connectFrom(source, server, port);
    if (!socket->waitForConnected(ScriptedClient::kWaitMs)) return 0;
    socket->write(request);
    QByteArray answer;
    waitUntil(
        [&] {
            answer += socket->readAll();
            return answer.contains("\r\n\r\n") || socket->state() == QAbstractSocket::UnconnectedState;
        },
        failureLimitMs(platform::Clock::speed()));
    answer += socket->readAll();
    if (!answer.startsWith("HTTP/1.1 ")) return 0;
    return answer.mid(9, 3).toInt();
}

// Asks for the server's counters until they satisfy done (real time, a limit for failures).
inline bool statsUntil(ServerProcess& server, const std::function<bool(const Stats&)>& done, Stats* last = nullptr) {
    const qint64 start = testing_support::nowMs();
    for (;;) {
        const Stats s = server.stats();
        if (last) *last = s;
        if (!s.isEmpty() && done(s)) return true;
        if (testing_support::nowMs() - start > failureLimitMs(platform::Clock::speed())) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, kPollRealMs);
        QThread::msleep(kPollRealMs);
    }
}

// Every named counter is zero.
inline std::function<bool(const Stats&)> allZero(const QStringList& names) {
    return [names](const Stats& s) {
        for (const QString& name : names)
            if (s.value(name) != 0) return false;
        return true;
    };
}

}  // namespace testing_support::abuse
