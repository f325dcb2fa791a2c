/*
 * m_closed is set before the calls, so any later close returns at the isOpen check.
 */
#include "transport/SharedSocket.h"

namespace Pelorin {

void SharedSocket::close(bool shutdownFirst) {
    if (!isOpen()) return;
    m_closed = true;
    if (shutdownFirst) Wirelet::intshutdown(m_socket, 0);
    Wirelet::intclosesocket(m_socket);
}

}  // namespace Pelorin
