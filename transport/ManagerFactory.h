#pragma once
// Where the transports other than TCP hand the facade their manager pairs: UDP
// (VoLoginPacketMan, VoPacketMan) and HTTP (PLoginPacketMan, PPacketMan) are
// registered from the start. A mode whose pair is not registered cannot log on: the
// facade traces that and raises LoginFailed.
#include "transport/DataManager.h"
#include "transport/LoginManager.h"

#include <functional>

namespace Pelorin {

enum class TransportKind { Udp, Http, Tcp };

class ManagerFactory {
public:
    using LoginCreator = std::function<LoginManager*()>;
    using DataCreator = std::function<DataManager*()>;

    // For Udp and Http; empty creators remove the registration. The facade builds
    // the TCP pair itself, so Tcp is always available and never created here.
    static void setCreators(TransportKind kind, LoginCreator login, DataCreator data);
    // Registers the library's own UDP and HTTP pairs again.
    static void restoreDefaults();
    static bool available(TransportKind kind);
    // Nothing when the kind is not available.
    static LoginManager* createLogin(TransportKind kind);
    static DataManager* createData(TransportKind kind);
};

}  // namespace Pelorin
