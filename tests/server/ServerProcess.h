#pragma once
// Starts the netserver program as a separate process for end-to-end tests: on its
// own loopback address, with fresh data and key folders, at the test's clock speed.
// It waits for the server's "ready" line, collects its output lines and stops it
// (the server also ends by itself when the test process goes away).
#include "support/TestSupport.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testing_support {

class ServerProcess {
public:
    static constexpr int kDefaultTcpPort = 12890;
    // Real time, limits for failures only: a sanitizer build on a loaded machine
    // can take many seconds to start, or to check its memory on the way out.
    static constexpr int kStartTimeoutMs = kFailureLimitRealMs;
    static constexpr int kStopTimeoutMs = 60000;

    // address: the server's own 127.0.0.x; tcpPort 0 lets the system choose.
    explicit ServerProcess(QString address, int tcpPort = kDefaultTcpPort);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the server with the extra arguments (faults, users, replies). The data
    // and key folders are kept between starts of the same object, so a restart sees
    // the accounts and the key of the previous run. The clock speed defaults to the
    // test process's own.
    bool start(const QStringList& extraArguments = {}, double clockSpeed = 0);
    // Asks the server to quit and waits for it; kills it when it does not end. A
    // server that does not end cleanly (exit code 0) fails the running test.
    void stop();
    // Kills the server at once (no clean end, sockets reset by the system), as a
    // crash would; the test goes on.
    void kill();
    bool running() const;

    // Starts later servers with at most this many open descriptors (0: the system's).
    void setDescriptorLimit(int limit) { m_descriptorLimit = limit; }
    // What the server holds now, from its "stats" line (name -> value); empty when no
    // answer came.
    QMap<QString, qint64> stats();
    // The address and port of a gateway named in the ready line ("udp", "http", ...).
    quint16 readyPort(const QString& name);

    QString address() const { return m_address; }
    quint16 tcpPort() const { return m_tcpPort; }
    QString dataFolder() const { return m_dataFolder; }
    QString keyFolder() const { return m_keyFolder; }  // give it to VoSecurity::SetNetPath
    // The server's public value, read from the key file.
    QByteArray publicKey() const;

    // Output lines so far (reads what is waiting).
    QStringList output();
    // Waits (real time) until a line containing the text has appeared.
    bool waitForOutput(const QString& text, int timeoutMs = kFailureLimitRealMs);
    int countOutput(const QString& text);
    // Standard error and the exit details, for failure messages.
    QString diagnostics();

    static QString programPath();

private:
    void readOutput();

    QString m_address;
    int m_requestedPort;
    quint16 m_tcpPort = 0;
    QString m_dataFolder;
    QString m_keyFolder;
    QProcess m_process;
    QByteArray m_partial;
    QStringList m_lines;
    int m_descriptorLimit = 0;
};

}  // namespace testing_support
