/*
 * Checks the Types2 helpers and RegKeys against fixed inputs: percent-encoding, dotted-address
 * checks, hex text, the Enc scrambler, settings read from the registry, RandomBetween's range,
 * ReportError's dialog and HasConnectionDropped on live loopback sockets. The scrambler settings
 * are global, so ScramblerTest puts the defaults back after each test. SettingsTest runs the
 * Registry singleton in memory and empties it around each test. ConnectionTest opens a listener, a
 * client and the accepted server end on a fresh loopback address for each test, and closes
 * whatever is still open afterwards.
 */
#include "transport/RegKeys.h"
#include "transport/Types2.h"

#include "platform/Error.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cmath>

using platform::RegRoot;
using platform::RegValue;
using platform::Registry;

namespace {

// Only ASCII letters and digits pass through. Even the marks -._~ are percent-encoded, and
// anything beyond ASCII becomes its UTF-8 bytes in upper-case hex, so é gives %C3%A9.
TEST(Types2, URLEncodeStringKeepsLettersAndDigitsAndEncodesTheRest) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("abcXYZ0189"), QStringLiteral("abcXYZ0189")},
        {QStringLiteral("a b"), QStringLiteral("a%20b")},
        {QStringLiteral("\n"), QStringLiteral("%0A")},
        {QStringLiteral("+/="), QStringLiteral("%2B%2F%3D")},
        {QStringLiteral("-._~"), QStringLiteral("%2D%2E%5F%7E")},
        {QString(QChar(1)), QStringLiteral("%01")},
        {QString(QChar(0)), QStringLiteral("%00")},
        {QString(), QString()},
        // Beyond ASCII, each UTF-8 byte.
        {QStringLiteral("é"), QStringLiteral("%C3%A9")},
        {QStringLiteral("€1"), QStringLiteral("%E2%82%AC1")},
        {QStringLiteral("😀"), QStringLiteral("%F0%9F%98%80")},
        {QString(QChar(char16_t(0xD800))), QStringLiteral("%EF%BF%BD")},  // lone surrogate: replacement character
    };
    for (const auto& c : cases) EXPECT_EQ(Types2::URLEncodeString(c.in), c.out) << c.in.toStdString();
}

// The last call passes a code point above 16 bits, which still encodes to all four of its UTF-8
// bytes.
TEST(Types2, URLEncodeCharOfOneCharacter) {
    EXPECT_EQ(Types2::URLEncodeChar(QChar(u'Q')), QStringLiteral("Q"));
    EXPECT_EQ(Types2::URLEncodeChar(QChar(u' ')), QStringLiteral("%20"));
    EXPECT_EQ(Types2::URLEncodeChar(QChar(u'ñ')), QStringLiteral("%C3%B1"));
    EXPECT_EQ(Types2::URLEncodeChar(U'😀'), QStringLiteral("%F0%9F%98%80"));
}

// Each of the four dot-separated parts only has to parse as a number, so signs and values over 255
// pass. Empty parts, a leading space, a lone sign or a non-ASCII digit fail.
TEST(Types2, IsAddrWantsFourNumericParts) {
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"192.168.0.1", true},   {"1.2.3.300", true},  {"0.0.0.0", true},   {"+1.-2.3.4", true},
        {"1.2.3", false},        {"1.2.3.4.5", false}, {"a.b.c.d", false},  {"", false},
        {"1.2..4", false},       {"1.2.3.", false},    {"1.2.3.4a", false}, {"server.example.com", false},
        {" 1.2.3.4", false},     {"1.2.3.+", false},   {"1.2.3.٣", false},
    };
    // fromUtf8 keeps the non-ASCII digit of the last case as a single character.
    for (const auto& c : cases) EXPECT_EQ(Types2::IsAddr(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// Each byte becomes two upper-case digits, and an empty array gives an empty string.
TEST(Types2, Hex2StrGivesTwoUpperCaseDigitsAByte) {
    EXPECT_EQ(Types2::Hex2Str(QByteArray("\x00\x0a\xff", 3)), QStringLiteral("000AFF"));
    EXPECT_EQ(Types2::Hex2Str(QByteArray("\xab\x01", 2)), QStringLiteral("AB01"));
    EXPECT_EQ(Types2::Hex2Str(QByteArray()), QString());
}

// SetScrambler changes what every later Enc call does, so TearDown restores the default phrase and
// offset and keeps tests from depending on their order.
class ScramblerTest : public ::testing::Test {
protected:
    void TearDown() override {
        const Types2::ScramblerSettings d = Types2::DefaultScrambler();
        Types2::SetScrambler(d.passPhrase, d.offset);
    }
};

// Enc keeps the length and is its own inverse, even for nulls, U+FFFF and a lone surrogate.
TEST_F(ScramblerTest, EncTwiceGivesTheTextBack) {
    const QString texts[] = {
        QString(),
        QStringLiteral("Language"),
        QStringLiteral("a text longer than the twenty-one characters of the phrase, twice over"),
        QStringLiteral("Größe 日本語 😀"),
        QString(QChar(0)) + QChar(char16_t(0xFFFF)) + QChar(char16_t(0xD800)),
    };
    for (const QString& t : texts) {
        const QString once = Types2::Enc(t);
        EXPECT_EQ(once.size(), t.size());
        // An empty text has nothing to change, so only non-empty texts must come out different.
        if (!t.isEmpty()) {
            EXPECT_NE(once, t);
        }
        EXPECT_EQ(Types2::Enc(once), t);
    }
}

TEST_F(ScramblerTest, EncXorsLowBytesWithPhraseLessOffsetAndHighBytesWithOffset) {
    Types2::SetScrambler(QStringLiteral("BC"), 1);
    // 'A' ^ ('B' - 1) = 0, 0 ^ 1 = 1; 'A' ^ ('C' - 1) = 3; the phrase repeats.
    EXPECT_EQ(Types2::Enc(QStringLiteral("AAA")),
              QString(QChar(char16_t(0x0100))) + QChar(char16_t(0x0103)) + QChar(char16_t(0x0100)));
    Types2::SetScrambler(QStringLiteral("a"), 200);  // 'a' - 200 wraps round to 0x99
    // The high byte is 0 XOR 200 = 0xC8 and the low byte is 0 XOR 0x99 = 0x99, which gives 0xC899.
    EXPECT_EQ(Types2::Enc(QString(QChar(0))), QString(QChar(char16_t(0xC899))));
}

TEST_F(ScramblerTest, DefaultPhraseIsTwentyOneLettersAndDigits) {
    const Types2::ScramblerSettings d = Types2::DefaultScrambler();
    EXPECT_EQ(d.passPhrase.size(), 21);
    // A character passes only if it is a letter or digit and below 0x80, so accented letters would
    // fail.
    for (const QChar c : d.passPhrase) EXPECT_TRUE(c.isLetterOrNumber() && c.unicode() < 0x80);
    EXPECT_GE(d.offset, 0);
    EXPECT_LE(d.offset, 255);
}

// An empty phrase, a space, a non-ASCII letter or an offset outside 0..255 each throw
// platform::Error and leave the scrambling as it was. The final valid call shows that the probe
// does notice a real change.
TEST_F(ScramblerTest, InvalidSettingsAreRefusedAndChangeNothing) {
    const QString before = Types2::Enc(QStringLiteral("probe"));
    const struct {
        QString phrase;
        int offset;
    } cases[] = {
        {QString(), 3}, {QStringLiteral("has space"), 3}, {QStringLiteral("ñandu"), 3},
        {QStringLiteral("ok"), -1}, {QStringLiteral("ok"), 256},
    };
    for (const auto& c : cases) EXPECT_THROW(Types2::SetScrambler(c.phrase, c.offset), platform::Error);
    EXPECT_EQ(Types2::Enc(QStringLiteral("probe")), before);
    Types2::SetScrambler(QStringLiteral("Other1"), 3);
    EXPECT_NE(Types2::Enc(QStringLiteral("probe")), before);
}

// Each test starts with an empty in-memory registry that allows writes. TearDown allows writes
// again and clears the values so that neither leaks into the next test.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        reg().setInMemory(true);
        reg().clear();
        reg().setDenyWrites(false);
    }
    void TearDown() override {
        reg().setDenyWrites(false);
        reg().clear();
    }
    static Registry& reg() { return Registry::instance(); }
    // A failing ASSERT here returns only from put, so the calling test goes on running after a
    // failed setup.
    static void put(RegRoot root, const QString& key, const QString& name, const RegValue& value) {
        platform::RegHandle h = 0;
        ASSERT_EQ(reg().CreateKey(root, key, h), platform::kRegOk);
        ASSERT_EQ(reg().SetValue(h, name, value), platform::kRegOk);
        reg().CloseKey(h);
    }
};

// Strings are cut at their first null, a DWORD is read as signed decimal (0xFFFFFFFF gives -1),
// and binary or multi-string values give an empty string. So do a missing name, a missing key or
// the other root.
TEST_F(SettingsTest, GetKeyValueGivesTextsAndNumbersAsText) {
    const QString key = QStringLiteral("Software\\Kinds");
    const struct {
        const char* name;
        RegValue value;
        QString expected;
    } cases[] = {
        {"Text", {platform::kRegSz, QStringLiteral("hello")}, QStringLiteral("hello")},
        {"Expand", {platform::kRegExpandSz, QStringLiteral("%HOME%")}, QStringLiteral("%HOME%")},
        {"CutAtZero", {platform::kRegSz, QString(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"))}, QStringLiteral("ab")},
        {"Number", {platform::kRegDword, quint32(266)}, QStringLiteral("266")},
        {"Zero", {platform::kRegDword, quint32(0)}, QStringLiteral("0")},
        {"AllBits", {platform::kRegDword, quint32(0xFFFFFFFF)}, QStringLiteral("-1")},
        {"Binary", {platform::kRegBinary, QByteArray("266")}, QString()},
        {"Multi", {platform::kRegMultiSz, QStringList{QStringLiteral("a")}}, QString()},
    };
    for (const auto& c : cases) put(RegRoot::CurrentUser, key, QString::fromLatin1(c.name), c.value);
    for (const auto& c : cases)
        EXPECT_EQ(RegKeys::GetKeyValue(RegRoot::CurrentUser, key, QString::fromLatin1(c.name)), c.expected) << c.name;
    EXPECT_EQ(RegKeys::GetKeyValue(RegRoot::CurrentUser, key, QStringLiteral("Missing")), QString());
    EXPECT_EQ(RegKeys::GetKeyValue(RegRoot::CurrentUser, QStringLiteral("Software\\Missing"), QStringLiteral("Text")),
              QString());
    EXPECT_EQ(RegKeys::GetKeyValue(RegRoot::LocalMachine, key, QStringLiteral("Text")), QString());
}

// The read succeeds after writes are denied, so ComputerGetSetting needs only read access to the
// key.
TEST_F(SettingsTest, ReadsWorkForAUserWhoMayOnlyRead) {
    put(RegRoot::LocalMachine, QStringLiteral("Software\\Yelmir\\v1"), QStringLiteral("Language"),
        {platform::kRegSz, QStringLiteral("es")});
    reg().setDenyWrites(true);
    QString value;
    EXPECT_TRUE(Types2::ComputerGetSetting(QStringLiteral("Language"), value, false));
    EXPECT_EQ(value, QStringLiteral("es"));
}

// Plain settings sit in Software\Yelmir\v1. A scrambled one, asked for with true, sits in the Data
// subkey, where both its name and its value have been passed through Enc, and it comes back
// descrambled.
TEST_F(SettingsTest, ComputerGetSettingReadsPlainAndScrambledValues) {
    put(RegRoot::LocalMachine, QStringLiteral("Software\\Yelmir\\v1"), QStringLiteral("Plain"),
        {platform::kRegSz, QStringLiteral("visible")});
    put(RegRoot::LocalMachine, QStringLiteral("Software\\Yelmir\\v1"), QStringLiteral("Count"),
        {platform::kRegDword, quint32(266)});
    put(RegRoot::LocalMachine, QStringLiteral("Software\\Yelmir\\v1\\Data"), Types2::Enc(QStringLiteral("Secret")),
        {platform::kRegSz, Types2::Enc(QStringLiteral("hidden value"))});

    QString value;
    EXPECT_TRUE(Types2::ComputerGetSetting(QStringLiteral("Plain"), value, false));
    EXPECT_EQ(value, QStringLiteral("visible"));
    EXPECT_TRUE(Types2::ComputerGetSetting(QStringLiteral("Count"), value, false));
    EXPECT_EQ(value, QStringLiteral("266"));
    EXPECT_TRUE(Types2::ComputerGetSetting(QStringLiteral("Secret"), value, true));
    EXPECT_EQ(value, QStringLiteral("hidden value"));

    // Missing, or looked for in the other store.
    EXPECT_FALSE(Types2::ComputerGetSetting(QStringLiteral("Secret"), value, false));
    EXPECT_EQ(value, QString());
    EXPECT_FALSE(Types2::ComputerGetSetting(QStringLiteral("Plain"), value, true));
    EXPECT_FALSE(Types2::ComputerGetSetting(QStringLiteral("Nothing"), value, false));
}

// The range is half-open, [low, high), and equal bounds return that bound.
TEST(Types2, RandomBetweenStaysInItsHalfOpenRange) {
    for (int i = 0; i < 2000; ++i) {
        const double r = Types2::RandomBetween(2.0, 5.0);
        EXPECT_GE(r, 2.0);
        EXPECT_LT(r, 5.0);
    }
    EXPECT_EQ(Types2::RandomBetween(3.0, 3.0), 3.0);
    // A range too small to show next to its low end still never gives high.
    const double low = 1e9, high = std::nextafter(1e9, 2e9);
    for (int i = 0; i < 200; ++i) EXPECT_LT(Types2::RandomBetween(low, high), high);
}

// The message box is modal. Its text puts "Error en: " before the message and ", 0 - 0 - " after
// it.
TEST(Types2, ReportErrorShowsOneModalMessage) {
    testing_support::DialogRecorder recorder;
    Types2::ReportError(QStringLiteral("VoSecurity.Login5(12):Pelorin - Overflow"));
    ASSERT_EQ(recorder.requests().size(), 1);
    const platform::DialogRequest& r = recorder.requests().first();
    EXPECT_EQ(r.kind, platform::DialogKind::MessageBox);
    EXPECT_TRUE(r.modal);
    EXPECT_EQ(r.text, QStringLiteral("Error en: VoSecurity.Login5(12):Pelorin - Overflow, 0 - 0 - "));
}

// A connected pair of loopback sockets, each test on its own address.
class ConnectionTest : public ::testing::Test {
protected:
    // The address is zeroed, so the bind lets the system choose a port. getsockname reads that
    // port back so the client can connect to it.
    void open(const char* address) {
        using namespace Wirelet;
        Wirelet::sockaddr_in at{};
        at.sin_family = 2;
        at.sin_addr = intinet_addr(address);
        m_listener = intsocket(2, 1, 6);
        ASSERT_NE(m_listener, kInvalidSocket);
        ASSERT_EQ(intbind(m_listener, &at, sizeof at), 0);
        int len = sizeof at;
        ASSERT_EQ(intgetsockname(m_listener, &at, &len), 0);
        ASSERT_EQ(intlisten(m_listener, 1), 0);
        m_client = intsocket(2, 1, 6);
        ASSERT_EQ(intconnect(m_client, &at, sizeof at), 0);
        m_server = intaccept(m_listener, nullptr, nullptr);
        ASSERT_NE(m_server, kInvalidSocket);
    }
    // closeServer marks its socket invalid, so this loop closes only what is still open and never
    // closes a socket twice.
    void TearDown() override {
        for (Wirelet::SOCKET* s : {&m_client, &m_server, &m_listener})
            if (*s != Wirelet::kInvalidSocket) Wirelet::intclosesocket(*s);
    }
    // Waits until the client's socket has something to read (data, close or reset).
    bool clientReadable() {
        // select with a zero timeout polls once per waitUntil round. Readiness covers data, an
        // orderly close and a reset, so the drop tests ask only after the peer's action has
        // reached the client.
        return testing_support::waitUntil([this] {
            Wirelet::fd_set set;
            Wirelet::FD_ZERO(&set);
            Wirelet::FD_SET(m_client, &set);
            const Wirelet::timeval poll{};
            return Wirelet::intselect(0, &set, nullptr, nullptr, &poll) > 0;
        });
    }
    void closeServer() {
        Wirelet::intclosesocket(m_server);
        m_server = Wirelet::kInvalidSocket;
    }

    Wirelet::SOCKET m_listener = Wirelet::kInvalidSocket;
    Wirelet::SOCKET m_client = Wirelet::kInvalidSocket;
    Wirelet::SOCKET m_server = Wirelet::kInvalidSocket;
    testing_support::DialogRecorder m_dialogs;
};

TEST_F(ConnectionTest, OpenIdleConnectionHasNotDropped) {
    open("127.0.1.61");
    EXPECT_FALSE(Types2::HasConnectionDropped(m_client));
}

// The two bytes can still be read after the check, so HasConnectionDropped does not consume
// waiting data.
TEST_F(ConnectionTest, WaitingDataIsNotADropAndStaysUnread) {
    open("127.0.1.62");
    ASSERT_EQ(Wirelet::intsend(m_server, "xy", 2, 0), 2);
    ASSERT_TRUE(clientReadable());
    EXPECT_FALSE(Types2::HasConnectionDropped(m_client));
    char buf[4] = {};
    EXPECT_EQ(Wirelet::intrecv(m_client, buf, 4, 0), 2);
    EXPECT_EQ(QByteArray(buf, 2), QByteArray("xy"));
}

TEST_F(ConnectionTest, PeerCloseIsADrop) {
    open("127.0.1.63");
    closeServer();
    ASSERT_TRUE(clientReadable());
    EXPECT_TRUE(Types2::HasConnectionDropped(m_client));
}

TEST_F(ConnectionTest, PeerResetIsADrop) {
    open("127.0.1.64");
    const ::linger abort{1, 0};  // close sends a reset instead of an orderly end
    ASSERT_EQ(::setsockopt(m_server, SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
    closeServer();
    ASSERT_TRUE(clientReadable());
    EXPECT_TRUE(Types2::HasConnectionDropped(m_client));
    // A reset is reported as a drop without showing any dialog.
    EXPECT_TRUE(m_dialogs.requests().isEmpty());
}

// An invalid socket counts as no drop and raises no dialog.
TEST_F(ConnectionTest, SocketThatIsNoSocketIsNotADrop) {
    EXPECT_FALSE(Types2::HasConnectionDropped(Wirelet::kInvalidSocket));
    EXPECT_TRUE(m_dialogs.requests().isEmpty());
}

}  // namespace
