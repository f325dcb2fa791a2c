/*
 * Tests ErrorReport's pure formatting helpers first: version numbers, path shortening, operating
 * system text, the full report text and description wrapping. The ReportErrorTest cases then
 * follow a failure from Globals::ReportError, from Collection2's reporter and from frmError into
 * Error.log. The fixture points the library folder at a fresh folder so each test reads only its
 * own log, and resets the folder and the global modeless flag afterwards. The last tests cover the
 * fallback to the user's data folder when the library folder cannot be written, and frmError's
 * rule of logging again on activation only when the user's description has changed.
 */
#include "sdk/model/ErrorReport.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMTypes.h"
#include "sdk/model/frmError.h"
#include "support/TestSupport.h"

#include "platform/Collection2.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Every report is framed by this line, an apostrophe, 70 dashes and CRLF. A report's text opens
// with a bare CRLF and then this line, and it closes with this line.
const QString kDashes = QLatin1Char('\'') + QString(70, QLatin1Char('-')) + QStringLiteral("\r\n");

QString readLog(const QString& folder) {
    QFile f(QDir(folder).filePath(QStringLiteral("Error.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The minor part is padded to two digits and the revision to four; wider values are kept in full.
// Leaving out the revision gives only major.minor.
TEST(ErrorReport, FormatsVersions) {
    EXPECT_EQ(ErrorReport::FormatVersion(1, 0, 892), QStringLiteral("1.00.0892"));
    EXPECT_EQ(ErrorReport::FormatVersion(5, 1), QStringLiteral("5.01"));
    EXPECT_EQ(ErrorReport::FormatVersion(0, 1, 0), QStringLiteral("0.01.0000"));
    EXPECT_EQ(ErrorReport::FormatVersion(12, 345, 12345), QStringLiteral("12.345.12345"));
}

// Paths of up to 45 characters stay as they are. Longer ones have their leading folders replaced
// by "..." one at a time, from the left, until the path fits. "C:\Program Files\Common
// Files\Kelmora\Kelmora.dll" has 49 characters; replacing "Program Files" gives 39, so shortening
// stops there.
TEST(ErrorReport, ShortensLongPathsFromTheLeft) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("C:\\Kelmora\\Kelmora.dll"), QStringLiteral("C:\\Kelmora\\Kelmora.dll")},
        {QStringLiteral("C:\\") + QString(42, QLatin1Char('k')), QStringLiteral("C:\\") + QString(42, QLatin1Char('k'))},
        {QStringLiteral("C:\\Program Files\\Common Files\\Kelmora\\Kelmora.dll"),
         QStringLiteral("C:\\...\\Common Files\\Kelmora\\Kelmora.dll")},
        {QStringLiteral("C:\\Program Files\\Common Files\\Shared Components\\Messaging\\Kelmora.dll"),
         QStringLiteral("C:\\...\\...\\...\\Messaging\\Kelmora.dll")},
        {QStringLiteral("/home/builder/work/main/build/m/sdk/libKelmora.so"),
         QStringLiteral("/.../.../work/main/build/m/sdk/libKelmora.so")},
        // No folder left to drop: the path stays as long as it is.
        {QStringLiteral("C:\\") + QString(60, QLatin1Char('x')), QStringLiteral("C:\\") + QString(60, QLatin1Char('x'))},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorReport::ShortenPath(c.in), c.out) << c.in.toStdString();
    // The root "C:\" plus 42 characters is exactly 45, the longest path that is kept unchanged.
    EXPECT_EQ(ErrorReport::ShortenPath(QStringLiteral("C:\\") + QString(42, QLatin1Char('k'))).size(), 45);
}

// The build is the low 16 bits of the given value: 0x040A08AE gives 0x08AE = 2222, and 70000 −
// 65536 = 4464. The minor version is padded to two digits. The NT platform ignores the name it is
// given.
TEST(ErrorReport, DescribesTheOperatingSystem) {
    const struct {
        platform::SystemVersion v;
        const char* text;
    } cases[] = {
        {{platform::kPlatformWin32NT, QStringLiteral("ignored"), 5, 1, 2600}, "Microsoft Windows NT Vers: 5.01 Build: 2600"},
        {{platform::kPlatformWin32Windows, QString(), 4, 10, 0x040A08AE}, "Microsoft Windows 95 Vers: 4.10 Build: 2222"},
        {{platform::kPlatformOther, QStringLiteral("Debian GNU/Linux 12"), 6, 1, 70000},
         "Debian GNU/Linux 12 Vers: 6.01 Build: 4464"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorReport::OperatingSystemText(c.v), QString::fromUtf8(c.text));
}

// Each field is written as a label, a tab, the value and CRLF, in a fixed order. The error
// description is the exception: it starts on its own line after its label.
TEST(ErrorReport, TextHasEveryFieldInOrder) {
    ErrorReport r;
    r.title = QStringLiteral("Kelmora");
    r.module = QStringLiteral("ServerBrumelcore");
    r.procedure = QStringLiteral("Collection2.Add");
    r.line = 120;
    r.number = 9;
    r.category = QStringLiteral("Runtime Error");
    r.description = QStringLiteral("Subscript out of range");
    r.programVersion = QStringLiteral("1.00.0892");
    r.fileTime = QStringLiteral("3/5/24 7:08 AM");
    r.programPath = QStringLiteral("/opt/kelmora/libKelmora.so");
    r.operatingSystem = QStringLiteral("Microsoft Windows NT Vers: 5.01 Build: 2600");
    // 5 March 2024 fell on a Tuesday, which the weekday name in the expected Time line must match.
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
    const QString expected = QStringLiteral("\r\n") + kDashes +
                             QStringLiteral("Error in: \tKelmora\r\n"
                                            "Time: \tTuesday Mar 05,2024 @ 07:08:09\r\n"
                                            "Version: \t1.00.0892\r\n"
                                            "File Time: \t3/5/24 7:08 AM\r\n"
                                            "Program Path: \t/opt/kelmora/libKelmora.so\r\n"
                                            "Operating System: \tMicrosoft Windows NT Vers: 5.01 Build: 2600\r\n"
                                            "Module: \tServerBrumelcore\r\n"
                                            "Procedure: \tCollection2.Add\r\n"
                                            "Line Number: \t120\r\n"
                                            "Error Number: \t9\r\n"
                                            "Error Category: \tRuntime Error\r\n"
                                            "Error Description: \r\nSubscript out of range\r\n") +
                             kDashes;
    EXPECT_EQ(r.Text(when), expected);

    // Blank descriptions leave the user's block out.
    for (const char* blank : {"", "   ", " \n \t "}) {
        r.userDescription = QString::fromUtf8(blank);
        EXPECT_EQ(r.Text(when), expected) << '"' << blank << '"';
    }

    // Each line of the user's text is prefixed with an apostrophe and a tab. The block is set
    // between two bare apostrophe lines, after the error description.
    r.userDescription = QStringLiteral("Clicked Send twice.\nThen it failed.");
    EXPECT_TRUE(r.Text(when).endsWith(QStringLiteral("Subscript out of range\r\n"
                                                     "User Description: \r\n'\r\n"
                                                     "'\tClicked Send twice.\r\n"
                                                     "'\tThen it failed.\r\n"
                                                     "'\r\n") +
                                      kDashes));
}

// Words wrap so that no line exceeds 65 columns, and a CRLF in the input starts a new line. A
// 70-character word with no spaces is cut into 65 and 5 characters.
TEST(ErrorReport, DescriptionLinesWrapAtSixtyFiveColumns) {
    const QString words = QStringLiteral("lorem ipsum dolor sit amet ").repeated(6).trimmed();
    const QStringList lines = ErrorReport::DescriptionLines(words + QStringLiteral("\r\n") + QString(70, QLatin1Char('z')));
    ASSERT_GE(lines.size(), 4);
    for (const QString& l : lines) EXPECT_LE(l.size(), 65) << l.toStdString();
    // Joining every line except the last two with spaces gives back the original words, which
    // shows breaks fall only at spaces.
    EXPECT_EQ(lines.mid(0, lines.size() - 2).join(QLatin1Char(' ')), words);
    EXPECT_EQ(lines[lines.size() - 2], QString(65, QLatin1Char('z')));
    EXPECT_EQ(lines.last(), QString(5, QLatin1Char('z')));
}

class ReportErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testing_support::freshFolder(QStringLiteral("sdk-error-log"));
        platform::setLibraryFolder(folder);
    }
    void TearDown() override {
        platform::setLibraryFolder(QString());
        Globals::SetModelessFormsAllowed(false);
    }

    // Reports a failure the way an event handler does; gives the line it reported.
    int reportFailure(int number, const char* procedure = "IMApp.Server_LoginCmd") {
        try {
            // This description is never logged (see the check on "own description" below). The log
            // shows the text looked up for the number instead.
            throw platform::Error(number, QStringLiteral("own description"), QStringLiteral("Kelmora"));
        } catch (...) {
            Globals::ReportError(QString::fromUtf8(procedure), __LINE__);
            // The line just above is the ReportError call, so the value returned equals the
            // __LINE__ it passed, which the log's Line Number must show.
            return __LINE__ - 1;
        }
    }

    QString folder;
    testing_support::DialogRecorder dialogs;
};

TEST_F(ReportErrorTest, WithoutAFormTheReportGoesToTheLog) {
    // No widgets application runs here, so even an allowing host gets no window.
    Globals::SetModelessFormsAllowed(true);
    const int line = reportFailure(53);
    EXPECT_TRUE(dialogs.requests().isEmpty());

    const QString log = readLog(folder);
    EXPECT_TRUE(log.startsWith(QStringLiteral("\r\n") + kDashes)) << log.toStdString();
    EXPECT_TRUE(log.endsWith(kDashes));
    for (const QString& part : {QStringLiteral("Error in: \tKelmora\r\n"), QStringLiteral("Version: \t0.01.0000\r\n"),
                                QStringLiteral("Module: \tServerBrumelcore\r\n"),
                                QStringLiteral("Procedure: \tIMApp.Server_LoginCmd\r\n"),
                                QStringLiteral("Line Number: \t%1\r\n").arg(line),
                                QStringLiteral("Error Number: \t53\r\n"),
                                QStringLiteral("Error Category: \tRuntime Error\r\n"),
                                QStringLiteral("Error Description: \r\nFile not found\r\n"),
                                QStringLiteral("/libKelmora.so")})
        EXPECT_TRUE(log.contains(part)) << part.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("own description")));
    // The library's file closes the report, under its versioned name as loaded.
    EXPECT_TRUE(log.contains(QFileInfo(Globals::LibraryFile()).fileName() + QStringLiteral("\r\n")));

    // A later report is appended after the first.
    reportFailure(9, "IMApp.tmr_Timer");
    const QString both = readLog(folder);
    // The first report is kept as it was, and the second is appended with its own leading CRLF and
    // dash line.
    EXPECT_TRUE(both.startsWith(log));
    EXPECT_EQ(both.count(QStringLiteral("Error in: ")), 2);
    EXPECT_TRUE(both.mid(log.size()).startsWith(QStringLiteral("\r\n") + kDashes));
}

TEST_F(ReportErrorTest, UnknownNumbersStillGetADescription) {
    reportFailure(IMErrorCode_NotConnected);
    const QString log = readLog(folder);
    const qsizetype at = log.indexOf(QStringLiteral("Error Description: \r\n"));
    ASSERT_GE(at, 0);
    // Section 1 is the text between the first and second CRLF from the header on, which is the
    // description line itself.
    const QString description = log.mid(at).section(QStringLiteral("\r\n"), 1, 1);
    EXPECT_FALSE(description.trimmed().isEmpty());
}

TEST_F(ReportErrorTest, CollectionFailuresReachTheLog) {
    platform::Collection2<int> list(Globals::CollectionReporter());
    list.Add(1, QStringLiteral("a"));
    // This Add fails and returns false. The collection reports the failure through Globals'
    // reporter, so it reaches the log under procedure Collection2.Add with number 5.
    EXPECT_FALSE(list.Add(2, QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("a")));
    const QString log = readLog(folder);
    EXPECT_TRUE(log.contains(QStringLiteral("Procedure: \tCollection2.Add\r\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("Error Number: \t5\r\n")));
}

TEST_F(ReportErrorTest, UnwritableLibraryFolderFallsBackToTheUsersFolder) {
    // A folder below a plain file can never be created, whoever runs the test.
    QFile blocker(QDir(folder).filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Qt's test mode points QStandardPaths at test locations, so the fallback log does not touch
    // the user's real data folder.
    QStandardPaths::setTestModeEnabled(true);
    const QString userLog = QDir(platform::userDataFolder()).filePath(QStringLiteral("Error.log"));
    // Leftover text from earlier runs could make the contains check pass on its own, so the log is
    // removed first.
    QFile::remove(userLog);
    // No folder can be created below a plain file, so writing to the library folder fails. The
    // report then goes to userDataFolder, which LogFolder reports afterwards.
    platform::setLibraryFolder(blocker.fileName() + QStringLiteral("/sub"));

    reportFailure(70);
    EXPECT_TRUE(readLog(platform::userDataFolder()).contains(QStringLiteral("Error Number: \t70\r\n")));
    EXPECT_EQ(frmError::LogFolder(), platform::userDataFolder());
    QFile::remove(userLog);
    QStandardPaths::setTestModeEnabled(false);
}

TEST_F(ReportErrorTest, ReactivationLogsOnlyWhatIsNew) {
    const auto form = std::make_shared<frmError>();
    // ErrMsg logs right away, without any activation, as the count of 1 below shows.
    form->ErrMsg(QStringLiteral("ServerBrumelcore"), QStringLiteral("IMApp.Server_PacketReceived"), 7, 13,
                 QStringLiteral("Protocol"));
    EXPECT_EQ(readLog(folder).count(QStringLiteral("Error in: ")), 1);
    EXPECT_TRUE(readLog(folder).contains(QStringLiteral("Error Category: \tProtocol\r\n")));

    // Activating again logs nothing while the user's description has not changed.
    form->Form_Activate();
    form->Form_Activate();
    EXPECT_EQ(readLog(folder).count(QStringLiteral("Error in: ")), 1);

    // What the user typed since is not lost: it is logged once with the next activation.
    form->setUserDescription(QStringLiteral("Opened the contact list."));
    form->Form_Activate();
    form->Form_Activate();
    const QString log = readLog(folder);
    EXPECT_EQ(log.count(QStringLiteral("Error in: ")), 2);
    EXPECT_EQ(log.count(QStringLiteral("'\tOpened the contact list.\r\n")), 1);
}

}  // namespace
