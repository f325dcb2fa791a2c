#pragma once
// Runs session_ft_peer for a test: starts it, sends it command lines and reads its
// output lines. Every wait keeps this process's event loop turning (its own session
// works meanwhile) and is bounded in nominal time, as testing_support::waitUntil.
#include "SessionFtPeerApp.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace session_ft_test {

class SessionPeerProcess {
public:
    // Real time, limits for failures only (see ServerProcess).
    static constexpr int kStartTimeoutMs = testing_support::kFailureLimitRealMs;
    static constexpr int kStopTimeoutMs = 60000;

    SessionPeerProcess() = default;
    ~SessionPeerProcess();
    SessionPeerProcess(const SessionPeerProcess&) = delete;
    SessionPeerProcess& operator=(const SessionPeerProcess&) = delete;

    bool start(const QString& program, const SessionPeerOptions& options);
    // Sends one command line.
    void send(const QString& line);
    // Sends the command and waits for the first line after it that starts with the
    // prefix; gives that line, or an empty text.
    QString ask(const QString& line, const QString& replyPrefix, int nominalMs);
    // Waits for a line that starts with the prefix (from the first line on).
    QString waitForLine(const QString& prefix, int nominalMs);
    // Lines so far that start with the prefix.
    QStringList linesStartingWith(const QString& prefix);
    QStringList lines();
    // Sends "quit" and waits for the end; a program that does not end, or ends
    // with a failure (a sanitizer report among others), fails the running test.
    void stop();
    // Everything it printed, for failure messages.
    QString dump();

private:
    void readLines();
    QString lineAfter(int first, const QString& prefix);

    QProcess m_process;
    QByteArray m_partial;
    QStringList m_lines;
};

}  // namespace session_ft_test
