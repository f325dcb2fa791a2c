/*
 * Carries one client's command packets over UDP with its own reliability. Outgoing packets are
 * sealed, numbered and kept in m_pending until a cumulative acknowledgement covers them. Incoming
 * numbered datagrams are taken strictly in order and opened for the CommandHandler. tick() drives
 * time: it releases a held-back datagram, resends overdue ones, sends the due acknowledgement and
 * checks for idleness. Every outgoing copy passes through transmit(), where the UdpFaults settings
 * may drop, duplicate, reorder or silence traffic, and finish() ends the session once, clearing
 * m_pending and emitting expired.
 */
#include "server/gateway/UdpSession.h"

#include "platform/Error.h"
#include "server/commands/CommandHandler.h"
#include "server/core/ServerLog.h"

#include <utility>

namespace netserver {

using Pelorin::UdpDatagram;

namespace {
// True on every n-th count: with n = 3, counts 3, 6, 9 qualify; an n of zero or less turns the
// fault off.
bool every(int n, int count) { return n > 0 && count % n == 0; }
// m_numberedIn stops growing once this holds, so a silence lasts until the idle check or the
// resend limit ends the session.
bool silenced(const UdpFaults& faults, int numberedIn) {
    return faults.silentAfter > 0 && numberedIn >= faults.silentAfter;
}
}  // namespace

UdpSession::UdpSession(QByteArray sessionKey, qint32 userId, QString userName, const UdpFaults& faults,
                       CommandHandler* handler, Output out, QObject* parent)
    : QObject(parent), m_envelopes(std::move(sessionKey)), m_userId(userId), m_userName(std::move(userName)),
      m_faults(faults), m_handler(handler), m_out(std::move(out)) {}

UdpSession::~UdpSession() {
    if (m_started && m_handler) m_handler->sessionEnded(*this);
}

void UdpSession::start() {
    if (m_started) return;
    m_started = true;
    if (m_handler) m_handler->sessionStarted(*this);
}

void UdpSession::sendPacket(const QByteArray& commandPacket) {
    if (m_ended) return;
    QByteArray datagram;
    const qint16 seq = m_nextSeq;
    // A sealing failure returns before m_nextSeq moves, so no sequence number is skipped.
    try {
        datagram = UdpDatagram::data(seq, m_envelopes.seal(commandPacket));
    } catch (const platform::Error& e) {
        serverLog(QStringLiteral("udp user ") + QString::number(m_userId) + QStringLiteral(": packet not sent: ") +
                  e.description());
        return;
    }
    if (m_pending.size() >= kMaxPending) {
        finish(QString::number(kMaxPending) + QStringLiteral(" datagrams unacknowledged; session ended"));
        return;
    }
    m_nextSeq = UdpDatagram::next(m_nextSeq);
    m_pending.append(Pending{seq, 1, m_ticks + kResendTicks, datagram});
    sendFirst(datagram);
}

void UdpSession::endSession() { finish(QStringLiteral("session ended by the server")); }

void UdpSession::finish(const QString& why) {
    if (m_ended) return;
    m_ended = true;
    m_pending.clear();
    serverLog(QStringLiteral("udp user ") + QString::number(m_userId) + QStringLiteral(": ") + why);
    emit expired(this);
}

void UdpSession::datagramReceived(const UdpDatagram::Parsed& datagram) {
    if (m_ended) return;
    // Not numbered, so an acknowledgement: it proves the client alive but is neither counted for
    // the faults nor acknowledged back.
    if (datagram.first != 1) {
        if (silenced(m_faults, m_numberedIn)) return;
        m_lastHeard = m_ticks;
        ackReceived(datagram.seq);
        return;
    }
    if (silenced(m_faults, m_numberedIn)) {
        serverLog(QStringLiteral("udp user ") + QString::number(m_userId) + QStringLiteral(": silent, seq ") +
                  QString::number(datagram.seq) + QStringLiteral(" ignored"));
        return;
    }
    const int count = ++m_numberedIn;
    // A number is dropped only the first time it lands on a drop count, so the client's resend of
    // it gets through.
    if (every(m_faults.dropEvery, count) && !m_droppedIn.contains(datagram.seq)) {
        m_droppedIn.insert(datagram.seq);
        serverLog(QStringLiteral("udp user ") + QString::number(m_userId) + QStringLiteral(": dropped incoming seq ") +
                  QString::number(datagram.seq));
        return;
    }
    m_lastHeard = m_ticks;
    numberedReceived(datagram);
    // The second copy meets an already advanced m_expectedSeq and is discarded, though it still
    // makes an acknowledgement due.
    if (every(m_faults.duplicateEvery, count)) numberedReceived(datagram);
}

void UdpSession::numberedReceived(const UdpDatagram::Parsed& datagram) {
    m_ackDue = true;
    // Nothing is buffered: an early datagram is thrown away and has to come again by the client's
    // resend.
    if (datagram.seq != m_expectedSeq) {
        serverLog(QStringLiteral("udp user ") + QString::number(m_userId) + QStringLiteral(": discarded seq ") +
                  QString::number(datagram.seq) + QStringLiteral(", expected ") + QString::number(m_expectedSeq));
        return;
    }
    // The number is consumed before the payload is opened, so a payload that fails to open is
    // still acknowledged and never asked for again.
    m_expectedSeq = UdpDatagram::next(m_expectedSeq);
    if (datagram.kind != UdpDatagram::kKindData) return;  // a keep-alive only takes its number
    QString why;
    const std::optional<QByteArray> packet = m_envelopes.open(datagram.payload, &why);
    if (!packet) {
        serverLog(QStringLiteral("udp user ") + QString::number(m_userId) + QStringLiteral(": ") + why);
        return;
    }
    if (m_handler) m_handler->packetReceived(*this, *packet);
}

void UdpSession::ackReceived(qint16 seq) {
    // Cumulative: everything up to seq arrived. Compared across the wrap of the numbers.
    QList<Pending> kept;
    for (const Pending& p : std::as_const(m_pending))
        if (UdpDatagram::isAfter(p.seq, seq)) kept.append(p);
    m_pending = kept;
}

void UdpSession::sendFirst(const QByteArray& datagram) {
    const int count = ++m_dataOut;
    // At most one datagram is held, and the next first send overtakes it; if none comes, tick()
    // releases it on its next call. Resends never count here.
    if (!m_heldBack && every(m_faults.reorderEvery, count)) {
        m_heldBack = datagram;
        return;
    }
    transmit(datagram);
    if (m_heldBack) {
        const QByteArray held = *m_heldBack;
        m_heldBack.reset();
        transmit(held);
    }
}

void UdpSession::transmit(const QByteArray& datagram) {
    if (silenced(m_faults, m_numberedIn)) return;
    const int count = ++m_numberedOut;
    if (every(m_faults.dropEvery, count)) {
        const qint16 seq = UdpDatagram::parse(datagram).seq;
        if (!m_droppedOut.contains(seq)) {
            m_droppedOut.insert(seq);
            serverLog(QStringLiteral("udp user ") + QString::number(m_userId) +
                      QStringLiteral(": dropped outgoing seq ") + QString::number(seq));
            return;
        }
    }
    m_out(datagram);
    if (every(m_faults.duplicateEvery, count)) m_out(datagram);
}

void UdpSession::tick() {
    if (m_ended) return;
    ++m_ticks;
    if (m_heldBack) {
        const QByteArray held = *m_heldBack;
        m_heldBack.reset();
        transmit(held);
    }
    for (Pending& p : m_pending) {
        if (p.expires > m_ticks) continue;
        // A datagram first sent at tick 4 goes again at ticks 14, 24, 34, 44 and 54, and at tick
        // 64 the session ends; resends that transmit() suppresses count too.
        if (p.sentCount >= kMaxSends) {
            const qint16 seq = p.seq;
            finish(QStringLiteral("seq ") + QString::number(seq) + QStringLiteral(" unacknowledged after ") +
                   QString::number(kMaxSends) + QStringLiteral(" sends; session ended"));
            return;  // the list is gone: nothing more is touched
        }
        ++p.sentCount;
        p.expires += kResendTicks;
        serverLog(QStringLiteral("udp user ") + QString::number(m_userId) + QStringLiteral(": resend seq ") +
                  QString::number(p.seq) + QStringLiteral(" (") + QString::number(p.sentCount) + QLatin1Char(')'));
        transmit(p.datagram);
    }
    if (m_ackDue && !silenced(m_faults, m_numberedIn)) {
        m_ackDue = false;
        // The number before m_expectedSeq is the last one taken in order: an expected 5 gives an
        // acknowledgement of 4.
        m_out(UdpDatagram::ack(qint16(m_expectedSeq - 1)));
    }
    // Heard last at tick 100, the session ends at tick 464, the first tick more than 363 later.
    if (m_ticks - m_lastHeard > kIdleTicks) finish(QStringLiteral("nothing heard for too long; session ended"));
}

}  // namespace netserver
