/*
 * RawPeer owns one IPv4 TCP socket descriptor for tests, with -1 meaning there is none. Connect
 * and Listen create it, and Accept waits a real-time limit for an incoming connection. Every
 * failure returns a peer with no socket. Received bytes gather in m_unread, from which read and
 * readAvailable hand them out, and waitClosed keeps any data that arrives while it waits for the
 * far end to close. Moves transfer the descriptor and set the source to -1, so only one object
 * closes it.
 */
#include "RawPeer.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tunnel_test {
namespace {

// The largest amount taken by one recv. The read loops keep a buffer of this size on the stack.
constexpr int kChunk = 65536;

::sockaddr_in address(const QString& ip, int port) {
    ::sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    ::inet_pton(AF_INET, ip.toLatin1().constData(), &a.sin_addr);
    return a;
}

// Milliseconds left of limit, clamped at 0. Without the clamp a negative value would make poll
// block indefinitely.
int remaining(const QElapsedTimer& t, int limit) { return int(qMax<qint64>(0, limit - t.elapsed())); }

}  // namespace

RawPeer::~RawPeer() { close(); }

RawPeer::RawPeer(RawPeer&& other) noexcept : m_fd(other.m_fd), m_unread(std::move(other.m_unread)) { other.m_fd = -1; }

RawPeer& RawPeer::operator=(RawPeer&& other) noexcept {
    // Without this check, self-assignment would close the very descriptor being assigned.
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        m_unread = std::move(other.m_unread);
        other.m_fd = -1;
    }
    return *this;
}

RawPeer RawPeer::Connect(const QString& ip, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const ::sockaddr_in a = address(ip, port);
    if (::connect(fd, reinterpret_cast<const ::sockaddr*>(&a), sizeof(a)) != 0) {
        ::close(fd);
        return RawPeer();
    }
    return RawPeer(fd);
}

RawPeer RawPeer::Listen(const QString& ip, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    const ::sockaddr_in a = address(ip, port);
    if (::bind(fd, reinterpret_cast<const ::sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return RawPeer();
    }
    return RawPeer(fd);
}

RawPeer RawPeer::Accept(int realTimeoutMs) {
    ::pollfd p{m_fd, POLLIN, 0};
    // Returns an empty peer if nothing arrives within the timeout. If accept4 fails, the returned
    // peer also holds -1.
    if (::poll(&p, 1, realTimeoutMs) != 1) return RawPeer();
    return RawPeer(::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC));
}

// After listening on port 0, this reports the port the kernel actually chose.
int RawPeer::port() const {
    ::sockaddr_in a{};
    socklen_t len = sizeof(a);
    ::getsockname(m_fd, reinterpret_cast<::sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

void RawPeer::send(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. Partial sends
        // loop until done, and on error the rest is dropped silently.
        const ssize_t n = ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0) return;
        done += n;
    }
}

// Accumulates data until n bytes are buffered, the timeout passes, or EOF or an error occurs.
// Bytes beyond n stay buffered for later calls.
bool RawPeer::waitFor(int n, int realTimeoutMs) {
    QElapsedTimer t;
    t.start();
    char buffer[kChunk];
    while (m_unread.size() < n) {
        ::pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, remaining(t, realTimeoutMs)) != 1) break;
        const ssize_t got = ::recv(m_fd, buffer, sizeof(buffer), 0);
        if (got <= 0) break;
        m_unread.append(buffer, got);
    }
    return m_unread.size() >= n;
}

QByteArray RawPeer::read(int n, int realTimeoutMs) {
    waitFor(n, realTimeoutMs);
    // Can return fewer than n bytes if the wait fell short. Only the returned bytes are removed
    // from the buffer.
    const QByteArray out = m_unread.left(n);
    m_unread.remove(0, out.size());
    return out;
}

QByteArray RawPeer::readAvailable(int realWaitMs) {
    char buffer[kChunk];
    ::pollfd p{m_fd, POLLIN, 0};
    // Waits up to realWaitMs for the first data only. After that the timeout drops to 0, so the
    // loop just drains what has already arrived.
    while (::poll(&p, 1, realWaitMs) == 1) {
        const ssize_t got = ::recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (got <= 0) break;
        m_unread.append(buffer, got);
        realWaitMs = 0;
    }
    QByteArray out = std::move(m_unread);
    // Puts the moved-from buffer back into a known empty state.
    m_unread.clear();
    return out;
}

// Returns true on an orderly EOF or a hard error such as a reset, and false on timeout. EAGAIN and
// EINTR are not treated as closure, and any data received along the way is kept in m_unread.
bool RawPeer::waitClosed(int realTimeoutMs) {
    QElapsedTimer t;
    t.start();
    char buffer[kChunk];
    for (;;) {
        ::pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, remaining(t, realTimeoutMs)) != 1) return false;
        const ssize_t got = ::recv(m_fd, buffer, sizeof(buffer), 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return true;
        if (got > 0) m_unread.append(buffer, got);
    }
}

void RawPeer::setSendBuffer(int bytes) { ::setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof(bytes)); }

void RawPeer::setReceiveBuffer(int bytes) { ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)); }

void RawPeer::reset() {
    if (m_fd < 0) return;
    // Turning linger on with a zero timeout makes close send a reset instead of a normal FIN.
    const ::linger hard{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    close();
}

void RawPeer::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

}  // namespace tunnel_test
