#pragma once
// What the session asks of its transport object: the members of the transport's
// facade it calls and the events it handles. The library's own implementation
// is VoSecurityLink; tests put a scripted one in its place through IMApp's
// transport factory.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <optional>

class SessionTransport : public QObject {
    Q_OBJECT

public:
    ~SessionTransport() override;

    // The folder that holds the server's key file.
    virtual void SetNetPath(const QString& folder) = 0;
    virtual void setTCPSERVER(const QString& host) = 0;
    virtual void setTCPBACKUPSERVER(const QString& host) = 0;
    virtual void setTCPPORT(qint32 port) = 0;
    virtual void setFirewallTimeout(qint32 seconds) = 0;
    // Starts a login and returns at once; the outcome comes back as events.
    virtual bool Login5(const QString& Nick, const QString& Pass, const QString& sLoginIp,
                        const QString& BackupDomain, qint32 AppVersion, int ConnMode,
                        const std::optional<QByteArray>& CreateData) = 0;
    virtual void SendPacket(const QByteArray& Packet) = 0;
    virtual void PostLogout() = 0;
    // The session tag of the current login (empty without one).
    virtual QString ClaSes4() { return {}; }
    // The language value the next login sends.
    virtual void SetLang(qint32 /*newLang*/) {}

signals:
    void PacketReceived(QByteArray data);
    void LostConnection();
    void LoginFailed();
    void LoginOK(qint32 UserID, quint32 LocalIP, QString WebServer);
    void LoginCmd(QByteArray Packet);
    void DebugString(QString dbgstr);

protected:
    SessionTransport() = default;
};
