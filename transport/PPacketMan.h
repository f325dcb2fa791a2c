#pragma once
// The data half of the HTTP transport. The client polls: packets given to it are
// queued, and on a timer the whole queue goes out in one post to the server's HTTP
// gateway; every reply carries the packets the server holds for the client. The pace
// follows the traffic: 5 to 10 seconds after an exchange, 20 seconds once the link has
// been idle for a while, 2 seconds when a packet is queued during such a wait.
#include "platform/Collection2.h"
#include "platform/HttpClient.h"
#include "platform/TickTimer.h"
#include "transport/DataManager.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

namespace Pelorin {

class PPacketMan : public DataManager {
    Q_OBJECT
    Q_PROPERTY(int ThePort READ Port WRITE setThePort)
    Q_PROPERTY(int Port READ Port)
    Q_PROPERTY(QString CURRENTHTTP READ CURRENTHTTP WRITE setCURRENTHTTP)

public:
    static constexpr int kRemotePort = 80;
    static constexpr int kFirstPollMs = 3000;
    static constexpr int kPickUpMs = 500;
    static constexpr int kRetryMs = 1000;
    static constexpr int kPollMs = 5000;          // plus a random 0..kPollJitterMs
    static constexpr int kPollJitterMs = 5000;
    static constexpr int kIdlePollMs = 20000;
    static constexpr int kWakeUpPollMs = 2000;    // a packet queued during an idle wait
    static constexpr int kMaxRetries = 4;
    static constexpr int kQuickEmptyPolls = 3;

    explicit PPacketMan(QObject* parent = nullptr);
    ~PPacketMan() override;

    int Port() const override { return m_thePort; }
    void setThePort(int port) override { m_thePort = qint16(port); }
    QString CURRENTHTTP() const { return m_currentHttp; }
    void setCURRENTHTTP(const QString& server) override { m_currentHttp = server; }

    void PostLogout() override;
    void PreLogin(quint32 IP, int Port, int Port2) override;
    void PreLogin2(qint32 IdSesion, quint32 IP, int Port, int Port2) override;
    void SendPacket(const QByteArray& Packet, bool IsKeepAlive = false) override;
    void SendPacket2(qint32 idSession, const QByteArray& Packet, bool IsKeepAlive = false) override;
    // True when the request went out.
    bool PostData(int cmd, const QByteArray& data);
    void LostTheConnection();

    // The current HTTP client (replaced before the logout post).
    platform::HttpClient* client() const { return m_http; }
    int queued() const { return m_queue.Count(); }

protected:
    void shutdownManager() override;

private:
    void createClient();
    void ProcessPendent(bool newClient, bool logoutOptions);
    void myTimer_Timer();
    void timer2_Timer();
    void mHTTP_Done(int Method, int ErrorCode, const QString& ErrorString);
    void ProcessResponse(const QString& text);
    void scheduleQuickPoll();
    void dropConnection();
    void requeueInFlight();
    bool trace(const QString& text);
    int busy() const { return m_http ? m_http->Busy() : 0; }

    QPointer<platform::HttpClient> m_http;
    Tickwell::TickTimer m_myTimer;
    Tickwell::TickTimer m_timer2;
    platform::Collection2<QByteArray> m_queue;
    // The packets of the post in flight: back to the queue when it fails.
    QList<QByteArray> m_inFlight;

    qint16 m_thePort = 0;
    QString m_currentHttp;
    qint32 m_sessionId = 0;
    bool m_failed = false;
    bool m_resync = false;
    bool m_sent = false;
    qint16 m_emptyPolls = 0;
    qint16 m_retries = 0;
    bool m_loggedOut = false;
    bool m_stopped = false;
    bool m_dropped = false;
    bool m_shutDown = false;
};

}  // namespace Pelorin
