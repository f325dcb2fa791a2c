/*
 * Exercises a keyed collection that reports bad calls through a callback: keys match without
 * regard to case, positions count from one, and a missing key or position is an ordinary answer
 * rather than a report. Each test builds a fresh Fixture, whose callback gathers report names, so
 * a test can check both the collection's contents and exactly which calls reported.
 */
#include "platform/Collection2.h"

#include <gtest/gtest.h>

#include <memory>

using platform::Collection2;

namespace {

struct Fixture {
    QStringList reports;
    // The callback records the name each report carries, so tests compare against the exact text,
    // as with "Collection2.Add" below.
    Collection2<QString> coll{[this](const QString& p) { reports << p; }};
};

}  // namespace

TEST(Collection2, KeysCompareWithoutCaseAndMissingKeysAreOrdinaryAnswers) {
    Fixture f;
    EXPECT_TRUE(f.coll.Add(QStringLiteral("x"), QStringLiteral("Alice")));
    // A key differing only in case counts as a duplicate: Add returns false and the count stays at
    // one, with no report.
    EXPECT_FALSE(f.coll.Add(QStringLiteral("y"), QStringLiteral("ALICE")));
    EXPECT_EQ(f.coll.Count(), 1);
    EXPECT_EQ(f.coll.Item(QStringLiteral("alice")), QStringLiteral("x"));
    EXPECT_EQ(f.coll.Item(QStringLiteral("bob")), QString());
    EXPECT_FALSE(f.coll.Remove(QStringLiteral("bob")));
    EXPECT_TRUE(f.reports.isEmpty());

    // A missing key gives the element type's empty value: a null pointer here, zero from ItemV for
    // int, an empty string above.
    Collection2<std::shared_ptr<int>> objects;
    EXPECT_EQ(objects.Item(QStringLiteral("none")), nullptr);
    Collection2<int> numbers;
    EXPECT_EQ(numbers.ItemV(QStringLiteral("none")), 0);
}

TEST(Collection2, PositionsAreOneBasedAndDigitsAreKeys) {
    Fixture f;
    f.coll.Add(QStringLiteral("a"), QStringLiteral("1"));
    f.coll.Add(QStringLiteral("b"));
    f.coll.Add(QStringLiteral("c"), QStringLiteral("k3"));
    EXPECT_TRUE(f.coll.Exists(2));
    EXPECT_FALSE(f.coll.Exists(4));
    EXPECT_FALSE(f.coll.Exists(0));
    EXPECT_EQ(f.coll.Item(1), QStringLiteral("a"));
    // The text "1" is looked up as the key "1", which happens to sit at position 1 too.
    EXPECT_EQ(f.coll.Item(QStringLiteral("1")), QStringLiteral("a"));
    // Removing position 2 moves "c" from position 3 down to 2.
    EXPECT_TRUE(f.coll.Remove(2));
    EXPECT_EQ(f.coll.Item(2), QStringLiteral("c"));
}

TEST(Collection2, AddWithoutKeyAndBeforeKeepKeyListInAddOrder) {
    Fixture f;
    f.coll.Add(QStringLiteral("a"), QStringLiteral("ka"));
    EXPECT_TRUE(f.coll.Add(QStringLiteral("nokey")));
    // Inserting before position 1 puts "x" first in Collection, while Keys keeps the order the
    // keys were added, with an empty optional for the keyless item.
    EXPECT_TRUE(f.coll.Add(QStringLiteral("x"), QStringLiteral("k"), 1));
    EXPECT_EQ(f.coll.Collection(), (QList<QString>{"x", "a", "nokey"}));
    const auto keys = f.coll.Keys();
    ASSERT_EQ(keys.size(), 3);
    EXPECT_EQ(keys[0], QStringLiteral("ka"));
    EXPECT_FALSE(keys[1].has_value());
    EXPECT_EQ(keys[2], QStringLiteral("k"));
}

TEST(Collection2, NumericKeyAndBadPlacementFail) {
    Fixture f;
    for (const char* v : {"a", "b", "c", "d", "e"}) f.coll.Add(QString::fromLatin1(v));
    EXPECT_FALSE(f.coll.Add(QStringLiteral("x"), 5));  // position 5 exists: no change, no report
    EXPECT_TRUE(f.reports.isEmpty());
    EXPECT_FALSE(f.coll.Add(QStringLiteral("x"), 9));  // a key must be text
    EXPECT_EQ(f.reports, QStringList{QStringLiteral("Collection2.Add")});
    // A before-key that names no item fails and reports, and so does giving both a before and an
    // after position; with the text-key failure that makes three reports.
    EXPECT_FALSE(f.coll.Add(QStringLiteral("x"), QStringLiteral("k"), QStringLiteral("nobody")));
    EXPECT_FALSE(f.coll.Add(QStringLiteral("x"), QStringLiteral("k"), 1, 2));
    EXPECT_EQ(f.coll.Count(), 5);
    EXPECT_EQ(f.reports.size(), 3);
}

TEST(Collection2, ClearLeavesEarlierSnapshotsIntact) {
    Fixture f;
    f.coll.Add(QStringLiteral("a"), QStringLiteral("A"));
    // std::nullopt skips the before argument so "a" serves as the after reference.
    f.coll.Add(QStringLiteral("b"), QStringLiteral("B"), std::nullopt, QStringLiteral("a"));
    const QList<QString> before = f.coll.Collection();
    f.coll.Clear();
    EXPECT_EQ(f.coll.Count(), 0);
    EXPECT_FALSE(f.coll.Exists(QStringLiteral("a")));
    // The copy taken before Clear keeps both items, and afterwards key "a" can be used again.
    EXPECT_EQ(before, (QList<QString>{"a", "b"}));
    EXPECT_TRUE(f.coll.Add(QStringLiteral("a2"), QStringLiteral("a")));
}
