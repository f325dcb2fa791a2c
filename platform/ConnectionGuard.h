#pragma once
// Bounds the connections of one listening server: how many it holds at once, how
// many of them one address holds, and how long one may go without a byte either
// way (nominal time of platform::Clock). The server admits each socket it accepts;
// a socket counts until it is destroyed, so one that is still closing keeps its
// place. When a connection has been idle too long the guard asks the server, which
// closes it or keeps it a while longer (a request whose answer is still being made).
#include "platform/CountsBy.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>

#include <functional>

class QTcpSocket;

namespace Tickwell {
class TickTimer;
}

namespace platform {

class ConnectionGuard : public QObject {
    Q_OBJECT
public:
    static constexpr int kSweepMs = 1000;

    struct Limits {
        int maxConnections = 0;  // 0: no bound
        int maxPerAddress = 0;   // 0: no bound
        int idleMs = 0;          // 0: never idle
        // Connections of the listening host to itself (from the address they came to)
        // are held to maxConnections only: the server's own, not another address's.
        bool ownHostInAllOnly = false;

        // At most maxConnections, one address a 1/share part of them (at least one).
        static Limits shared(int maxConnections, int share, int idleMs) {
            return Limits{maxConnections, qMax(1, maxConnections / share), idleMs};
        }
    };

    explicit ConnectionGuard(QObject* parent = nullptr);
    ~ConnectionGuard() override;

    void setLimits(const Limits& limits);
    const Limits& limits() const { return m_limits; }

    // Called when the connection went idleMs without a byte: closes it, or leaves it
    // for another idleMs.
    using IdleHandler = std::function<void()>;
    // Takes a new connection on. False when a bound is reached: the caller closes it.
    bool admit(QTcpSocket* socket, IdleHandler onIdle);
    // The connection counts no more (it also stops counting when the socket is destroyed).
    void forget(QTcpSocket* socket);
    // The connection was active now, though no byte moved yet (an answer that was long in
    // coming has just been handed to the socket): its idle time starts over.
    void touch(QTcpSocket* socket);

    int count() const { return int(m_connections.size()); }
    int countFrom(const QHostAddress& address) const { return m_perAddress.of(address); }

private:
    struct Watched {
        QHostAddress address;
        qint64 lastActive = 0;
        IdleHandler onIdle;
    };

    void sweep();

    Limits m_limits;
    Tickwell::TickTimer* m_timer;
    QHash<QTcpSocket*, Watched> m_connections;
    CountsBy<QHostAddress> m_perAddress;
};

}  // namespace platform
