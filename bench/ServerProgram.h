#pragma once
// The local server program (NETSERVER_PATH) started for one benchmark, with its
// own data and key folders, on the session's own port: ready once it printed
// "ready ". Its output is read as it comes (a full pipe would stall it); "quit"
// on its input ends it.
#include "sdk/session/IMApp.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace bench_kit {

class ServerProgram {
public:
    static constexpr int kStartTimeoutMs = 30000;  // real time
    static constexpr int kStopTimeoutMs = 10000;   // real time

    // arguments: what this benchmark adds (users, contacts, settings).
    ServerProgram(const QString& address, double speed, const QStringList& arguments) {
        m_process.setProgram(QStringLiteral(NETSERVER_PATH));
        m_process.setArguments(QStringList{QStringLiteral("--address"), address, QStringLiteral("--tcp-port"),
                                           QString::number(IMApp::kTcpPort), QStringLiteral("--data"),
                                           m_dir.filePath(QStringLiteral("data")), QStringLiteral("--key-folder"),
                                           keyFolder(), QStringLiteral("--clock-speed"), QString::number(speed),
                                           QStringLiteral("--exit-on-stdin-close")} +
                               arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
            const QByteArray out = m_process.readAllStandardOutput();
            if (!m_ready) m_ready = (m_head += out).contains("ready ");
        });
        m_process.start();
        QDeadlineTimer deadline(kStartTimeoutMs);
        while (!m_ready && !deadline.hasExpired() && m_process.waitForReadyRead(kStartTimeoutMs)) {
        }
    }
    ~ServerProgram() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kStopTimeoutMs)) m_process.kill();
    }
    ServerProgram(const ServerProgram&) = delete;
    ServerProgram& operator=(const ServerProgram&) = delete;

    bool ready() const { return m_ready; }
    QString keyFolder() const { return m_dir.filePath(QStringLiteral("keys")); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_head;
    bool m_ready = false;
};

}  // namespace bench_kit
