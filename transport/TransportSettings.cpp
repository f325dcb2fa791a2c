/*
 * Keeps the process-wide transport settings in one function-local static, creates the shared Util
 * on first request, and releases backup solvers through deleteLater.
 */
#include "transport/TransportSettings.h"

namespace Pelorin {

TransportSettings& TransportSettings::instance() {
    static TransportSettings settings;
    return settings;
}

Nodrix::Util& TransportSettings::sharedUtil() {
    if (!SharedUtil) SharedUtil = std::make_unique<Nodrix::Util>();
    return *SharedUtil;
}

void TransportSettings::release(QPointer<HostSolver>& solver) {
    if (solver) solver->deleteLater();
    solver = nullptr;
}

}  // namespace Pelorin
