// The program as a process: a second copy started while the first runs ends at once
// and leaves every file as it was; a copy that died leaves a lock the next start takes
// over; SIGINT ends the program cleanly.
#include "SabrelProcess.h"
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
using namespace tray_test;

namespace {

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

TEST(SabrelProcess, ASecondCopyEndsAtOnceAndChangesNothing) {
    ServerProcess server(QStringLiteral("127.0.14.7"));
    ASSERT_TRUE(server.start()) << server.diagnostics().toStdString();

    // The program folder (program, language file, key file) and the user's folders.
    ProgramFolders folders;
    makeProgramFolders(QStringLiteral("tray/instance"), server.address(), server.keyFolder() + QStringLiteral("/net.dll"),
                       folders);
    if (HasFatalFailure()) return;
    const QString root = folders.root;
    const QString programFolder = folders.program;
    const QString home = folders.home;
    QProcessEnvironment environment = userEnvironment(QProcessEnvironment::systemEnvironment(), home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    SabrelProgram first(programFolder, environment);
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitForLine(QStringLiteral("Sabrel: Available to Chat"))) << first.output().toStdString()
                                                                                  << first.errors().toStdString();
    EXPECT_TRUE(first.output().contains(QStringLiteral("Sabrel: account registered: Sabrel")));
    const QMap<QString, FileState> before = snapshot(root);
    ASSERT_TRUE(before.contains(home + QStringLiteral("/runtime/Sabrel.lock")));
    ASSERT_TRUE(before.contains(home + QStringLiteral("/config/autostart/Sabrel.desktop")));

    SabrelProgram second(programFolder, environment);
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
    SabrelProgram third(programFolder, environment);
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
