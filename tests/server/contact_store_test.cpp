// The server's contact lists and the messages it keeps for users who are away.
#include "support/TestSupport.h"
#include "sdk/codec/ContactListParams.h"
#include "sdk/codec/ContactRecord.h"
#include "server/commands/ContactListReply.h"
#include "server/store/ContactList.h"
#include "server/store/OfflineMessages.h"
#include "server/store/UserStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>

using namespace netserver;

namespace {

// Short names for the object type codes from ContactListParams, used as the type field of contact
// entries below.
constexpr qint16 kFolder = ContactListParams::kFolder;
constexpr qint16 kPrivate = ContactListParams::kPrivateContact;
constexpr qint16 kSms = ContactListParams::kSmsContact;

// Creates any missing parent folders first, so a record can be planted where a store will look
// before the store has saved anything. Returns true only if the file opened and every byte was
// written, so a short write counts as a failure.
bool writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Gives an empty array when the file cannot be opened, so a deleted file never matches the
// non-empty text a test expects to find unchanged.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// One user id may be placed in several folders at once. Removing one placement keeps the contact
// listed with its flags. Dropping the folder that holds the last placement ends both the listing
// and the relation.
TEST(ContactList, AContactStaysListedWhileItLiesInAFolder) {
    ContactList list;
    // addFolder gives an optional id; the first folder of a new name is expected to succeed, so it
    // is dereferenced directly.
    const qint32 friends = *list.addFolder(QStringLiteral("Friends"));
    EXPECT_EQ(list.addFolder(QStringLiteral("FRIENDS")), friends);  // names are unique without regard to case
    // Entries are {parent folder, type, user id, text}. The same user goes into the root folder
    // here and into Friends next, and both are accepted because the parents differ.
    EXPECT_TRUE(list.add({ContactList::kRootFolderId, kPrivate, 1002, QString()}));
    EXPECT_TRUE(list.add({friends, kPrivate, 1002, QStringLiteral("Bobby")}));
    // Refused although the text differs, so text takes no part in telling one entry from another.
    EXPECT_FALSE(list.add({friends, kPrivate, 1002, QString()}));  // there already
    EXPECT_FALSE(list.add({77, kPrivate, 1003, QString()}));       // no such folder
    // Flags belong to the user id, not to any one placement.
    list.setFlags(1002, ContactList::kAwaitingGrant);

    EXPECT_TRUE(list.remove(ContactList::kRootFolderId, kPrivate, 1002));
    EXPECT_TRUE(list.contains(1002));
    EXPECT_EQ(list.flagsOf(1002), ContactList::kAwaitingGrant);
    // Removing the folder takes the contact with it, and the relation ends.
    EXPECT_EQ(list.removeFolder(friends), QList<qint32>{1002});
    // The earlier kAwaitingGrant flag is gone as well: losing the last placement resets the
    // relation to kNoRelation.
    EXPECT_FALSE(list.contains(1002));
    EXPECT_EQ(list.flagsOf(1002), ContactList::kNoRelation);
    // Ids are never given twice.
    EXPECT_NE(list.addFolder(QStringLiteral("Friends")), friends);
}

// A rename is refused when another folder already has the name in any case, but a folder may
// change the case of its own name.
TEST(ContactList, RenamingAFolderKeepsNamesUnique) {
    ContactList list;
    const qint32 a = *list.addFolder(QStringLiteral("A"));
    list.addFolder(QStringLiteral("B"));
    // "b" collides with the existing "B".
    EXPECT_FALSE(list.renameFolder(a, QStringLiteral("b")));
    EXPECT_TRUE(list.renameFolder(a, QStringLiteral("a")));  // its own name in another case
    // After the rename to "a", a lookup by "A" still finds it, so lookup ignores case too.
    EXPECT_EQ(list.folderNamed(QStringLiteral("A")), a);
}

TEST(ContactList, WatchersWithoutAnEntryAreReverseOnly) {
    // Each id given to this constructor becomes a root-folder entry with kStanding flags.
    ContactList list{1002};
    list.setFlags(1003, ContactList::kAwaitingUser);
    // 1003 has flags but no entry, so it shows up only as reverse-only and is absent from ids().
    EXPECT_EQ(list.reverseOnly(), QList<qint32>{1003});
    EXPECT_EQ(list.flagsOf(1002), ContactList::kStanding);
    EXPECT_EQ(list.ids(), QList<qint32>{1002});
}

// A list holding bars in its texts, an SMS entry with a negative id and a relation without an
// entry must compare equal after a save and a load by a second store.
TEST(ContactList, AListSurvivesTheRecordFileAndOldRecordsStillRead) {
    const QString data = testing_support::freshFolder(QStringLiteral("contact-store-roundtrip"));
    UserStore store(data);
    UserRecord r;
    r.id = 1001;
    const qint32 folder = *r.contacts.addFolder(QStringLiteral("Work|Home"));
    r.contacts.add({folder, kPrivate, 1002, QStringLiteral("B|b")});
    r.contacts.add({folder, kSms, -5, QStringLiteral("555|Ann|B")});
    r.contacts.setFlags(1002, ContactList::kAwaitingGrant);
    // 1004 has a relation but no placement; this state must survive the file as well.
    r.contacts.setFlags(1004, ContactList::kGranted);
    ASSERT_TRUE(store.save(r, nullptr));
    // A second store on the same folder, so the comparison reads what is on disk and not what is
    // held in memory.
    UserStore reloaded(data);
    ASSERT_TRUE(reloaded.load(nullptr));
    EXPECT_EQ(reloaded.record(1001).contacts, r.contacts);

    // A record of the earlier form lists bare ids: contacts of the root folder, standing.
    const QString older = testing_support::freshFolder(QStringLiteral("contact-store-older"));
    UserStore olderStore(older);
    // pathOf names the file that load reads for a user, so a record can be planted before any
    // save.
    ASSERT_TRUE(writeFile(olderStore.pathOf(1003), R"({"id":1003,"contacts":[1001,1002]})"));
    ASSERT_TRUE(olderStore.load(nullptr));
    // Bare ids load as root entries with kStanding flags, the same as the ContactList{...}
    // constructor gives.
    EXPECT_EQ(olderStore.record(1003).contacts, (ContactList{1001, 1002}));
    // Watchers are derived from the loaded lists: 1003 lists 1002, so 1003 watches 1002.
    EXPECT_EQ(olderStore.watchersOf(1002), QList<qint32>{1003});
}

// Each record breaks one rule. load must fail, explain the failure in the error text, and leave
// the file byte for byte as it was, without repairing or rewriting it.
TEST(ContactList, ADamagedListIsRefusedAndLeftAsItIs) {
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"object in an unknown folder", R"({"id":1001,"contacts":[{"parent":9,"type":101,"id":1002,"text":""}]})"},
        {"repeated object", R"({"id":1001,"contacts":[{"parent":1,"type":153,"id":5,"text":"5"},{"parent":1,"type":153,"id":5,"text":"5"}]})"},
        {"folder id not given out", R"({"id":1001,"nextFolderId":3,"contacts":[{"parent":1,"type":103,"id":3,"text":"x"}]})"},
        {"type beyond 16 bits", R"({"id":1001,"contacts":[{"parent":1,"type":70000,"id":5,"text":""}]})"},
        {"text not text", R"({"id":1001,"contacts":[{"parent":1,"type":153,"id":5,"text":7}]})"},
        {"relation of no user", R"({"id":1001,"relations":{"x":11}})"},
        {"relation flags not a number", R"({"id":1001,"relations":{"1002":"11"}})"},
        {"contacts not a list", R"({"id":1001,"contacts":{}})"},
    };
    // Each case gets a store of its own, holding only its one bad record.
    for (const auto& c : cases) {
        const QString data = testing_support::freshFolder(QStringLiteral("contact-store-damaged"));
        UserStore store(data);
        ASSERT_TRUE(writeFile(store.pathOf(1001), c.text));
        QString error;
        EXPECT_FALSE(store.load(&error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        // Byte comparison with the planted text proves load wrote nothing back.
        EXPECT_EQ(readFile(store.pathOf(1001)), c.text) << c.name;
    }
}

// Record text joins its fields with bars. A bar in the display name must still yield exactly
// kFields fields, while the bar in the first name comes back as '-'.
TEST(ContactListReply, ABarInTheNameGivenToAContactShiftsNoField) {
    ContactListReply::Contact c;
    c.id = 1002;
    c.name = QStringLiteral("bob");
    c.profile.firstName = QStringLiteral("R|x");
    c.status = 1;
    c.flags = ContactList::kAwaitingGrant;
    c.displayName = QStringLiteral("the | best");
    // fields() splits the text again; any extra field would show up in the count.
    const QStringList fields = ContactRecord::fields(ContactListReply::recordText(c));
    ASSERT_EQ(fields.size(), ContactRecord::kFields);
    EXPECT_EQ(fields[ContactRecord::kDisplayName], QStringLiteral("the | best"));
    EXPECT_EQ(fields[ContactRecord::kFirstName], QStringLiteral("R-x"));
    // kAwaitingGrant is written out as 12.
    EXPECT_EQ(fields[ContactRecord::kFlags], QStringLiteral("12"));
}

TEST(OfflineMessages, KeptMessagesSurviveAReloadUntilCleared) {
    const QString data = testing_support::freshFolder(QStringLiteral("offline-roundtrip"));
    OfflineMessages store(data);
    // The body holds a zero byte, so its length of 4 is given explicitly; without it the array
    // would stop at that byte. The time has milliseconds, which must survive the file.
    const StoredMessage a{1001, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123)), QStringLiteral("Mensajes"), 1,
                          QByteArray("\x0a" "hi\0", 4)};
    // A negative kind and an empty body must also come back unchanged.
    const StoredMessage b{1003, QDateTime(QDate(2024, 3, 1), QTime(0, 0)), QStringLiteral("SDK"), -10, QByteArray()};
    ASSERT_TRUE(store.add(1002, a, nullptr));
    ASSERT_TRUE(store.add(1002, b, nullptr));
    // A fresh instance over the same folder, so of() reflects only what was written to disk.
    OfflineMessages reloaded(data);
    ASSERT_TRUE(reloaded.load(nullptr));
    // Messages come back in the order they were added, equal field by field.
    EXPECT_EQ(reloaded.of(1002), (QList<StoredMessage>{a, b}));
    ASSERT_TRUE(reloaded.clear(1002, nullptr));
    // Clearing deletes the recipient's file instead of leaving it empty.
    EXPECT_FALSE(QFile::exists(reloaded.pathOf(1002)));
    OfflineMessages empty(data);
    ASSERT_TRUE(empty.load(nullptr));
    EXPECT_TRUE(empty.of(1002).isEmpty());
}

// Once kMaxPerRecipient messages are held, the next add is refused with an error and nothing
// already held is lost. A damaged file makes load fail and is left untouched.
TEST(OfflineMessages, AFullStoreRefusesMoreAndADamagedFileIsLeftAsItIs) {
    const QString data = testing_support::freshFolder(QStringLiteral("offline-limits"));
    OfflineMessages store(data);
    const StoredMessage m{1001, QDateTime(QDate(2024, 1, 1), QTime(1, 2)), QStringLiteral("SDK"), 1, QByteArray("x")};
    // The index names the add that failed, if one fails early.
    for (int i = 0; i < OfflineMessages::kMaxPerRecipient; ++i) ASSERT_TRUE(store.add(1002, m, nullptr)) << i;
    QString error;
    EXPECT_FALSE(store.add(1002, m, &error));
    EXPECT_FALSE(error.isEmpty());
    // Still at the limit: the refused add evicted nothing.
    EXPECT_EQ(store.of(1002).size(), OfflineMessages::kMaxPerRecipient);

    // "sent" is not a date, so this file cannot load.
    const QByteArray damaged = R"([{"sender":1001,"sent":"not a date","channel":"SDK","kind":1,"body":""}])";
    ASSERT_TRUE(writeFile(store.pathOf(1003), damaged));
    OfflineMessages reloaded(data);
    // One recipient's damaged file makes the whole load fail.
    EXPECT_FALSE(reloaded.load(&error));
    EXPECT_EQ(readFile(store.pathOf(1003)), damaged);
}
