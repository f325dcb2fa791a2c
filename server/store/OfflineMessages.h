#pragma once
// Messages kept for users who were not logged on when they were sent
// (store-and-forward), in the server's database in the data folder. The files of
// earlier versions ("messages/<id>.json") are taken in once, at the first start, and
// left as they are; one that cannot be read stops the start. Every change is one
// transaction, written through, and only then taken in.
#include "server/store/SqlDatabase.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace netserver {

struct StoredMessage {
    qint32 sender = 0;
    QDateTime sent;
    QString channel;
    qint16 kind = 0;
    QByteArray body;

    bool operator==(const StoredMessage&) const = default;
};

class OfflineMessages {
public:
    // Messages kept for one recipient at most; more are refused.
    static constexpr int kMaxPerRecipient = 500;

    explicit OfflineMessages(const QString& dataFolder);
    // An earlier version's file of a recipient.
    QString pathOf(qint32 recipient) const;

    bool load(QString* error);
    // False and a message when the recipient has too many or the file cannot be written.
    bool add(qint32 recipient, const StoredMessage& message, QString* error);
    QList<StoredMessage> of(qint32 recipient) const { return m_messages.value(recipient); }
    // Forgets the recipient's messages (they were delivered).
    bool clear(qint32 recipient, QString* error);

private:
    bool openTable(QString* error);
    bool importFiles(QString* error);
    bool insert(qint32 recipient, const StoredMessage& message, QString* error);

    QString m_dataFolder;
    QString m_folder;
    SqlDatabase m_db;
    QHash<qint32, QList<StoredMessage>> m_messages;
};

}  // namespace netserver
