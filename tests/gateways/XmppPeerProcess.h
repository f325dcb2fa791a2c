#pragma once
// Runs a peer program for a test (xmpp_peer: a plain XMPP party; gateway_peer: a
// party of one simulated network) in its own process, driven by command lines,
// whose events come back as lines. Every wait keeps this process's
// event loop turning and is bounded in nominal time (testing_support::waitUntil).
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

namespace gateway_tests {

class XmppPeerProcess {
public:
    static constexpr int kStopTimeoutMs = 60000;  // real time, a limit for failures only

    ~XmppPeerProcess() { stop(); }

#ifdef XMPP_PEER_PATH
    // Starts xmpp_peer against the server at host:port, trusting the CA file.
    bool start(const QString& host, quint16 port, const QString& caFile) {
        return startProgram(QStringLiteral(XMPP_PEER_PATH), {host, QString::number(port), caFile});
    }
#endif
    bool startProgram(const QString& program, const QStringList& arguments) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
        return m_process.waitForStarted(testing_support::kFailureLimitRealMs);
    }
    void send(const QString& line) {
        m_process.write((line + QLatin1Char('\n')).toUtf8());
        m_process.waitForBytesWritten(kStopTimeoutMs);
    }
    // Waits until the line has come (from the first line on).
    bool saw(const QString& line, int nominalMs) {
        return testing_support::waitUntil([&] { return lines().contains(line) || !running(); }, nominalMs) &&
               lines().contains(line);
    }
    qsizetype count(const QString& line) { return lines().count(line); }
    QStringList linesStartingWith(const QString& prefix) {
        QStringList out;
        for (const QString& l : lines())
            if (l.startsWith(prefix)) out << l;
        return out;
    }
    QStringList lines() {
        m_partial += m_process.readAllStandardOutput();
        qsizetype newline = 0;
        while ((newline = m_partial.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_partial.left(newline));
            m_partial.remove(0, newline + 1);
        }
        return m_lines;
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // Ends the peer; one that does not end cleanly fails the running test.
    void stop() {
        if (!running()) return;
        send(QStringLiteral("quit"));
        m_process.closeWriteChannel();
        const bool ended = m_process.waitForFinished(kStopTimeoutMs);
        if (!ended) {
            m_process.kill();
            m_process.waitForFinished(kStopTimeoutMs);
        }
        if (!ended || m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
            ADD_FAILURE() << "the peer program did not end cleanly\n" << dump().toStdString();
    }
    QString dump() { return lines().join(QLatin1Char('\n')); }

private:
    QProcess m_process;
    QByteArray m_partial;
    QStringList m_lines;
};

}  // namespace gateway_tests
