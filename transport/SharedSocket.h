#pragma once
// A stream socket that the TCP login and data managers share after an accepted
// login. Whoever closes it first closes it; every later close does nothing, so the
// socket is shut down and closed exactly once.
#include "platform/Wirelet.h"

#include <memory>

namespace Pelorin {

class SharedSocket {
public:
    explicit SharedSocket(Wirelet::SOCKET s) : m_socket(s) {}
    ~SharedSocket() = default;
    SharedSocket(const SharedSocket&) = delete;
    SharedSocket& operator=(const SharedSocket&) = delete;

    Wirelet::SOCKET socket() const { return m_socket; }
    bool isOpen() const { return m_socket != Wirelet::kInvalidSocket && !m_closed; }
    // shutdownFirst: stop receiving before closing (the login manager's way).
    void close(bool shutdownFirst);

private:
    Wirelet::SOCKET m_socket;
    bool m_closed = false;
};

using SocketRef = std::shared_ptr<SharedSocket>;

// The handle as traces show it: -1 for none.
inline int socketNumber(const SocketRef& s) {
    return s ? s->socket() : Wirelet::kInvalidSocket;
}

}  // namespace Pelorin
