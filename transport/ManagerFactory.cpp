/*
 * Keeps one process-wide map from transport kind to a pair of creators, filled with the UDP and
 * HTTP defaults on first use; setCreators and restoreDefaults change it, and createLogin and
 * createData call the registered creator and hand back its new object.
 */
#include "transport/ManagerFactory.h"

#include "transport/PLoginPacketMan.h"
#include "transport/PPacketMan.h"
#include "transport/VoLoginPacketMan.h"
#include "transport/VoPacketMan.h"

#include <map>

namespace Pelorin {

namespace {

struct Creators {
    ManagerFactory::LoginCreator login;
    ManagerFactory::DataCreator data;
};

std::map<TransportKind, Creators> defaults() {
    return {
        {TransportKind::Udp, Creators{[] { return new VoLoginPacketMan(); }, [] { return new VoPacketMan(); }}},
        {TransportKind::Http, Creators{[] { return new PLoginPacketMan(); }, [] { return new PPacketMan(); }}},
    };
}

std::map<TransportKind, Creators>& registry() {
    // A function-local static is built on its first call, so the defaults exist before any
    // setCreators call.
    static std::map<TransportKind, Creators> creators = defaults();
    return creators;
}

}  // namespace

void ManagerFactory::setCreators(TransportKind kind, LoginCreator login, DataCreator data) {
    // Tcp is never stored, which keeps available(Tcp) true and createLogin(Tcp) null.
    if (kind == TransportKind::Tcp) return;
    // An empty creator on either side removes the kind, so available then gives false for it.
    if (!login || !data) {
        registry().erase(kind);
        return;
    }
    registry()[kind] = Creators{std::move(login), std::move(data)};
}

void ManagerFactory::restoreDefaults() {
    registry() = defaults();
}

bool ManagerFactory::available(TransportKind kind) {
    return kind == TransportKind::Tcp || registry().count(kind) > 0;
}

LoginManager* ManagerFactory::createLogin(TransportKind kind) {
    const auto it = registry().find(kind);
    return it == registry().end() ? nullptr : it->second.login();
}

DataManager* ManagerFactory::createData(TransportKind kind) {
    const auto it = registry().find(kind);
    return it == registry().end() ? nullptr : it->second.data();
}

}  // namespace Pelorin
