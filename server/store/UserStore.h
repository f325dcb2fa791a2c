#pragma once
// The users' records, one file "users/<id>.json" a user in the data folder. All
// files are read at the start; a file that cannot be read stops the start and is
// left as it is. Every change is written at once, atomically (a new file renamed
// over the old), and only then taken into the store.
#include "server/store/UserRecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace netserver {

class UserStore {
public:
    explicit UserStore(const QString& dataFolder);
    static QString folderOf(const QString& dataFolder);
    QString pathOf(qint32 userId) const;

    // Reads every record. False (and a message) when one of them is damaged.
    bool load(QString* error);

    // The record of a user; an empty one (with the id) for a user without a file.
    UserRecord record(qint32 userId) const;
    // Writes the record and takes it in. When the file cannot be written the store
    // keeps the old record and gives false with a message.
    bool save(const UserRecord& record, QString* error);

    // The users whose contact list holds userId, in increasing id order.
    QList<qint32> watchersOf(qint32 userId) const;

private:
    QString m_folder;
    QHash<qint32, UserRecord> m_records;
};

}  // namespace netserver
