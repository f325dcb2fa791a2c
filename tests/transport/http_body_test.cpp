// The HTTP transport's request bodies, payloads and replies against text and bytes
// written by hand.
#include "platform/Error.h"
#include "transport/HttpBody.h"
#include "transport/HttpPayload.h"

#include <gtest/gtest.h>

using Pelorin::HttpBody;
using Pelorin::HttpPayload;

namespace {

// Lets expected bytes be written as hex text.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

}  // namespace

TEST(HttpBody, PostBodies) {
    struct Case {
        int cmd;
        QByteArray payload;
        const char* expected;
    } cases[] = {
        {0, {}, "data=000:\r\n"},
        {7, {}, "data=007:\r\n"},
        {2, hex("0500000000"), "data=002:BQAAAAA%3D\r\n"},
        // session 7, no packets: the first poll after the login
        {100, hex("070000000000"), "data=100:BwAAAAAA\r\n"},
        // "+", "/" and "=" of Base64 are URL-encoded
        {100, hex("fbff"), "data=100:%2B%2F8%3D\r\n"},
        {101, hex("07000000"), "data=101:BwAAAA%3D%3D\r\n"},
        {1234, hex("41"), "data=1234:QQ%3D%3D\r\n"},
    };
    // The body is "data=", the command padded to at least three digits, a colon, the payload's
    // Base64 with "+", "/" and "=" percent-encoded, and CRLF. An empty payload leaves nothing
    // after the colon, and 1234 keeps all four digits.
    for (const Case& c : cases) EXPECT_EQ(HttpBody::postBody(c.cmd, c.payload), QLatin1String(c.expected)) << c.cmd;
}

TEST(HttpBody, ServerReadsBodies) {
    for (const QByteArray& payload : {QByteArray(), hex("fbff"), hex("070000000000"), QByteArray(300, '\x7e')}) {
        // Whatever postBody writes, parseBody reads back as the same command and payload,
        // including an empty payload and a 300-byte one.
        const HttpBody::Request r = HttpBody::parseBody(HttpBody::postBody(100, payload).toLatin1());
        EXPECT_EQ(r.cmd, 100);
        EXPECT_EQ(r.payload, payload);
    }
    EXPECT_EQ(HttpBody::parseBody("data=002:QQ%3D%3D").payload, "A");  // CR LF may be missing
    // Rejected inputs: no "data=" field, a two-digit or non-digit command, no colon, Base64 that
    // is unpadded or holds a space, and a raw "=" that was not percent-encoded.
    for (const char* bad : {"", "data=", "x=100:QQ%3D%3D\r\n", "data=12:QQ%3D%3D\r\n", "data=1a0:\r\n",
                            "data=100QQ%3D%3D\r\n", "data=100:QQ\r\n", "data=100:Q Q=\r\n", "data=100:QQ==\r\n"})
        EXPECT_THROW(HttpBody::parseBody(bad), platform::Error) << bad;
}

TEST(HttpBody, RepliesDecodeWithTheTransportsCodec) {
    // A reply is plain Base64, without the URL encoding used in request bodies.
    EXPECT_EQ(HttpBody::replyText(hex("64000000")), "ZAAAAA==");
    EXPECT_EQ(HttpBody::decodeReply(QStringLiteral("ZAAAAA==")), hex("64000000"));
    EXPECT_EQ(HttpBody::decodeReply(QStringLiteral("QUJD")), QByteArray("ABC"));
    // An empty text, characters outside the alphabet, or a length that is not a multiple of four
    // gives an empty optional rather than bytes.
    for (const char* bad : {"", "not base64!", "QUJ", "QUJDR"})
        EXPECT_FALSE(HttpBody::decodeReply(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(HttpPayload, DataRequests) {
    EXPECT_EQ(HttpPayload::dataRequest(7, {}).toHex(), "070000000000");
    // A data request with no packets is two bytes longer than the resync request, which carries
    // the session id alone.
    EXPECT_EQ(HttpPayload::resyncRequest(7).toHex(), "07000000");
    // Two packets of 10 and 20 bytes: 4 + 2 + 2 + 10 + 2 + 20 = 40 bytes, in order.
    const QByteArray a(10, 'a'), b(20, 'b');
    const QByteArray request = HttpPayload::dataRequest(0x01020304, {a, b});
    ASSERT_EQ(request.size(), 40);
    // The session id goes out lowest byte first, followed by the packet count and the first
    // packet's length.
    EXPECT_EQ(request.left(8).toHex(), "0403020102000a00");
    EXPECT_EQ(request.mid(8, 10), a);
    EXPECT_EQ(request.mid(18, 2).toHex(), "1400");
    EXPECT_EQ(request.mid(20), b);
    const HttpPayload::DataRequest parsed = HttpPayload::parseDataRequest(request);
    EXPECT_EQ(parsed.sessionId, 0x01020304);
    EXPECT_EQ(parsed.packets, (QList<QByteArray>{a, b}));
    EXPECT_EQ(HttpPayload::sessionIdOf(request), 0x01020304);
    EXPECT_EQ(HttpPayload::dataRequestBytes({a, b}), 40);

    // The request buffer holds 100001 bytes.
    const QByteArray longest(HttpPayload::kMaxPacketBytes, 'x');
    // Sized so that the two packets with their length fields and the header fill kCapacity
    // exactly. A third, empty packet needs two more bytes and throws, and a packet one byte over
    // kMaxPacketBytes throws on its own.
    const QByteArray rest(HttpPayload::kCapacity - 6 - 2 - HttpPayload::kMaxPacketBytes - 2, 'y');
    EXPECT_EQ(HttpPayload::dataRequest(1, {longest, rest}).size(), HttpPayload::kCapacity);
    EXPECT_THROW(HttpPayload::dataRequest(1, {longest, rest, QByteArray()}), platform::Error);
    EXPECT_THROW(HttpPayload::dataRequest(1, {QByteArray(HttpPayload::kMaxPacketBytes + 1, 'x')}), platform::Error);
}

TEST(HttpPayload, DataReplies) {
    struct Case {
        const char* bytes;
        qint16 code;
        QList<QByteArray> packets;
    } cases[] = {
        {"640002000300616263010064", 100, {"abc", "d"}},
        {"64000000", 100, {}},
        {"64000100000000", 100, {QByteArray()}},  // an empty packet; the rest is ignored
        {"e703", 999, {}},
        {"0500ffff", 5, {}},                      // other codes carry no packets
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Only code 100 carries packets. Any other code parses to its value with an empty list.
        const HttpPayload::DataReply r = HttpPayload::parseDataReply(hex(c.bytes));
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.packets, c.packets);
    }
    // A packet shorter than its length, a missing count or length: the reply fails whole.
    for (const char* bad : {"", "64", "6400", "640001000500616263", "6400020001006100", "640001000080"})
        EXPECT_THROW(HttpPayload::parseDataReply(hex(bad)), platform::Error) << bad;
    // Lengths are unsigned: 0x8000 bytes is a packet, not a negative length.
    const QByteArray big(0x8000, 'z');
    EXPECT_EQ(HttpPayload::parseDataReply(HttpPayload::dataReply({big})).packets, QList<QByteArray>{big});
    EXPECT_EQ(HttpPayload::dataReply({"abc", "d"}).toHex(), "640002000300616263010064");
    EXPECT_EQ(HttpPayload::codeReply(999).toHex(), "e703");
}

TEST(HttpPayload, LoginExchange) {
    const QByteArray login = HttpPayload::loginRequest(77, 0x0100007F, QStringLiteral("bk"), "PKT");
    EXPECT_EQ(login.toHex(), "4d0000007f000001626b00504b54");
    const HttpPayload::LoginRequest parsed = HttpPayload::parseLoginRequest(login);
    EXPECT_EQ(parsed.sessionId, 77);
    EXPECT_EQ(parsed.targetIP, 0x0100007Fu);
    EXPECT_EQ(parsed.backupDomain, QStringLiteral("bk"));
    EXPECT_EQ(parsed.loginPacket, "PKT");
    EXPECT_THROW(HttpPayload::parseLoginRequest(hex("4d0000007f000001626b")), platform::Error);  // no zero byte
    // A login packet of kCapacity bytes cannot fit together with its header.
    EXPECT_THROW(HttpPayload::loginRequest(1, 1, QString(), QByteArray(HttpPayload::kCapacity, 'x')),
                 platform::Error);

    EXPECT_EQ(HttpPayload::getInfoRequest(77).toHex(), "4d00000000");

    // A pre-login reply is its code byte followed by the session id and the data port.
    EXPECT_EQ(HttpPayload::preLoginReply(77, 9000).toHex(), "014d0000002823");
    const HttpPayload::PreLoginReply pre = HttpPayload::parsePreLoginReply(hex("014d0000002823"));
    EXPECT_EQ(pre.code, 1);
    EXPECT_EQ(pre.sessionId, 77);
    EXPECT_EQ(pre.dataPort, 9000);
    // A code of 0 parses from one byte alone. With code 1, the session id and port must follow, so
    // a cut-off reply throws.
    EXPECT_EQ(HttpPayload::parsePreLoginReply(hex("00")).code, 0);
    EXPECT_THROW(HttpPayload::parsePreLoginReply(hex("01")), platform::Error);
    EXPECT_THROW(HttpPayload::parsePreLoginReply(hex("014d000000")), platform::Error);
    // A step reply is the code byte followed by the given bytes as they are.
    EXPECT_EQ(HttpPayload::stepReply(1, "xy").toHex(), "017879");
}
