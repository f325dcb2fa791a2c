// Golden bytes of the tunnel frames and the limits a receiver applies to them.
#include "tunnels/EncDec.h"
#include "tunnels/TunnelWire.h"

#include <gtest/gtest.h>

using namespace Brumel::TunnelWire;

namespace {

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(char(v));
    return out;
}

TEST(TunnelWire, InitFrameCountsTheIdAndItsTerminator) {
    EXPECT_EQ(InitFrame(QStringLiteral("abc")), bytes({10, 4, 0, 'a', 'b', 'c', 0}));
    const QByteArray frame = InitFrame(QStringLiteral("transfer-17"));
    EXPECT_EQ(ReadInitLength(frame), 12);
    EXPECT_EQ(ReadInitId(frame), QStringLiteral("transfer-17"));
    EXPECT_EQ(frame.size(), 3 + 12);
}

TEST(TunnelWire, FrameWithoutPayloadIsSixBytes) {
    struct Case {
        quint8 command;
        int id;
        QByteArray wire;
    };
    const Case cases[] = {
        {TunnelCmdClose, 10000, bytes({51, 0, 0, 0x10, 0x27, 0})},
        {TunnelCmdOpen, 10001, bytes({50, 0, 0, 0x11, 0x27, 0})},
        {TunnelCmdPause, 32767, bytes({55, 0, 0, 0xFF, 0x7F, 0})},
        {TunnelCmdResume, 10000, bytes({56, 0, 0, 0x10, 0x27, 0})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PacketFrame(c.command, c.id), c.wire) << int(c.command);
        const PacketHeader h = ReadHeader(c.wire);
        EXPECT_EQ(h.command, c.command);
        EXPECT_EQ(h.length, 0);
        EXPECT_EQ(h.idCn, c.id);
    }
}

TEST(TunnelWire, DataFrameSizesPlainAndEnciphered) {
    const QByteArray data(kMaxLocalRead, 'x');
    const QByteArray plain = PacketFrame(TunnelCmdData, 10000, data);
    EXPECT_EQ(plain.size(), 4101);
    EXPECT_EQ(plain.left(5), bytes({54, 0x00, 0x10, 0x10, 0x27}));
    EXPECT_EQ(plain.mid(5), data);

    const QByteArray block = Brumel::EncDec::Enc(data, QByteArray(128, '\x5A'));
    const QByteArray enciphered = PacketFrame(TunnelCmdData, 10000, block);
    EXPECT_EQ(enciphered.size(), 4109);
    EXPECT_EQ(ReadHeader(enciphered).length, 4104);
}

TEST(TunnelWire, ReceiverLimits) {
    struct Case {
        int value;
        bool initOk;
        bool dataOk;
    };
    const Case cases[] = {
        {-1, false, false},   {0, false, false},     {1, true, true},
        {1025, true, true},   {1026, false, true},   {4104, false, true},
        {16385, false, true}, {16386, false, false}, {32767, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidInitLength(c.value), c.initOk) << c.value;
        EXPECT_EQ(IsValidDataLength(c.value), c.dataOk) << c.value;
    }
}

TEST(TunnelWire, SixteenBitFieldsAreSignedOnRead) {
    // A peer can announce any 16-bit value; lengths above 32767 read negative.
    EXPECT_EQ(ReadHeader(bytes({54, 0xFF, 0xFF, 0xFF, 0xFF})).length, -1);
    EXPECT_EQ(ReadHeader(bytes({54, 0xFF, 0xFF, 0xFF, 0xFF})).idCn, -1);
    EXPECT_EQ(ReadInitLength(bytes({10, 0x00, 0x80})), -32768);
}

}  // namespace
