#pragma once
// The user directory: user name -> user id and salted password hash, kept in the
// server's database in the data folder (an "accounts.json" written by earlier
// versions is taken in once, at the first start, and left as it is). Names compare
// without regard to case and keep their case. Every change is one transaction,
// written through before it is taken in. Ids go up from kFirstUserId and are never
// given twice; once the highest 32-bit id is taken, new accounts are refused.
#include "server/accounts/PasswordHash.h"
#include "server/store/SqlDatabase.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace netserver {

class Accounts {
public:
    static constexpr qint32 kFirstUserId = 1001;

    enum class Check { Accepted, UnknownUser, WrongPassword };

    // filePath: the "accounts.json" of earlier versions; the database lies beside it.
    explicit Accounts(QString filePath);
    static QString defaultPath(const QString& dataFolder);

    // Opens the database and reads the directory, after taking in the earlier
    // version's file when that was not done yet. A file that cannot be read (an
    // entry incomplete, an id out of range or repeated) is an error and is left as
    // it is.
    bool load(QString* error);

    // Creates the account, or gives an existing one a new password; gives the id, or
    // nothing (and a message) when it could not be stored.
    std::optional<qint32> setUser(const QString& name, const QString& password, QString* error);
    // Creates a new account only: nothing (and a message) when the name is taken
    // (without regard to case) or the account could not be stored.
    std::optional<qint32> addUser(const QString& name, const QString& password, QString* error);

    Check check(const QString& name, const QString& password, qint32* userId = nullptr) const;
    std::optional<qint32> userId(const QString& name) const;
    // The name as the account was created, or nothing for an unknown id.
    std::optional<QString> nameOf(qint32 userId) const;
    bool contains(qint32 userId) const { return m_nameById.contains(userId); }
    int count() const { return int(m_byName.size()); }
    // Every account as (id, name), in increasing id order.
    QList<QPair<qint32, QString>> users() const;

private:
    struct Account {
        QString name;
        qint32 id = 0;
        PasswordHash password;
    };
    // Opens the database and makes the table when it is missing.
    bool openTable(QString* error);
    // Reads the earlier version's file into the database, once.
    bool importFile(QString* error);
    bool write(const Account& account, bool isNew, qint64 nextId, QString* error);

    QString m_path;
    SqlDatabase m_db;
    QHash<QString, Account> m_byName;  // case-folded name -> account
    QHash<qint32, QString> m_nameById;  // id -> case-folded name
    qint64 m_nextId = kFirstUserId;     // past the 32-bit range when every id is taken
};

}  // namespace netserver
