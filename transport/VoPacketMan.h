#pragma once
// The data half of the UDP transport: every envelope goes out as a numbered datagram
// and is kept until the server acknowledges it; unacknowledged datagrams are sent
// again every 10 ticks and the session is given up after the sixth send. The receiver
// delivers only the next expected number and acknowledges cumulatively at the next
// tick. Keep-alives hold an idle link open, and optional one-byte "firewall openers"
// go to the server's second port.
#include "platform/Collection2.h"
#include "platform/TickTimer.h"
#include "platform/UdpSocket.h"
#include "platform/Util.h"
#include "transport/DataManager.h"
#include "transport/PendingPacket.h"

#include <QByteArray>

#include <memory>

namespace Pelorin {

class VoPacketMan : public DataManager {
    Q_OBJECT
    Q_PROPERTY(int Port READ Port)
    Q_PROPERTY(qint32 UDPFirewallTimeout READ UDPFirewallTimeout WRITE setUDPFirewallTimeout)

public:
    static constexpr int kTickMs = 1000;
    static constexpr int kResendTicks = 10;
    static constexpr int kMaxSends = 6;
    // A keep-alive goes out once this many ticks passed without a data or keep-alive send.
    static constexpr int kIdleTicks = 120;

    explicit VoPacketMan(QObject* parent = nullptr);
    ~VoPacketMan() override;

    void PreLogin(quint32 IP, int Port, int Port2) override;
    void PostLogout() override;
    // IsKeepAlive is accepted and has no effect: the packet goes out as data.
    void SendPacket(const QByteArray& Packet, bool IsKeepAlive = false) override;
    // The local port of the socket.
    int Port() const override;
    qint32 UDPFirewallTimeout() const { return m_firewallTimeout; }
    void setUDPFirewallTimeout(qint32 ticks) override { m_firewallTimeout = ticks; }
    qint32 GetPending() override;
    void LostTheConnection();

    // Ticks since the last PreLogin.
    qint32 Ticks() const { return m_ticks; }

protected:
    void shutdownManager() override;

private:
    using Record = std::shared_ptr<PendingPacket>;

    void ResetSeqNum();
    qint16 GetNextSeqNum();
    bool InSequence(qint16 seq);
    void Send(const QByteArray& datagram);
    void WaitForACK(qint16 seq, const QByteArray& datagram);
    void ACKReceived(qint16 seq);
    void ClearACKList();
    void SendKeepAlive();
    void SendACK();
    void Timer_Timer();
    void UDP_DataReceived(quint32 FromIP, int FromPort, const QByteArray& data);
    void UDP_SocketError(int Error);
    // Raises DebugString; false when the manager was released meanwhile.
    bool trace(const QString& text);

    platform::Collection2<Record> m_pending;
    Nodrix::UdpSocket m_udp;
    Nodrix::Util m_util;
    Tickwell::TickTimer m_timer;

    qint32 m_firewallTimeout = 0;
    quint32 m_serverIP = 0;
    quint16 m_serverPort = 0;
    quint16 m_serverPort2 = 0;
    qint32 m_ticks = 0;
    qint32 m_lastSendTick = 0;
    qint16 m_expectedSeq = 0;
    qint16 m_nextSeq = 0;
    bool m_ackDue = false;
};

}  // namespace Pelorin
