// The program as a process: a second copy started while the first runs ends at once
// and leaves every file as it was; a copy that died leaves a lock the next start takes
// over; SIGINT ends the program cleanly.
#include "ServerProcess.h"
#include "platform/Clock.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>

using testing_support::ServerProcess;

namespace {

constexpr int kFailureLimitMs = testing_support::kFailureLimitRealMs;

struct FileState {
    QByteArray bytes;
    QFile::Permissions permissions;
    bool operator==(const FileState&) const = default;
};

// Every file below the folder, with its bytes and permissions.
QMap<QString, FileState> snapshot(const QString& root) {
    QMap<QString, FileState> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files[path] = {file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"),
                       QFile::permissions(path)};
    }
    return files;
}

class Program {
public:
    Program(const QString& folder, const QProcessEnvironment& environment) {
        m_process.setProgram(folder + QStringLiteral("/Sabrel"));
        m_process.setWorkingDirectory(folder);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
    }
    ~Program() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kFailureLimitMs);
        }
    }
    bool start() {
        m_process.start();
        return m_process.waitForStarted(kFailureLimitMs);
    }
    bool waitForLine(const QString& text) {
        QElapsedTimer timer;
        timer.start();
        while (!m_output.contains(text)) {
            if (timer.elapsed() > kFailureLimitMs || m_process.state() == QProcess::NotRunning) return false;
            m_process.waitForReadyRead(100);
            m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        }
        return true;
    }
    bool waitForEnd() { return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(kFailureLimitMs); }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    QProcess& process() { return m_process; }
    QString output() {
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_output;
    }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QString m_output;
};

TEST(SabrelProcess, ASecondCopyEndsAtOnceAndChangesNothing) {
    ServerProcess server(QStringLiteral("127.0.14.7"));
    ASSERT_TRUE(server.start()) << server.diagnostics().toStdString();

    // The program folder (program, language file, key file) and the user's folders.
    const QString root = testing_support::freshFolder(QStringLiteral("tray/instance"));
    const QString programFolder = root + QStringLiteral("/program");
    const QString home = root + QStringLiteral("/home");
    for (const char* sub : {"program", "home/data/messaging-toolkit", "home/config", "home/cache", "home/runtime"})
        ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub)));
    QFile::setPermissions(home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QFile::copy(QStringLiteral(SABREL_PATH), programFolder + QStringLiteral("/Sabrel")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(SABREL_LANGUAGE_FILE), programFolder + QStringLiteral("/Sabrel.lng")));
    ASSERT_TRUE(QFile::copy(server.keyFolder() + QStringLiteral("/net.dll"), programFolder + QStringLiteral("/net.dll")));
    {
        QFile settings(home + QStringLiteral("/data/messaging-toolkit/HKEY_LOCAL_MACHINE.reg"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanto\\v1]\r\n"
                       "\"IP\"=\"127.0.14.7\"\r\n"
                       "\"Network\"=\"0\"\r\n");
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    Program first(programFolder, environment);
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitForLine(QStringLiteral("Sabrel: Available to Chat"))) << first.output().toStdString()
                                                                                  << first.errors().toStdString();
    EXPECT_TRUE(first.output().contains(QStringLiteral("Sabrel: account registered: Sabrel")));
    const QMap<QString, FileState> before = snapshot(root);
    ASSERT_TRUE(before.contains(home + QStringLiteral("/runtime/Sabrel.lock")));
    ASSERT_TRUE(before.contains(home + QStringLiteral("/config/autostart/Sabrel.desktop")));

    Program second(programFolder, environment);
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(second.waitForEnd());
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0) << second.errors().toStdString();
    EXPECT_EQ(second.output(), QString());
    EXPECT_TRUE(snapshot(root) == before);
    EXPECT_EQ(first.process().state(), QProcess::Running);
    ASSERT_TRUE(server.waitForOutput(QStringLiteral("registered and accepted")));
    EXPECT_EQ(server.countOutput(QStringLiteral("login from")), 1);

    // A copy that died leaves its lock behind: the next start takes it over and starts
    // with the stored account (whether it logs on depends on the machine having a
    // network beside loopback); SIGINT (Ctrl-C) ends it cleanly.
    first.signal(SIGKILL);
    ASSERT_TRUE(first.waitForEnd());
    Program third(programFolder, environment);
    ASSERT_TRUE(third.start());
    ASSERT_TRUE(third.waitForLine(QStringLiteral("Sabrel: Connecting..."))) << third.output().toStdString();
    testing_support::runFor(500);
    EXPECT_FALSE(third.output().contains(QStringLiteral("account registered")));
    third.signal(SIGINT);
    ASSERT_TRUE(third.waitForEnd());
    EXPECT_EQ(third.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(third.process().exitCode(), 0) << third.errors().toStdString();
    EXPECT_TRUE(third.output().contains(QStringLiteral("Sabrel: shutting down")));
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/runtime/Sabrel.lock")));
}

}  // namespace
