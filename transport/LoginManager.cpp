/*
 * Implements the one-time release that stops, disconnects and schedules deletion of a login
 * manager.
 */
#include "transport/LoginManager.h"

namespace Pelorin {

void LoginManager::release() {
    if (m_released) return;
    m_released = true;
    disconnect(this, nullptr, nullptr, nullptr);
    shutdownManager();
    deleteLater();
}

}  // namespace Pelorin
