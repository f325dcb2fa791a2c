/*
 * Runs netserver as a child process and talks to it over its standard streams. Arguments go in on
 * start(), "quit" and "stats" are written to its stdin, and its stdout is split into lines kept in
 * m_lines for one run. start() blocks until a line starting with "ready " appears and takes the
 * actual TCP port from it. Every query (output, countOutput, stats, readyPort) first pulls waiting
 * stdout through readOutput. stop() and kill() end the process and collect its last output, and
 * the destructor calls stop().
 */
#include "ServerProcess.h"

#include "support/TestSupport.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

#include <sys/resource.h>

#include <utility>

namespace testing_support {

namespace {
constexpr int kPollMs = 20;
const QString kReady = QStringLiteral("ready ");
}  // namespace

QString ServerProcess::programPath() { return QStringLiteral(NETSERVER_PATH); }

ServerProcess::ServerProcess(QString address, int tcpPort)
    : m_address(std::move(address)), m_requestedPort(tcpPort) {
    const QString name = QStringLiteral("server-") + m_address + QLatin1Char('-') + QString::number(tcpPort);
    // The folders are set up once here rather than in start(), so each restart of this object
    // reuses the same data and keys.
    m_dataFolder = freshFolder(name + QStringLiteral("/data"));
    m_keyFolder = freshFolder(name + QStringLiteral("/keys"));
    m_process.setProgram(programPath());
    // Stdout is parsed into lines; stderr is kept apart and read only by diagnostics().
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

ServerProcess::~ServerProcess() { stop(); }

bool ServerProcess::start(const QStringList& extraArguments, double clockSpeed) {
    // Stops any earlier run and drops its lines, so line counts and the ready line refer only to
    // the new run.
    stop();
    m_lines.clear();
    m_partial.clear();
    const double speed = clockSpeed > 0 ? clockSpeed : platform::Clock::speed();
    QStringList args{QStringLiteral("--address"), m_address,
                     QStringLiteral("--tcp-port"), QString::number(m_requestedPort),
                     QStringLiteral("--data"), m_dataFolder,
                     QStringLiteral("--key-folder"), m_keyFolder,
                     QStringLiteral("--clock-speed"), QString::number(speed),
                     QStringLiteral("--exit-on-stdin-close")};
    args += extraArguments;
    m_process.setArguments(args);
    // The limit is copied into the lambda because the modifier runs in the child before the
    // program starts. A limit of 0 or less leaves the inherited limit; otherwise the soft and hard
    // limits are set to the same value.
    const int limit = m_descriptorLimit;
    m_process.setChildProcessModifier([limit] {
        if (limit <= 0) return;
        const rlimit r{rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_NOFILE, &r);
    });
    m_process.start();
    if (!m_process.waitForStarted(kStartTimeoutMs)) return false;
    if (!waitForOutput(kReady, kStartTimeoutMs)) return false;
    for (const QString& line : std::as_const(m_lines)) {
        if (!line.startsWith(kReady)) continue;
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("tcp=[^ ]*:(\\d+)")).match(line);
        if (m.hasMatch()) m_tcpPort = quint16(m.captured(1).toUInt());
    }
    return true;
}

void ServerProcess::stop() {
    if (m_process.state() == QProcess::NotRunning) return;
    // Closing stdin after "quit" also ends a server started with --exit-on-stdin-close.
    m_process.write("quit\n");
    m_process.closeWriteChannel();
    const bool ended = m_process.waitForFinished(kStopTimeoutMs);
    if (!ended) {
        // The kill happens only after the wait ran out, and ended stays false, so the failure
        // below is still reported.
        m_process.kill();
        m_process.waitForFinished(kStopTimeoutMs);
    }
    // A server that crashed, failed or hung on the way out (a sanitizer report among
    // others) fails the test that ran it.
    if (!ended || m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
        ADD_FAILURE() << "netserver did not end cleanly\n" << diagnostics().toStdString();
    // Reading after the end makes the final lines available to output() and diagnostics().
    readOutput();
}

void ServerProcess::kill() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.kill();
    m_process.waitForFinished(kStopTimeoutMs);
    readOutput();
}

bool ServerProcess::running() const { return m_process.state() == QProcess::Running; }

QByteArray ServerProcess::publicKey() const {
    QFile file(m_keyFolder + QStringLiteral("/net.dll"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The first line of the key file is read as hex text; an unreadable file gives an empty array.
    return QByteArray::fromHex(file.readLine().trimmed());
}

void ServerProcess::readOutput() {
    // A line without its newline stays in m_partial until the rest arrives; whole lines are
    // decoded as UTF-8 without the newline.
    m_partial += m_process.readAllStandardOutput();
    int newline = 0;
    while ((newline = int(m_partial.indexOf('\n'))) >= 0) {
        m_lines.append(QString::fromUtf8(m_partial.left(newline)));
        m_partial.remove(0, newline + 1);
    }
}

QStringList ServerProcess::output() {
    readOutput();
    return m_lines;
}

int ServerProcess::countOutput(const QString& text) {
    readOutput();
    int n = 0;
    for (const QString& line : std::as_const(m_lines))
        if (line.contains(text)) ++n;
    return n;
}

bool ServerProcess::waitForOutput(const QString& text, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (countOutput(text) > 0) return true;
        // A final recount after expiry or exit catches a line that came in with the last read.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) return countOutput(text) > 0;
        // Keep the test's own event loop turning while the server works.
        QCoreApplication::processEvents(QEventLoop::AllEvents, kPollMs);
        m_process.waitForReadyRead(kPollMs);
    }
}

QMap<QString, qint64> ServerProcess::stats() {
    QMap<QString, qint64> values;
    if (!running()) return values;
    // Counts the existing stats lines first, so only a line written after this request ends the
    // wait.
    const int before = countOutput(QStringLiteral("stats "));
    m_process.write("stats\n");
    QDeadlineTimer deadline(kFailureLimitRealMs);
    while (countOutput(QStringLiteral("stats ")) <= before) {
        if (deadline.hasExpired() || !running()) return values;
        QCoreApplication::processEvents(QEventLoop::AllEvents, kPollMs);
        m_process.waitForReadyRead(kPollMs);
    }
    // Uses the newest stats line. Each item after the first word is split at its first '='; for
    // example, "stats sessions=3 bans=0" gives sessions 3 and bans 0. Items without '=' or
    // starting with it are skipped, and a value that is not a number becomes 0.
    for (qsizetype i = m_lines.size() - 1; i >= 0; --i) {
        if (!m_lines.at(i).startsWith(QStringLiteral("stats "))) continue;
        for (const QString& item : m_lines.at(i).split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1)) {
            const qsizetype equals = item.indexOf(QLatin1Char('='));
            if (equals > 0) values.insert(item.left(equals), item.mid(equals + 1).toLongLong());
        }
        break;
    }
    return values;
}

quint16 ServerProcess::readyPort(const QString& name) {
    for (const QString& line : output()) {
        if (!line.startsWith(kReady)) continue;
        const QRegularExpressionMatch m =
            QRegularExpression(QLatin1Char(' ') + QRegularExpression::escape(name) + QStringLiteral("=[^ ]*:(\\d+)"))
                .match(line);
        if (m.hasMatch()) return quint16(m.captured(1).toUInt());
    }
    return 0;
}

QString ServerProcess::diagnostics() {
    readOutput();
    // The exit code means something only once the process has ended.
    return QStringLiteral("stderr: ") + QString::fromUtf8(m_process.readAllStandardError()) +
           QStringLiteral("\nexit: ") + QString::number(m_process.exitCode()) + QStringLiteral("\noutput:\n") +
           m_lines.join(QLatin1Char('\n'));
}

}  // namespace testing_support
