// The UDP transport's datagrams against bytes written by hand.
#include "platform/Error.h"
#include "transport/UdpDatagram.h"

#include <gtest/gtest.h>

using Pelorin::UdpDatagram;

namespace {

// toHex gives lowercase, so the expected strings are written in lowercase.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

}  // namespace

// Byte 0 is 01 for data and keep-alives and 00 for acknowledgements. Byte 1 is 00 for data, 01 for
// an acknowledgement and 02 for a keep-alive. Bytes 2 and 3 hold the 16-bit number low byte first,
// so -2 is fe ff and 0x1234 is 34 12.
TEST(UdpDatagram, BuiltDatagrams) {
    struct Case {
        const char* name;
        QByteArray built;
        const char* expected;
    } cases[] = {
        {"first data", UdpDatagram::data(0, hex("aabb")), "01000000aabb"},
        {"second data", UdpDatagram::data(1, hex("cc")), "01000100cc"},
        {"data numbered -2", UdpDatagram::data(-2, hex("dd")), "0100feffdd"},
        {"data without envelope", UdpDatagram::data(3, {}), "01000300"},
        {"keep-alive", UdpDatagram::keepAlive(5), "01020500"},
        {"ack before any data", UdpDatagram::ack(-1), "0001ffff"},
        {"ack of 0x1234", UdpDatagram::ack(0x1234), "00013412"},
        {"firewall opener", UdpDatagram::firewallOpener(), "00"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.built.toHex(), QByteArray(c.expected)) << c.name;
}

// parse reads the kind from byte 1 and the number from bytes 2 and 3; every byte after byte 3 is
// payload.
TEST(UdpDatagram, ParsingGoesByTheKindByte) {
    struct Case {
        const char* bytes;
        bool isAck;
        qint16 seq;
        const char* payload;
    } cases[] = {
        {"00010500", true, 5, ""},
        {"01010500", true, 5, ""},        // byte 0 does not matter
        {"07020300", true, 3, ""},        // any kind but 0 is an acknowledgement
        {"01003412dead", false, 0x1234, "dead"},
        {"0000ffff", false, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const UdpDatagram::Parsed p = UdpDatagram::parse(hex(c.bytes));
        EXPECT_EQ(p.isAck, c.isAck);
        EXPECT_EQ(p.seq, c.seq);
        EXPECT_EQ(p.payload.toHex(), QByteArray(c.payload));
    }
    // Fewer than four bytes leave no room for the header, and parse throws.
    for (const char* shortOne : {"", "01", "0100", "010000"})
        EXPECT_THROW(UdpDatagram::parse(hex(shortOne)), platform::Error) << shortOne;
    // Only the single byte 00 is an opener; a longer run of zeros is not.
    EXPECT_TRUE(UdpDatagram::isFirewallOpener(hex("00")));
    EXPECT_FALSE(UdpDatagram::isFirewallOpener(hex("01")));
    EXPECT_FALSE(UdpDatagram::isFirewallOpener(hex("0000")));
}

// The isAfter cases agree with a - b, wrapped to 16 bits, being positive. For example, 100 -
// (-32700) = 32800 wraps to -32736, so 100 is not after -32700, while -32760 - 32760 wraps to 16,
// so -32760 is after 32760.
TEST(UdpDatagram, SequenceNumbersWrap) {
    EXPECT_EQ(UdpDatagram::next(0), 1);
    EXPECT_EQ(UdpDatagram::next(32767), -32768);
    EXPECT_EQ(UdpDatagram::next(-1), 0);
    struct Case {
        qint16 a, b;
        bool after;
    } cases[] = {
        {6, 5, true},    {5, 5, false},      {4, 5, false},     {0, -1, true},
        {-32768, 32767, true},  // across the wrap
        {32767, -32768, false}, {-32760, 32760, true}, {100, -32700, false},
    };
    for (const Case& c : cases) EXPECT_EQ(UdpDatagram::isAfter(c.a, c.b), c.after) << c.a << " after " << c.b;
}
