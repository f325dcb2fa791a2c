// The envelope's plain layout, its counters and its checks.
#include "transport/PacketEnvelope.h"

#include "platform/Error.h"
#include "transport/LoginCodec.h"

#include <gtest/gtest.h>

#include <limits>

using Pelorin::PacketEnvelope;

namespace {

// A 128-byte key whose bytes step by 3 from start, so key(11) and key(12) differ in every byte.
QByteArray key(int start) {
    QByteArray k(128, '\0');
    for (int i = 0; i < k.size(); ++i) k[i] = char(start + 3 * i);
    return k;
}

}  // namespace

// The plain envelope is a two-byte length L = 8 + packet size, low byte first, then the counter
// low byte first, two zero bytes, the packet, and zeros up to a multiple of 8; a 6-byte packet
// gives L = 14, written "0e00". sealedLength must give the same size from the packet size alone.
TEST(PacketEnvelope, PlainLayout) {
    struct Case {
        const char* packet;
        const char* plain;
    } cases[] = {
        // a command without parameters: L = 14, 16 bytes, zeros at 6, 7, 14, 15
        {"0100000002ff", "0e00" "78563412" "0000" "0100000002ff" "0000"},
        // 8 bytes: exactly 16, nothing added
        {"0102030405060708", "1000" "78563412" "0000" "0102030405060708"},
        // empty packet: header alone
        {"", "0800" "78563412" "0000"},
        // 9 bytes: 24
        {"010203040506070809", "1100" "78563412" "0000" "010203040506070809" "00000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packet);
        const QByteArray packet = QByteArray::fromHex(c.packet);
        const QByteArray plain = PacketEnvelope::plain(packet, 0x12345678);
        EXPECT_EQ(plain.toHex(), QByteArray(c.plain));
        EXPECT_EQ(plain.size(), PacketEnvelope::sealedLength(int(packet.size())));
    }
}

// The starting counter is the key's first three bytes read low byte first: 0x01 + 0x0200 +
// 0xF30000. The fourth byte, 0x77 here, takes no part. nextCounter adds one and wraps from the
// largest qint32 to the smallest.
TEST(PacketEnvelope, CountersStartFromTheKey) {
    QByteArray k(128, '\x77');
    k[0] = char(0x01);
    k[1] = char(0x02);
    k[2] = char(0xF3);
    EXPECT_EQ(PacketEnvelope::initialCounter(k), 0x01 + 0x02 * 256 + 0xF3 * 65536);
    EXPECT_EQ(PacketEnvelope::nextCounter(41), 42);
    EXPECT_EQ(PacketEnvelope::nextCounter(std::numeric_limits<qint32>::max()), std::numeric_limits<qint32>::min());
}

// 6 + 5 = 11 packet bytes plus the 8-byte header make 19, padded to 24. Decrypting the sealed
// bytes with the key alone gives exactly the plain layout, so sealing is that layout encrypted
// with the key.
TEST(PacketEnvelope, SealThenOpen) {
    const QByteArray k = key(11);
    const QByteArray packet = QByteArray::fromHex("0a0000001104") + "hello";
    const QByteArray sealed = PacketEnvelope::seal(packet, 1000, k);
    ASSERT_EQ(sealed.size(), 24);
    EXPECT_EQ(Pelorin::LoginCodec::decrypt(sealed, k), PacketEnvelope::plain(packet, 1000));
    const auto opened = PacketEnvelope::open(sealed, k);
    EXPECT_TRUE(opened.lengthValid);
    EXPECT_EQ(opened.counter, 1000);
    EXPECT_EQ(opened.packet, packet);
    // Another key shows another counter: the counter is the envelope's only check.
    EXPECT_NE(PacketEnvelope::open(sealed, key(12)).counter, 1000);
}

// The length field is signed: 32759 + 8 = 32767 is written "ff7f", and one more byte would
// overflow it, so plain throws. open refuses sealed inputs of 0, 7 and 12 bytes.
TEST(PacketEnvelope, SizeLimits) {
    EXPECT_NO_THROW(PacketEnvelope::plain(QByteArray(PacketEnvelope::kMaxPacketBytes, 'x'), 1));
    EXPECT_EQ(PacketEnvelope::plain(QByteArray(32759, 'x'), 1).left(2).toHex(), QByteArray("ff7f"));
    EXPECT_THROW(PacketEnvelope::plain(QByteArray(32760, 'x'), 1), platform::Error);
    for (int size : {0, 7, 12}) {
        SCOPED_TRACE(size);
        EXPECT_THROW(PacketEnvelope::open(QByteArray(size, 'x'), key(1)), platform::Error);
    }
}

// openPlain is handed the plain bytes and their size. A length below the 8-byte header, or "ffff"
// read as -1, is marked invalid and yields no packet. 0x18 = 24 reaches exactly 8 past the 16
// bytes present, so the 8 missing bytes come back as zeros; 0x19 = 25 goes one byte further and is
// refused.
TEST(PacketEnvelope, LengthFieldChecks) {
    struct Case {
        const char* plain;
        bool valid;
        const char* packet;
    } cases[] = {
        {"0800" "01000000" "0000" "0000000000000000", true, ""},
        {"0700" "01000000" "0000" "0000000000000000", false, ""},   // below the header
        {"ffff" "01000000" "0000" "0000000000000000", false, ""},   // negative
        {"1800" "01000000" "0000" "aabbccddeeff0011", true, "aabbccddeeff00110000000000000000"},  // up to d + 8: zeros
        {"1900" "01000000" "0000" "aabbccddeeff0011", false, ""},   // beyond d + 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        const QByteArray plain = QByteArray::fromHex(c.plain);
        const auto o = PacketEnvelope::openPlain(plain, int(plain.size()));
        EXPECT_EQ(o.counter, 1);
        EXPECT_EQ(o.lengthValid, c.valid);
        EXPECT_EQ(o.packet.toHex(), QByteArray(c.packet));
    }
}

// A session's cipher opens an envelope without decrypting it into a copy first: the
// same length, counter and packet as the whole decryption, for lengths inside, at
// the edge of and past what came; and sealAppend leaves what came before it alone.
TEST(PacketEnvelope, SessionCipherOpensAndSealsAsTheKeyDoes) {
    // Every plain, including lengths at and past the data present, is encrypted with the key and
    // opened twice: through a decrypted copy and in place through the cipher. All four fields must
    // agree.
    const QByteArray k = key(23);
    Keyforge::Cipher cipher(k);
    const char* plains[] = {
        "0800" "01000000" "0000" "0000000000000000",
        "0700" "01000000" "0000" "0000000000000000",
        "ffff" "01000000" "0000" "0000000000000000",
        "0800" "05000000" "0000",  // the header alone
        "0d00" "05000000" "0000",  // a length reaching 5 bytes past the header alone
        "1800" "01000000" "0000" "aabbccddeeff0011",
        "1900" "01000000" "0000" "aabbccddeeff0011",
        "1300" "ffffff7f" "0000" "0102030405060708" "090a0b0c0d0e0f10" "1112131415161718",
    };
    for (const char* hex : plains) {
        SCOPED_TRACE(hex);
        const QByteArray sealed = Pelorin::LoginCodec::encrypt(QByteArray::fromHex(hex), k);
        const auto whole = PacketEnvelope::open(sealed, k);
        const auto inPlace = PacketEnvelope::open(QByteArrayView(sealed), cipher);
        EXPECT_EQ(inPlace.length, whole.length);
        EXPECT_EQ(inPlace.counter, whole.counter);
        EXPECT_EQ(inPlace.lengthValid, whole.lengthValid);
        EXPECT_EQ(inPlace.packet.toHex(), whole.packet.toHex());
    }
    // Sizes 0, 1, 8, 9 and 100 cross the 8-byte padding edges. The "ab" already in out must
    // survive, and what follows it must match seal with the same counter and key.
    for (const int size : {0, 1, 8, 9, 100}) {
        SCOPED_TRACE(size);
        QByteArray packet(size, '\0');
        for (int i = 0; i < size; ++i) packet[i] = char(i * 7 + 1);
        QByteArray out("ab");
        PacketEnvelope::sealAppend(out, packet, 77, cipher);
        EXPECT_EQ(out.left(2), QByteArray("ab"));
        EXPECT_EQ(out.mid(2).toHex(), PacketEnvelope::seal(packet, 77, k).toHex());
    }
    // An oversized packet throws from sealAppend as it does from plain, and a 12-byte input is
    // refused through the cipher as through the key.
    QByteArray out;
    EXPECT_THROW(PacketEnvelope::sealAppend(out, QByteArray(PacketEnvelope::kMaxPacketBytes + 1, 'x'), 1, cipher),
                 platform::Error);
    EXPECT_THROW(PacketEnvelope::open(QByteArrayView("0123456789ab"), cipher), platform::Error);
}
