#pragma once
// A logged-on user of the UDP gateway. Envelopes travel as numbered datagrams; what
// the session sends is kept until the client's cumulative acknowledgement covers
// it and sent again every kResendTicks ticks, six sends at most (then the session
// ends). What the client sends is taken in order only; every numbered datagram,
// repeated or early, makes an acknowledgement due at the next tick.
#include "server/commands/SessionLink.h"
#include "server/gateway/SessionEnvelopes.h"
#include "server/gateway/UdpFaults.h"
#include "transport/UdpDatagram.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

namespace netserver {

class CommandHandler;

class UdpSession : public QObject, public SessionLink {
    Q_OBJECT
public:
    static constexpr int kResendTicks = 10;
    static constexpr int kMaxSends = 6;
    // Clients send a keep-alive after 121 quiet ticks; three of them missed end the session.
    static constexpr int kIdleTicks = 3 * 121;
    // Datagrams waiting for an acknowledgement at most: a client that acknowledges
    // leaves a handful; one that lets this many pile up is not reading, and is ended.
    static constexpr int kMaxPending = 512;

    // out sends one datagram to the client's data port.
    using Output = std::function<void(const QByteArray& datagram)>;

    UdpSession(QByteArray sessionKey, qint32 userId, QString userName, const UdpFaults& faults,
               CommandHandler* handler, Output out, QObject* parent = nullptr);
    ~UdpSession() override;

    qint32 userId() const override { return m_userId; }
    QString userName() const override { return m_userName; }
    void sendPacket(const QByteArray& commandPacket) override;
    void endSession() override;
    quint32 peerIP() const override { return m_peerIP; }
    void setPeerIP(quint32 ip) { m_peerIP = ip; }

    void start();
    // One datagram from the client's data socket (data, keep-alive or acknowledgement).
    void datagramReceived(const Pelorin::UdpDatagram::Parsed& datagram);
    // Once a second: resends, the due acknowledgement, the idle check.
    void tick();

    int pending() const { return int(m_pending.size()); }

signals:
    void expired(netserver::UdpSession* session);

private:
    struct Pending {
        qint16 seq = 0;
        int sentCount = 1;
        qint32 expires = 0;
        QByteArray datagram;
    };
    void numberedReceived(const Pelorin::UdpDatagram::Parsed& datagram);
    void ackReceived(qint16 seq);
    void sendFirst(const QByteArray& datagram);
    void transmit(const QByteArray& datagram);
    void finish(const QString& why);

    SessionEnvelopes m_envelopes;
    qint32 m_userId;
    quint32 m_peerIP = 0;
    QString m_userName;
    UdpFaults m_faults;
    CommandHandler* m_handler;
    Output m_out;
    QList<Pending> m_pending;
    qint16 m_nextSeq = 0;
    qint16 m_expectedSeq = 0;
    bool m_ackDue = false;
    qint32 m_ticks = 0;
    qint32 m_lastHeard = 0;
    int m_numberedIn = 0;
    int m_numberedOut = 0;
    // Numbers the drop fault took once: sent again, they go through, so a resend
    // whose place in the count keeps falling on the dropped one is not lost for ever.
    QSet<qint16> m_droppedIn;
    QSet<qint16> m_droppedOut;
    int m_dataOut = 0;
    std::optional<QByteArray> m_heldBack;
    bool m_started = false;
    bool m_ended = false;
};

}  // namespace netserver
