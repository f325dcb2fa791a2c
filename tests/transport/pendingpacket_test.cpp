#include "transport/PendingPacket.h"

#include <gtest/gtest.h>

using Pelorin::PendingPacket;

namespace {

TEST(PendingPacket, NewRecordHoldsZerosAndNoData) {
    const PendingPacket p;
    EXPECT_EQ(p.SeqNum, 0);
    EXPECT_EQ(p.SentCount, 0);
    EXPECT_EQ(p.Expires, 0);
    QByteArray d("stale");
    p.GetData(d);
    EXPECT_TRUE(d.isEmpty());
}

TEST(PendingPacket, StoredDataIsACopyBothWays) {
    PendingPacket p;
    QByteArray original("\x01\x02\x03", 3);
    p.SetData(original);
    original[0] = 'X';
    original.append('Y');

    QByteArray first;
    p.GetData(first);
    EXPECT_EQ(first, QByteArray("\x01\x02\x03", 3));
    first[1] = 'Z';
    first.data()[2] = 'W';

    QByteArray second;
    p.GetData(second);
    EXPECT_EQ(second, QByteArray("\x01\x02\x03", 3));
}

}  // namespace
