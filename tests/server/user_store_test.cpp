// The server's records of its users, its conversation log and its own settings.
#include "support/TestSupport.h"
#include "server/store/ConversationLog.h"
#include "server/store/ServerOwnedSettings.h"
#include "server/store/SqlDatabase.h"
#include "server/store/UserStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace netserver;

namespace {

// An unreadable or missing file reads as empty, so comparing it with expected text fails instead
// of aborting.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates missing parent folders first; the ASSERT only returns from this helper, so the test
// itself keeps running.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The sample has a non-ASCII name, a setting with an empty value, and contacts out of numeric
// order, so the reload test shows each of these kept exactly.
UserRecord sample() {
    UserRecord r;
    r.id = 1001;
    r.profile = UserProfile{QStringLiteral("Zo\u00eb"), QStringLiteral("Lopez"), QStringLiteral("z@example.org"), true};
    r.settings = {{QStringLiteral("V:COLOUR"), QByteArray::fromHex("0305000000")}, {QStringLiteral("EMPTY"), QByteArray()}};
    r.serverSettings = {{QStringLiteral("FUNC"), QByteArray::fromHex("c1010000")}};
    r.contacts = {1003, 1002};
    return r;
}

// Setting lists are compared entry by entry in order, so a reload that reorders settings counts as
// a difference.
bool sameRecord(const UserRecord& a, const UserRecord& b) {
    const auto sameList = [](const QList<SettingEntry>& x, const QList<SettingEntry>& y) {
        if (x.size() != y.size()) return false;
        for (int i = 0; i < x.size(); ++i)
            if (x[i].name != y[i].name || x[i].value != y[i].value) return false;
        return true;
    };
    return a.id == b.id && a.profile == b.profile && sameList(a.settings, b.settings) &&
           sameList(a.serverSettings, b.serverSettings) && a.contacts == b.contacts;
}

}  // namespace

TEST(UserStore, RecordsSurviveAReloadExactly) {
    const QString data = testing_support::freshFolder(QStringLiteral("user-store-reload"));
    {
        // Scoped so this store is destroyed before the second one reads the same folder.
        UserStore store(data);
        ASSERT_TRUE(store.load(nullptr));
        // A user without a file has an empty record with its id.
        EXPECT_EQ(store.record(1005).id, 1005);
        EXPECT_TRUE(store.record(1005).settings.isEmpty());
        ASSERT_TRUE(store.save(sample(), nullptr));
    }
    UserStore reread(data);
    QString error;
    ASSERT_TRUE(reread.load(&error)) << error.toStdString();
    EXPECT_TRUE(sameRecord(reread.record(1001), sample()));
    // The watcher index is rebuilt on load from the contact lists: 1001 lists 1002, so 1002's only
    // watcher is 1001.
    EXPECT_EQ(reread.watchersOf(1002), QList<qint32>{1001});
    // Nobody lists 1001 as a contact, so it has no watchers.
    EXPECT_TRUE(reread.watchersOf(1001).isEmpty());
}

TEST(UserStore, DamagedRecordsStopTheLoadAndAreLeftAsTheyAre) {
    const struct {
        const char* what;
        const char* file;
        QByteArray text;
    } cases[] = {
        {"not JSON", "1001.json", "{ half"},
        {"a list", "1001.json", "[1]"},
        {"no id", "1001.json", R"({"profile": {}})"},
        {"someone else's record", "1001.json", R"({"id": 1002})"},
        {"fractional id", "1001.json", R"({"id": 1001.5})"},
        {"profile not an object", "1001.json", R"({"id": 1001, "profile": "x"})"},
        {"name not text", "1001.json", R"({"id": 1001, "profile": {"firstName": 5}})"},
        {"preference not a truth value", "1001.json", R"({"id": 1001, "profile": {"requireAuthorization": 1}})"},
        {"odd hexadecimal", "1001.json", R"({"id": 1001, "settings": [{"name": "A", "value": "abc"}]})"},
        {"not hexadecimal", "1001.json", R"({"id": 1001, "settings": [{"name": "A", "value": "zz"}]})"},
        {"nameless setting", "1001.json", R"({"id": 1001, "serverSettings": [{"name": "", "value": ""}]})"},
        {"repeated setting", "1001.json",
         R"({"id": 1001, "settings": [{"name": "a", "value": ""}, {"name": "A", "value": "00"}]})"},
        {"contact not an id", "1001.json", R"({"id": 1001, "contacts": ["bob"]})"},
        {"negative contact", "1001.json", R"({"id": 1001, "contacts": [-4]})"},
    };
    // Each case starts from a fresh folder holding only its one bad file, so the load error can
    // come only from that file.
    for (const auto& c : cases) {
        const QString data = testing_support::freshFolder(QStringLiteral("user-store-damaged"));
        const QString path = UserStore::folderOf(data) + QLatin1Char('/') + QString::fromUtf8(c.file);
        writeFile(path, c.text);
        UserStore store(data);
        QString error;
        EXPECT_FALSE(store.load(&error)) << c.what;
        // The error names the file's path, and the file is left untouched; the "repeated setting"
        // case shows that "a" and "A" count as the same name.
        EXPECT_TRUE(error.contains(path)) << c.what << ": " << error.toStdString();
        EXPECT_EQ(fileBytes(path), c.text) << c.what;
    }
}

TEST(UserStore, OnlyRecordFilesAreRead) {
    const QString data = testing_support::freshFolder(QStringLiteral("user-store-names"));
    const QString folder = UserStore::folderOf(data);
    // What an interrupted write or a person may leave behind.
    writeFile(folder + QStringLiteral("/1001.json.aBcDeF"), "{ half");
    writeFile(folder + QStringLiteral("/notes.txt"), "hello");
    writeFile(folder + QStringLiteral("/01001.json"), "{ half");
    writeFile(folder + QStringLiteral("/1002.json"), R"({"id": 1002, "contacts": [1001]})");
    UserStore store(data);
    QString error;
    ASSERT_TRUE(store.load(&error)) << error.toStdString();
    // Only 1002.json was read, and its contact list makes 1002 the watcher of 1001.
    EXPECT_EQ(store.watchersOf(1001), QList<qint32>{1002});
}

TEST(UserStore, AFailedWriteKeepsTheOldRecord) {
    const QString data = testing_support::freshFolder(QStringLiteral("user-store-failed-write"));
    UserStore store(data);
    ASSERT_TRUE(store.load(nullptr));
    UserRecord r = sample();
    ASSERT_TRUE(store.save(r, nullptr));
    // Another connection holds the database's write lock: the transaction cannot start.
    r.id = 1002;
    SqlDatabase other;
    ASSERT_TRUE(other.open(data, nullptr));
    // A second connection takes the write lock at once, so the store's next transaction cannot
    // begin.
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE", nullptr));
    QString error;
    EXPECT_FALSE(store.save(r, &error));
    // Released before the checks, so the lock cannot outlast this test.
    ASSERT_TRUE(other.exec("ROLLBACK", nullptr));
    EXPECT_FALSE(error.isEmpty());
    // The failed save with id 1002 left both the in-memory record and the watcher index as they
    // were: 1003 is still watched only by 1001 from the first save.
    EXPECT_TRUE(store.record(1002).contacts.isEmpty());
    EXPECT_TRUE(store.watchersOf(1003) == QList<qint32>{1001});
}

TEST(ServerOwnedSettings, DefaultsFillInWhatAUserHasNoOwnValueFor) {
    ServerOwnedSettings server;
    server.setDefault({QStringLiteral("FUNC"), QByteArray::fromHex("c1010000")});
    server.setDefault({QStringLiteral("LIMIT"), QByteArray::fromHex("05000000")});
    UserRecord r;
    r.id = 1001;
    // The user's own "func" replaces the FUNC default because names ignore case, so two settings
    // are in force, the first holding the user's value.
    r.serverSettings = {{QStringLiteral("func"), QByteArray::fromHex("40000000")}};
    const QList<SettingEntry> inForce = server.effectiveFor(r);
    ASSERT_EQ(inForce.size(), 2);
    EXPECT_EQ(inForce[0].value.toHex(), QByteArray("40000000"));
    EXPECT_EQ(inForce[1].name, QStringLiteral("LIMIT"));

    // REC counts as server-owned but is not in force, since neither a default nor the user's
    // settings give it a value; V:FUNC, MSN and FUNCTION are not owned, so only whole names match.
    const struct {
        const char* name;
        bool owned;
        bool inForce;
    } cases[] = {
        {"FUNC", true, true},  {"Func", true, true},  {"REC", true, false},  {"rec", true, false},
        {"LIMIT", true, true}, {"V:FUNC", false, false}, {"MSN", false, false}, {"FUNCTION", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(server.isServerOwned(r, QString::fromUtf8(c.name)), c.owned) << c.name;
        EXPECT_EQ(server.inForce(r, QString::fromUtf8(c.name)), c.inForce) << c.name;
    }
}

TEST(ConversationLog, EveryRecordIsOneLine) {
    const QString data = testing_support::freshFolder(QStringLiteral("conversation-log"));
    ConversationLog log(data);
    LogRecord r;
    r.kind = 101;
    r.contactId = -7;
    // The name holds a tab and a backslash, and the text below a CR LF, so the expected line shows
    // how each is escaped.
    r.username = QStringLiteral("bob\tby\\tab");
    r.what = QStringLiteral("Message Sent");
    r.text = QStringLiteral("two\r\nlines \u00e9");
    r.direction = 1;
    // A fixed UTC time makes the timestamp field in the expected text exact.
    const QDateTime when(QDate(2024, 2, 29), QTime(23, 5, 1), Qt::UTC);
    ASSERT_TRUE(log.append(1001, r, when, nullptr));
    r.text = QStringLiteral("again");
    r.direction = 0;
    ASSERT_TRUE(log.append(1001, r, when, nullptr));
    // Each append adds one tab-separated line ending in a newline; tab, backslash, CR and LF in
    // fields become \t, \\, \r and \n, so no record can span two lines.
    EXPECT_EQ(QString::fromUtf8(fileBytes(log.pathOf(1001))),
              QStringLiteral("2024-02-29T23:05:01Z\t101\t-7\tbob\\tby\\\\tab\tMessage Sent\ttwo\\r\\nlines \u00e9\t1\n"
                             "2024-02-29T23:05:01Z\t101\t-7\tbob\\tby\\\\tab\tMessage Sent\tagain\t0\n"));
}
