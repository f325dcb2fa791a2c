/*
 * Holds the six managers in QPointer members, so a manager deleted elsewhere reads back as null,
 * and maps each transport kind to its pair. create builds the chosen kind's pair, wires it through
 * the caller's hooks, releases the pair it replaced and then the other kinds' managers. The
 * release functions call release on a manager and clear its member.
 */
#include "transport/ManagerSet.h"

#include "platform/Error.h"

namespace Pelorin {

namespace {

constexpr TransportKind kAllKinds[] = {TransportKind::Udp, TransportKind::Http, TransportKind::Tcp};

[[noreturn]] void objectNotSet() {
    throw platform::Error(91, QStringLiteral("Object variable or With block variable not set"),
                          QStringLiteral("Pelorin"));
}

}  // namespace

LoginManager* ManagerSet::login(TransportKind kind) const {
    switch (kind) {
    case TransportKind::Udp: return LPM;
    case TransportKind::Http: return PLPM;
    case TransportKind::Tcp: return TLPM;
    }
    // Reached only for a value outside the three enumerators.
    return nullptr;
}

DataManager* ManagerSet::data(TransportKind kind) const {
    switch (kind) {
    case TransportKind::Udp: return PM;
    case TransportKind::Http: return PPM;
    case TransportKind::Tcp: return TPM;
    }
    return nullptr;
}

void ManagerSet::releaseLogin(TransportKind kind) {
    // release only schedules deletion, so clearing the member right after does not wait for the
    // object to go.
    if (LoginManager* m = login(kind)) m->release();
    if (kind == TransportKind::Udp) LPM = nullptr;
    if (kind == TransportKind::Http) PLPM = nullptr;
    if (kind == TransportKind::Tcp) TLPM = nullptr;
}

void ManagerSet::releaseData(TransportKind kind) {
    if (DataManager* m = data(kind)) m->release();
    if (kind == TransportKind::Udp) PM = nullptr;
    if (kind == TransportKind::Http) PPM = nullptr;
    if (kind == TransportKind::Tcp) TPM = nullptr;
}

void ManagerSet::releaseAll() {
    for (TransportKind kind : kAllKinds) {
        // For each kind the data manager goes before its login manager.
        releaseData(kind);
        releaseLogin(kind);
    }
}

void ManagerSet::create(TransportKind kind, const Hooks& hooks) {
    if (kind == TransportKind::Tcp) {
        // Each old manager goes when its new one exists: the data manager first.
        QPointer<TCPPacketMan> oldData = TPM;
        TPM = new TCPPacketMan();
        hooks.wireData(TPM, QStringLiteral("TPM: "));
        // QPointer gives null when the old manager is already gone, so release is not called on a
        // deleted object.
        if (oldData) oldData->release();
        QPointer<TCPLoginPacketMan> oldLogin = TLPM;
        TLPM = new TCPLoginPacketMan();
        hooks.wireLogin(TLPM, kind, QStringLiteral("TLPM: "));
        if (oldLogin) oldLogin->release();
    } else {
        // The old pair lives until the new one exists, so a new socket gets another port.
        const bool udp = kind == TransportKind::Udp;
        QPointer<LoginManager>& loginMember = udp ? LPM : PLPM;
        QPointer<DataManager>& dataMember = udp ? PM : PPM;
        QPointer<LoginManager> oldLogin = loginMember;
        QPointer<DataManager> oldData = dataMember;
        loginMember = ManagerFactory::createLogin(kind);
        dataMember = ManagerFactory::createData(kind);
        // Both creators run before this check, and the throw comes before the old pair is released
        // or the other kinds are touched.
        if (!loginMember || !dataMember) objectNotSet();
        hooks.wireLogin(loginMember, kind, udp ? QStringLiteral("LPM: ") : QStringLiteral("PLPM: "));
        hooks.wireData(dataMember, udp ? QStringLiteral("PM: ") : QStringLiteral("PPM: "));
        // Only the UDP pair takes the timeouts from the hooks; the HTTP pair gets none of them.
        if (udp) {
            dataMember->setUDPFirewallTimeout(hooks.firewallTimeout);
            loginMember->setLTimeOut(hooks.loginTimeOut);
            loginMember->setRetryEvery(hooks.retryEvery);
        }
        if (oldLogin) oldLogin->release();
        if (oldData) oldData->release();
    }
    // Releasing the other kinds last means a create that throws leaves them in place.
    for (TransportKind other : kAllKinds) {
        if (other == kind) continue;
        releaseLogin(other);
        releaseData(other);
    }
}

}  // namespace Pelorin
