/*
 * Counts accepted sockets per server and per peer address, refusing any beyond the limits, and
 * every kSweepMs calls the handler of each connection gone idle. Each admitted socket gets a
 * Watched entry keyed by its pointer plus one count for its address in m_perAddress. forget
 * removes both together, and the socket's destroyed signal calls forget, so the two tables stay in
 * step. Reads and writes refresh lastActive through touch. The timer runs only while idleMs is
 * positive and at least one connection is held.
 */
#include "ConnectionGuard.h"

#include "Clock.h"
#include "TickTimer.h"

#include <QList>
#include <QTcpSocket>

namespace platform {

ConnectionGuard::ConnectionGuard(QObject* parent) : QObject(parent), m_timer(new Tickwell::TickTimer(this)) {
    m_timer->setInterval(kSweepMs);
    connect(m_timer, &Tickwell::TickTimer::Timer, this, &ConnectionGuard::sweep);
}

ConnectionGuard::~ConnectionGuard() = default;

void ConnectionGuard::setLimits(const Limits& limits) {
    m_limits = limits;
    // Checked again here because a new idleMs may start or stop the sweep for connections already
    // held.
    m_timer->setEnabled(m_limits.idleMs > 0 && !m_connections.isEmpty());
}

bool ConnectionGuard::admit(QTcpSocket* socket, IdleHandler onIdle) {
    const QHostAddress address = socket->peerAddress();
    if (m_limits.maxConnections > 0 && count() >= m_limits.maxConnections) return false;
    const bool ownHost = m_limits.ownHostInAllOnly && address == socket->localAddress();
    if (!ownHost && m_limits.maxPerAddress > 0 && countFrom(address) >= m_limits.maxPerAddress) return false;
    m_connections.insert(socket, Watched{address, Clock::elapsedMs(), std::move(onIdle)});
    m_perAddress.add(address);
    connect(socket, &QIODevice::readyRead, this, [this, socket] { touch(socket); });
    connect(socket, &QIODevice::bytesWritten, this, [this, socket] { touch(socket); });
    connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
    if (m_limits.idleMs > 0 && !m_timer->Enabled()) m_timer->setEnabled(true);
    return true;
}

void ConnectionGuard::forget(QTcpSocket* socket) {
    const auto it = m_connections.find(socket);
    if (it == m_connections.end()) return;
    m_perAddress.remove(it->address);
    m_connections.erase(it);
    // The socket may be half destroyed: only the connections made to this guard are undone.
    QObject::disconnect(socket, nullptr, this, nullptr);
    if (m_connections.isEmpty()) m_timer->setEnabled(false);
}

void ConnectionGuard::touch(QTcpSocket* socket) {
    const auto it = m_connections.find(socket);
    if (it != m_connections.end()) it->lastActive = Clock::elapsedMs();
}

void ConnectionGuard::sweep() {
    const qint64 now = Clock::elapsedMs();
    QList<QTcpSocket*> idle;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it)
        if (now - it->lastActive >= m_limits.idleMs) idle.append(it.key());
    for (QTcpSocket* socket : std::as_const(idle)) {
        const auto it = m_connections.find(socket);
        if (it == m_connections.end()) continue;  // gone with an earlier one
        // The handler is copied and lastActive reset before the call. The handler may close or
        // destroy the socket, which erases this entry, and a handler that keeps the connection
        // gets a fresh idleMs.
        const IdleHandler onIdle = it->onIdle;
        it->lastActive = now;
        // A closed connection stops counting when its socket goes.
        if (onIdle) onIdle();
    }
}

}  // namespace platform
