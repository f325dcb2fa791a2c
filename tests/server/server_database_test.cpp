// The server's database: data folders of earlier versions taken in once, user ids
// that never overflow or repeat, the index of watchers, and changes that survive a
// killed server.
#include "ServerProcess.h"
#include "support/TestSupport.h"
#include "sdk/codec/ContactListParams.h"
#include "server/accounts/Accounts.h"
#include "server/store/OfflineMessages.h"
#include "server/store/SqlDatabase.h"
#include "server/store/UserStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <limits>

using namespace netserver;

namespace {

// 2147483647, the largest qint32; the cases below put account ids and next ids at and just past
// this edge.
constexpr qint32 kHighestId = std::numeric_limits<qint32>::max();

// Makes every missing parent folder first, so paths such as users/1001.json can be written into an
// empty data folder. ASSERT_TRUE returns only from this helper, so the calling test goes on after
// a failed open.
void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Returns an empty array when the file cannot be opened, so a removed file compares like an empty
// one.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An account entry as earlier versions wrote it (the hash of an unknown password).
QByteArray entry(const char* name, qint64 id) {
    // Builds the JSON by plain concatenation, so name goes in unescaped and must not contain
    // quotes. The id is written as a qint64, which lets cases produce values no qint32 holds, such
    // as 1099511627776 for 1 << 40.
    return QByteArray(R"({"name": ")") + name + R"(", "id": )" + QByteArray::number(id) +
           R"(, "salt": "00", "iterations": 1, "hash": ")" + QByteArray(64, '0') + R"("})";
}

// nextId is raw text so values such as "99999999999" or "-3" reach the parser as written; entries
// are joined with commas inside the users array.
QByteArray accountsFile(const QList<QByteArray>& entries, const QByteArray& nextId = "0") {
    return R"({"nextId": )" + nextId + R"(, "users": [)" + entries.join(',') + "]}";
}

// An earlier version's data folder: two accounts, a record that lists the other
// user and a message kept for him.
QString olderFolder(const QString& name) {
    // alice is 1001 and bob 1002 with nextId 1003. Because alice's record lists 1002, the import
    // must make 1001 a watcher of 1002.
    const QString data = testing_support::freshFolder(name);
    writeFile(Accounts::defaultPath(data), accountsFile({entry("alice", 1001), entry("bob", 1002)}, "1003"));
    writeFile(data + QStringLiteral("/users/1001.json"), R"({"id": 1001, "contacts": [1002]})");
    writeFile(data + QStringLiteral("/messages/1002.json"),
              R"([{"sender":1001,"sent":"2024-02-29T23:59:58.123","channel":"SDK","kind":1,"body":"6869"}])");
    return data;
}

struct Stores {
    // Accounts takes the path of its file, while the other two stores take the data folder itself.
    explicit Stores(const QString& data) : accounts(Accounts::defaultPath(data)), users(data), messages(data) {}
    // && stops at the first store that fails, leaving the later stores unloaded and error holding
    // the failing store's message.
    bool load(QString* error) { return accounts.load(error) && users.load(error) && messages.load(error); }
    Accounts accounts;
    UserStore users;
    OfflineMessages messages;
};

}  // namespace

TEST(ServerDatabase, AnOlderDataFolderIsTakenInOnceAndLeftAsItIs) {
    const QString data = olderFolder(QStringLiteral("database-import"));
    // Copied before any store opens the folder, so the comparison after the stores are gone shows
    // whether the import touched the file.
    const QByteArray oldAccounts = readFile(Accounts::defaultPath(data));
    {
        // The stores live in this inner scope and are destroyed before the old accounts file is
        // read back below.
        Stores stores(data);
        QString error;
        ASSERT_TRUE(stores.load(&error)) << error.toStdString();
        EXPECT_EQ(stores.accounts.users(), (QList<QPair<qint32, QString>>{{1001, QStringLiteral("alice")},
                                                                          {1002, QStringLiteral("bob")}}));
        // 1001 watches 1002 because 1002 is among alice's contacts in the old record.
        EXPECT_EQ(stores.users.watchersOf(1002), QList<qint32>{1001});
        ASSERT_EQ(stores.messages.of(1002).size(), 1);
        EXPECT_EQ(stores.messages.of(1002)[0].body, QByteArray("hi"));
        // Changes after the import go to the database only.
        EXPECT_EQ(stores.accounts.addUser(QStringLiteral("carol"), QStringLiteral("pw"), nullptr), 1003);
        // Clearing bob's kept message lets the second start show the old messages file is not read
        // again.
        ASSERT_TRUE(stores.messages.clear(1002, nullptr));
    }
    // Neither the import nor the new account carol may change the old accounts file.
    EXPECT_EQ(readFile(Accounts::defaultPath(data)), oldAccounts);

    // A second start takes nothing in again, even when the old files changed or went.
    writeFile(Accounts::defaultPath(data), accountsFile({entry("mallory", 1001)}));
    // With this record gone, the watcher index can only come from the database.
    QFile::remove(data + QStringLiteral("/users/1001.json"));
    Stores again(data);
    QString error;
    ASSERT_TRUE(again.load(&error)) << error.toStdString();
    // Three accounts: alice and bob from the import plus carol, while the rewritten file's mallory
    // is ignored.
    EXPECT_EQ(again.accounts.count(), 3);
    EXPECT_FALSE(again.accounts.userId(QStringLiteral("mallory")));
    EXPECT_EQ(again.accounts.userId(QStringLiteral("carol")), 1003);
    EXPECT_EQ(again.users.watchersOf(1002), QList<qint32>{1001});
    EXPECT_TRUE(again.messages.of(1002).isEmpty());
}

TEST(ServerDatabase, AnImportThatFailsTakesNothingInAndIsTriedAgain) {
    const QString data = olderFolder(QStringLiteral("database-import-retry"));
    const QString record = data + QStringLiteral("/users/1002.json");
    // Bob's record becomes text that is not valid JSON.
    writeFile(record, "{ half");
    {
        Stores stores(data);
        QString error;
        EXPECT_FALSE(stores.load(&error));
        // The error must name the broken record so an operator can find it.
        EXPECT_TRUE(error.contains(record)) << error.toStdString();
        // The broken file stays as written.
        EXPECT_EQ(readFile(record), QByteArray("{ half"));
    }
    // After the repair the same folder is imported from the start, so the failed attempt left
    // nothing behind that marks the import as done.
    writeFile(record, R"({"id": 1002, "contacts": [1001]})");
    Stores stores(data);
    QString error;
    ASSERT_TRUE(stores.load(&error)) << error.toStdString();
    // Both contact lists must arrive, giving a watcher in each direction.
    EXPECT_EQ(stores.users.watchersOf(1001), QList<qint32>{1002});
    EXPECT_EQ(stores.users.watchersOf(1002), QList<qint32>{1001});
}

// Each case writes an accounts file with one bad id. The load must fail, name the file in its
// error and leave the file unchanged.
TEST(ServerDatabase, IdsOutOfRangeOrGivenTwiceStopTheImport) {
    const struct {
        const char* what;
        QByteArray file;
    } cases[] = {
        {"id past 32 bits", accountsFile({entry("alice", qint64(kHighestId) + 1)})},
        {"id far past 32 bits", accountsFile({entry("alice", 1LL << 40)})},
        {"zero id", accountsFile({entry("alice", 0)})},
        {"negative id", accountsFile({entry("alice", -5)})},
        {"fractional id", accountsFile({QByteArray(entry("alice", 1001)).replace("1001", "1001.5")})},
        {"id given twice", accountsFile({entry("alice", 1001), entry("bob", 1001)})},
        {"highest id given twice", accountsFile({entry("alice", kHighestId), entry("bob", kHighestId)})},
    };
    for (const auto& c : cases) {
        const QString data = testing_support::freshFolder(QStringLiteral("database-bad-ids"));
        // Each case gets its own folder and writes only its own accounts file before loading.
        writeFile(Accounts::defaultPath(data), c.file);
        Accounts accounts(Accounts::defaultPath(data));
        QString error;
        EXPECT_FALSE(accounts.load(&error)) << c.what;
        EXPECT_TRUE(error.contains(Accounts::defaultPath(data))) << c.what << ": " << error.toStdString();
        EXPECT_EQ(readFile(Accounts::defaultPath(data)), c.file) << c.what;
    }
}

// Each case gives accounts and a stored next id. The expected id is the stored next id or one past
// the highest id, whichever is larger, or none when that falls outside qint32. For example, alice
// at 5000 with next id 1002 gives 5001, and next id -3 with alice at 1001 gives 1002.
TEST(ServerDatabase, NewIdsNeverOverflowNorRepeat) {
    const struct {
        const char* what;
        QList<QByteArray> entries;
        QByteArray nextId;
        std::optional<qint32> expected;  // the id of the next new account
    } cases[] = {
        {"highest id taken", {entry("alice", kHighestId)}, "0", std::nullopt},
        {"next id past the range", {entry("alice", 1001)}, "99999999999", std::nullopt},
        {"one id left", {entry("alice", kHighestId - 1)}, "0", kHighestId},
        {"next id below the highest", {entry("alice", 5000), entry("bob", 1001)}, "1002", 5001},
        {"next id above the highest", {entry("alice", 1001)}, "7000", 7000},
        {"no next id", {entry("alice", 1001)}, "-3", 1002},
    };
    for (const auto& c : cases) {
        const QString data = testing_support::freshFolder(QStringLiteral("database-next-id"));
        writeFile(Accounts::defaultPath(data), accountsFile(c.entries, c.nextId));
        {
            Accounts accounts(Accounts::defaultPath(data));
            QString error;
            ASSERT_TRUE(accounts.load(&error)) << c.what << ": " << error.toStdString();
            const std::optional<qint32> id = accounts.addUser(QStringLiteral("newcomer"), QStringLiteral("pw"), &error);
            EXPECT_EQ(id, c.expected) << c.what;
            // When no id is given, addUser must say why through error.
            if (!c.expected) {
                EXPECT_FALSE(error.isEmpty()) << c.what;
            }
            // The count grows by one only when an id was given.
            EXPECT_EQ(accounts.count(), int(c.entries.size()) + (c.expected ? 1 : 0)) << c.what;
        }
        // After a restart the next account gets the id after that, or none either.
        Accounts reread(Accounts::defaultPath(data));
        ASSERT_TRUE(reread.load(nullptr)) << c.what;
        const std::optional<qint32> next = reread.addUser(QStringLiteral("second"), QStringLiteral("pw"), nullptr);
        // In "one id left" the first new account takes 2147483647, so after the restart no id
        // remains.
        if (c.expected && *c.expected < kHighestId) {
            EXPECT_EQ(next, *c.expected + 1) << c.what;
        } else {
            EXPECT_FALSE(next) << c.what;
        }
        const QList<QPair<qint32, QString>> users = reread.users();
        // Comparing neighbours catches a repeated id only if users() lists ids in order, as the
        // import test's {1001, 1002} expects.
        for (int i = 1; i < users.size(); ++i) EXPECT_NE(users[i - 1].first, users[i].first) << c.what;
    }
}

// After every save, the store's watcher index is compared with a brute-force scan of the test's
// own copy of each saved record.
TEST(ServerDatabase, TheWatcherIndexFollowsEveryChangeOfAList) {
    const QString data = testing_support::freshFolder(QStringLiteral("database-watchers"));
    UserStore store(data);
    ASSERT_TRUE(store.load(nullptr));
    // Random lists of users 1001..1012 in folders, changed many times; the index must
    // always agree with a scan of every record.
    QRandomGenerator random(21);
    QHash<qint32, UserRecord> records;
    // Sorted so it can be compared directly with watchersOf, which must match it element by
    // element.
    const auto scan = [&](qint32 watched) {
        QList<qint32> out;
        for (const UserRecord& r : std::as_const(records))
            if (r.contacts.contains(watched)) out.append(r.id);
        std::sort(out.begin(), out.end());
        return out;
    };
    for (int round = 0; round < 300; ++round) {
        // Owner and other both come from 1001..1012, so a user may list himself.
        const qint32 owner = 1001 + qint32(random.bounded(12));
        // Starting from the stored record lets changes pile up over rounds instead of replacing
        // whole lists.
        UserRecord r = store.record(owner);
        const qint32 other = 1001 + qint32(random.bounded(12));
        switch (random.bounded(4)) {
        case 0:
            r.contacts.append(other);
            break;
        case 1: {
            // Folders f0, f1 and f2 are chosen by other % 3; when addFolder gives no id the
            // contact is skipped.
            const std::optional<qint32> folder = r.contacts.addFolder(QStringLiteral("f") + QString::number(other % 3));
            if (folder) r.contacts.add({*folder, ContactListParams::kPrivateContact, other, QString()});
            break;
        }
        case 2:
            r.contacts.removeEverywhere(ContactListParams::kPrivateContact, other);
            break;
        default:
            // The break ends the loop after one removal, so at most the first folder goes; with no
            // folders nothing changes.
            for (const ContactListObject& f : r.contacts.folders()) {
                r.contacts.removeFolder(f.id);
                break;
            }
        }
        ASSERT_TRUE(store.save(r, nullptr));
        // The test's copy is updated only after a successful save, so scan sees what the store
        // holds.
        records.insert(owner, r);
        for (qint32 user = 1001; user <= 1012; ++user) ASSERT_EQ(store.watchersOf(user), scan(user)) << round;
    }
    UserStore reread(data);
    ASSERT_TRUE(reread.load(nullptr));
    // 1013 is never an owner or contact, so its watcher list must be empty after reloading from
    // disk.
    for (qint32 user = 1001; user <= 1013; ++user) EXPECT_EQ(reread.watchersOf(user), scan(user));
}

// A real server starts with two users, a contact and a setting, is killed without a clean
// shutdown, and then the database must pass SQLite's integrity check and still hold each change.
TEST(ServerDatabase, WhatAKilledServerCommittedIsKept) {
    testing_support::ServerProcess server(QStringLiteral("127.0.17.1"), 0);
    ASSERT_TRUE(server.start({QStringLiteral("--user"), QStringLiteral("alice:pw"), QStringLiteral("--user"),
                              QStringLiteral("bob:pw"), QStringLiteral("--contact"), QStringLiteral("alice:bob"),
                              QStringLiteral("--setting"), QStringLiteral("bob:REC=1")}))
        << server.diagnostics().toStdString();
    // Everything above was written before the server said it was ready.
    server.kill();
    SqlDatabase db;
    QString error;
    ASSERT_TRUE(db.open(server.dataFolder(), &error)) << error.toStdString();
    // SQLite's integrity_check returns the single row "ok" when it finds no problems.
    SqlDatabase::Statement check = db.prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check.next());
    EXPECT_EQ(check.text(0), QStringLiteral("ok"));

    Stores stores(server.dataFolder());
    ASSERT_TRUE(stores.load(&error)) << error.toStdString();
    EXPECT_EQ(stores.accounts.check(QStringLiteral("bob"), QStringLiteral("pw")), Accounts::Check::Accepted);
    // bob, created second, is expected at kFirstUserId + 1, with alice, who lists him, as his only
    // watcher.
    EXPECT_EQ(stores.users.watchersOf(Accounts::kFirstUserId + 1), QList<qint32>{Accounts::kFirstUserId});
    // bob's REC=1 setting must have survived the kill.
    EXPECT_EQ(stores.users.record(Accounts::kFirstUserId + 1).serverSettings.size(), 1);
    // Exactly these bits are expected, so group and others get no access to the database file.
    EXPECT_TRUE(QFileInfo(SqlDatabase::pathIn(server.dataFolder())).permissions() ==
                (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser));
}

// 4096 bytes of 'x' sit where the database should be; loading accounts must fail, name that path
// and leave the bytes in place.
TEST(ServerDatabase, AFileThatIsNotADatabaseStopsTheStartAndIsLeftAsItIs) {
    const QString data = testing_support::freshFolder(QStringLiteral("database-not-a-database"));
    const QByteArray junk(4096, 'x');
    writeFile(SqlDatabase::pathIn(data), junk);
    Accounts accounts(Accounts::defaultPath(data));
    QString error;
    EXPECT_FALSE(accounts.load(&error));
    EXPECT_TRUE(error.contains(SqlDatabase::pathIn(data))) << error.toStdString();
    EXPECT_EQ(readFile(SqlDatabase::pathIn(data)), junk);
}
