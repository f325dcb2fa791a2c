/*
 * Checks the text helpers. HTML2Str drops the tags it recognises, turns line and paragraph tags
 * into CR LF, and decodes entities after the tag scan. SplitMessage cuts text into pieces of at
 * most a given length at the last space or CR in each window without splitting a surrogate pair,
 * and GatewayText::SplitEscaped must cut the same way on the surrogate cases. The status maps give
 * each gateway's code for a user status, with a default for unknown values.
 */
#include "sdk/model/Html2Str.h"
#include "sdk/model/SplitMessage.h"
#include "sdk/gateway/GatewayText.h"
#include "sdk/model/StatusCodes.h"
#include "support/TestSupport.h"

#include "platform/Error.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Each row pairs an input with its expected text. Tags are removed by substring tests, and "<br>"
// and "<p>" are replaced case-sensitively. The rows near the end pin down how stray "<" and ">"
// are left as text.
TEST(Html2Str, ConvertsMarkupToPlainText) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<b>Hi</b> &amp; bye", "Hi & bye"},
        {"<font color=red>x</font>", "x"},
        {"a<br>b", "a\r\nb"},
        {"a<BR>b", "a\r\nb"},
        {"a<p>b", "a\r\n\r\nb"},
        {"a<P>b", "a\r\n\r\nb"},
        {"&quot;q&quot; &gt; r", "\"q\" > r"},
        // Entities are decoded after the tag scan: escaped text comes out as written.
        {"a &lt;b&gt; c", "a <b> c"},
        {"I &lt;3 you&gt; ok", "I <3 you> ok"},
        {"a &lt; b &gt; c", "a < b > c"},
        {"<b>a &lt;i&gt; c</b>", "a <i> c"},
        {"&lt;br&gt;", "<br>"},
        // An escaped entity comes out as the entity's text, each decoded once.
        {"&amp;lt;", "&lt;"},
        {"&amp;quot;", "&quot;"},
        {"&amp;amp;", "&amp;"},
        {"&lt&gt; & &ampx", "&lt> & &ampx"},
        // Tags without any of the marker strings stay.
        {"<em>x</em>", "<em>x</em>"},
        {"<tr>", "<tr>"},
        // A plain substring test: "span" holds an "a".
        {"<span style=x>y</span>", "y"},
        {"<BODY bgcolor=white><I>z</I></BODY>", "z"},
        // Case-sensitive replacement: "<Br>" is no line break but a dropped tag.
        {"a<Br>b", "ab"},
        {"if a < b", "if a < b"},
        {"x > y", "x > y"},
        {"<>", "<>"},
        // A "<" whose ">" comes after another "<" is text; the second one starts the tag.
        {"1 <2 <b>3", "1 <2 3"},
        {"<<b>x", "<x"},
        {"<b>a<<i>b<x", "a<b<x"},
        {"<b unclosed", "<b unclosed"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Types::HTML2Str(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// 40000 characters between tags come out whole, and no dialog is requested along the way.
TEST(Html2Str, LongTextIsConvertedWhole) {
    testing_support::DialogRecorder dialogs;
    const QString body(40000, QLatin1Char('x'));
    EXPECT_EQ(Types::HTML2Str(QStringLiteral("<b>") + body + QStringLiteral("</b>")), body);
    EXPECT_TRUE(dialogs.requests().isEmpty());
}

// Of a run of "<" only the last can open the tag that follows.
TEST(Html2Str, ManyOpeningBracketsBeforeATag) {
    // 40000 "<" before "<b>x": only the last bracket opens the tag, so the whole run stays.
    // Without a tag, the run stays unchanged.
    const QString run(40000, QLatin1Char('<'));
    EXPECT_EQ(Types::HTML2Str(run + QStringLiteral("<b>x")), run + QLatin1Char('x'));
    EXPECT_EQ(Types::HTML2Str(run + QStringLiteral("x")), run + QLatin1Char('x'));
}

// Splits through SplitMessage and checks that its returned count equals the number of pieces.
QStringList split(const QString& text, int max) {
    QStringList pieces;
    const qint16 n = Types::SplitMessage(text, qint16(max), pieces);
    EXPECT_EQ(n, pieces.size());
    return pieces;
}

// One case: its label, the text, the maximum piece length and the expected pieces.
struct SplitCase {
    const char* name;
    QString text;
    int max;
    QStringList pieces;
};

// "ab cd" with maximum 5 is still cut at the space, though it fits exactly. "abcd\r\nef" with
// maximum 5 has the window "abcd\r": it is cut at the CR, and the LF starts the next piece.
TEST(SplitMessage, CutsAtTheLastBreakOfEachWindow) {
    const SplitCase cases[] = {
        {"short text is one piece", QStringLiteral("0123456789"), 400, {QStringLiteral("0123456789")}},
        {"empty text is one empty piece", QString(), 10, {QString()}},
        {"a text of exactly the maximum is cut too", QStringLiteral("ab cd"), 5,
         {QStringLiteral("ab"), QStringLiteral("cd")}},
        {"a later space wins over a CR", QStringLiteral("aa\rbb cccccc"), 8,
         {QStringLiteral("aa\rbb"), QStringLiteral("cccccc")}},
        {"a later CR wins over a space", QStringLiteral("aa bb\rcccccc"), 8,
         {QStringLiteral("aa bb"), QStringLiteral("cccccc")}},
        {"a remainder is cut at its last space too", QStringLiteral("aaaaaa bb cc"), 8,
         {QStringLiteral("aaaaaa"), QStringLiteral("bb"), QStringLiteral("cc")}},
        {"CR LF inside the window is one break", QStringLiteral("abc\r\ndef ghijk"), 6,
         {QStringLiteral("abc"), QStringLiteral("def"), QStringLiteral("ghijk")}},
        {"CR LF split by the window edge leaves the LF", QStringLiteral("abcd\r\nef"), 5,
         {QStringLiteral("abcd"), QStringLiteral("\nef")}},
        {"a leading break makes no piece", QStringLiteral(" abcdef"), 4,
         {QStringLiteral("abcd"), QStringLiteral("ef")}},
        {"a long word is cut hard", QStringLiteral("abcdefghij"), 4,
         {QStringLiteral("abcd"), QStringLiteral("efgh"), QStringLiteral("ij")}},
        {"a lone line feed is no break", QStringLiteral("ab\ncd\nef"), 4,
         {QStringLiteral("ab\nc"), QStringLiteral("d\nef")}},
    };
    for (const auto& c : cases) EXPECT_EQ(split(c.text, c.max), c.pieces) << c.name;
}

// The text "word0 word1 …" grows to at least 900 characters with the trailing space chopped. A
// maximum of 37 forces many cuts. Joining with single spaces restores it only if each cut consumed
// exactly one space.
TEST(SplitMessage, WordsNeverExceedTheMaximumAndLoseOnlyTheBreaks) {
    QString text;
    for (int i = 0; text.size() < 900; ++i) text += QStringLiteral("word%1 ").arg(i);
    text.chop(1);
    for (int max : {400, 800, 1024, 37}) {
        const QStringList pieces = split(text, max);
        for (const QString& p : pieces) {
            EXPECT_LE(p.size(), max);
            EXPECT_FALSE(p.startsWith(QLatin1Char(' ')) || p.endsWith(QLatin1Char(' '))) << p.toStdString();
        }
        // Every piece ended before a space, so joining with spaces gives the text back.
        EXPECT_EQ(pieces.join(QLatin1Char(' ')), text) << max;
    }
}

TEST(SplitMessage, NoCutSplitsACharacter) {
    // Each smiley is one high and one low surrogate.
    const QString smile = QString::fromUtf8("\U0001F600");  // two UTF-16 units
    // For "a" and three smileys with maximum 4, taking four units would end on a high surrogate.
    // The first piece is therefore "a" plus one smiley, 3 units, and the next holds two smileys, 4
    // units. With maximum 1 a pair cannot fit, so each piece is a whole pair of 2 units.
    const SplitCase cases[] = {
        {"a pair at the window edge moves whole", QStringLiteral("a") + smile.repeated(3), 4,
         {QStringLiteral("a") + smile, smile.repeated(2)}},
        {"a pair that fits nowhere is one piece", smile + smile, 1, {smile, smile}},
        {"a break before a pair still ends the piece", QStringLiteral("ab ") + smile + QStringLiteral("c"), 4,
         {QStringLiteral("ab"), smile + QStringLiteral("c")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split(c.text, c.max), c.pieces) << c.name;
        EXPECT_EQ(GatewayText::SplitEscaped(c.text, c.max), c.pieces) << c.name;
    }
    // A long run of four-byte characters: every piece whole and within the limit.
    const QString text = QStringLiteral("a") + smile.repeated(600);
    // Limits large enough for any pair: every piece fits, and none starts with a low surrogate or
    // ends with a high one.
    for (int max : {400, 800, 1024}) {
        for (const QStringList& pieces : {split(text, max), GatewayText::SplitEscaped(text, max)}) {
            EXPECT_EQ(pieces.join(QString()), text) << max;
            for (const QString& p : pieces) {
                EXPECT_LE(p.size(), max);
                EXPECT_FALSE(p.front().isLowSurrogate() || p.back().isHighSurrogate()) << max;
            }
        }
    }
}

// Maximums of 0 and -5 fail with number 5. 32767 letters with no breaks at 400 are cut hard into
// 81 pieces of 400 and one of 367, which makes 82. One letter more fails with number 6.
TEST(SplitMessage, RefusesImpossibleArguments) {
    QStringList pieces;
    for (int max : {0, -5}) {
        try {
            Types::SplitMessage(QStringLiteral("abc"), qint16(max), pieces);
            ADD_FAILURE() << "no failure for maximum " << max;
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), 5);
        }
    }
    QString longest(32767, QLatin1Char('a'));
    EXPECT_EQ(Types::SplitMessage(longest, 400, pieces), 82);
    try {
        Types::SplitMessage(longest + QLatin1Char('a'), 400, pieces);
        ADD_FAILURE() << "no failure for a text over 32767 characters";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), 6);
    }
}

// Each row gives a user status and its Yahoo, MSN and ICQ codes. The row with 42 is no status and
// gets each map's default: 1, 0 and 0.
TEST(StatusCodes, MapTheUsersStatusForEachGateway) {
    const struct {
        qint32 status;
        qint32 yahoo;
        qint32 msn;
        qint32 icq;
    } cases[] = {
        {IMUserStatusOffline, 1, 1, 0},
        {IMUserStatusOnline, 0, 0, 0},
        {IMUserStatusNotAvailable, 1, 6, 5},
        {IMUserStatusBusy, 2, 3, 17},
        {IMUserStatusInvisible, 12, 2, 256},
        {42, 1, 0, 0},  // not a status: every map's default
    };
    for (const auto& c : cases) {
        const auto s = IMUserStatus(c.status);
        EXPECT_EQ(Types::YHOStatusCode(s), c.yahoo) << c.status;
        EXPECT_EQ(Types::MSNStatusCode(s), c.msn) << c.status;
        EXPECT_EQ(Types::ICQStatusCode(s), c.icq) << c.status;
    }
}

}  // namespace
