// The log writer and the general helpers.
#include "platform/Error.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"
#include "tray/Cons.h"
#include "tray/General.h"
#include "tray/Loger.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/utsname.h>

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(LogerTest, AppendsOneLinePerCallCreatingTheFile) {
    const QString folder = testing_support::freshFolder(QStringLiteral("tray/loger"));
    const QString log = folder + QStringLiteral("/EmailLog.txt");
    Loger writer;
    writer.WriteLog(log, QStringLiteral("Log started: x"));
    EXPECT_EQ(contents(log), QByteArray("Log started: x\r\n"));
    writer.WriteLog(log, QStringLiteral("caf\u00e9"));
    EXPECT_EQ(contents(log), QByteArray("Log started: x\r\ncaf\xc3\xa9\r\n"));
}

TEST(LogerTest, FailureGoesToTheCaller) {
    const QString folder = testing_support::freshFolder(QStringLiteral("tray/loger-fail"));
    Loger writer;
    EXPECT_THROW(writer.WriteLog(folder + QStringLiteral("/missing/EmailLog.txt"), QStringLiteral("x")),
                 platform::Error);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/missing")));
}

TEST(ConsTest, AppPathHasNoTrailingSeparatorExceptTheRoot) {
    const struct {
        const char* folder;
        const char* expected;
    } cases[] = {{"/opt/sabrel/", "/opt/sabrel"}, {"/opt/sabrel", "/opt/sabrel"}, {"/", "/"}};
    for (const auto& c : cases) {
        platform::setLibraryFolder(QLatin1String(c.folder));
        EXPECT_EQ(Cons::AppPath(), QLatin1String(c.expected));
    }
    platform::setLibraryFolder(QString());
}

TEST(ConsTest, SaveTextFile) {
    const QString base = testing_support::freshFolder(QStringLiteral("tray/savetext"));
    const QString folder = base + QStringLiteral("/Signatures");
    // The last level is created; the text is written exactly, with no line break added.
    EXPECT_TRUE(Cons::SaveTextFile(QStringLiteral("<html>\u00e9</html>"), folder, QStringLiteral("Sig.htm")));
    EXPECT_EQ(contents(folder + QStringLiteral("/Sig.htm")), QByteArray("<html>\xc3\xa9</html>"));
    // An existing file is overwritten, shorter text included.
    EXPECT_TRUE(Cons::SaveTextFile(QStringLiteral("x"), folder, QStringLiteral("Sig.htm")));
    EXPECT_EQ(contents(folder + QStringLiteral("/Sig.htm")), QByteArray("x"));
    // A missing parent folder is not made: False, and nothing is written.
    EXPECT_FALSE(Cons::SaveTextFile(QStringLiteral("x"), base + QStringLiteral("/a/b"), QStringLiteral("Sig.htm")));
    EXPECT_FALSE(QDir(base + QStringLiteral("/a")).exists());
    // A folder where the file should be: False.
    EXPECT_FALSE(Cons::SaveTextFile(QStringLiteral("x"), base, QStringLiteral("Signatures")));
}

TEST(GeneralTest, FormatVersion) {
    EXPECT_EQ(General::FormatVersion(5, 1), QStringLiteral("5.01"));
    EXPECT_EQ(General::FormatVersion(5, 1, 2600), QStringLiteral("5.01.2600"));
    EXPECT_EQ(General::FormatVersion(4, 10), QStringLiteral("4.10"));
    EXPECT_EQ(General::FormatVersion(10, 0, 1), QStringLiteral("10.00.0001"));
    EXPECT_EQ(General::FormatVersion(0, 0), QStringLiteral("0.00"));
}

// This system is not of the NT family: its platform number is 0, with the names of the
// other family, and its version is the kernel's release as uname gives it.
TEST(GeneralTest, VersionPlatformAndDirectory) {
    struct utsname system {};
    ASSERT_EQ(::uname(&system), 0);
    const QStringList release = QString::fromLatin1(system.release).split(QRegularExpression(QStringLiteral("[^0-9]")));
    ASSERT_GE(release.size(), 2) << system.release;
    const QString expectedVersion = release[0] + QLatin1Char('.') + release[1].rightJustified(2, QLatin1Char('0'));

    qint32 id = -1;
    QString name, version;
    EXPECT_EQ(General::GetWindowsVersion(id, name, version), 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(name, QStringLiteral("Microsoft Windows 95"));
    EXPECT_EQ(version, expectedVersion);
    EXPECT_EQ(General::WindowsPlatform(), QStringLiteral("Windows"));

    const QByteArray previous = qgetenv("WINDIR");
    qputenv("WINDIR", " /srv/windows ");
    EXPECT_EQ(General::WindowsDirectory(), QStringLiteral("/srv/windows"));
    qunsetenv("WINDIR");
    EXPECT_EQ(General::WindowsDirectory(), QString());
    if (!previous.isNull()) qputenv("WINDIR", previous);
}

}  // namespace
