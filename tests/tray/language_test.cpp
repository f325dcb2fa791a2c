// The language file: its line format, escapes, skipped lines, the Mod 1000 lookup
// and a missing file.
#include "platform/Error.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"
#include "tray/Cons.h"
#include "tray/NewResLoad.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

class LanguageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a fresh folder named after the test and made the library folder, and the
        // loaded texts are reset, so every test reads its own language file, which LanguageFile()
        // places in that folder.
        m_folder = testing_support::freshFolder(
            QStringLiteral("tray/lng/") +
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        platform::setLibraryFolder(m_folder);
        // The texts are read only once (see MissingFileFailsOnceThenReadsEmpty), so without this
        // reset a test would see the texts an earlier test loaded.
        NewResLoad::ResetResTexts();
    }
    void TearDown() override {
        platform::setLibraryFolder(QString());
        NewResLoad::ResetResTexts();
    }
    // Writes at LanguageFile(), so call it after SetUp has set the folder and before the first
    // ResText call, since a later write is not read.
    void writeFile(const QByteArray& bytes) {
        QFile file(NewResLoad::LanguageFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString m_folder;
};

TEST_F(LanguageFileTest, LivesInTheProgramFolderUnderTheProgramName) {
    EXPECT_EQ(NewResLoad::LanguageFile(), m_folder + QStringLiteral("/tray_core_tests.lng"));
}

TEST_F(LanguageFileTest, LinesEscapesAndSkippedLines) {
    writeFile(
        "1:Signature\r\n"
        "52:web.example.net\n"
        "3:http://host:80/a:b\n"
        "4:one\\ntwo\\rthree\\x \\\\ end\n"
        "5:first\n"
        "5:second\n"
        "abc:not a number\n"
        ":empty key\n"
        "1000:too large\n"
        "-1:negative\n"
        "no colon at all\n"
        "\n"
        "6.5:half to even\n"
        "7.5:half to even up\n"
        " 9 :blanks around the number\n"
        "10:caf\xc3\xa9 \xe2\x82\xac\n"
        "11:\n"
        "12:after the skipped lines\n"
        "13:lone CR\r14:ends a line\r\n");
    // Lookup uses the id Mod 1000, so 1052 and 2052 both give text 52. A fractional key rounds
    // half to even: 6.5 becomes 6 and 7.5 becomes 8, leaving 7 empty. In text 4, "\n" becomes CR
    // LF, "\r" is dropped, and "\x" and "\\" stay as written. A repeated key keeps the last line.
    // Keys of 1000 or more and negative keys are skipped, as is a lone CR, which ends a line like
    // LF.
    const struct {
        int id;
        QString text;
    } cases[] = {
        {1, QStringLiteral("Signature")},
        {52, QStringLiteral("web.example.net")},
        {1052, QStringLiteral("web.example.net")},
        {2052, QStringLiteral("web.example.net")},
        {3, QStringLiteral("http://host:80/a:b")},
        {4, QStringLiteral("one\r\ntwothree\\x \\\\ end")},
        {5, QStringLiteral("second")},
        {6, QStringLiteral("half to even")},
        {8, QStringLiteral("half to even up")},
        {7, QString()},
        {9, QStringLiteral("blanks around the number")},
        {10, QStringLiteral("caf\u00e9 \u20ac")},
        {11, QString()},
        {12, QStringLiteral("after the skipped lines")},
        {13, QStringLiteral("lone CR")},
        {14, QStringLiteral("ends a line")},
        {0, QString()},
        {999, QString()},
        {1000, QString()},
        {-5, QString()},
    };
    // The id is streamed so a failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(NewResLoad::ResText(c.id), c.text) << c.id;
}

TEST_F(LanguageFileTest, MissingFileFailsOnceThenReadsEmpty) {
    try {
        // No file exists yet, so the first lookup must throw error 53 from LoadResTexts.
        NewResLoad::ResText(1);
        FAIL() << "no failure";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), 53);
        EXPECT_TRUE(e.source().startsWith(QStringLiteral("NewResLoad.LoadResTexts("))) << e.source().toStdString();
    }
    // Written later: not read again.
    writeFile("1:late\n");
    EXPECT_EQ(NewResLoad::ResText(1), QString());
}

TEST_F(LanguageFileTest, ShippedFileHasTheProgramsTexts) {
    // The shipped file is copied to LanguageFile(), the only path the lookup reads.
    QFile shipped(QStringLiteral(SABREL_LANGUAGE_FILE));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    writeFile(shipped.readAll());
    // Each id must have a non-empty text in the shipped file.
    for (const int id : {1, 9, 46, 47, 48, 49, 50, 51, 52})
        EXPECT_FALSE(NewResLoad::ResText(id).isEmpty()) << id;
}

}  // namespace
