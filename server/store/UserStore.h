#pragma once
// The users' records (profile, settings, contact list), in the server's database in
// the data folder, with an index from a user to the users who list him (his
// watchers), kept in the same transaction as the record. The records written by
// earlier versions ("users/<id>.json") are taken in once, at the first start, and
// left as they are; one that cannot be read stops the start. Every change is one
// transaction, written through, and only then taken into the store.
#include "server/store/SqlDatabase.h"
#include "server/store/UserRecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace netserver {

class UserStore {
public:
    explicit UserStore(const QString& dataFolder);
    // The folder of the earlier versions' record files.
    static QString folderOf(const QString& dataFolder);
    // An earlier version's record file of a user.
    QString pathOf(qint32 userId) const;

    // Opens the database and reads every record. False (and a message) when one of
    // them is damaged.
    bool load(QString* error);

    // The record of a user; an empty one (with the id) for a user without a record.
    UserRecord record(qint32 userId) const;
    // Writes the record and takes it in. When it cannot be written the store keeps
    // the old record and gives false with a message.
    bool save(const UserRecord& record, QString* error);

    // The users whose contact list holds userId, in increasing id order.
    QList<qint32> watchersOf(qint32 userId) const;

private:
    // Opens the database and makes the tables when they are missing.
    bool openTables(QString* error);
    bool importFiles(QString* error);
    bool write(const UserRecord& record, QString* error);

    QString m_dataFolder;
    mutable SqlDatabase m_db;
    QHash<qint32, UserRecord> m_records;
};

}  // namespace netserver
