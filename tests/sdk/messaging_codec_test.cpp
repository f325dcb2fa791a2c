// Byte layouts of the messages between users, their channel payloads and the
// SMS commands, against golden bytes.
#include "platform/Error.h"
#include "sdk/codec/ChannelPayloads.h"
#include "sdk/codec/MessageParams.h"
#include "sdk/codec/SmsParams.h"

#include <gtest/gtest.h>

namespace {

// Builds the expected bytes from hex text; the spaces only group fields in the goldens and are
// removed before decoding.
QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }
// Renders bytes as spaced hex, so a mismatch in EXPECT_EQ prints two readable strings instead of
// raw binary.
std::string hexOf(const QByteArray& bytes) { return bytes.toHex(' ').toStdString(); }

// Runs the call and returns the number of the platform::Error it throws, or 0 when it returns
// normally. A test expecting 9 therefore fails both on a wrong number and on no throw at all.
// Exceptions of other types are not caught and fail the test.
template <typename F>
int failureNumber(F&& call) {
    try {
        call();
    } catch (const platform::Error& e) {
        return e.number();
    }
    return 0;
}

// The to-id form starts with the 4-byte little-endian id (77 gives 4d000000), and the to-name form
// starts with the zero-terminated name. Both then carry the zero-terminated channel, the 16-bit
// little-endian kind and the body, appended untouched.
TEST(OutgoingMessage, ByIdAndByName) {
    OutgoingMessage m;
    m.destinationId = 77;
    m.destinationName = QStringLiteral("bob");
    m.channel = QStringLiteral("Mensajes");
    m.kind = 1;
    m.body = hex("0a 686900 04030201");
    EXPECT_EQ(hexOf(m.buildToId()), hexOf(hex("4d000000 4d656e73616a657300 0100 0a686900 04030201")));
    EXPECT_EQ(hexOf(m.buildToName()), hexOf(hex("626f6200 4d656e73616a657300 0100 0a686900 04030201")));

    // Parsing the built bytes must restore every field, including a body that the builder never
    // looked into.
    const OutgoingMessage byId = OutgoingMessage::parseToId(m.buildToId());
    EXPECT_EQ(byId.destinationId, 77);
    EXPECT_EQ(byId.channel, QStringLiteral("Mensajes"));
    EXPECT_EQ(byId.kind, 1);
    EXPECT_EQ(byId.body, m.body);
    EXPECT_EQ(OutgoingMessage::parseToName(m.buildToName()).destinationName, QStringLiteral("bob"));

    // With an empty body nothing follows the kind. Kind -10 is 0xfff6 as a 16-bit value, written
    // low byte first as f6ff.
    m.body.clear();
    m.kind = -10;
    EXPECT_EQ(hexOf(m.buildToId()), hexOf(hex("4d000000 4d656e73616a657300 f6ff")));
}

TEST(OutgoingMessage, BodyMustFitTheSendBuffer) {
    OutgoingMessage m;
    // The id takes 4 bytes, "SDK" with its terminator 4 and the kind 2, so a body of kCapacity -
    // 10 fills the buffer exactly.
    m.channel = QStringLiteral("SDK");  // 4 + 4 + 2 header bytes
    m.body = QByteArray(OutgoingMessage::kCapacity - 10, 'x');
    EXPECT_EQ(m.buildToId().size(), OutgoingMessage::kCapacity);
    // One byte past the capacity makes the build throw error 9 rather than cut the body.
    m.body.append('x');
    EXPECT_EQ(failureNumber([&] { m.buildToId(); }), 9);
}

// A stored message differs from a live one only by an 8-byte date right after the sender id. The
// first body byte is kept apart as `skipped` and is not part of the payload.
TEST(IncomingMessage, LiveAndStoredWithTheSkippedByte) {
    const QByteArray body = hex("24 6e00 03 05000000");
    // A null date produces the live form.
    const QByteArray live = IncomingMessage::build(77, std::nullopt, QStringLiteral("SDK"), 1, body);
    EXPECT_EQ(hexOf(live), hexOf(hex("4d000000 53444b00 0100 24 6e00 03 05000000")));
    const QDateTime sent(QDate(2001, 2, 3), QTime(12, 0));
    const QByteArray stored = IncomingMessage::build(77, sent, QStringLiteral("SDK"), 1, body);
    EXPECT_EQ(hexOf(stored), hexOf(hex("4d000000 00000000b007e240 53444b00 0100 24 6e00 03 05000000")));

    // The second argument says whether a date follows the id; the bytes themselves do not tell, so
    // the caller must know which form it holds.
    const IncomingMessage a = IncomingMessage::parse(live, false);
    EXPECT_EQ(a.senderId, 77);
    EXPECT_FALSE(a.sentDate);
    EXPECT_EQ(a.skipped, 0x24);
    EXPECT_EQ(hexOf(a.payload), hexOf(hex("6e00 03 05000000")));
    const IncomingMessage b = IncomingMessage::parse(stored, true);
    ASSERT_TRUE(b.sentDate);
    EXPECT_EQ(*b.sentDate, sent);
    EXPECT_EQ(b.payload, a.payload);
}

TEST(IncomingMessage, EdgesOfTheBody) {
    // Only the skipped byte: the payload is one zero byte.
    EXPECT_EQ(hexOf(IncomingMessage::parse(hex("4d000000 4100 f6ff 00"), false).payload), hexOf(hex("00")));
    // No skipped byte, or fields missing before it: the packet buffer's error.
    for (const char* bad : {"4d000000 4100 f6ff", "4d000000 4100 f6", "4d000000", "4d0000"})
        EXPECT_EQ(failureNumber([&] { IncomingMessage::parse(hex(bad), false); }), 9) << bad;
    // A stored message without its whole date.
    EXPECT_EQ(failureNumber([] { IncomingMessage::parse(hex("4d000000 0000000000"), true); }), 9);
}

// Every body builder puts a kind byte first (0x0a here). The receiver takes that byte as the
// skipped one, which is why the parsers are given text.mid(1).
TEST(ChannelPayloads, RawBodiesAndWhatTheReceiverReadsAfterTheSkippedByte) {
    const QByteArray text = TextPayload::body(QStringLiteral("hi"), 0x01020304);
    // The text is zero-terminated and the tick follows little-endian: 0x01020304 becomes 04030201.
    EXPECT_EQ(hexOf(text), hexOf(hex("0a 686900 04030201")));
    const TextPayload back = TextPayload::parse(text.mid(1));
    EXPECT_EQ(back.text, QStringLiteral("hi"));
    EXPECT_EQ(back.tick, 0x01020304);

    EXPECT_EQ(hexOf(AckPayload::body(5)), hexOf(hex("0a 05000000")));
    EXPECT_EQ(AckPayload::parse(hex("05000000")), 5);

    const QByteArray chat =
        ChatInvitationPayload::body(QStringLiteral("A1"), QStringLiteral("B2"), QStringLiteral("R"));
    // The three names follow one another, each zero-terminated, in the order first, second, room.
    EXPECT_EQ(hexOf(chat), hexOf(hex("0a 413100 423200 5200")));
    const ChatInvitationPayload invitation = ChatInvitationPayload::parse(chat.mid(1));
    EXPECT_EQ(invitation.first, QStringLiteral("A1"));
    EXPECT_EQ(invitation.second, QStringLiteral("B2"));
    EXPECT_EQ(invitation.room, QStringLiteral("R"));
}

// From two bytes after the text's terminator on, a tick is attempted: four bytes give the tick,
// while two or three only set tickCut. One stray byte is ignored without a mark, and a text
// lacking its terminator still reads as "hi".
TEST(ChannelPayloads, TheTickOfATextIsReadOnlyWhenTwoBytesFollow) {
    const struct {
        const char* name;
        const char* payload;
        bool tick;
        bool cut;
    } cases[] = {
        {"text ends the payload", "686900", false, false},
        {"one byte after the text", "686900 01", false, false},
        {"two bytes: a tick cut short", "686900 0102", false, true},
        {"three bytes: a tick cut short", "686900 010203", false, true},
        {"a whole tick", "686900 01020304", true, false},
        {"a text without its zero byte", "6869", false, false},
    };
    for (const auto& c : cases) {
        const TextPayload p = TextPayload::parse(hex(c.payload));
        EXPECT_EQ(p.text, QStringLiteral("hi")) << c.name;
        EXPECT_EQ(bool(p.tick), c.tick) << c.name;
        EXPECT_EQ(p.tickCut, c.cut) << c.name;
    }
}

// A value body is a kind byte, then the value. The typing flag goes out as a 16-bit value whose
// low byte comes first, so true is 0100. A lone byte parses as false instead of throwing.
TEST(ChannelPayloads, ValueBodiesPutTheLowByteRightAfterTheKind) {
    EXPECT_EQ(hexOf(TypingPayload::body(true)), hexOf(hex("02 0100")));
    EXPECT_EQ(hexOf(TypingPayload::body(false)), hexOf(hex("02 0000")));
    EXPECT_TRUE(TypingPayload::parse(hex("0100")));
    EXPECT_FALSE(TypingPayload::parse(hex("0000")));
    EXPECT_FALSE(TypingPayload::parse(hex("02")));
    // A null variant gives the kind byte 00 alone, and an empty string gives kind 08 followed by
    // its terminator.
    EXPECT_EQ(hexOf(Channels::valueBody(QVariant())), hexOf(hex("00")));
    EXPECT_EQ(hexOf(Channels::valueBody(QVariant(QString(QLatin1String(""))))), hexOf(hex("08 00")));
    // A prepared payload travels as a byte array: its kind byte, then its bytes.
    EXPECT_EQ(hexOf(Channels::valueBody(QVariant(hex("6e00 03 05000000")))), hexOf(hex("24 6e00 03 05000000")));
}

// Each value is the zero-terminated name, a kind byte and the value. A Boolean true is the 16-bit
// ffff, and a byte array (kind 24) has no length and runs to the end of the payload.
TEST(SdkDataPayload, NameThenOneValue) {
    const struct {
        const char* name;
        QVariant data;
        const char* bytes;
    } cases[] = {
        {"32-bit number", QVariant(5), "6e00 03 05000000"},
        {"text", QVariant(QStringLiteral("x")), "6e00 08 7800"},
        {"omitted value", QVariant(), "6e00 00"},
        {"Boolean", QVariant(true), "6e00 0b ffff"},
        {"byte array to the end", QVariant(hex("0102")), "6e00 24 0102"},
    };
    for (const auto& c : cases) {
        const QByteArray value = SdkDataPayload::value(QStringLiteral("n"), c.data);
        EXPECT_EQ(hexOf(value), hexOf(hex(c.bytes))) << c.name;
        // The round trip must restore the variant's type as well as its value, since QVariant
        // equality compares both.
        const SdkDataPayload back = SdkDataPayload::parse(value);
        EXPECT_EQ(back.name, QStringLiteral("n")) << c.name;
        EXPECT_EQ(back.data, c.data) << c.name;
    }
    // An array this large cannot be built into a payload and fails with 9 at build time.
    EXPECT_EQ(failureNumber([] { SdkDataPayload::value(QStringLiteral("n"), QVariant(QByteArray(10501, 'x'))); }), 9);
}

TEST(SdkDataPayload, ReceivedValuesAreLimitedToPlainKindsAndABoundedSize) {
    // Kinds outside the plain set (an object, an array, an error value) are refused by name.
    for (const char* kind : {"09", "0d", "0a", "2000", "ff"}) {
        // ADD_FAILURE is reached only if parse returns, which means a refused kind was accepted.
        try {
            SdkDataPayload::parse(hex("6e00") + hex(kind));
            ADD_FAILURE() << kind;
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), 13) << kind;
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("Data value of kind "))) << kind;
        }
    }
    // The name takes 2 bytes and the kind 1, so this payload totals exactly kMaxPayloadBytes and
    // is still accepted; one byte more fails with 6.
    const QByteArray largest = hex("6e00 24") + QByteArray(SdkDataPayload::kMaxPayloadBytes - 3, 'x');
    EXPECT_EQ(SdkDataPayload::parse(largest).data.toByteArray().size(), SdkDataPayload::kMaxPayloadBytes - 3);
    EXPECT_EQ(failureNumber([&] { SdkDataPayload::parse(largest + "x"); }), 6);
    // A value cut short and a name without a value fail too.
    EXPECT_EQ(failureNumber([] { SdkDataPayload::parse(hex("6e00 03 0500")); }), 9);
    EXPECT_EQ(failureNumber([] { SdkDataPayload::parse(hex("6e00")); }), 9);
}

// SMS parameters are the zero-terminated phone number, a 32-bit little-endian number and the
// zero-terminated text.
TEST(SmsParams, PhoneNumberTickAndText) {
    SmsParams p;
    p.phone = QStringLiteral("555");
    p.number = 0x01020304;
    p.text = QStringLiteral("hola");
    EXPECT_EQ(hexOf(p.build()), hexOf(hex("35353500 04030201 686f6c6100")));
    const SmsParams back = SmsParams::parse(p.build());
    EXPECT_EQ(back.phone, QStringLiteral("555"));
    EXPECT_EQ(back.number, 0x01020304);
    EXPECT_EQ(back.text, QStringLiteral("hola"));
    // A number cut to two bytes fails with 9.
    EXPECT_EQ(failureNumber([] { SmsParams::parse(hex("35353500 0403")); }), 9);
    // A text of kCapacity characters cannot fit next to the phone and the number, so the build
    // throws instead of truncating.
    p.text = QString(SmsParams::kCapacity, QLatin1Char('x'));
    EXPECT_EQ(failureNumber([&] { p.build(); }), 9);
}

}  // namespace
