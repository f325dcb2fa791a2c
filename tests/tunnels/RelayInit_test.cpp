// The relay's reading of the opening INIT frame.
#include "server/relay/RelayInit.h"

#include <gtest/gtest.h>

using relay::InitStatus;
using relay::ParseInit;

namespace {

// The length field counts the id plus its terminating zero, so 4 covers "abc" and the zero;
// frameBytes 7 is one command byte, two length bytes and those four, which leaves "more" for the
// caller to forward.
TEST(RelayInit, ReadsTheIdAndLeavesWhatFollows) {
    const QByteArray frame("\x0A\x04\x00" "abc\x00" "more", 11);
    const relay::InitResult r = ParseInit(frame);
    ASSERT_EQ(r.status, InitStatus::Complete);
    EXPECT_EQ(r.id, QByteArrayLiteral("abc"));
    EXPECT_EQ(r.frameBytes, 7);
}

TEST(RelayInit, IncompleteAndBadFrames) {
    struct Case {
        const char* what;
        QByteArray bytes;
        InitStatus status;
    };
    // Incomplete rows are cut-off prefixes of a well-formed INIT that more bytes could finish; Bad
    // rows already hold enough bytes to be rejected.
    const Case cases[] = {
        {"nothing yet", QByteArray(), InitStatus::Incomplete},
        {"command only", QByteArray("\x0A", 1), InitStatus::Incomplete},
        {"id under way", QByteArray("\x0A\x04\x00" "ab", 5), InitStatus::Incomplete},
        {"not an INIT", QByteArray("\x0B", 1), InitStatus::Bad},
        {"a data frame", QByteArray("\x36\x01\x00\x10\x27" "x", 6), InitStatus::Bad},
        {"length 0", QByteArray("\x0A\x00\x00", 3), InitStatus::Bad},
        {"empty id", QByteArray("\x0A\x01\x00\x00", 4), InitStatus::Bad},
        {"negative length", QByteArray("\x0A\xFF\xFF", 3), InitStatus::Bad},
        {"longer than any id", QByteArray("\x0A\x02\x04", 3), InitStatus::Bad},
        {"no terminator", QByteArray("\x0A\x04\x00" "abcd", 7), InitStatus::Bad},
    };
    // Each input is parsed on its own, and its label goes into the failure message so a failing
    // row names itself.
    for (const Case& c : cases) EXPECT_EQ(ParseInit(c.bytes).status, c.status) << c.what;
}

}  // namespace
