#pragma once
// The tunnel relay: every client opens with an INIT frame naming its tunnel id; the
// relay joins the two connections that present the same id and passes every later
// byte through unchanged in both directions, adding nothing of its own. Bytes that
// arrive before the partner does are held and delivered at pairing. When one side
// closes, the other is closed once what was forwarded to it has gone out. A third
// connection for an id is refused, and a connection left unpaired too long is
// given up. The connections held at once may be bounded (each takes a descriptor),
// and then one address holds a share of them: it cannot take every place.
// Switches for tests delay pairing or prevent it.
#include "platform/ConnectionGuard.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

class QTcpServer;
class QTcpSocket;

class TunnelRelay : public QObject {
    Q_OBJECT

public:
    static constexpr int kDefaultUnpairedLimitMs = 60000;
    static constexpr int kMaxHeldBytes = 1 << 20;       // held before pairing, per connection
    static constexpr int kMaxForwardBacklog = 1 << 20;  // unsent bytes towards a slow partner
    static constexpr int kReadBufferBytes = 64 * 1024;
    // With a bound on the connections, one address holds at most this part of them (16
    // of 256): a client's transfers, or a few clients behind one address, fit; one
    // address that keeps opening connections cannot hold the places of the others.
    static constexpr int kConnectionsPerAddressShare = 16;

    explicit TunnelRelay(QObject* parent = nullptr);
    ~TunnelRelay() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 serverPort() const;

    // Pairs the second connection of an id only this long after it presented its INIT.
    void setPairDelayMs(int ms);
    // Never pairs: every connection waits until its unpaired limit.
    void setNeverPair(bool neverPair);
    // How long a connection may wait for its partner.
    void setUnpairedLimitMs(int ms);
    // Connections held at once at most, and a 1/kConnectionsPerAddressShare part of
    // them from one address other than the server's own (0: no bound); more are
    // closed as they come.
    void setMaxConnections(int max);
    int connectionCount() const { return m_guard.count(); }

signals:
    void paired(const QString& tunnelId);
    // A connection was turned away: "bad init", "third connection", "unpaired", "overflow",
    // "too many connections" (in all or from its address; before its INIT: no id).
    void refused(const QString& tunnelId, const QString& reason);

private:
    struct Leg;
    using LegPtr = std::shared_ptr<Leg>;

    void onNewConnection();
    void onReadyRead(const LegPtr& leg);
    void onDisconnected(const LegPtr& leg);
    void onBytesWritten(const LegPtr& leg);
    void takeInit(const LegPtr& leg);
    void pairNow(const QByteArray& id);
    void forward(const LegPtr& from);
    void refuse(const LegPtr& leg, const QString& reason);
    void drop(const LegPtr& leg);

    QTcpServer* m_server;
    platform::ConnectionGuard m_guard;
    int m_pairDelayMs = 0;
    bool m_neverPair = false;
    int m_unpairedLimitMs = kDefaultUnpairedLimitMs;
    QHash<QTcpSocket*, LegPtr> m_legs;
    QHash<QByteArray, QList<LegPtr>> m_byId;  // at most two legs per id
};
