/*
 * Checks the account store: names match without regard to case but keep the spelling they were
 * created with, passwords must match exactly, and ids are handed out in order from kFirstUserId
 * and kept across reloads. Passwords must not appear in the stored files, and files that cannot be
 * read are refused without being changed. setUser on a taken name replaces its password and keeps
 * its id, while addUser refuses it. Each test works in its own fresh folder and loads the store
 * before using it.
 */
#include "support/TestSupport.h"
#include "server/accounts/Accounts.h"
#include "server/store/SqlDatabase.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using netserver::Accounts;

namespace {

// A fresh folder per name keeps tests from reading each other's accounts; defaultPath gives the
// store's file inside that folder.
QString storePath(const QString& name) {
    return Accounts::defaultPath(testing_support::freshFolder(QStringLiteral("accounts-") + name));
}

// An unopenable file reads as empty, the same as an empty file; the test that uses this separately
// checks that something was read.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(Accounts, ChecksNamesWithoutCaseAndPasswordsExactly) {
    Accounts accounts(storePath(QStringLiteral("check")));
    ASSERT_TRUE(accounts.load(nullptr));
    const auto alice = accounts.setUser(QStringLiteral("Alice"), QStringLiteral("s3cret"), nullptr);
    // An empty password is allowed; only an empty name is refused.
    const auto bob = accounts.setUser(QStringLiteral("bob"), QStringLiteral(""), nullptr);
    ASSERT_TRUE(alice && bob);
    EXPECT_EQ(*alice, Accounts::kFirstUserId);
    EXPECT_EQ(*bob, Accounts::kFirstUserId + 1);

    struct Case {
        const char* name;
        const char* password;
        Accounts::Check expected;
    };
    // Case only matters for passwords: ALICE finds Alice, but S3CRET, a trailing space or an empty
    // password are wrong, and an unknown name is reported as such, not as a wrong password.
    const Case cases[] = {
        {"Alice", "s3cret", Accounts::Check::Accepted},
        {"ALICE", "s3cret", Accounts::Check::Accepted},
        {"alice", "S3CRET", Accounts::Check::WrongPassword},
        {"alice", "s3cret ", Accounts::Check::WrongPassword},
        {"alice", "", Accounts::Check::WrongPassword},
        {"bob", "", Accounts::Check::Accepted},
        {"carol", "s3cret", Accounts::Check::UnknownUser},
    };
    for (const Case& c : cases) {
        qint32 id = 0;
        EXPECT_EQ(accounts.check(QString::fromUtf8(c.name), QString::fromUtf8(c.password), &id), c.expected)
            << c.name << " / " << c.password;
        if (c.expected == Accounts::Check::Accepted) {
            // On acceptance the id out-parameter is set to the id setUser returned for that
            // account.
            EXPECT_EQ(id, QString::fromUtf8(c.name) == QLatin1String("bob") ? *bob : *alice);
        }
    }
}

TEST(Accounts, SurviveAReloadWithoutKeepingPasswordsInTheClear) {
    const QString path = storePath(QStringLiteral("reload"));
    {
        Accounts accounts(path);
        ASSERT_TRUE(accounts.load(nullptr));
        ASSERT_TRUE(accounts.setUser(QStringLiteral("alice"), QStringLiteral("correct horse"), nullptr));
        ASSERT_TRUE(accounts.setUser(QStringLiteral("bob"), QStringLiteral("battery staple"), nullptr));
    }
    const QString database = netserver::SqlDatabase::pathIn(QFileInfo(path).absolutePath());
    // The database file and its -wal file are searched together, so a password written only to the
    // write-ahead log would also be found.
    const QByteArray stored = fileBytes(database) + fileBytes(database + QStringLiteral("-wal"));
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains("correct horse"));
    EXPECT_FALSE(stored.contains("battery staple"));

    Accounts reloaded(path);
    QString error;
    ASSERT_TRUE(reloaded.load(&error)) << error.toStdString();
    qint32 id = 0;
    EXPECT_EQ(reloaded.check(QStringLiteral("bob"), QStringLiteral("battery staple"), &id), Accounts::Check::Accepted);
    EXPECT_EQ(id, Accounts::kFirstUserId + 1);
    // Ids are never handed out twice, also after a reload.
    EXPECT_EQ(reloaded.setUser(QStringLiteral("carol"), QStringLiteral("x"), nullptr), Accounts::kFirstUserId + 2);
}

TEST(Accounts, NewPasswordKeepsTheIdAndRetiresTheOldOne) {
    Accounts accounts(storePath(QStringLiteral("reset")));
    ASSERT_TRUE(accounts.load(nullptr));
    const auto first = accounts.setUser(QStringLiteral("alice"), QStringLiteral("old"), nullptr);
    // Setting the same name in another case reaches the existing account: the id stays the same,
    // there is still one account, and the old password stops working.
    const auto second = accounts.setUser(QStringLiteral("ALICE"), QStringLiteral("new"), nullptr);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(accounts.count(), 1);
    EXPECT_EQ(accounts.check(QStringLiteral("alice"), QStringLiteral("old")), Accounts::Check::WrongPassword);
    EXPECT_EQ(accounts.check(QStringLiteral("alice"), QStringLiteral("new")), Accounts::Check::Accepted);
}

TEST(Accounts, UnreadableFilesAreRefusedAndLeftAsTheyAre) {
    // Refused in turn: not JSON, JSON that is not an object, a user without a hash, a user with an
    // empty name, and two names that differ only in case.
    const char* contents[] = {
        "not json at all",
        "[1, 2, 3]",
        R"({"users": [{"name": "alice", "id": 1001}]})",  // no hash
        R"({"users": [{"name": "", "id": 1001, "salt": "00", "iterations": 1,
            "hash": "0000000000000000000000000000000000000000000000000000000000000000"}]})",
        R"({"users": [{"name": "a", "id": 1001, "salt": "00", "iterations": 1,
            "hash": "0000000000000000000000000000000000000000000000000000000000000000"},
                      {"name": "A", "id": 1002, "salt": "00", "iterations": 1,
            "hash": "0000000000000000000000000000000000000000000000000000000000000000"}]})",
    };
    for (const char* text : contents) {
        const QString path = storePath(QStringLiteral("corrupt"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        Accounts accounts(path);
        QString error;
        EXPECT_FALSE(accounts.load(&error)) << text;
        EXPECT_FALSE(error.isEmpty());
        // A failed load leaves the file byte for byte as it was.
        EXPECT_EQ(fileBytes(path), QByteArray(text));
    }
}

TEST(Accounts, EmptyNameIsRefused) {
    Accounts accounts(storePath(QStringLiteral("empty")));
    ASSERT_TRUE(accounts.load(nullptr));
    QString error;
    EXPECT_FALSE(accounts.setUser(QString(), QStringLiteral("pw"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(accounts.count(), 0);
}

TEST(Accounts, AddingNeverTakesOverAnExistingAccount) {
    const QString path = storePath(QStringLiteral("add"));
    Accounts accounts(path);
    ASSERT_TRUE(accounts.load(nullptr));
    const auto alice = accounts.addUser(QStringLiteral("Alice"), QStringLiteral("first"), nullptr);
    ASSERT_TRUE(alice);
    QString error;
    // Unlike setUser, addUser refuses a name already taken in any case and leaves its password as
    // it was, both in memory and after a reload.
    EXPECT_FALSE(accounts.addUser(QStringLiteral("aLICE"), QStringLiteral("second"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(accounts.check(QStringLiteral("alice"), QStringLiteral("first")), Accounts::Check::Accepted);
    Accounts reread(path);
    ASSERT_TRUE(reread.load(nullptr));
    EXPECT_EQ(reread.check(QStringLiteral("alice"), QStringLiteral("first")), Accounts::Check::Accepted);
    EXPECT_EQ(reread.count(), 1);
    // The name keeps the case it was made with.
    EXPECT_EQ(accounts.nameOf(*alice), QStringLiteral("Alice"));
    // An id that was never handed out has no name.
    EXPECT_FALSE(accounts.nameOf(*alice + 1));
}
