/*
 * Drives one non-blocking connected socket: reads happen when the loop or the read notifier
 * reports it readable, writes go straight to send(), and only the part the system refuses is kept
 * in m_unsent, with write interest on until it drains. Failures found while writing are reported
 * through a queued call, those found while reading at once; either way the socket is closed before
 * the closed handler runs.
 */
#include "server/gateway/StreamSocket.h"

#include <QMetaObject>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace netserver {

namespace {

constexpr qsizetype kReadChunk = 64 * 1024;
constexpr int kReadsPerTurn = 4;
// Written bytes at the front of the waiting buffer are cut away once they pass this.
constexpr qsizetype kCompactAt = 64 * 1024;

void addressOf(int fd, bool peer, QHostAddress* address, quint16* port) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    auto* sa = reinterpret_cast<sockaddr*>(&storage);
    if ((peer ? ::getpeername(fd, sa, &length) : ::getsockname(fd, sa, &length)) != 0) return;
    address->setAddress(sa);
    if (sa->sa_family == AF_INET) *port = ntohs(reinterpret_cast<sockaddr_in*>(sa)->sin_port);
    else if (sa->sa_family == AF_INET6) *port = ntohs(reinterpret_cast<sockaddr_in6*>(sa)->sin6_port);
}

}  // namespace

StreamSocket::StreamSocket(int descriptor) : m_fd(descriptor), m_loop(EpollEventDispatcher::ofThisThread()) {
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    addressOf(m_fd, false, &m_localAddress, &m_localPort);
    addressOf(m_fd, true, &m_peerAddress, &m_peerPort);
    if (m_loop && !m_loop->watch(m_fd, this, false)) m_loop = nullptr;
    if (!m_loop) {
        m_readNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_readNotifier.get(), &QSocketNotifier::activated, [this] { onReadable(); });
    }
}

StreamSocket::~StreamSocket() { close(); }

void StreamSocket::close() {
    if (m_fd < 0) return;
    // The watch ends before the descriptor's number can be given again.
    if (m_loop) m_loop->unwatch(m_fd, this);
    m_readNotifier.reset();
    m_writeNotifier.reset();
    ::close(m_fd);
    m_fd = -1;
    // Waiting bytes are dropped, so bytesToWrite() reads 0 after close.
    m_unsent.clear();
    m_unsentOffset = 0;
}

void StreamSocket::write(const QByteArray& bytes) {
    if (m_fd < 0 || m_failing || bytes.isEmpty()) return;
    // Newer bytes go behind the waiting ones to keep the order; write interest is already on for
    // those.
    if (bytesToWrite() > 0) {  // behind what waits already
        m_unsent.append(bytes);
        return;
    }
    const qsizetype done = sendSome(bytes.constData(), bytes.size());
    if (done < 0) {
        fail();
        return;
    }
    if (done == bytes.size()) return;
    // Only the untaken tail is kept: of 5000 bytes the system took 3000 of, 2000 wait.
    m_unsent = bytes.mid(done);
    m_unsentOffset = 0;
    setWriteInterest(true);
}

void StreamSocket::setWriteInterest(bool on) {
    if (on == m_writeInterest || m_fd < 0) return;
    m_writeInterest = on;
    if (m_loop) {
        m_loop->watch(m_fd, this, on);
        return;
    }
    if (!m_writeNotifier) {
        m_writeNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
        QObject::connect(m_writeNotifier.get(), &QSocketNotifier::activated, [this] { onWritable(); });
    }
    m_writeNotifier->setEnabled(on);
}

void StreamSocket::descriptorReady(bool readable, bool writable) {
    if (writable) onWritable();
    if (readable) onReadable();
}

qsizetype StreamSocket::sendSome(const char* data, qsizetype size) {
    qsizetype done = 0;
    while (done < size) {
        // MSG_NOSIGNAL makes a closed peer an EPIPE error instead of a signal that would end the
        // process.
        const ssize_t n = ::send(m_fd, data + done, size_t(size - done), MSG_NOSIGNAL);
        if (n > 0) done += n;
        else if (n < 0 && errno == EINTR) continue;
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        else return -1;
    }
    // A full system buffer is not a failure: the count so far comes back and the rest waits; a
    // zero return or any other error gives -1.
    return done;
}

bool StreamSocket::flushUnsent() {
    const qsizetype done = sendSome(m_unsent.constData() + m_unsentOffset, bytesToWrite());
    if (done < 0) return false;
    m_unsentOffset += done;
    if (bytesToWrite() == 0) {
        m_unsent.clear();
        m_unsentOffset = 0;
    } else if (m_unsentOffset >= kCompactAt) {
        m_unsent.remove(0, m_unsentOffset);
        m_unsentOffset = 0;
    }
    return true;
}

void StreamSocket::onWritable() {
    if (m_fd < 0 || m_failing) return;
    if (!flushUnsent()) {
        fail();
        return;
    }
    if (bytesToWrite() == 0) setWriteInterest(false);
}

void StreamSocket::onReadable() {
    static thread_local std::array<char, kReadChunk> buffer;
    // A peer that keeps writing is read a few chunks a turn: the other connections
    // get theirs, and what is left wakes the loop again.
    for (int reads = 0; reads < kReadsPerTurn && m_fd >= 0 && !m_failing; ++reads) {
        const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
        if (n > 0) {
            if (m_onData) m_onData(QByteArrayView(buffer.data(), qsizetype(n)));
            // A read shorter than the buffer is taken as the socket drained for now; a full one
            // may have more behind it.
            if (n < kReadChunk) return;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // The peer closed its side, or the connection failed.
        close();
        if (m_onClosed) m_onClosed();
        return;
    }
}

void StreamSocket::fail() {
    // Reported from the event loop: the writer may be deep inside another connection's work.
    m_failing = true;
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            // A close() in the meantime means no handler call; if the socket is destroyed first,
            // the queued call goes with m_context.
            if (m_fd < 0) return;
            close();
            if (m_onClosed) m_onClosed();
        },
        Qt::QueuedConnection);
}

}  // namespace netserver
