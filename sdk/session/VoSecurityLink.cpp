/*
 * Puts the session's transport interface over one owned Pelorin::VoSecurity. Each override passes
 * its arguments straight to the facade and returns its result unchanged. The constructor connects
 * the facade's six signals to the link's own signals of the same name, so the session sees the
 * facade's events as the link's. The destructor removes those connections before the facade is
 * destroyed.
 */
#include "VoSecurityLink.h"

#include "transport/VoSecurity.h"

// The facade is made in the initializer list, so it exists before any connection is made; each
// connection is signal to signal and carries the arguments as they are.
VoSecurityLink::VoSecurityLink() : m_security(std::make_unique<Pelorin::VoSecurity>()) {
    Pelorin::VoSecurity* s = m_security.get();
    connect(s, &Pelorin::VoSecurity::PacketReceived, this, &SessionTransport::PacketReceived);
    connect(s, &Pelorin::VoSecurity::LostConnection, this, &SessionTransport::LostConnection);
    connect(s, &Pelorin::VoSecurity::LoginFailed, this, &SessionTransport::LoginFailed);
    connect(s, &Pelorin::VoSecurity::LoginOK, this, &SessionTransport::LoginOK);
    connect(s, &Pelorin::VoSecurity::LoginCmd, this, &SessionTransport::LoginCmd);
    connect(s, &Pelorin::VoSecurity::DebugString, this, &SessionTransport::DebugString);
}

// The body runs before the members are destroyed, so m_security still exists here, and
// disconnect(this) removes every connection from it to this link.
VoSecurityLink::~VoSecurityLink() {
    // The facade's last events must not reach a half-destroyed link.
    if (m_security) m_security->disconnect(this);
}

void VoSecurityLink::SetNetPath(const QString& folder) { m_security->SetNetPath(folder); }
void VoSecurityLink::setTCPSERVER(const QString& host) { m_security->setTCPSERVER(host); }
void VoSecurityLink::setTCPBACKUPSERVER(const QString& host) { m_security->setTCPBACKUPSERVER(host); }
void VoSecurityLink::setTCPPORT(qint32 port) { m_security->setTCPPORT(port); }
void VoSecurityLink::setFirewallTimeout(qint32 seconds) { m_security->setFirewallTimeout(seconds); }

// The returned flag is only whether the login started; LoginOK or LoginFailed reaches the session
// later through the connections made in the constructor.
bool VoSecurityLink::Login5(const QString& Nick, const QString& Pass, const QString& sLoginIp,
                            const QString& BackupDomain, qint32 AppVersion, int ConnMode,
                            const std::optional<QByteArray>& CreateData) {
    return m_security->Login5(Nick, Pass, sLoginIp, BackupDomain, AppVersion, ConnMode, CreateData);
}

void VoSecurityLink::SendPacket(const QByteArray& Packet) { m_security->SendPacket(Packet); }
void VoSecurityLink::PostLogout() { m_security->PostLogout(); }
QString VoSecurityLink::ClaSes4() { return m_security->ClaSes4(); }
void VoSecurityLink::SetLang(qint32 newLang) { m_security->SetLang(newLang); }
