#pragma once
// Parameters of command 120, one record of a conversation for the server's log:
//   [kind, 16-bit][contact id, 32-bit][user name][what][text][direction, byte]
// Kinds: 101 private-network contact, 153 SMS contact, 150 AOL/ICQ, 151 MSN,
// 161 Yahoo, 171 Jabber. Direction 1 = sent by the user, 0 = received.
#include "sdk/codec/ChannelPayloads.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct LogRecord {
    // The longest text of a message (TextPayload::kMaxTextBytes) fits together
    // with the fixed fields, the zero bytes, the longest what text ("Message
    // Received") and a user name of up to kMaxUserNameBytes.
    static constexpr int kMaxUserNameBytes = 255;
    static constexpr int kCapacity = 2 + 4 + 1 + 3 + 16 + kMaxUserNameBytes + TextPayload::kMaxTextBytes;

    qint16 kind = 0;
    qint32 contactId = 0;
    QString username;
    QString what;
    QString text;
    quint8 direction = 0;

    // Throws platform::Error when the record does not fit kCapacity bytes.
    QByteArray build() const;
    static LogRecord parse(const QByteArray& params);
};
