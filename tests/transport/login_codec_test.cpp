// Byte layouts of the login exchange, checked against bytes written by hand.
#include "transport/LoginCodec.h"

#include "platform/Error.h"

#include <gtest/gtest.h>

using Pelorin::LoginCodec;

namespace {

// Turns a hex text into bytes, so each expected layout below can be written as hex groups, one
// group per field.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}

// Builds a key of LoginCodec::kKeyBytes bytes counting up from start and wrapping through char, so
// keys with different starts differ byte for byte and a field copied from the wrong key fails its
// comparison.
QByteArray fixedKey(int start) {
    QByteArray key(LoginCodec::kKeyBytes, '\0');
    for (int i = 0; i < key.size(); ++i) key[i] = char(start + i);
    return key;
}

}  // namespace

// Each case is built with loginBlock and then parsed back, so layout and round trip are checked
// together; the port 0x1234 shows up as "3412", low byte first.
TEST(LoginBlock, LayoutAndPadding) {
    struct Case {
        const char* nick;
        const char* pass;
        const char* bytes;
    } cases[] = {
        // 2 + 3 + 5 = 10 bytes, padded to 16
        {"ab", "wxyz", "3412" "616200" "7778797a00" "000000000000"},
        // 2 + 3 + 3 = 8: nothing added
        {"ab", "cd", "3412" "616200" "636400"},
        // empty texts still end with their zero bytes
        {"", "", "3412" "00" "00" "00000000"},
        // text travels as UTF-8
        {"\xc3\xa9", "p", "3412" "c3a900" "7000" "00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nick);
        const QByteArray block = LoginCodec::loginBlock(0x1234, QString::fromUtf8(c.nick), QString::fromUtf8(c.pass));
        EXPECT_EQ(block.toHex(), hex(c.bytes).toHex());
        // used reports how many bytes parsing consumed; it must equal the block size, padding
        // included, so a caller can find what follows the block.
        int used = 0;
        const auto fields = LoginCodec::parseLoginBlock(block, &used);
        EXPECT_EQ(fields.dataPort, 0x1234);
        EXPECT_EQ(fields.nick, QString::fromUtf8(c.nick));
        EXPECT_EQ(fields.pass, QString::fromUtf8(c.pass));
        EXPECT_EQ(used, block.size());
    }
}

// Neither input is complete: the first has port 0x1234, then "ab" with its zero byte, then "wo"
// with no terminator; the second has only one of the two port bytes. Both must throw instead of
// being read past their end.
TEST(LoginBlock, MissingTerminatorIsRefused) {
    EXPECT_THROW(LoginCodec::parseLoginBlock(hex("3412616200776f")), platform::Error);
    EXPECT_THROW(LoginCodec::parseLoginBlock(hex("34")), platform::Error);
}

// Sizes traced: 4 bytes of app version, a 128-byte public key, the 16-byte encrypted block for
// "ab"/"wxyz", and 4 + 4 + 4 for the constant, the language and "-12" with its zero byte; offset
// 132 is 4 + 128 and 148 is 132 + 16.
TEST(LoginPacket, FieldsAtTheirOffsets) {
    const QByteArray session = fixedKey(1);
    const QByteArray publicKey = fixedKey(0x40);
    const QByteArray block = LoginCodec::loginBlock(0x1234, QStringLiteral("ab"), QStringLiteral("wxyz"));
    const QByteArray packet = LoginCodec::loginPacket(0x01020304, publicKey, block, 3,
                                                      QStringLiteral("-12"), std::nullopt, session);
    ASSERT_EQ(packet.size(), 4 + 128 + 16 + 4 + 4 + 4);
    // The version is written low byte first, so 0x01020304 reads as 04 03 02 01.
    EXPECT_EQ(packet.left(4).toHex(), QByteArray("04030201"));
    EXPECT_EQ(packet.mid(4, 128), publicKey);
    // The block field must equal the block encrypted with the session key; the inequality below
    // shows it is not the plain block.
    EXPECT_EQ(packet.mid(132, 16), LoginCodec::encrypt(block, session));
    EXPECT_NE(packet.mid(132, 16), block);
    // The constant 1, then language 3, then the serial "-12" as 2d 31 32 and a zero byte.
    EXPECT_EQ(packet.mid(148).toHex(), QByteArray("01000000" "03000000" "2d313200"));
}

// Each packet is compared with base, built with no creation data. Data is zero-padded to a
// multiple of 8 and then encrypted: 8 bytes add 8, 9 bytes add 16, and empty data adds nothing,
// just as no data at all.
TEST(LoginPacket, CreationDataIsPaddedThenEncrypted) {
    const QByteArray session = fixedKey(7);
    const QByteArray block = LoginCodec::loginBlock(1, QStringLiteral("n"), QStringLiteral("p"));
    const QByteArray base = LoginCodec::loginPacket(1, fixedKey(0), block, 1, QStringLiteral("9"), std::nullopt, session);
    struct Case {
        int size;
        int added;
    } cases[] = {{8, 8}, {9, 16}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray data(c.size, 'x');
        const QByteArray packet = LoginCodec::loginPacket(1, fixedKey(0), block, 1, QStringLiteral("9"), data, session);
        ASSERT_EQ(packet.size(), base.size() + c.added);
        if (c.added) {
            EXPECT_EQ(packet.mid(base.size()),
                      LoginCodec::encrypt(data + QByteArray(c.added - c.size, '\0'), session));
        }
    }
}

// The client builds a packet and the server side parses it with the same session key. Creation
// data is compared only on its leading bytes, since it comes back with its padding: the 9-byte
// case returns 16 bytes.
TEST(LoginPacket, ServerReadsWhatTheClientWrote) {
    const QByteArray session = fixedKey(3);
    struct Case {
        const char* nick;
        const char* pass;
        const char* createData;
    } cases[] = {
        {"alice", "secret", nullptr},
        {"ab", "cd", "0102030405060708"},           // block of exactly 8 bytes
        {"a-much-longer-user-name", "and a pass phrase", "0102030405060708aa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nick);
        std::optional<QByteArray> create;
        if (c.createData) create = hex(c.createData);
        const QByteArray packet = LoginCodec::loginPacket(
            77, fixedKey(9), LoginCodec::loginBlock(4321, QString::fromUtf8(c.nick), QString::fromUtf8(c.pass)), 2,
            QStringLiteral("123456"), create, session);
        // publicKeyOf takes no session key and still returns the key field from offset 4.
        EXPECT_EQ(LoginCodec::publicKeyOf(packet), fixedKey(9));
        const auto f = LoginCodec::parseLoginPacket(packet, session);
        EXPECT_EQ(f.appVersion, 77);
        EXPECT_EQ(f.block.dataPort, 4321);
        EXPECT_EQ(f.block.nick, QString::fromUtf8(c.nick));
        EXPECT_EQ(f.block.pass, QString::fromUtf8(c.pass));
        EXPECT_EQ(f.constantOne, 1);
        EXPECT_EQ(f.language, 2);
        EXPECT_EQ(f.volumeSerial, QStringLiteral("123456"));
        ASSERT_EQ(f.createData.has_value(), create.has_value());
        if (create) {
            EXPECT_EQ(f.createData->left(create->size()), *create);
        }
    }
}

// Each cut ends inside a field: 100 bytes stop within the key, which ends at 132; 140 stop within
// the encrypted block, which ends at 148; dropping 3 bytes leaves creation data that is not whole
// 8-byte blocks. publicKeyOf refuses 20 bytes, too short for a key.
TEST(LoginPacket, MalformedPacketsAreRefused) {
    const QByteArray session = fixedKey(3);
    const QByteArray good = LoginCodec::loginPacket(
        1, fixedKey(9), LoginCodec::loginBlock(1, QStringLiteral("u"), QStringLiteral("p")), 1,
        QStringLiteral("5"), QByteArray(8, 'c'), session);
    EXPECT_THROW(LoginCodec::parseLoginPacket(good.left(100), session), platform::Error);
    EXPECT_THROW(LoginCodec::parseLoginPacket(good.left(140), session), platform::Error);
    // creation data that is not whole blocks
    EXPECT_THROW(LoginCodec::parseLoginPacket(good.left(good.size() - 3), session), platform::Error);
    EXPECT_THROW(LoginCodec::publicKeyOf(QByteArray(20, 'x')), platform::Error);
}

// fixed is the smallest packet: 4 bytes of version, 128 of key, 8 for the block of "u"/"p" (6
// bytes padded), 4 for the constant, 4 for the language, and 2 for "5" with its zero byte. fits
// rounds the remaining room down to whole 8-byte blocks. One more byte pads out to fits + 8, which
// is past the room, so it throws. A 127-byte public key is refused too.
TEST(LoginPacket, MustFitItsBuffer) {
    const QByteArray session = fixedKey(3);
    const QByteArray block = LoginCodec::loginBlock(1, QStringLiteral("u"), QStringLiteral("p"));
    const int fixed = 4 + 128 + 8 + 4 + 4 + 2;
    const int room = LoginCodec::kLoginPacketCapacity - fixed;
    const int fits = room / 8 * 8;
    EXPECT_NO_THROW(LoginCodec::loginPacket(1, fixedKey(0), block, 1, QStringLiteral("5"), QByteArray(fits, 'c'), session));
    EXPECT_THROW(LoginCodec::loginPacket(1, fixedKey(0), block, 1, QStringLiteral("5"), QByteArray(fits + 1, 'c'), session),
                 platform::Error);
    EXPECT_THROW(LoginCodec::loginPacket(1, QByteArray(127, 'k'), block, 1, QStringLiteral("5"), std::nullopt, session),
                 platform::Error);
}

TEST(LoginReply, AcceptLayout) {
    // Accept layout: code 0, then user id and both addresses in 4 bytes each, low byte first,
    // ports in 2 bytes each (12890 is 0x325A, written "5a32"), then the web name with its zero
    // byte. Without a name it is 1 + 4 + 4 + 2 + 2 + 4 = 17 bytes. A redirect is code 1 plus an
    // address, 5 bytes. A code reply is the code byte (20 is 0x14) followed by the text, with no
    // terminator.
    const QByteArray plain = LoginCodec::acceptReply(0x11223344, 0x0100007F, 12890, 12891, 0x0200000A,
                                                     QStringLiteral("web"));
    EXPECT_EQ(plain.toHex(), QByteArray("00" "44332211" "7f000001" "5a32" "5b32" "0a000002" "77656200"));
    EXPECT_EQ(LoginCodec::acceptReply(5, 1, 2, 3, 4).size(), 17);
    EXPECT_EQ(LoginCodec::redirectReply(0x0100007F).toHex(), QByteArray("017f000001"));
    EXPECT_EQ(LoginCodec::codeReply(20, "no").toHex(), QByteArray("14" "6e6f"));
}

// All cases share the 17 fixed bytes. A name may end at its zero byte or at the end of the data.
// Up to 8 bytes after the terminator are taken as padding; with 9 or more, all of them come back
// in further.
TEST(LoginReply, Parsing) {
    const QByteArray fixed = hex("00" "44332211" "7f000001" "5a32" "5b32" "0a000002");
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> web;
        int furtherSize;
    } cases[] = {
        {"ends after the client address", fixed, std::nullopt, 0},
        {"name with its zero byte", fixed + "web.host" + QByteArray(1, '\0'), QStringLiteral("web.host"), 0},
        {"name running to the end", fixed + "web.host", QStringLiteral("web.host"), 0},
        {"8 bytes after the name are padding", fixed + "w" + QByteArray(9, '\0'), QStringLiteral("w"), 0},
        {"9 bytes after the name are a further reply", fixed + "w" + QByteArray(1, '\0') + QByteArray(9, 'z'),
         QStringLiteral("w"), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = LoginCodec::parseLoginReply(c.bytes);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.userId, 0x11223344);
        EXPECT_EQ(r.dataServerIP, 0x0100007Fu);
        EXPECT_EQ(r.port, 12890);
        EXPECT_EQ(r.port2, 12891);
        EXPECT_EQ(r.clientIP, 0x0200000Au);
        EXPECT_EQ(r.webServer, c.web);
        EXPECT_EQ(r.further.size(), c.furtherSize);
    }
    // A redirect needs only the code and the address; the 3 trailing zero bytes are ignored. A
    // lone byte 0x96 parses as code 150 with no further fields.
    const auto redirect = LoginCodec::parseLoginReply(hex("017f000002" "000000"));
    EXPECT_EQ(redirect.code, 1);
    EXPECT_EQ(redirect.redirectIP, 0x0200007Fu);
    EXPECT_EQ(LoginCodec::parseLoginReply(hex("96")).code, 150);
}

// Each input stops short of its layout: the empty one has no code, the accept reply gets 16 of its
// 17 bytes, and the redirect gets 1 or 4 of its 5.
TEST(LoginReply, ShortRepliesAreRefused) {
    for (const char* bytes : {"", "00", "00443322117f0000015a325b320a0000", "01", "017f0000"}) {
        SCOPED_TRACE(bytes);
        EXPECT_THROW(LoginCodec::parseLoginReply(hex(bytes)), platform::Error);
    }
}

TEST(LoginReply, SealAndOpen) {
    const QByteArray key = fixedKey(5);
    // Sealing pads the 19 bytes with zeros to 24 before encrypting. Opening keeps those 5 zeros,
    // which the parsing cases above accept as padding.
    const QByteArray plain = LoginCodec::acceptReply(1, 2, 3, 4, 5, QStringLiteral("w"));  // 19 bytes
    const QByteArray sealed = LoginCodec::sealReply(plain, key);
    ASSERT_EQ(sealed.size(), 24);
    const QByteArray opened = LoginCodec::openReply(sealed, key);
    EXPECT_EQ(opened, plain + QByteArray(5, '\0'));
    // A partial last block is left as it came; the whole blocks still decrypt.
    const QByteArray odd = LoginCodec::openReply(sealed + "xyz", key);
    EXPECT_EQ(odd, plain + QByteArray(5, '\0') + "xyz");
}
