/*
 * Checks that an error passed on through two nested handlers keeps its number and description
 * while its source grows into a trail, the outermost place first and the originating library name
 * last, and that a foreign exception becomes an error whose source is only the given library name.
 */
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

void inner() {
    try {
        throw platform::Error(91, QStringLiteral("Object variable not set"), QStringLiteral("Kelmora"));
    }
    PASS_ON_LIB("IMContact.Inner", "Kelmora")
}

void outer() {
    try {
        inner();
    }
    PASS_ON_LIB("IMApp.Connect", "Kelmora")
}

}  // namespace

TEST(Error, TrailGrowsOutermostFirstThroughTwoLevels) {
    try {
        outer();
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), 91);
        EXPECT_EQ(e.description(), QStringLiteral("Object variable not set"));
        // Only the order of places and the closing library name are fixed; the text inside the
        // parentheses is left unchecked.
        EXPECT_TRUE(e.source().startsWith(QStringLiteral("IMApp.Connect(")));
        EXPECT_TRUE(e.source().contains(QStringLiteral("):IMContact.Inner(")));
        EXPECT_TRUE(e.source().endsWith(QStringLiteral("):Kelmora")));
    }
}

TEST(Error, ForeignFailuresStartWithTheLibraryName) {
    const platform::Error e =
        platform::toError(std::make_exception_ptr(std::runtime_error("boom")), QStringLiteral("Pelorin"));
    EXPECT_EQ(e.source(), QStringLiteral("Pelorin"));
    EXPECT_EQ(e.description(), QStringLiteral("boom"));
}
