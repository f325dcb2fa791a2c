#include "transport/PendingPacket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

using Pelorin::PendingPacket;

namespace {

// A record made the way the TCP manager makes one (a plain declaration, whose fields are
// not zeroed unless the record zeroes them) holds 0 in each field, whatever the memory held
// before, and no data: reading it empties the caller's array.
TEST(PendingPacket, NewRecordHoldsZerosAndNoData) {
    alignas(PendingPacket) unsigned char memory[sizeof(PendingPacket)];
    std::memset(memory, 0xA5, sizeof memory);
    const PendingPacket* p = new (memory) PendingPacket;
    EXPECT_EQ(p->SeqNum, 0);
    EXPECT_EQ(p->SentCount, 0);
    EXPECT_EQ(p->Expires, 0);
    QByteArray d("stale");
    p->GetData(d);
    EXPECT_TRUE(d.isEmpty());
    p->~PendingPacket();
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
