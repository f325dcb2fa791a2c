#include "TunnelGlobals.h"

#include "CTunnel2.h"
#include "Types.h"

#include "platform/Error.h"

namespace Brumel {

TunnelGlobals& TunnelGlobals::instance() {
    // Never destroyed: tunnels still held at exit stay reachable and are not
    // closed during static destruction, when the debug window may be gone.
    static TunnelGlobals* globals = new TunnelGlobals;
    return *globals;
}

std::unique_ptr<TunnelList> NewTunnelList() {
    return std::make_unique<TunnelList>([](const QString& procedure) { Types::ReportError(procedure); });
}

TunnelList& Existing(const std::unique_ptr<TunnelList>& list) {
    constexpr int kObjectNotSet = 91;
    if (!list)
        throw platform::Error(kObjectNotSet, QStringLiteral("Object variable or With block variable not set"),
                              QStringLiteral("Brumel"));
    return *list;
}

}  // namespace Brumel
