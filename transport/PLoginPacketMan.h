#pragma once
// The login half of the HTTP transport: a pre-login post gives the session id and a
// data port, the login post carries the login packet, and get-info posts fetch the
// login result. When the gateway does not answer in time, fails or is not an HTTP
// server, the exchange starts again once on the backup gateway.
#include "platform/HttpClient.h"
#include "platform/TickTimer.h"
#include "transport/LoginManager.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

namespace Pelorin {

class PLoginPacketMan : public LoginManager {
    Q_OBJECT
    Q_PROPERTY(qint32 IdSesion READ IdSesion WRITE setIdSesion)
    Q_PROPERTY(int Port READ Port)
    Q_PROPERTY(int nAlternatePasses READ nAlternatePasses WRITE setNAlternatePasses)
    Q_PROPERTY(QString CURRENTHTTP READ CURRENTHTTP WRITE setCURRENTHTTP)

public:
    static constexpr int kRemotePort = 80;
    static constexpr int kTimeOutMs = 40000;
    static constexpr int kSwitchSoonMs = 100;        // after an error or a reply that is no use
    static constexpr int kFailedPostMs = 1000;       // after a post that failed to start
    static constexpr int kLongestBackupWaitMs = 20000;
    static constexpr int kMaxAlternatePasses = 4;
    static constexpr int kPreLoginPauseMinMs = 500;
    static constexpr int kPreLoginPauseMaxMs = 3000;
    static constexpr int kGetInfoPauseMs = 2000;

    // Stage of the exchange.
    enum Stage { kWaitPreLogin = 0, kWaitLoginPost = 1, kWaitResult = 2 };

    explicit PLoginPacketMan(QObject* parent = nullptr);
    ~PLoginPacketMan() override;

    qint32 IdSesion() const override { return m_idSesion; }
    void setIdSesion(qint32 id) { m_idSesion = id; }
    void InitServer() override;
    bool SendLogin(const QByteArray& data, quint32 LoginIP, const QString& BackupDomain) override;
    int Port() const override;
    void PostData(int cmd, const QByteArray& data);
    void PostData2(int cmd);
    void RaiseLoginFailed();
    int nAlternatePasses() const { return m_alternatePasses; }
    void setNAlternatePasses(int n) { m_alternatePasses = qint16(n); }
    QString CURRENTHTTP() const override { return m_currentHttp; }
    void setCURRENTHTTP(const QString& server) { m_currentHttp = server; }

    int stage() const { return m_stage; }
    bool usingBackup() const { return m_backup; }
    platform::HttpClient* client() const { return m_http; }

protected:
    void shutdownManager() override;

private:
    void mHTTP_Done(int Method, const QString& Response, int ErrorCode, const QString& ErrorString);
    void HTTP_HTTPError(const QString& ErrorCode, const QString& ErrorString);
    void HTTP_HTTPDataReceived(const QString& text);
    void GetTheInfo();
    void TimerRequest_Timer();
    void timerTimeout_Timer(int Milliseconds);
    void switchSoon();
    void post(int cmd, const QByteArray& payload);
    bool trace(const QString& text);

    QPointer<platform::HttpClient> m_http;
    Tickwell::TickTimer m_timerRequest;
    Tickwell::TickTimer m_timerTimeout;
    qint32 m_idSesion = 0;
    QString m_currentHttp;
    qint16 m_alternatePasses = 0;
    qint16 m_dataPort = 0;
    qint16 m_stage = kWaitPreLogin;
    bool m_backup = false;
    // Set by LoginReply and LoginFailed: the exchange has ended.
    bool m_finished = false;
};

}  // namespace Pelorin
