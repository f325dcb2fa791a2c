#pragma once
// Messages kept for users who were not logged on when they were sent
// (store-and-forward), one file "messages/<id>.json" a recipient in the data
// folder. All files are read at the start; a file that cannot be read stops the
// start and is left as it is. Every change is written at once, atomically, and
// only then taken in.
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
    QString pathOf(qint32 recipient) const;

    bool load(QString* error);
    // False and a message when the recipient has too many or the file cannot be written.
    bool add(qint32 recipient, const StoredMessage& message, QString* error);
    QList<StoredMessage> of(qint32 recipient) const { return m_messages.value(recipient); }
    // Forgets the recipient's messages (they were delivered).
    bool clear(qint32 recipient, QString* error);

private:
    bool write(qint32 recipient, const QList<StoredMessage>& messages, QString* error);

    QString m_folder;
    QHash<qint32, QList<StoredMessage>> m_messages;
};

}  // namespace netserver
