#pragma once
// The server's relay of a file to a contact of a public network:
//   1401 (request): [transfer id][the transfer's key, 128 bytes][byte 0]
//   2401 (reply):   [port of the download link, signed 16-bit; 0 = refused][transfer id]
// 1401 is built in a buffer of 1001 bytes and cut after the final zero byte.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct FileRelayRequest {
    static constexpr int kCapacity = 1001;
    static constexpr int kKeyLength = 128;

    QString transferId;
    QByteArray key;  // kKeyLength bytes

    QByteArray build() const;
    // Throws platform::Error when the id or the full key is missing.
    static FileRelayRequest parse(const QByteArray& params);
};

struct FileRelayReply {
    qint16 port = 0;
    QString transferId;

    QByteArray build() const;
    static FileRelayReply parse(const QByteArray& params);
};
