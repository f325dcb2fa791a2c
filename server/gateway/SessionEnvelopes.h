#pragma once
// The envelope side of one session, whatever carries it: the session key and the two
// counters. seal() wraps an outgoing command packet with the next send counter;
// open() unwraps an incoming envelope and takes it only with the expected counter.
#include "platform/Keyforge.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace netserver {

class SessionEnvelopes {
public:
    explicit SessionEnvelopes(QByteArray sessionKey);

    // Throws platform::Error for a packet too long for an envelope (no counter used).
    QByteArray seal(const QByteArray& commandPacket);
    // The command packet, or nothing with the reason in *why (the counter moves on
    // only for an envelope taken in order).
    std::optional<QByteArray> open(const QByteArray& envelope, QString* why);

    qint32 sendCounter() const { return m_sendCounter; }
    qint32 receiveCounter() const { return m_receiveCounter; }

private:
    QByteArray m_key;
    Keyforge::Cipher m_cipher;  // keyed once with m_key
    qint32 m_sendCounter;
    qint32 m_receiveCounter;
};

}  // namespace netserver
