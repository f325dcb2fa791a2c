/*
 * Accepts TCP connections, reads each one's INIT frame, pairs the two connections that present the
 * same tunnel id and then copies bytes between them. Each connection is a Leg. A shared_ptr keeps
 * it alive in m_legs and, once its INIT is read, in m_byId. Every signal handler captures only a
 * weak_ptr, so a leg already dropped ignores late signals. Bytes go from onReadyRead into the
 * leg's held buffer until pairing, and after that through forward, which onBytesWritten restarts
 * when the receiving side drains. refuse and onDisconnected end a leg and its partner, and drop
 * removes a leg from both maps.
 */
#include "TunnelRelay.h"

#include "RelayInit.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

struct TunnelRelay::Leg {
    QPointer<QTcpSocket> socket;
    QByteArray id;
    bool initDone = false;
    QByteArray held;       // bytes before the INIT is complete, or before pairing
    std::weak_ptr<Leg> partner;
    bool paired = false;
    bool closing = false;
    QTimer unpairedTimer;
};

TunnelRelay::TunnelRelay(QObject* parent) : QObject(parent), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &TunnelRelay::onNewConnection);
}

// Socket signals are cut from the relay before its child sockets are destroyed, so no handler runs
// while the relay itself is being torn down.
TunnelRelay::~TunnelRelay() {
    const QList<LegPtr> legs = m_legs.values();
    for (const LegPtr& leg : legs)
        if (leg->socket) leg->socket->disconnect(this);
}

bool TunnelRelay::listen(const QHostAddress& address, quint16 port) { return m_server->listen(address, port); }

quint16 TunnelRelay::serverPort() const { return m_server->serverPort(); }

void TunnelRelay::setPairDelayMs(int ms) { m_pairDelayMs = qMax(0, ms); }

void TunnelRelay::setNeverPair(bool neverPair) { m_neverPair = neverPair; }

void TunnelRelay::setUnpairedLimitMs(int ms) { m_unpairedLimitMs = qMax(0, ms); }

void TunnelRelay::setMaxConnections(int max) {
    using Limits = platform::ConnectionGuard::Limits;
    Limits limits = max > 0 ? Limits::shared(max, kConnectionsPerAddressShare, 0) : Limits{};
    // The server's web relay fetches through this relay from the server's own address.
    limits.ownHostInAllOnly = true;
    m_guard.setLimits(limits);
}

void TunnelRelay::onNewConnection() {
    // Drains every pending connection in one call; a connection turned away here is reported with
    // an empty id because no INIT has been read.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        if (!m_guard.admit(socket, nullptr)) {
            socket->abort();
            socket->deleteLater();
            emit refused(QString(), QStringLiteral("too many connections"));
            continue;
        }
        auto leg = std::make_shared<Leg>();
        leg->socket = socket;
        socket->setParent(this);
        // A bounded read buffer leaves unread bytes in the system's socket buffer, so a sender
        // that outruns its partner is slowed by TCP instead of filling memory.
        socket->setReadBufferSize(kReadBufferBytes);
        m_legs.insert(socket, leg);
        std::weak_ptr<Leg> weak = leg;
        connect(socket, &QTcpSocket::readyRead, this, [this, weak] {
            if (LegPtr l = weak.lock()) onReadyRead(l);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, weak] {
            if (LegPtr l = weak.lock()) onDisconnected(l);
        });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, weak] {
            if (LegPtr l = weak.lock()) onBytesWritten(l);
        });
        leg->unpairedTimer.setSingleShot(true);
        leg->unpairedTimer.setTimerType(Qt::PreciseTimer);  // limits never end early
        connect(&leg->unpairedTimer, &QTimer::timeout, this, [this, weak] {
            if (LegPtr l = weak.lock(); l && !l->paired) refuse(l, QStringLiteral("unpaired"));
        });
        leg->unpairedTimer.start(m_unpairedLimitMs);
        // Bytes that arrived before the signals were connected may raise no further readyRead, so
        // they are taken now.
        if (socket->bytesAvailable() > 0) onReadyRead(leg);
    }
}

void TunnelRelay::onReadyRead(const LegPtr& leg) {
    if (!leg->socket || leg->closing) return;
    if (leg->paired) {
        forward(leg);
        return;
    }
    // Counts bytes still in the socket before reading them: with 1,000,000 held and 48,577
    // arriving, the total of 1,048,577 exceeds kMaxHeldBytes (1,048,576) and the leg is refused.
    if (leg->held.size() + leg->socket->bytesAvailable() > kMaxHeldBytes) {
        refuse(leg, QStringLiteral("overflow"));
        return;
    }
    leg->held += leg->socket->readAll();
    if (!leg->initDone) takeInit(leg);
}

void TunnelRelay::takeInit(const LegPtr& leg) {
    const relay::InitResult init = relay::ParseInit(leg->held);
    if (init.status == relay::InitStatus::Incomplete) return;
    if (init.status == relay::InitStatus::Bad) {
        refuse(leg, QStringLiteral("bad init"));
        return;
    }
    // The INIT is the relay's own: it is not passed on.
    leg->held.remove(0, init.frameBytes);
    leg->initDone = true;
    leg->id = init.id;
    // operator[] creates the list for a new id; a refused third leg is never appended, so its drop
    // leaves the pair's list alone.
    QList<LegPtr>& legs = m_byId[init.id];
    if (legs.size() >= 2) {
        refuse(leg, QStringLiteral("third connection"));
        return;
    }
    legs.append(leg);
    if (legs.size() < 2 || m_neverPair) return;
    if (m_pairDelayMs > 0) {
        const QByteArray id = init.id;
        // The id is captured by value and looked up again in pairNow, so a leg that left during
        // the delay prevents the pairing.
        QTimer::singleShot(m_pairDelayMs, Qt::PreciseTimer, this, [this, id] { pairNow(id); });
    } else {
        pairNow(init.id);
    }
}

void TunnelRelay::pairNow(const QByteArray& id) {
    const auto it = m_byId.constFind(id);
    // Requires exactly two legs still registered, the first not yet paired and both sockets alive;
    // otherwise the call does nothing.
    if (it == m_byId.constEnd() || it->size() != 2) return;
    const LegPtr a = it->at(0);
    const LegPtr b = it->at(1);
    if (a->paired || !a->socket || !b->socket) return;
    a->partner = b;
    b->partner = a;
    a->paired = b->paired = true;
    a->unpairedTimer.stop();
    b->unpairedTimer.stop();
    emit paired(QString::fromUtf8(id));
    for (const LegPtr& leg : {a, b}) {
        const LegPtr other = leg->partner.lock();
        if (!leg->held.isEmpty()) other->socket->write(leg->held);
        leg->held.clear();
    }
    forward(a);
    forward(b);
}

void TunnelRelay::forward(const LegPtr& from) {
    const LegPtr to = from->partner.lock();
    if (!from->socket || !to || !to->socket) return;
    // The backlog is checked before each chunk: with 1,000,000 bytes queued, one more 65,536-byte
    // chunk still goes out, leaving 1,065,536. The rest waits in the socket until the partner's
    // bytesWritten calls forward again.
    while (from->socket->bytesAvailable() > 0 && to->socket->bytesToWrite() < kMaxForwardBacklog) {
        const QByteArray chunk = from->socket->read(kReadBufferBytes);
        if (chunk.isEmpty()) break;
        to->socket->write(chunk);
    }
}

void TunnelRelay::onBytesWritten(const LegPtr& leg) {
    // Room towards this side again: take more from its partner.
    if (const LegPtr other = leg->partner.lock()) forward(other);
}

void TunnelRelay::onDisconnected(const LegPtr& leg) {
    if (leg->closing) return;
    leg->closing = true;
    if (leg->paired) {
        // Its last bytes still reach the partner, which then closes once they are out.
        forward(leg);
        if (const LegPtr other = leg->partner.lock(); other && !other->closing) {
            other->closing = true;
            // disconnectFromHost, unlike abort, closes only after the bytes already queued for
            // that side are written.
            if (other->socket) other->socket->disconnectFromHost();
            drop(other);
        }
    }
    // An unpaired connection that closes is forgotten with what it sent.
    drop(leg);
}

void TunnelRelay::refuse(const LegPtr& leg, const QString& reason) {
    emit refused(QString::fromUtf8(leg->id), reason);
    leg->closing = true;
    if (leg->socket) leg->socket->abort();
    drop(leg);
    // Its partner has nobody to talk to either.
    if (const LegPtr other = leg->partner.lock(); other && !other->closing) {
        other->closing = true;
        if (other->socket) other->socket->disconnectFromHost();
        drop(other);
    }
}

void TunnelRelay::drop(const LegPtr& leg) {
    leg->unpairedTimer.stop();
    if (leg->initDone) {
        auto it = m_byId.find(leg->id);
        if (it != m_byId.end()) {
            it->removeAll(leg);
            if (it->isEmpty()) m_byId.erase(it);
        }
    }
    // The remove count keeps deleteLater from being connected twice if drop runs again for the
    // same leg. A socket already unconnected will not emit disconnected, so it is deleted at once.
    if (QTcpSocket* socket = leg->socket; socket && m_legs.remove(socket) > 0) {
        // Closes once its pending bytes have gone out, then frees itself.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->state() == QAbstractSocket::UnconnectedState) socket->deleteLater();
    }
}
