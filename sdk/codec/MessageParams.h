#pragma once
// Messages between users of the private network. A message names a channel and
// a kind and carries a body: one leading byte (10 for the raw payloads, the kind
// byte of a serialised value) and the payload.
//   1040, 1041 (send to a user id; 1041 may be stored while the peer is offline):
//        [destination id, 32-bit][channel][kind, 16-bit][body]
//   1060, 1061 (send to a user name; 1061 may be stored):
//        [destination user name][channel][kind, 16-bit][body]
//   2040 (received):        [sender id, 32-bit][channel][kind, 16-bit][body]
//   2041 (received stored): [sender id, 32-bit][date sent][channel][kind, 16-bit][body]
// The server passes the body on unchanged. The receiver skips its leading byte
// unread; a body of that byte alone reads as the payload of one zero byte.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

struct OutgoingMessage {
    static constexpr int kCapacity = 11001;

    qint32 destinationId = 0;  // 1040 and 1041
    QString destinationName;   // 1060 and 1061
    QString channel;
    qint16 kind = 0;
    QByteArray body;

    // Built in a buffer of kCapacity bytes; a body that does not fit fails with
    // the packet buffer's error.
    QByteArray buildToId() const;
    QByteArray buildToName() const;
    static OutgoingMessage parseToId(const QByteArray& params);
    static OutgoingMessage parseToName(const QByteArray& params);
};

struct IncomingMessage {
    qint32 senderId = 0;
    std::optional<QDateTime> sentDate;  // 2041 only
    QString channel;
    qint16 kind = 0;
    quint8 skipped = 0;
    QByteArray payload;

    // 2041 when sentDate is set, else 2040; `body` is the sender's body unchanged.
    static QByteArray build(qint32 senderId, const std::optional<QDateTime>& sentDate, const QString& channel,
                            qint16 kind, const QByteArray& body);
    // Throws platform::Error when a field up to the skipped byte is missing.
    static IncomingMessage parse(const QByteArray& params, bool stored);
};
