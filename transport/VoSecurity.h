#pragma once
// The transport's facade: the session gives it the server settings, starts a login
// (Login5 in practice), sends every command packet with SendPacket and ends with
// PostLogout; everything comes back as its seven events. Behind it one manager
// pair per login attempt (UDP, HTTP or TCP), a Diffie-Hellman session key and the
// encrypted, counted envelope of every packet.
#include "platform/Keyforge.h"
#include "platform/Util.h"
#include "transport/DataManager.h"
#include "transport/LoginManager.h"
#include "transport/ManagerFactory.h"
#include "transport/ManagerSet.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace Pelorin {

class VoSecurity : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString HTTPSERVER READ HTTPSERVER WRITE setHTTPSERVER)
    Q_PROPERTY(QString PROXYSERVER READ PROXYSERVER WRITE setPROXYSERVER)
    Q_PROPERTY(int PROXYPORT READ PROXYPORT WRITE setPROXYPORT)
    Q_PROPERTY(QString PROXYLOGON READ PROXYLOGON WRITE setPROXYLOGON)
    Q_PROPERTY(QString PROXYPWD READ PROXYPWD WRITE setPROXYPWD)
    Q_PROPERTY(int LoginTimeOut READ LoginTimeOut WRITE setLoginTimeOut)
    Q_PROPERTY(int RetryEvery READ RetryEvery WRITE setRetryEvery)
    Q_PROPERTY(QString szKey READ szKey WRITE setSzKey)
    Q_PROPERTY(QString TCPSERVER READ TCPSERVER WRITE setTCPSERVER)
    Q_PROPERTY(qint32 TCPPORT READ TCPPORT WRITE setTCPPORT)
    Q_PROPERTY(qint32 FirewallTimeout READ FirewallTimeout WRITE setFirewallTimeout)
    Q_PROPERTY(QString HTTPBACKUPSERVER READ HTTPBACKUPSERVER WRITE setHTTPBACKUPSERVER)
    Q_PROPERTY(QString TCPBACKUPSERVER READ TCPBACKUPSERVER WRITE setTCPBACKUPSERVER)
    Q_PROPERTY(bool bForcedDisc READ bForcedDisc WRITE setBForcedDisc)

public:
    static constexpr int kWinsockVersion = 0x101;
    static constexpr int kKeyBytes = 128;
    static constexpr int kDefaultLoginTimeOut = 39;
    static constexpr int kDefaultRetryEvery = 10;

    explicit VoSecurity(QObject* parent = nullptr);
    ~VoSecurity() override;

    std::shared_ptr<Nodrix::Util> Util() const { return m_util; }
    void setUtil(std::shared_ptr<Nodrix::Util> util) { m_util = std::move(util); }

    QString HTTPSERVER() const;
    void setHTTPSERVER(const QString& value);
    QString PROXYSERVER() const;
    void setPROXYSERVER(const QString& value);
    // Stored as decimal text; reads back as a number (0 for empty text).
    int PROXYPORT() const;
    void setPROXYPORT(int value);
    QString PROXYLOGON() const;
    void setPROXYLOGON(const QString& value);
    QString PROXYPWD() const;
    void setPROXYPWD(const QString& value);
    int LoginTimeOut() const { return m_loginTimeOut; }
    void setLoginTimeOut(int value) { m_loginTimeOut = value; }
    int RetryEvery() const { return m_retryEvery; }
    void setRetryEvery(int value) { m_retryEvery = value; }
    QString szKey() const { return m_szKey; }
    void setSzKey(const QString& value) { m_szKey = value; }
    QString TCPSERVER() const;
    void setTCPSERVER(const QString& value);
    qint32 TCPPORT() const;
    void setTCPPORT(qint32 value);
    qint32 FirewallTimeout() const;
    void setFirewallTimeout(qint32 value);
    QString HTTPBACKUPSERVER() const;
    // A text that is not empty is looked up at once, long before a login needs it.
    void setHTTPBACKUPSERVER(const QString& value);
    QString TCPBACKUPSERVER() const;
    void setTCPBACKUPSERVER(const QString& value);
    bool bForcedDisc() const { return m_forcedDisc; }
    void setBForcedDisc(bool value) { m_forcedDisc = value; }

    bool Login(const QString& Nick, const QString& Pass, quint32 LoginIP, const QString& BackupDomain,
               qint32 AppVersion, bool UseProxy = false);
    bool Login2(const QString& Nick, const QString& Pass, quint32 LoginIP, const QString& BackupDomain,
                qint32 AppVersion, bool UseProxy = false, const std::optional<QByteArray>& CreateData = {});
    // ConnMode 0 UDP, 1 HTTP, anything else TCP.
    bool Login4(const QString& Nick, const QString& Pass, quint32 LoginIP, const QString& BackupDomain,
                qint32 AppVersion, int ConnMode, const std::optional<QByteArray>& CreateData = {});
    bool Login3(const QString& Nick, const QString& Pass, quint32 LoginIP, const QString& BackupDomain,
                qint32 AppVersion, bool UseProxy = false, bool UseTCP = false,
                const std::optional<QByteArray>& CreateData = {});
    // The login server given by name; the lookup ends in HostResolved.
    bool Login5(const QString& Nick, const QString& Pass, const QString& sLoginIp, const QString& BackupDomain,
                qint32 AppVersion, int ConnMode, const std::optional<QByteArray>& CreateData = {});
    Q_INVOKABLE void HostResolved(QString Name, quint32 IP);
    void PostLogout();
    void SendPacket(const QByteArray& Packet);
    // The first four bytes of the session key as eight hexadecimal digits.
    QString ClaSes4();
    qint32 GetPending();
    void LostTheConnection();
    // A new Util; then the key file "net.dll" of that folder when it exists as a regular file.
    void SetNetPath(const QString& path);
    void SetLang(qint32 newLang);

signals:
    void PacketReceived(QByteArray data);
    void LostConnection();
    void LoginFailed();
    void LoginOK(qint32 UserID, quint32 LocalIP, QString WebServer);
    void LoginCmd(QByteArray Packet);
    void ProxyPacketError();
    void DebugString(QString dbgstr);

private:
    enum class Entry { Login, Login2, Login3 };

    bool startLogin(Entry entry, const QString& Nick, const QString& Pass, quint32 LoginIP,
                    const QString& BackupDomain, qint32 AppVersion, bool UseProxy, bool UseTCP,
                    const std::optional<QByteArray>& CreateData);
    bool InitSession();
    bool createManagers(TransportKind kind);
    void SendPreLogin();
    bool SendLogin();
    QByteArray Encriptar(const QByteArray& data);
    QByteArray DesEncriptar(const QByteArray& data);
    // nested: a further reply inside an accepting one, processed before it.
    bool ProcesarPaquete(const QByteArray& reply, bool nested = false);
    void failAttempt();
    void DoMsg(const QString& text);
    void trace(const QString& text);
    void readKeyFile(const QString& folder);

    TransportKind mode() const;
    void wireLogin(LoginManager* manager, TransportKind kind, const QString& prefix);
    void wireData(DataManager* manager, const QString& prefix);

    void onLoginFailed(TransportKind kind);
    void onLoginReply(TransportKind kind, const QByteArray& data);
    void onPreLoginReply(TransportKind kind);
    void onPacketReceived(const QByteArray& data);
    void onLostConnection();

    std::shared_ptr<Nodrix::Util> m_util;
    int m_loginTimeOut = kDefaultLoginTimeOut;
    int m_retryEvery = kDefaultRetryEvery;
    QString m_szKey;
    bool m_forcedDisc = false;

    QString m_nick;
    QString m_pass;
    qint32 m_appVersion = 0;
    quint32 m_loginIP = 0;
    QString m_backupDomain;
    bool m_useProxy = false;
    bool m_useTCP = false;
    std::optional<QByteArray> m_createData;
    int m_connMode = 0;
    std::optional<QByteArray> m_pendingCreateData;
    qint32 m_firewallTimeout = 0;

    QByteArray m_privateKey;
    QByteArray m_publicKey;
    QByteArray m_serverKey;
    QByteArray m_sessionKey;
    Keyforge::Cipher m_cipher;  // keyed with m_sessionKey when a session starts
    qint32 m_sendCounter = 0;
    qint32 m_recvCounter = 0;

    bool m_loginAccepted = false;
    bool m_loggedIn = false;
    bool m_loginGaveUp = false;
    qint32 m_idSesion = 0;
    qint32 m_loginStartTick = 0;

    ManagerSet m_managers;
};

}  // namespace Pelorin
