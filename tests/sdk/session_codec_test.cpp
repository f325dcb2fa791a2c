// Byte layouts of the private-network command protocol, against golden bytes.
#include "platform/Error.h"
#include "sdk/codec/CommandNumbers.h"
#include "sdk/codec/CommandPacket.h"
#include "sdk/codec/ContactStatusParams.h"
#include "sdk/codec/CreateData.h"
#include "sdk/codec/FieldText.h"
#include "sdk/codec/LogRecord.h"
#include "sdk/codec/LoginData.h"
#include "sdk/codec/LoginRefusal.h"
#include "sdk/codec/ProfileParams.h"
#include "sdk/codec/ServerMessageParams.h"
#include "sdk/codec/SettingParams.h"
#include "sdk/codec/StatusParams.h"

#include <gtest/gtest.h>

namespace {

// Tests check that each codec builder writes exact golden bytes and that the matching parser reads
// them back, from the command packet header down to each parameter block. Every multi-byte integer
// in the golden bytes is little-endian, so 0x01020304 is written 04030201. The hex helper drops
// spaces so expected bytes can be grouped by field. hexOf renders bytes as spaced hex, so a
// mismatch prints readable text on both sides. failureNumber runs a call and returns the number
// carried by a thrown platform::Error, which lets tests assert on the exact failure.
QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }
// Comparing hexOf(actual) with hexOf(hex(expected)) also evens out the spacing of the expected
// text, because both sides pass through toHex.
std::string hexOf(const QByteArray& bytes) { return bytes.toHex(' ').toStdString(); }

template <typename F>
int failureNumber(F&& call) {
    try {
        call();
    } catch (const platform::Error& e) {
        return e.number();
    }
    // Zero means nothing was thrown. Tests that only need some failure check for a non-zero result
    // instead of a specific number.
    return 0;
}

// The header is a 32-bit user id, then a 16-bit command, then the parameters. A length below 0 or
// past the end sends them all; otherwise only that prefix is sent. For example, command 100 is
// 0x64, written 6400, and length 3 keeps 001122.
TEST(CommandPacket, HeaderIsUserIdThenCommandThenTheChosenPrefixOfTheParameters) {
    const QByteArray ten = hex("00 11 22 33 44 55 66 77 88 99");
    const struct {
        const char* name;
        qint32 userId;
        qint16 command;
        QByteArray params;
        int length;
        const char* expected;
    } cases[] = {
        {"status packet", 0x01020304, SessionCommands::CmdSetStatus, hex("0900 0000 c0a8000a"), -1,
         "04030201 fd03 0900 0000 c0a8000a"},
        {"no parameters", 0, SessionCommands::CmdContactListReceived, {}, -1, "00000000 1604"},
        {"length 0 sends the header only", 7, 100, ten, 0, "07000000 6400"},
        {"length 3 sends three bytes", 7, 100, ten, 3, "07000000 6400 001122"},
        {"length beyond the array sends all", 7, 100, ten, 50, "07000000 6400 00112233445566778899"},
        {"negative length sends all", 7, 100, ten, -7, "07000000 6400 00112233445566778899"},
        {"negative user id and command", -2, -1, {}, -1, "feffffff ffff"},
    };
    for (const auto& c : cases) {
        const QByteArray packet = CommandPacket::build(c.userId, c.command, c.params, c.length);
        EXPECT_EQ(hexOf(packet), hexOf(hex(c.expected))) << c.name;
        const CommandPacket back = CommandPacket::parse(packet);
        EXPECT_EQ(back.userId, c.userId) << c.name;
        EXPECT_EQ(back.command, c.command) << c.name;
        // The parser treats everything after the header as parameters. The check therefore
        // compares against the packet tail rather than c.params, which the prefix cases shortened.
        EXPECT_EQ(back.params, packet.mid(CommandPacket::kHeaderBytes)) << c.name;
    }
}

TEST(CommandPacket, PacketShorterThanTheHeaderIsRefused) {
    // Anything shorter than the 4+2 header bytes is refused with 9, including the five-byte case
    // that holds the id and only one command byte.
    for (const QByteArray& shortPacket : {QByteArray(), hex("01"), hex("01000000"), hex("0100000064")})
        EXPECT_EQ(failureNumber([&] { CommandPacket::parse(shortPacket); }), 9) << hexOf(shortPacket);
    // A packet of exactly six bytes is valid and yields empty parameters.
    EXPECT_TRUE(CommandPacket::parse(hex("010000006400")).params.isEmpty());
}

// The layout is a 16-bit status, two zero bytes, then the 32-bit address written little-endian, so
// 0x0A00A8C0 comes out as c0a8000a.
TEST(StatusParams, StatusZeroAndTheAddressInSocketOrder) {
    EXPECT_EQ(hexOf(StatusParams::build(9, 0x0A00A8C0u)), hexOf(hex("0900 0000 c0a8000a")));
    const StatusParams p = StatusParams::parse(hex("0d00 0000 7f000001"));
    EXPECT_EQ(p.status, 13);
    EXPECT_EQ(p.localIP, 0x0100007Fu);
    // Seven bytes is one short of the eight needed.
    EXPECT_EQ(failureNumber([] { StatusParams::parse(hex("0900 0000 c0a800")); }), 9);
}

TEST(ContactStatusParams, IdThenStatus) {
    EXPECT_EQ(hexOf(ContactStatusParams::build(0x01020304, 5)), hexOf(hex("04030201 0500")));
    const ContactStatusParams p = ContactStatusParams::parse(hex("feffffff 0900"));
    // The id is signed, so feffffff reads back as -2.
    EXPECT_EQ(p.contactId, -2);
    EXPECT_EQ(p.status, 9);
    // Five bytes leaves the 16-bit status incomplete.
    EXPECT_EQ(failureNumber([] { ContactStatusParams::parse(hex("04030201 05")); }), 9);
}

TEST(SettingParams, SaveAndRemoveLayouts) {
    // A user setting's value is one encoded variant: kind 3 (32-bit) and 5.
    EXPECT_EQ(hexOf(SettingParams::save(QStringLiteral("V:COLOUR"), hex("03 05000000"))),
              hexOf(hex("563a434f4c4f555200 0500 0305000000")));
    // A removal carries only the terminated name.
    EXPECT_EQ(hexOf(SettingParams::remove(QStringLiteral("MSNEnabl"))), hexOf(hex("4d534e456e61626c00")));
    const SettingEntry back = SettingParams::parseSave(hex("46554e4300 0400 c1010000"));
    EXPECT_EQ(back.name, QStringLiteral("FUNC"));
    EXPECT_EQ(back.value, hex("c1010000"));
    EXPECT_EQ(SettingParams::parseRemove(hex("563a434f4c4f555200")), QStringLiteral("V:COLOUR"));
    // A 32768-byte value is one past the largest signed 16-bit length, and save refuses it with 6.
    EXPECT_EQ(failureNumber([] { SettingParams::save(QStringLiteral("BIG"), QByteArray(32768, 'x')); }), 6);
}

TEST(SettingParams, WireNamesCutUserNamesToTenAndOthersToEight) {
    // The 12-character name starting "V:" keeps 10 characters, while "MSNEnabled" keeps 8 and
    // "REC" is already short enough.
    EXPECT_EQ(SettingParams::wireName(QStringLiteral("V:ABCDEFGHIJ")), QStringLiteral("V:ABCDEFGH"));
    EXPECT_EQ(SettingParams::wireName(QStringLiteral("MSNEnabled")), QStringLiteral("MSNEnabl"));
    EXPECT_EQ(SettingParams::wireName(QStringLiteral("REC")), QStringLiteral("REC"));
}

TEST(SettingParams, EntriesOfZeroLengthKeepTheFollowingEntryInPlace) {
    // The first entry is A with a zero length and no value; the second is B with length 2 and
    // value "xy".
    const QByteArray list = hex("4100 0000 4200 0200 7879");
    int next = 0;
    // readEntry stores the offset just past the entry in its third argument. A zero-length value
    // still advances past its length field: A ends at 2+2=4, and B ends at 4+2+2+2=10.
    const SettingEntry a = SettingParams::readEntry(list, 0, &next);
    const SettingEntry b = SettingParams::readEntry(list, next, &next);
    EXPECT_EQ(a.name, QStringLiteral("A"));
    EXPECT_TRUE(a.value.isEmpty());
    EXPECT_EQ(b.name, QStringLiteral("B"));
    EXPECT_EQ(b.value, QByteArray("xy"));
    EXPECT_EQ(next, list.size());

    const struct {
        const char* name;
        QByteArray bytes;
    } bad[] = {
        {"negative length", hex("4100 ffff 78")},
        {"value cut short", hex("4100 0300 7879")},
        {"length missing", hex("4100 02")},
        {"nothing at all", {}},
    };
    // Each malformed entry must throw. The number is not pinned, so any error passes. ffff is -1
    // when read as signed.
    for (const auto& c : bad) EXPECT_NE(failureNumber([&] { SettingParams::parseSave(c.bytes); }), 0) << c.name;
}

TEST(ProfileParams, FourteenFieldsInOrder) {
    ProfileParams p;
    p.firstName = QStringLiteral("Ana");
    p.lastName = QStringLiteral("Li");
    p.email = QStringLiteral("a@b");
    p.loginPassword = QStringLiteral("p1");
    p.currentPassword = QStringLiteral("p2");
    p.requireAuthorization = true;
    // The order is first name, last name, an empty text, the 8-byte birth date, gender, the 16-bit
    // 215, email, both passwords, the 16-bit authorization flag, then four zero bytes. Fields left
    // unset build as the defaults checked below.
    EXPECT_EQ(hexOf(p.build()), hexOf(hex("416e6100 4c6900 00 000000004089dc40 6d617363756c696e6f00 d700 61406200"
                                          " 703100 703200 0100 00 00 00 00")));

    const ProfileParams back = ProfileParams::parse(p.build());
    EXPECT_EQ(back.firstName, p.firstName);
    EXPECT_EQ(back.loginPassword, QStringLiteral("p1"));
    EXPECT_EQ(back.currentPassword, QStringLiteral("p2"));
    EXPECT_TRUE(back.requireAuthorization);
    EXPECT_EQ(back.birthDate.date(), QDate(1980, 1, 1));
    EXPECT_EQ(back.gender, QStringLiteral("masculino"));
    EXPECT_EQ(back.fixedValue, 215);
}

TEST(ProfileParams, TextsAreCleanedAndCut) {
    ProfileParams p;
    p.firstName = QStringLiteral("  P\u00e9rez|L\u00f3pez  ");
    p.lastName = QString(40, QLatin1Char('x'));
    p.email = QString(70, QLatin1Char('m'));
    const ProfileParams back = ProfileParams::parse(p.build());
    // Surrounding spaces go, '|' becomes '-', and accented letters pass through unchanged.
    EXPECT_EQ(back.firstName, QStringLiteral("P\u00e9rez-L\u00f3pez"));
    // Last names are cut to 30 characters and email addresses to 60.
    EXPECT_EQ(back.lastName, QString(30, QLatin1Char('x')));
    EXPECT_EQ(back.email, QString(60, QLatin1Char('m')));
}

TEST(ProfileParams, ResultIsOneSignedSixteenBitValue) {
    EXPECT_EQ(hexOf(ProfileParams::buildResult(5)), hexOf(hex("0500")));
    // The result is signed, so ffff gives -1. A single byte is refused with 9.
    EXPECT_EQ(ProfileParams::parseResult(hex("ffff")), -1);
    EXPECT_EQ(failureNumber([] { ProfileParams::parseResult(hex("05")); }), 9);
}

TEST(FieldText, OnlySpacesAreTrimmedAndNoCharacterIsCutInTwo) {
    // Tabs are kept; only spaces count for trimming, and '|' is still replaced.
    EXPECT_EQ(FieldText::cleaned(QStringLiteral("\t a|b \t"), 30), QStringLiteral("\t a-b \t"));
    // A text of spaces alone trims to an empty string.
    EXPECT_EQ(FieldText::trimSpaces(QStringLiteral("   ")), QString());
    // Two characters outside the basic plane: the cut keeps whole characters.
    const QString faces = QStringLiteral("\U0001F600\U0001F601x");
    // left counts whole characters, so one surrogate pair counts as 1 and is never split.
    EXPECT_EQ(FieldText::left(faces, 1), QStringLiteral("\U0001F600"));
    EXPECT_EQ(FieldText::left(faces, 2), QStringLiteral("\U0001F600\U0001F601"));
}

TEST(FieldText, CutsSoTheBytesFitAndNeverInsideACharacter) {
    const QString e = QStringLiteral("\u00e9");        // 2 bytes
    const QString euro = QStringLiteral("\u20ac");     // 3 bytes
    const QString face = QStringLiteral("\U0001F600"); // 4 bytes, two UTF-16 units
    const struct {
        const char* name;
        QString text;
        int maxChars, maxBytes;
        QString expected;
    } cases[] = {
        {"ascii, bytes decide", QStringLiteral("abcdef"), 10, 4, QStringLiteral("abcd")},
        {"ascii, characters decide", QStringLiteral("abcdef"), 3, 10, QStringLiteral("abc")},
        {"2-byte character fits exactly", QStringLiteral("a") + e + e, 10, 5, QStringLiteral("a") + e + e},
        {"2-byte character across the limit", QStringLiteral("a") + e + e, 10, 4, QStringLiteral("a") + e},
        {"3-byte character across the limit", e + euro, 10, 4, e},
        {"3-byte character fits exactly", e + euro, 10, 5, e + euro},
        {"4-byte character across the limit", QStringLiteral("ab") + face, 10, 5, QStringLiteral("ab")},
        {"4-byte character counts as one", QStringLiteral("ab") + face + QStringLiteral("c"), 3, 100,
         QStringLiteral("ab") + face},
        {"first character too large", face, 10, 3, QString()},
        {"no room", QStringLiteral("abc"), 10, 0, QString()},
        {"a surrogate without its partner", QString(QChar(0xD800)) + QStringLiteral("b"), 10, 3, QString(QChar(0xD800))},
    };
    for (const auto& c : cases) {
        // Whichever limit is reached first stops the cut, and bytes are counted in UTF-8. For
        // example, "a"+é+é is 1+2+2=5 bytes: it fits a limit of 5, but with 4 the second é would
        // end at byte 5 and is dropped.
        const QString cut = FieldText::left(c.text, c.maxChars, c.maxBytes);
        EXPECT_EQ(cut, c.expected) << c.name;
        // Every result, including the empty cuts, must also fit the byte budget.
        EXPECT_LE(cut.toUtf8().size(), c.maxBytes) << c.name;
    }
    // 6,000 characters of 2 bytes into 10,495 bytes: the longest whole start.
    EXPECT_EQ(FieldText::left(QString(6000, e.at(0)), 10000, 10495), QString(5247, e.at(0)));
}

TEST(LoginData, GoldenBytesAndRoundTrip) {
    LoginData d;
    d.userId = 7;
    d.username = QStringLiteral("u");
    d.firstName = QStringLiteral("f");
    d.lastName = QStringLiteral("l");
    d.email = QStringLiteral("e");
    d.extraDate = QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    d.settings = {{QStringLiteral("FUNC"), hex("c1010000")}, {QStringLiteral("rec"), {}}};
    const QByteArray bytes = d.build();
    // The user id, the user name, an empty text, first and last names, email, and the 8-byte date,
    // which is all zeros for 1899-12-30. Then come 00 and 0000, the 16-bit count 2, and the
    // settings in save layout.
    EXPECT_EQ(hexOf(bytes), hexOf(hex("07000000 7500 00 6600 6c00 6500 0000000000000000 00 0000 0200"
                                      " 46554e4300 0400 c1010000 72656300 0000")));

    const LoginData back = LoginData::parse(bytes);
    EXPECT_EQ(back.userId, 7);
    EXPECT_EQ(back.username, QStringLiteral("u"));
    EXPECT_EQ(back.email, QStringLiteral("e"));
    ASSERT_EQ(back.settings.size(), 2);
    EXPECT_EQ(back.settings[0].value, hex("c1010000"));
    EXPECT_EQ(back.settings[1].name, QStringLiteral("rec"));
    // A setting with no value survives the round trip as an empty value.
    EXPECT_TRUE(back.settings[1].value.isEmpty());
}

TEST(LoginData, ReadingStopsAtTheFirstMissingFieldAndKeepsWhatCameBefore) {
    LoginData d;
    d.userId = 9;
    d.username = QStringLiteral("ana");
    d.firstName = QStringLiteral("Ana");
    d.settings = {{QStringLiteral("A"), hex("01")}, {QStringLiteral("B"), hex("0203")}};
    const QByteArray whole = d.build();

    // Cut inside the second setting's value.
    LoginData cut;
    // readInto returns true when the bytes run out early and keeps every field completed before
    // the break. Dropping the last byte leaves B's value short, so only A is kept.
    EXPECT_TRUE(LoginData::readInto(whole.left(whole.size() - 1), cut));
    EXPECT_EQ(cut.username, QStringLiteral("ana"));
    ASSERT_EQ(cut.settings.size(), 1);
    EXPECT_EQ(cut.settings[0].name, QStringLiteral("A"));

    // Cut right after the user name.
    LoginData early;
    // Four id bytes plus "ana" and its terminator make eight, so the data ends right after the
    // user name and later fields stay default.
    EXPECT_TRUE(LoginData::readInto(whole.left(4 + 4), early));
    EXPECT_EQ(early.userId, 9);
    EXPECT_EQ(early.username, QStringLiteral("ana"));
    EXPECT_TRUE(early.firstName.isEmpty());
    EXPECT_TRUE(early.settings.isEmpty());

    LoginData full;
    // Complete data returns false.
    EXPECT_FALSE(LoginData::readInto(whole, full));
}

TEST(ServerMessageParams, TextsOfEachKindInWireOrder) {
    ServerMessageParams plain;
    plain.kind = ServerMessageParams::kPlain;
    plain.message = QStringLiteral("A");
    plain.title = QStringLiteral("B");
    // One kind byte, then message and title, each zero-terminated.
    EXPECT_EQ(hexOf(plain.build()), hexOf(hex("14 4100 4200")));

    ServerMessageParams buttons;
    buttons.kind = ServerMessageParams::kWithButtons;
    buttons.message = QStringLiteral("m");
    buttons.title = QStringLiteral("t");
    buttons.buttonText[0] = QStringLiteral("1");
    buttons.buttonText[2] = QStringLiteral("3");
    buttons.buttonUrl[1] = QStringLiteral("u");
    // message, title, three button texts, then three addresses.
    EXPECT_EQ(hexOf(buttons.build()), hexOf(hex("15 6d00 7400 3100 00 3300 00 7500 00")));
    const ServerMessageParams back = ServerMessageParams::parse(buttons.build());
    EXPECT_EQ(back.buttonText[2], QStringLiteral("3"));
    EXPECT_EQ(back.buttonUrl[1], QStringLiteral("u"));

    // This kind carries a single text, which lands in url.
    EXPECT_EQ(ServerMessageParams::parse(hex("16 687474703a2f2f7800")).url, QStringLiteral("http://x"));
    // An unknown kind reads only its kind byte and raises no error.
    EXPECT_EQ(ServerMessageParams::parse(hex("63")).kind, 99);
    // A plain message without its title, and empty input, must both fail.
    EXPECT_NE(failureNumber([] { ServerMessageParams::parse(hex("14 4100")); }), 0);
    EXPECT_NE(failureNumber([] { ServerMessageParams::parse({}); }), 0);
}

TEST(LogRecord, SixFieldsInOrder) {
    LogRecord r;
    r.kind = 101;
    r.contactId = 0x12345678;
    r.username = QStringLiteral("ana");
    r.what = QStringLiteral("Message Sent");
    r.text = QStringLiteral("hola");
    r.direction = 1;
    // The record is a 16-bit kind, the 32-bit contact id, three terminated texts, then a one-byte
    // direction.
    EXPECT_EQ(hexOf(r.build()), hexOf(hex("6500 78563412 616e6100 4d6573736167652053656e7400 686f6c6100 01")));
    const LogRecord back = LogRecord::parse(r.build());
    EXPECT_EQ(back.what, r.what);
    EXPECT_EQ(back.direction, 1);

    r.text = QString(LogRecord::kCapacity, QLatin1Char('x'));
    // A text of kCapacity characters leaves no room for the other fields, and build throws 9
    // instead of returning bytes.
    EXPECT_EQ(failureNumber([&] { r.build(); }), 9);
}

TEST(CreateData, LogonBlockIsOneKindByte) {
    EXPECT_EQ(hexOf(CreateData::logon(false)), "04");
    EXPECT_EQ(hexOf(CreateData::logon(true)), "05");
    // Trailing zero bytes after the kind byte are ignored.
    EXPECT_EQ(CreateData::parse(hex("05 00000000000000")).kind, CreateData::LoginKindHighPriority);
}

TEST(CreateData, AccountBlockGoldenBytesAndCleaning) {
    EXPECT_EQ(hexOf(CreateData::newAccount(QStringLiteral("Ana"), QStringLiteral("Li"), QStringLiteral("pedro"),
                                           QStringLiteral("a@b"), false)),
              hexOf(hex("01 416e6100 4c6900 706564726f00 4d617363756c696e6f00 61406200 00000000c0d5e140 0000 d700 00")));

    // "abc|" plus 36 z's is 40 characters; after cleaning it becomes "abc-" plus 26 z's, which is
    // 30.
    const QString longFirst = QStringLiteral("abc|") + QString(36, QLatin1Char('z'));
    // The transport pads the block with zero bytes; the reader does not mind.
    const CreateData back = CreateData::parse(
        CreateData::newAccount(longFirst, QStringLiteral(" Li "), QString(25, QLatin1Char('u')), QString(), true) +
        QByteArray(5, '\0'));
    EXPECT_EQ(back.kind, CreateData::LoginKindNewAccount);
    EXPECT_EQ(back.firstName, QStringLiteral("abc-") + QString(26, QLatin1Char('z')));
    EXPECT_EQ(back.lastName, QStringLiteral("Li"));
    // 25 characters of user name are cut to 20.
    EXPECT_EQ(back.username, QString(20, QLatin1Char('u')));
    EXPECT_EQ(back.gender, QStringLiteral("Masculino"));
    EXPECT_EQ(back.birthDate, QDate(2000, 1, 1));
    EXPECT_TRUE(back.requireAuthorization);
    EXPECT_EQ(back.fixedValue, 215);
    // A block that ends inside the first name is refused.
    EXPECT_NE(failureNumber([] { CreateData::parse(hex("01 4100")); }), 0);
}

TEST(LoginRefusal, ReasonOfEveryCode) {
    const struct {
        quint8 code;
        std::optional<IMErrorCode> reason;
    } cases[] = {
        {10, IMErrorCode_ServerRefused}, {11, IMErrorCode_ServerRefused}, {40, IMErrorCode_ServerRefused},
        {41, IMErrorCode_ServerRefused}, {255, IMErrorCode_ServerRefused}, {50, IMErrorCode_DeferredRetry},
        {12, IMErrorCode_Other},          {42, IMErrorCode_Other},          {20, std::nullopt},
        {21, std::nullopt},               {22, std::nullopt},               {0, std::nullopt},
    };
    // Codes 10, 11, 40, 41 and 255 give ServerRefused, 50 gives DeferredRetry, and 12 and 42 give
    // Other. Codes 0, 20, 21 and 22 give no reason.
    for (const auto& c : cases) EXPECT_EQ(LoginRefusal::reasonFor(c.code), c.reason) << int(c.code);
}

TEST(LoginRefusal, DescriptionIsTheTextOrTheRetryValue) {
    // Replies reach the session padded to a multiple of 8.
    const QByteArray refused = QByteArray(1, char(40)) + LoginRefusal::textRest(QStringLiteral("Bad user")) +
                               QByteArray(6, '\0');
    // For code 40 the text after the code byte is read up to its terminator, so the padding does
    // not matter.
    EXPECT_EQ(LoginRefusal::description(refused, 40), QStringLiteral("Bad user"));
    const QByteArray retry = QByteArray(1, char(50)) + LoginRefusal::retryRest(300) + QByteArray(5, '\0');
    // For code 50 a 16-bit value follows the code byte: 300 is 0x012c, written 2c 01, and the
    // description shows it in decimal.
    EXPECT_EQ(hexOf(retry.left(3)), "32 2c 01");
    EXPECT_EQ(LoginRefusal::description(retry, 50), QStringLiteral("300"));
    // One byte of the retry value is not enough, and a bare code 40 has no text; both fail with 9.
    EXPECT_EQ(failureNumber([] { LoginRefusal::description(hex("32 2c"), 50); }), 9);
    EXPECT_EQ(failureNumber([] { LoginRefusal::description(hex("28"), 40); }), 9);
}

}  // namespace
