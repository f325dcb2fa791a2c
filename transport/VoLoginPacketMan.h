#pragma once
// The login half of the UDP transport: sends the login packet as one datagram to
// port 9210 of the login address, sends it again every RetryEvery ticks, looks up the
// backup domain halfway through the time-out and sends to its address from then on,
// and gives up after LTimeOut ticks. The first datagram back from the login address
// is the login reply, handed over unread.
#include "platform/TickTimer.h"
#include "platform/UdpSocket.h"
#include "platform/Util.h"
#include "transport/LoginManager.h"

#include <QByteArray>
#include <QString>

namespace Pelorin {

class VoLoginPacketMan : public LoginManager {
    Q_OBJECT
    Q_PROPERTY(int LTimeOut READ LTimeOut WRITE setLTimeOut)
    Q_PROPERTY(int RetryEvery READ RetryEvery WRITE setRetryEvery)

public:
    static constexpr int kTickMs = 1000;
    static constexpr int kDefaultLTimeOut = 40;
    static constexpr int kDefaultRetryEvery = 10;

    explicit VoLoginPacketMan(QObject* parent = nullptr);
    ~VoLoginPacketMan() override;

    // True when the first datagram went out.
    bool SendLogin(const QByteArray& data, quint32 LoginIP, const QString& BackupDomain) override;
    // End of the backup domain's lookup; Name "error" when it failed.
    Q_INVOKABLE void HostResolved(QString Name, quint32 IP);
    int LTimeOut() const { return m_lTimeOut; }
    void setLTimeOut(int value) override { m_lTimeOut = qint16(value); }
    // 0 or less: the packet is not sent again.
    int RetryEvery() const { return m_retryEvery; }
    void setRetryEvery(int value) override { m_retryEvery = qint16(value); }
    // Starts the timer again without resetting anything.
    void Retry();

    // The elapsed counter: 1 after a successful first send, plus 1 a tick.
    qint32 Elapsed() const { return m_elapsed; }
    quint32 LoginAddress() const { return m_loginIP; }

protected:
    void shutdownManager() override;

private:
    void Timer_Timer();
    void UDP_DataReceived(quint32 FromIP, int FromPort, const QByteArray& data);
    void fail();

    Nodrix::UdpSocket m_udp;
    Nodrix::Util m_util;
    Tickwell::TickTimer m_timer;
    qint16 m_lTimeOut = kDefaultLTimeOut;
    qint16 m_retryEvery = kDefaultRetryEvery;
    QByteArray m_packet;
    quint32 m_loginIP = 0;
    QString m_backupDomain;
    qint32 m_elapsed = 0;
    // Between SendLogin and the reply or the failure.
    bool m_waiting = false;
};

}  // namespace Pelorin
