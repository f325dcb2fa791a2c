#pragma once
// The data half of the TCP transport: sends every envelope as a frame, reads the
// gateway's frames one step a tick, keeps the connection alive, and after a drop
// tries once to reconnect and re-attach to the session, sending again what went
// out in the last 80 seconds.
#include "platform/Collection2.h"
#include "platform/TickTimer.h"
#include "platform/Util.h"
#include "transport/DataManager.h"
#include "transport/PendingPacket.h"
#include "transport/SharedSocket.h"
#include "transport/TcpFrameReader.h"

#include <QByteArray>

namespace Pelorin {

class TCPPacketMan : public DataManager {
    Q_OBJECT
    Q_PROPERTY(int ThePort READ Port WRITE setThePort)
    Q_PROPERTY(int Port READ Port)
    Q_PROPERTY(bool bReconnecting READ bReconnecting)
    Q_PROPERTY(quint32 LoginIP READ LoginIP WRITE setLoginIP)
    Q_PROPERTY(bool bSentReconnect READ bSentReconnect)
    Q_PROPERTY(bool bHasPacket READ bHasPacket)

public:
    static constexpr int kReadMs = 100;
    static constexpr int kReconnectDelayMs = 15000;
    static constexpr int kReconnectPollMs = 100;
    static constexpr int kReconnectTimeOutMs = 30000;
    static constexpr int kKeepAliveMs = 40000;
    static constexpr int kKeepAliveAnswerMs = 20000;
    static constexpr int kFirstKeepAliveBackMs = 60000;  // "last keep-alive" at creation
    static constexpr int kResendWindowMs = 80000;
    static constexpr int kReconnectReplyBytes = 3;

    explicit TCPPacketMan(QObject* parent = nullptr);
    ~TCPPacketMan() override;

    SocketRef mTcp() const { return m_tcp; }
    void setMTcp(SocketRef socket) { m_tcp = std::move(socket); }
    void setThePort(int port) override { m_thePort = qint16(port); }
    int Port() const override { return m_thePort; }
    quint32 LoginIP() const { return m_loginIP; }
    void setLoginIP(quint32 ip) override { m_loginIP = ip; }
    bool bReconnecting() const { return m_reconnecting; }
    bool bSentReconnect() const { return m_sentReconnect; }
    bool bHasPacket() const { return m_reader.inFrame(); }
    int pendingCount() const { return m_pendingQueue.Count(); }
    // Ticks of the last keep-alive sent and of the one still awaiting an answer (0: none).
    qint32 LastKeepAlive() const { return m_lastKeepAlive; }
    qint32 KeepAliveSent() const { return m_keepAliveSent; }

    bool HasConnectionDropped(Wirelet::SOCKET s);
    void PostData(int /*cmd*/, const QByteArray& /*data*/) {}
    bool PostData3(int cmd, const QByteArray& data);
    void PostLogout() override;
    void PreLogin(quint32 /*IP*/, int /*Port*/, int /*Port2*/) override {}
    void PreLogin2(qint32 IdSesion, quint32 IP, int Port, int Port2) override;
    void SendPacket(const QByteArray& Packet, bool IsKeepAlive = false) override;
    void SendPacket2(qint32 idSession, const QByteArray& Packet, bool IsKeepAlive = false) override;
    void LostTheConnection();
    static bool IsZeroes(const QByteArray& data, int sz);

protected:
    void shutdownManager() override;

private:
    void TimerTCP_Timer();
    void TimerTCPRecon_Timer();
    void readFrameStep();
    void closeSocket();
    Wirelet::SOCKET sock() const { return socketNumber(m_tcp); }
    static qint32 elapsed(qint32 from, qint32 to) { return qint32(quint32(to) - quint32(from)); }

    platform::Collection2<PendingPacket> m_pendingQueue;
    Nodrix::Util m_util;
    Tickwell::TickTimer m_timerTCP;
    Tickwell::TickTimer m_timerTCPRecon;
    TcpFrameReader m_reader;
    SocketRef m_tcp;
    qint16 m_thePort = 0;
    quint32 m_loginIP = 0;
    bool m_reconnecting = false;
    bool m_sentReconnect = false;
    bool m_loggedOut = false;
    bool m_lost = false;
    qint32 m_sessionId = 0;
    qint32 m_lastKeepAlive = 0;
    qint32 m_keepAliveSent = 0;
    qint32 m_reconnectSent = 0;
};

}  // namespace Pelorin
