#pragma once
// The messages of the channel "SecureFileTransfer" between two users of the
// private network. Each travels as one byte array inside the message's value:
//   kind 1, offer (sender to receiver):
//        [file name][file size, signed 32-bit][transfer id][key, 128 bytes][sender's address, dotted]
//   kind 2, refusal (either side):       [transfer id]
//   kind 3, acceptance (receiver to sender): [transfer id][receiver's address, dotted]
// Texts are zero-terminated UTF-8. An offer is built in a buffer of 1001 bytes,
// an answer in one of 101 bytes, each cut to what was written.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace FileTransferChannel {

inline constexpr qint16 kOffer = 1;
inline constexpr qint16 kRefusal = 2;
inline constexpr qint16 kAcceptance = 3;

inline constexpr int kOfferCapacity = 1001;
inline constexpr int kAnswerCapacity = 101;
inline constexpr int kKeyLength = 128;
// The longest dotted IPv4 address with its zero byte ("255.255.255.255").
inline constexpr int kMaxAddressBytes = 16;

// True when an acceptance naming this id (with any address) fits its buffer.
bool Answerable(const QString& transferId);

}  // namespace FileTransferChannel

struct FileOffer {
    QString fileName;
    qint32 fileSize = 0;
    QString transferId;
    QByteArray key;  // kKeyLength bytes
    QString senderAddress;

    // Throws platform::Error when the key is not kKeyLength bytes or the fields
    // do not fit the buffer.
    QByteArray build() const;
    // Throws platform::Error when a field is cut short.
    static FileOffer parse(const QByteArray& payload);
};

struct FileRefusal {
    QString transferId;

    QByteArray build() const;
    static FileRefusal parse(const QByteArray& payload);
};

struct FileAcceptance {
    QString transferId;
    QString receiverAddress;

    QByteArray build() const;
    static FileAcceptance parse(const QByteArray& payload);
};
