#pragma once
// The facade's six manager members (PM, LPM, PPM, PLPM, TPM, TLPM): at most one of
// each kind, a login attempt's pair created anew and the other transports' let go.
#include "transport/DataManager.h"
#include "transport/LoginManager.h"
#include "transport/ManagerFactory.h"
#include "transport/TCPLoginPacketMan.h"
#include "transport/TCPPacketMan.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace Pelorin {

class ManagerSet {
public:
    struct Hooks {
        std::function<void(LoginManager*, TransportKind, const QString& prefix)> wireLogin;
        std::function<void(DataManager*, const QString& prefix)> wireData;
        qint32 firewallTimeout = 0;  // UDP data manager
        int loginTimeOut = 0;        // UDP login manager
        int retryEvery = 0;
    };

    ~ManagerSet() { releaseAll(); }

    LoginManager* login(TransportKind kind) const;
    DataManager* data(TransportKind kind) const;
    TCPLoginPacketMan* tcpLogin() const { return TLPM; }
    TCPPacketMan* tcpData() const { return TPM; }
    DataManager* udpData() const { return PM; }

    // Creates the pair of the transport as its Part of the contract says (UDP and
    // HTTP keep the old pair until the new one exists) and lets the other transports'
    // managers go. Throws when a registered creator gives nothing.
    void create(TransportKind kind, const Hooks& hooks);
    void releaseLogin(TransportKind kind);
    void releaseData(TransportKind kind);
    void releaseAll();

private:
    QPointer<DataManager> PM;
    QPointer<LoginManager> LPM;
    QPointer<DataManager> PPM;
    QPointer<LoginManager> PLPM;
    QPointer<TCPPacketMan> TPM;
    QPointer<TCPLoginPacketMan> TLPM;
};

}  // namespace Pelorin
