#pragma once
// The login half of the TCP transport: connects a blocking socket to the main
// gateway (then the backup), sends the pre-login frame, the login frame, and hands
// the gateway's login reply to the facade. After an accepted login the facade gives
// this manager's socket to the data manager.
#include "platform/TickTimer.h"
#include "platform/Util.h"
#include "transport/LoginManager.h"
#include "transport/SharedSocket.h"

#include <QByteArray>
#include <QString>

namespace Pelorin {

class TCPLoginPacketMan : public LoginManager {
    Q_OBJECT
    Q_PROPERTY(QString TCPGatewayIP MEMBER TCPGatewayIP)
    Q_PROPERTY(int TCPGatewayPort MEMBER TCPGatewayPort)
    Q_PROPERTY(qint32 IdSesion READ IdSesion)
    Q_PROPERTY(int Port READ Port)
    Q_PROPERTY(int nAlternatePasses READ nAlternatePasses)
    Q_PROPERTY(qint32 LastError READ LastError)

public:
    static constexpr int kPreLoginReadMs = 100;
    static constexpr int kLoginReadMs = 500;
    static constexpr int kLoginTimeOutMs = 30000;
    static constexpr int kFirstBackupWaitMs = 1000;   // a failed connect passes this to the alternation
    static constexpr int kLongestBackupWaitMs = 20000;
    static constexpr int kMaxAlternatePasses = 3;

    explicit TCPLoginPacketMan(QObject* parent = nullptr);
    ~TCPLoginPacketMan() override;

    // Not read or written by the manager.
    QString TCPGatewayIP;
    int TCPGatewayPort = 0;

    // The socket: none before the first connect; -1 inside after a failed creation.
    SocketRef mTcp() const { return m_tcp; }
    qint32 IdSesion() const override { return m_idSesion; }
    int nAlternatePasses() const { return m_alternatePasses; }
    qint32 LastError() const override { return m_lastError; }

    Q_INVOKABLE void RaiseLoginFailed();
    Q_INVOKABLE void RaiseLoginFailed2(const QString& ss = QString());
    void PostData(int /*cmd*/, const QByteArray& /*data*/) {}
    bool PostData4(int cmd);
    bool PostData3(int cmd, const QByteArray& data);
    void PostData2(int /*cmd*/) {}
    void InitServer() override;
    bool SendLogin(const QByteArray& data, quint32 LoginIP, const QString& BackupDomain) override;
    // The first two payload bytes of the pre-login answer.
    int Port() const override;

protected:
    void shutdownManager() override;

private:
    void DoLogin(quint32 ip);
    void TimerTCP_Timer();
    void timerTimeout_Timer(int Milliseconds);
    bool sendFrame(const QByteArray& frame);
    Wirelet::SOCKET sock() const { return socketNumber(m_tcp); }

    Nodrix::Util m_util;
    Tickwell::TickTimer m_timerTCP;
    Tickwell::TickTimer m_timerTimeout;
    SocketRef m_tcp;
    qint32 m_idSesion = 0;
    int m_alternatePasses = 0;
    qint32 m_lastError = 0;
    bool m_usingBackup = false;
    qint16 m_preLoginPort = 0;
    bool m_preLoginDone = false;
};

}  // namespace Pelorin
