/*
 * Holds one session's envelope state: a cipher keyed once, a send counter stepped after each seal
 * and a receive counter that each opened envelope must match.
 */
#include "server/gateway/SessionEnvelopes.h"

#include "platform/Error.h"
#include "transport/PacketEnvelope.h"

#include <utility>

namespace netserver {

using Pelorin::PacketEnvelope;

// Both counters start from the one value derived from the key.
SessionEnvelopes::SessionEnvelopes(QByteArray sessionKey)
    : m_key(std::move(sessionKey)), m_cipher(m_key), m_sendCounter(PacketEnvelope::initialCounter(m_key)),
      m_receiveCounter(m_sendCounter) {}

QByteArray SessionEnvelopes::seal(const QByteArray& commandPacket) {
    const QByteArray sealed = PacketEnvelope::seal(commandPacket, m_sendCounter, m_cipher);
    // Stepped only after seal returns, so a packet that seal throws for uses no counter.
    m_sendCounter = PacketEnvelope::nextCounter(m_sendCounter);
    return sealed;
}

std::optional<QByteArray> SessionEnvelopes::open(const QByteArray& envelope, QString* why) {
    PacketEnvelope::Opened opened;
    try {
        opened = PacketEnvelope::open(envelope, m_cipher);
    } catch (const platform::Error& e) {
        if (why) *why = QStringLiteral("envelope dropped: ") + e.description();
        return std::nullopt;
    }
    if (opened.counter != m_receiveCounter) {
        if (why)
            *why = QStringLiteral("wrong counter ") + QString::number(opened.counter) + QStringLiteral(", expected ") +
                   QString::number(m_receiveCounter) + QStringLiteral("; dropped");
        return std::nullopt;
    }
    // Stepped before the length check: an in-order envelope with a bad length is dropped but has
    // used its counter.
    m_receiveCounter = PacketEnvelope::nextCounter(m_receiveCounter);
    if (!opened.lengthValid) {
        if (why)
            *why = QStringLiteral("envelope length ") + QString::number(opened.length) +
                   QStringLiteral(" does not fit; dropped");
        return std::nullopt;
    }
    return opened.packet;
}

}  // namespace netserver
