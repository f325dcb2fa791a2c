#pragma once
// The yardstick of the file-transfer benchmarks: a plain HTTP download of the same
// file over loopback, by curl from a local HTTP server, in the same run.
#include "BenchKit.h"
#include "platform/HttpFileServer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace bench_kit {

// Seconds curl takes to fetch source from an HTTP server on address into target;
// -1 on failure (also when curl is missing or takes longer than limitMs).
inline double curlSeconds(const QString& source, const QString& target, const QString& address, int limitMs) {
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) return -1;
    platform::HttpFileServer server;
    server.setLocalAddress(QHostAddress(address));
    server.setLocalPort(0);
    QObject::connect(&server, &platform::HttpFileServer::RequestDone, [&](int user, int index) {
        server.Request(user, index)->SetResponseFile(source);
        server.SendResponse(user);
    });
    server.Listen();
    QProcess process;
    QElapsedTimer t;
    t.start();
    process.start(curl, {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"), target,
                         QStringLiteral("http://") + address + QLatin1Char(':') + QString::number(server.LocalPort()) +
                             QStringLiteral("/file")});
    if (!pump([&] { return process.state() == QProcess::NotRunning; }, limitMs)) return -1;
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? seconds : -1;
}

inline bool sameFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll() == data;
}

}  // namespace bench_kit
