#pragma once
// The user directory: user name -> user id and salted password hash, kept in
// "accounts.json" of the data folder. Names compare without regard to case and
// keep their case. Every change is written at once, atomically.
#include "server/accounts/PasswordHash.h"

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

    explicit Accounts(QString filePath);
    static QString defaultPath(const QString& dataFolder);

    // A missing file is an empty directory; a file that cannot be read is an error
    // and is never overwritten.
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
    int count() const { return int(m_byName.size()); }
    // Every account as (id, name), in increasing id order.
    QList<QPair<qint32, QString>> users() const;

private:
    struct Account {
        QString name;
        qint32 id = 0;
        PasswordHash password;
    };
    bool save(QString* error) const;

    QString m_path;
    QHash<QString, Account> m_byName;  // case-folded name -> account
    qint32 m_nextId = kFirstUserId;
};

}  // namespace netserver
