/*
 * Wraps a QProcess running the peer program. Arguments come from SessionPeerOptions::ToArguments,
 * commands go to its standard input, and its standard output is cut into lines stored in m_lines.
 * Every query first takes in new output through readLines. m_lines only grows, so positions in it
 * stay valid, and ask uses the count from before sending to skip older replies. The destructor
 * calls stop, which turns an unclean end into a failure of the running test.
 */
#include "SessionPeerProcess.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace session_ft_test {

SessionPeerProcess::~SessionPeerProcess() { stop(); }

bool SessionPeerProcess::start(const QString& program, const SessionPeerOptions& options) {
    // Standard error goes straight to this process's own, so reports written there show in the
    // test output, while standard output stays readable here.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, options.ToArguments());
    return m_process.waitForStarted(kStartTimeoutMs);
}

void SessionPeerProcess::send(const QString& line) {
    m_process.write((line + QLatin1Char('\n')).toUtf8());
    m_process.waitForBytesWritten(kStopTimeoutMs);
}

void SessionPeerProcess::readLines() {
    // Nothing can be read before start or once the device is closed.
    if (!m_process.isOpen()) return;
    m_partial += m_process.readAllStandardOutput();
    qsizetype newline = 0;
    while ((newline = m_partial.indexOf('\n')) >= 0) {
        // An unfinished last line stays in m_partial until its newline arrives.
        m_lines << QString::fromUtf8(m_partial.left(newline)).trimmed();
        m_partial.remove(0, newline + 1);
    }
}

QStringList SessionPeerProcess::lines() {
    readLines();
    return m_lines;
}

QStringList SessionPeerProcess::linesStartingWith(const QString& prefix) {
    readLines();
    QStringList out;
    for (const QString& l : std::as_const(m_lines))
        if (l.startsWith(prefix)) out << l;
    return out;
}

QString SessionPeerProcess::lineAfter(int first, const QString& prefix) {
    readLines();
    for (int i = first; i < m_lines.size(); ++i)
        if (m_lines[i].startsWith(prefix)) return m_lines[i];
    return {};
}

QString SessionPeerProcess::waitForLine(const QString& prefix, int nominalMs) {
    QString found;
    testing_support::waitUntil(
        [&] {
            found = lineAfter(0, prefix);
            // Also stops once the process has ended, so a crashed peer gives an empty result at
            // once instead of after the whole nominal limit.
            return !found.isEmpty() || m_process.state() == QProcess::NotRunning;
        },
        nominalMs);
    return found;
}

QString SessionPeerProcess::ask(const QString& line, const QString& replyPrefix, int nominalMs) {
    readLines();
    // Only lines at or after this index count as replies: with 5 lines stored, the search starts
    // at m_lines[5].
    const int first = int(m_lines.size());
    send(line);
    QString found;
    testing_support::waitUntil(
        [&] {
            found = lineAfter(first, replyPrefix);
            return !found.isEmpty() || m_process.state() == QProcess::NotRunning;
        },
        nominalMs);
    return found;
}

void SessionPeerProcess::stop() {
    // Nothing to do if the process never started or has already ended, so a stop followed by the
    // destructor's stop does nothing the second time.
    if (m_process.state() == QProcess::NotRunning) return;
    send(QStringLiteral("quit"));
    // Closing its input also ends the peer, since end of input makes it finish, even if it did not
    // act on quit.
    m_process.closeWriteChannel();
    const bool ended = m_process.waitForFinished(kStopTimeoutMs);
    if (!ended) {
        // Killed only after the real-time limit. The test is still failed below, because ended
        // stays false.
        m_process.kill();
        m_process.waitForFinished(kStopTimeoutMs);
    }
    // Read after the end so that dump in a failure message includes the last lines, such as "Bye".
    readLines();
    if (!ended || m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
        ADD_FAILURE() << "session_ft_peer did not end cleanly\n" << dump().toStdString();
}

QString SessionPeerProcess::dump() {
    readLines();
    return m_lines.join(QLatin1Char('\n'));
}

}  // namespace session_ft_test
