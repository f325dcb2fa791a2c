// Starting the server program: the seeds of the command line go into the users'
// records, and what cannot be used stops the start with a message.
#include "ServerProcess.h"
#include "server/accounts/Accounts.h"
#include "server/store/UserStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using netserver::Accounts;
using netserver::UserStore;
using testing_support::ServerProcess;

namespace {

// These are the two accounts every case starts with. alice comes first, which is why the test
// below expects her id to be Accounts::kFirstUserId and bob's to be the next one.
const QStringList kUsers{QStringLiteral("--user"), QStringLiteral("alice:pw"), QStringLiteral("--user"),
                         QStringLiteral("bob:pw")};

// Returns an empty array when the file cannot be opened, so a file that does not exist and an
// empty file read alike.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(ServerStart, SeedsAreKeptInTheUsersRecords) {
    ServerProcess server(QStringLiteral("127.0.0.77"), 0);
    // "*:FUNC=0x40" is a default for every user. "ALICE:Bob" repeats "alice:bob" in a different
    // case, so names match regardless of case and the repeat still leaves a single contact.
    ASSERT_TRUE(server.start(kUsers + QStringList{QStringLiteral("--setting"), QStringLiteral("alice:REC=1"),
                                                  QStringLiteral("--setting"), QStringLiteral("*:FUNC=0x40"),
                                                  QStringLiteral("--contact"), QStringLiteral("alice:bob"),
                                                  QStringLiteral("--contact"), QStringLiteral("ALICE:Bob")}))
        << server.diagnostics().toStdString();
    // The server is stopped so that its records are on disk before the second start.
    server.stop();
    // Once more without the seeds: what was seeded per user stays.
    ASSERT_TRUE(server.start(kUsers)) << server.diagnostics().toStdString();
    server.stop();

    // The records are read straight from the data folder after the process has stopped, so the
    // checks see exactly what was written to disk.
    UserStore store(server.dataFolder());
    QString error;
    ASSERT_TRUE(store.load(&error)) << error.toStdString();
    const qint32 alice = Accounts::kFirstUserId;
    const qint32 bob = alice + 1;
    const netserver::UserRecord record = store.record(alice);
    ASSERT_EQ(record.serverSettings.size(), 1);  // the default for every user is not stored
    EXPECT_EQ(record.serverSettings[0].name, QStringLiteral("REC"));
    EXPECT_EQ(record.serverSettings[0].value.toHex(), QByteArray("01000000"));
    EXPECT_EQ(record.contacts.ids(), QList<qint32>{bob});
    // bob was given no seeds of his own, so no record file exists for him.
    EXPECT_FALSE(QFile::exists(store.pathOf(bob)));
}

TEST(ServerStart, UnusableSeedsAndDamagedRecordsStopTheStart) {
    const struct {
        const char* what;
        QStringList args;
        const char* message;
    } cases[] = {
        {"setting for an unknown user", {QStringLiteral("--setting"), QStringLiteral("carol:REC=1")},
         "--setting names an unknown user: carol"},
        {"contact of an unknown user", {QStringLiteral("--contact"), QStringLiteral("carol:alice")},
         "--contact names an unknown user: carol"},
        {"unknown contact", {QStringLiteral("--contact"), QStringLiteral("alice:carol")},
         "--contact names an unknown user: carol"},
    };
    for (const auto& c : cases) {
        ServerProcess server(QStringLiteral("127.0.0.78"), 0);
        EXPECT_FALSE(server.start(kUsers + c.args)) << c.what;
        EXPECT_TRUE(server.diagnostics().contains(QString::fromUtf8(c.message)))
            << c.what << "\n" << server.diagnostics().toStdString();
    }

    ServerProcess server(QStringLiteral("127.0.0.79"), 0);
    // 1001.json is written by hand as JSON that breaks off inside the contacts array. The start,
    // which also seeds alice's contact, must refuse it.
    const QString record = UserStore::folderOf(server.dataFolder()) + QStringLiteral("/1001.json");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(record).absolutePath()));
    {
        QFile f(record);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The bytes written here are the exact bytes compared at the end.
        f.write("{\"id\": 1001, \"contacts\": [\"x\"");
    }
    EXPECT_FALSE(server.start(kUsers + QStringList{QStringLiteral("--contact"), QStringLiteral("alice:bob")}));
    // The diagnostics must name the path of the damaged record.
    EXPECT_TRUE(server.diagnostics().contains(record)) << server.diagnostics().toStdString();
    // The damaged file is left byte for byte as written, so the failed start has not overwritten
    // it.
    EXPECT_EQ(fileBytes(record), QByteArray("{\"id\": 1001, \"contacts\": [\"x\""));
}
