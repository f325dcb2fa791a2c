// The program without the server's key file, on a virtual display: its start-up shows one
// box that reports the missing key. SIGINT or SIGTERM while that box is open, or after it
// was answered, ends the program: the box closes, nothing spins, and the shut-down shows
// no second box. A pipe in the key file's place is reported the same way instead of
// holding the program in its open for ever. The test skips only where Xvfb cannot start.
#include "SabrelProcess.h"
#include "VirtualDisplay.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace tray_test;

namespace {

constexpr int kDisplayNumber = 95;
constexpr int kFailureLimitMs = testing_support::kFailureLimitRealMs;
// CPU time the program may use from the moment its box is seen until it has ended. A
// clean end needs a small part of it; a loop that spins uses it up within seconds.
constexpr qint64 kCpuAllowanceMs = 5000;
// No server answers here: without a key no logon gets as far as sending anything.
const QString kServerAddress = QStringLiteral("127.0.14.9");

// The CPU time (user and system) a running process has used; -1 once it is gone.
qint64 cpuMs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = stat.readAll();
    // The fields after the program's name, from the state on: utime and stime are the
    // 12th and 13th of them.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    return (fields[11].toLongLong() + fields[12].toLongLong()) * 1000 / ::sysconf(_SC_CLK_TCK);
}

// The program's boxes open on the display: its visible windows titled "Sabrel".
QStringList boxes(const VirtualDisplay& display) {
    const auto found = display.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                               QStringLiteral("--name"), QStringLiteral("^Sabrel$")});
    return found ? found->split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
}

enum class KeyFile { Missing, Pipe };
enum class Moment { BoxOpen, BoxAnswered };

}  // namespace

TEST(StartupBoxUnderXvfb, ASignalEndsTheProgramWithoutASecondBox) {
    VirtualDisplay display(kDisplayNumber);
    QString reason;
    if (!display.startServer(reason)) GTEST_SKIP() << "Xvfb cannot start here: " << reason.toStdString();

    const struct {
        const char* name;
        KeyFile key;
        Moment moment;
        int signal;
    } cases[] = {
        {"missing-sigint", KeyFile::Missing, Moment::BoxOpen, SIGINT},
        {"missing-sigterm", KeyFile::Missing, Moment::BoxOpen, SIGTERM},
        {"pipe-sigint", KeyFile::Pipe, Moment::BoxOpen, SIGINT},
        {"answered-sigint", KeyFile::Missing, Moment::BoxAnswered, SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolders folders;
        makeProgramFolders(QStringLiteral("tray/startup-box/") + QLatin1String(c.name), kServerAddress, QString(),
                           folders);
        if (HasFatalFailure()) return;
        if (c.key == KeyFile::Pipe) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(folders.program + QStringLiteral("/net.dll")).constData(), 0600), 0);
        }
        SabrelProgram program(folders.program, userEnvironment(display.environment(QString()), folders.home));
        ASSERT_TRUE(program.start());

        // The one box of the start-up.
        QStringList open;
        QElapsedTimer waited;
        waited.start();
        while (open.isEmpty() && program.process().state() != QProcess::NotRunning && waited.elapsed() < kFailureLimitMs) {
            open = boxes(display);
            // Waiting on the process notices at once a program that ended without a box.
            if (open.isEmpty()) program.process().waitForFinished(50);
        }
        ASSERT_EQ(open.size(), 1) << program.output().toStdString() << program.errors().toStdString();
        const qint64 pid = program.process().processId();
        const qint64 cpuAtBox = cpuMs(pid);
        ASSERT_GE(cpuAtBox, 0);
        if (c.moment == Moment::BoxAnswered) {
            // OK; the start-up goes on and the main loop runs.
            ASSERT_TRUE(display.run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                                                                open.first(), QStringLiteral("key"), QStringLiteral("Return")})
                            .has_value());
            ASSERT_TRUE(program.waitForLine(QStringLiteral("Sabrel: Connecting..."))) << program.output().toStdString();
            open = boxes(display);  // none, unless a stalled machine let the retry's box come first
        }

        program.signal(c.signal);
        QStringList shownAfter;  // boxes that were not open when the signal came
        qint64 cpu = cpuAtBox;
        waited.restart();
        while (program.process().state() != QProcess::NotRunning && waited.elapsed() < kFailureLimitMs &&
               cpu - cpuAtBox < kCpuAllowanceMs) {
            for (const QString& box : boxes(display))
                if (!open.contains(box) && !shownAfter.contains(box)) shownAfter << box;
            if (const qint64 now = cpuMs(pid); now >= 0) cpu = now;
            program.process().waitForFinished(100);
        }
        EXPECT_LT(cpu - cpuAtBox, kCpuAllowanceMs) << "CPU time used since the box opened";
        EXPECT_TRUE(shownAfter.isEmpty()) << "boxes shown after the signal: " << shownAfter.join(QLatin1Char(' ')).toStdString();
        ASSERT_EQ(program.process().state(), QProcess::NotRunning) << program.output().toStdString();
        EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.process().exitCode(), 0) << program.errors().toStdString();
        EXPECT_TRUE(program.output().contains(QStringLiteral("Sabrel: shutting down"))) << program.output().toStdString();
        EXPECT_TRUE(boxes(display).isEmpty());
    }
}
