// The payload cipher framing: block sizes, round trips, zero padding and blocks
// that do not decipher to a sound frame.
#include "tunnels/EncDec.h"
#include "tunnels/Types.h"

#include "platform/Keyforge.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace Brumel;

namespace {

// Builds a key of kKeyBytes bytes that changes with the fill character. Adding the index makes the
// bytes within the key differ from each other.
QByteArray key(char fill) {
    QByteArray k(EncDec::kKeyBytes, fill);
    for (int i = 0; i < k.size(); ++i) k[i] = char(k[i] + i);
    return k;
}

// A deterministic payload whose byte values vary, so padding or offset mistakes show up in
// comparisons.
QByteArray payload(int n) {
    QByteArray p(n, '\0');
    for (int i = 0; i < n; ++i) p[i] = char(i * 7 + 3);
    return p;
}

// The plain frame inside a block, as the cipher gives it back.
QByteArray plainFrame(const QByteArray& block, const QByteArray& k) {
    QByteArray out(block.size(), '\0');
    Keyforge::IDecrypt(reinterpret_cast<const quint8*>(block.constData()), int(block.size()),
                       reinterpret_cast<const quint8*>(k.constData()), int(k.size()),
                       reinterpret_cast<quint8*>(out.data()));
    return out;
}

// Enciphers a hand-built frame directly with Keyforge, skipping EncDec's framing. This lets the
// tests feed malformed frames to Dec.
QByteArray encipherFrame(const QByteArray& frame, const QByteArray& k) {
    QByteArray out(frame.size(), '\0');
    Keyforge::IEncrypt(reinterpret_cast<const quint8*>(frame.constData()), int(frame.size()),
                       reinterpret_cast<const quint8*>(k.constData()), int(k.size()),
                       reinterpret_cast<quint8*>(out.data()));
    return out;
}

class EncDecTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Collects every report Types emits so the tests can count refusals. TearDown removes the
        // observer because the lambda captures the fixture.
        Types::SetReportObserver([this](const QString& t) { reports << t; });
    }
    void TearDown() override { Types::SetReportObserver({}); }
    QStringList reports;
};

// Block size is a 2-byte length field plus the payload, rounded up to 8. For example 1→3→8,
// 7→9→16, 15→17→24, 4096→4098→4104 and 32758→32760.
TEST_F(EncDecTest, BlockSizeIsLengthFieldPlusPayloadRoundedToEight) {
    const QList<QPair<int, int>> cases = {{1, 8}, {6, 8}, {7, 16}, {14, 16}, {15, 24}, {4096, 4104}, {32758, 32760}};
    for (const auto& [n, size] : cases) {
        EXPECT_EQ(EncDec::BlockSize(n), size) << n;
        EXPECT_EQ(EncDec::Enc(payload(n), key('k')).size(), size) << n;
    }
}

TEST_F(EncDecTest, RoundTripWhateverThePadding) {
    const QByteArray k = key('a');
    for (int n : {1, 2, 5, 6, 7, 8, 9, 13, 14, 15, 16, 100, 4095, 4096}) {
        EXPECT_EQ(EncDec::Dec(EncDec::Enc(payload(n), k), k), payload(n)) << n;
    }
    // Successful round trips must not produce any report.
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(EncDecTest, PlainFrameHasLittleEndianLengthAndZeroPadding) {
    const QByteArray k = key('p');
    const QByteArray frame = plainFrame(EncDec::Enc(QByteArrayLiteral("hello"), k), k);
    // "hello" gives length 05 00, low byte first, then the five bytes and one zero pad byte, for 8
    // bytes in all.
    EXPECT_EQ(frame, QByteArray("\x05\x00hello\x00", 8));
    const QByteArray longer = plainFrame(EncDec::Enc(payload(9), k), k);
    ASSERT_EQ(longer.size(), 16);
    EXPECT_EQ(longer.left(2), QByteArray("\x09\x00", 2));
    // Nine payload bytes fill offsets 2 through 10, so offsets 11 to 15 must all be zero padding.
    EXPECT_EQ(longer.mid(11), QByteArray(5, '\0'));
}

TEST_F(EncDecTest, PayloadsOutsideTheLengthFieldAreRefused) {
    EXPECT_TRUE(EncDec::Enc(QByteArray(), key('k')).isEmpty());
    // An empty payload and one byte over kMaxPayload each give an empty block and one report.
    EXPECT_TRUE(EncDec::Enc(payload(EncDec::kMaxPayload + 1), key('k')).isEmpty());
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("EncDec.Enc("))) << reports[0].toStdString();
}

TEST_F(EncDecTest, BlocksThatDoNotHoldASoundFrameGiveNothing) {
    const QByteArray k = key('d');
    struct Case {
        const char* what;
        QByteArray block;
    };
    // Each block either is not a whole number of 8-byte cipher blocks or deciphers to a bad
    // length. The bad lengths are 0, FF FF read as negative, 7 with only 6 bytes after the field,
    // and 0x4000 (16384).
    const Case cases[] = {
        {"empty", QByteArray()},
        {"not whole cipher blocks", EncDec::Enc(payload(5), k).left(7)},
        {"length field 0", encipherFrame(QByteArray(8, '\0'), k)},
        {"negative length field", encipherFrame(QByteArray("\xFF\xFF" "abcdef", 8), k)},
        {"length beyond the frame", encipherFrame(QByteArray("\x07\x00" "abcdef", 8), k)},
        {"length far beyond the frame", encipherFrame(QByteArray("\x00\x40" "abcdef", 8), k)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(EncDec::Dec(c.block, k).isEmpty()) << c.what;
    }
    // Exactly one report is expected per refused block.
    EXPECT_EQ(reports.size(), int(std::size(cases)));
    EXPECT_TRUE(reports.last().startsWith(QStringLiteral("EncDec.Dec("))) << reports.last().toStdString();
}

// A wrong key deciphers to garbage. Whatever length field results, Dec must never return more than
// the block minus its 2-byte length field.
TEST_F(EncDecTest, AnotherKeyNeverReadsPastTheFrame) {
    const QByteArray block = EncDec::Enc(payload(4096), key('1'));
    for (char other = '2'; other <= '9'; ++other) {
        const QByteArray out = EncDec::Dec(block, key(other));
        EXPECT_LE(out.size(), block.size() - 2);
        EXPECT_NE(out, payload(4096));
    }
}

}  // namespace
