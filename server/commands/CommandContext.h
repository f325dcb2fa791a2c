#pragma once
// What the server's command groups share: the accounts, the users' records, who
// is logged on, and sending to a user who is.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace netserver {

class Accounts;
class Presence;
class SessionLink;
class UserStore;
struct UserRecord;

struct CommandContext {
    Accounts& accounts;
    UserStore& store;
    Presence& presence;

    // Sends to the user's current session; false (nothing sent) when the user is not logged on.
    bool sendTo(qint32 userId, qint16 command, const QByteArray& params = {}) const;
    void send(SessionLink& session, qint16 command, const QByteArray& params = {}) const;
    // Writes the record; logs why not when it cannot.
    bool save(const UserRecord& record, const QString& what) const;
    QString nameOf(qint32 userId) const;  // empty for an unknown id
};

QString userTag(qint32 userId);  // "user <id>", for the log

}  // namespace netserver
