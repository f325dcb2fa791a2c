/*
 * Declares the production transport: a SessionTransport that owns one Pelorin::VoSecurity and
 * forwards each override to it. The facade type is only forward-declared here, so the destructor
 * must be defined in the source file, where the type is complete enough for the unique_ptr to
 * delete it.
 */
#pragma once
// The session's transport: the private-network facade of the transport library,
// its events passed on unchanged.
#include "sdk/session/SessionTransport.h"

#include <memory>

namespace Pelorin {
class VoSecurity;
}

class VoSecurityLink : public SessionTransport {
    Q_OBJECT

public:
    VoSecurityLink();
    ~VoSecurityLink() override;

    void SetNetPath(const QString& folder) override;
    void setTCPSERVER(const QString& host) override;
    void setTCPBACKUPSERVER(const QString& host) override;
    void setTCPPORT(qint32 port) override;
    void setFirewallTimeout(qint32 seconds) override;
    bool Login5(const QString& Nick, const QString& Pass, const QString& sLoginIp, const QString& BackupDomain,
                qint32 AppVersion, int ConnMode, const std::optional<QByteArray>& CreateData) override;
    void SendPacket(const QByteArray& Packet) override;
    void PostLogout() override;
    QString ClaSes4() override;
    void SetLang(qint32 newLang) override;

    // Gives direct access to the owned facade, for calls the transport interface does not cover;
    // the reference is valid only while this link exists.
    Pelorin::VoSecurity& facade() const { return *m_security; }

private:
    // Set in the constructor; the link is its only owner.
    std::unique_ptr<Pelorin::VoSecurity> m_security;
};
