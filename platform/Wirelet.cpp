// The system headers come first so that Wirelet.h can retire their select macros.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Wirelet.h"

#include "Clock.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace Wirelet {

namespace {

// Further Winsock numbers that only this layer produces.
constexpr int WSAEINTR = 10004, WSAEACCES = 10013, WSAEFAULT = 10014, WSAEMFILE = 10024,
              WSAEMSGSIZE = 10040, WSAENOPROTOOPT = 10042, WSAEPROTONOSUPPORT = 10043,
              WSAEOPNOTSUPP = 10045, WSAEAFNOSUPPORT = 10047, WSAEADDRNOTAVAIL = 10049,
              WSAENETDOWN = 10050, WSAENETUNREACH = 10051, WSAENOBUFS = 10055,
              WSAESHUTDOWN = 10058, WSASYSCALLFAILURE = 10107;

// Winsock constants the callers pass.
constexpr int kAfInet = 2, kSockStream = 1, kSockDgram = 2, kIpProtoTcp = 6, kIpProtoUdp = 17;
// Option codes intsetsockopt accepts and maps to native options.
constexpr int kSolSocket = 0xFFFF, kSoReuseAddr = 4, kSoKeepAlive = 8, kSoSndBuf = 0x1001,
              kSoRcvBuf = 0x1002, kTcpNoDelay = 1;
// Together with kMsgPeek, the only flag bits nativeFlags accepts.
constexpr int kMsgOob = 1, kMsgDontRoute = 4;
// Shorter caller lengths get WSAEFAULT; reported addresses use this length.
constexpr int kSockAddrLen = 16;
// Capacity of an fd_set: FD_SET stops adding at this size and intselect rejects larger counts.
constexpr unsigned kFdSetSize = 64;
constexpr int kMicrosPerMs = 1000, kMsPerSecond = 1000;
// Handles below this are moved up, so that no socket ever reads as 0 (a common "none").
constexpr int kLowestHandle = 3;

// Per thread, as a WSAGetLastError result is; set by fail and cleared to 0 by succeed.
thread_local int t_lastError = 0;

// Returns kSocketError so both int and SOCKET functions can end with return fail(...).
int fail(int wsaError) {
    t_lastError = wsaError;
    return kSocketError;
}

int succeed(int result) {
    t_lastError = 0;
    return result;
}

// EINPROGRESS maps to WSAEWOULDBLOCK, the Winsock result for a pending non-blocking connect; an
// unlisted errno becomes WSASYSCALLFAILURE.
int wsaFromErrno(int e) {
    switch (e) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINPROGRESS: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEALREADY;
    case EISCONN: return WSAEISCONN;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ECONNRESET:
    case EPIPE: return WSAECONNRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ENOTCONN: return WSAENOTCONN;
    case EINVAL: return WSAEINVAL;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case EBADF:
    case ENOTSOCK: return WSAENOTSOCK;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETDOWN: return WSAENETDOWN;
    case ENETRESET: return WSAENETRESET;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EINTR: return WSAEINTR;
    case ESHUTDOWN: return WSAESHUTDOWN;
    default: return WSASYSCALLFAILURE;
    }
}

// Must run right after the failing call, before anything else can change errno.
int failErrno() { return fail(wsaFromErrno(errno)); }

// What is known of a handle's connection. POSIX reports a failed non-blocking
// connect as writable and forgets its error once read; Winsock keeps it out of the
// write set and in the exception set, so the outcome is remembered per handle.
// Knowing that a connection stood also tells a dropped one from one never made.
enum class Phase { Unknown, Connecting, Failed, Established };

struct ConnectState {
    Phase phase = Phase::Unknown;
    int error = 0;  // Winsock number of a failure
};

// Socket handles are process-wide, so this record is too; like every library
// here it is used from the one thread of the program, so it takes no lock.
std::map<SOCKET, ConnectState> g_connects;

// Replaces any earlier state for the handle.
void remember(SOCKET s, ConnectState state) {
    g_connects[s] = state;
}

void forget(SOCKET s) {
    g_connects.erase(s);
}

ConnectState stateOf(SOCKET s) {
    const auto it = g_connects.find(s);
    // A handle with no record reads as Unknown with error 0.
    return it == g_connects.end() ? ConnectState{} : it->second;
}

bool isConnected(SOCKET s) {
    ::sockaddr_storage peer{};
    socklen_t len = sizeof(peer);
    // getpeername succeeds only while the socket has a connected peer.
    return ::getpeername(s, reinterpret_cast<::sockaddr*>(&peer), &len) == 0;
}

// Winsock calls a stream socket writable only once it is connected; a datagram
// socket always is.
bool canWrite(SOCKET s) {
    if (isConnected(s))
        return true;
    int type = 0;
    socklen_t len = sizeof(type);
    // An unconnected stream socket, or one whose type cannot be read, counts as not writable.
    return ::getsockopt(s, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_DGRAM;
}

// Settles a connect that poll() reported on: connected (forgotten) or failed.
void settleConnect(SOCKET s) {
    int soError = 0;
    socklen_t len = sizeof(soError);
    // Reading SO_ERROR clears the pending error, which is why the outcome is stored; if the query
    // itself fails, its errno stands in.
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &len) != 0)
        soError = errno;
    if (soError == 0 && isConnected(s)) {
        remember(s, {Phase::Established});
        return;
    }
    // No error but no peer still counts as a failure, reported as WSAENOTCONN.
    remember(s, {Phase::Failed, soError != 0 ? wsaFromErrno(soError) : WSAENOTCONN});
}

bool toNative(const sockaddr_in* addr, int len, ::sockaddr_in& out, int& error) {
    // A length below the 16-byte record is WSAEFAULT, checked before the family.
    if (addr == nullptr || len < kSockAddrLen) {
        error = WSAEFAULT;
        return false;
    }
    if (addr->sin_family != kAfInet) {
        error = WSAEAFNOSUPPORT;
        return false;
    }
    out = {};
    out.sin_family = AF_INET;
    // The port is copied unchanged, with no byte swap.
    out.sin_port = addr->sin_port;
    const quint32 a = addr->sin_addr;
    // The low byte of sin_addr is the first octet; copying the octets as bytes gives network order
    // whatever the host's endianness.
    const unsigned char octets[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(a >> 8),
                                     static_cast<unsigned char>(a >> 16), static_cast<unsigned char>(a >> 24)};
    std::memcpy(&out.sin_addr.s_addr, octets, sizeof(octets));
    return true;
}

void fromNative(const ::sockaddr_in& in, sockaddr_in* out) {
    unsigned char octets[4];
    std::memcpy(octets, &in.sin_addr.s_addr, sizeof(octets));
    out->sin_family = kAfInet;
    out->sin_port = in.sin_port;
    out->sin_addr = quint32(octets[0]) | quint32(octets[1]) << 8 | quint32(octets[2]) << 16 |
                    quint32(octets[3]) << 24;
    std::memset(out->sin_zero, 0, sizeof(out->sin_zero));
}

int nativeFlags(int flags, bool& ok) {
    int native = 0;
    // ok is false when any other bit is set, though the recognized bits are still translated.
    ok = (flags & ~(kMsgOob | kMsgPeek | kMsgDontRoute)) == 0;
    if (flags & kMsgOob)
        native |= MSG_OOB;
    if (flags & kMsgPeek)
        native |= MSG_PEEK;
    if (flags & kMsgDontRoute)
        native |= MSG_DONTROUTE;
    return native;
}

SOCKET moveAboveLowHandles(SOCKET fd) {
    if (fd >= kLowestHandle)
        return fd;
    // Handles 0 to 2 are duplicated to 3 or above with close-on-exec, and the original is closed.
    const SOCKET moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kLowestHandle);
    // Saved so that close cannot overwrite the error of a failed duplicate.
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    return moved;
}

// Remaining nominal wait, converted to a poll() time-out in real milliseconds.
int pollTimeout(qint64 deadline) {
    // A negative deadline means wait with no time-out.
    if (deadline < 0)
        return -1;
    const qint64 left = deadline - platform::Clock::elapsedMs();
    // A deadline already passed gives 0, i.e. poll only checks once.
    if (left <= 0)
        return 0;
    // The remaining time is clamped to INT_MAX before platform::Clock::realInterval converts it.
    return platform::Clock::realInterval(int(qMin<qint64>(left, INT_MAX)));
}

}  // namespace

int intWSAStartup(int version, WSAData* data) {
    // Returns the error number itself instead of setting the last error.
    if (data == nullptr)
        return WSAEFAULT;
    data->wVersion = version;
    t_lastError = 0;
    return 0;
}

SOCKET intsocket(int af, int type, int protocol) {
    if (af != kAfInet)
        return fail(WSAEAFNOSUPPORT);
    int nativeType = 0;
    if (type == kSockStream)
        nativeType = SOCK_STREAM;
    else if (type == kSockDgram)
        nativeType = SOCK_DGRAM;
    else
        return fail(WSAEINVAL);
    int nativeProtocol = 0;
    if (protocol == kIpProtoTcp)
        nativeProtocol = IPPROTO_TCP;
    else if (protocol == kIpProtoUdp)
        nativeProtocol = IPPROTO_UDP;
    else if (protocol != 0)
        return fail(WSAEPROTONOSUPPORT);
    const SOCKET fd = ::socket(AF_INET, nativeType | SOCK_CLOEXEC, nativeProtocol);
    if (fd < 0)
        return failErrno();
    const SOCKET s = moveAboveLowHandles(fd);
    if (s < 0)
        return failErrno();
    // Drops any record left under this reused handle number, so a new socket starts Unknown.
    forget(s);
    return succeed(s);
}

int intioctlsocket(SOCKET s, long cmd, unsigned long* argp) {
    if (argp == nullptr)
        return fail(WSAEFAULT);
    if (cmd == kFIONBIO) {
        const int flags = ::fcntl(s, F_GETFL);
        if (flags < 0)
            return failErrno();
        // A nonzero argument sets O_NONBLOCK; zero clears it.
        const int wanted = *argp != 0 ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        if (::fcntl(s, F_SETFL, wanted) < 0)
            return failErrno();
        return succeed(0);
    }
    if (cmd == kFIONREAD) {
        int count = 0;
        if (::ioctl(s, FIONREAD, &count) < 0)
            return failErrno();
        *argp = static_cast<unsigned long>(qMax(count, 0));
        return succeed(0);
    }
    return fail(WSAEINVAL);
}

int intbind(SOCKET s, const sockaddr_in* addr, int len) {
    ::sockaddr_in native{};
    int error = 0;
    if (!toNative(addr, len, native, error))
        return fail(error);
    if (::bind(s, reinterpret_cast<const ::sockaddr*>(&native), sizeof(native)) != 0)
        return failErrno();
    return succeed(0);
}

int intconnect(SOCKET s, const sockaddr_in* addr, int len) {
    ::sockaddr_in native{};
    int error = 0;
    if (!toNative(addr, len, native, error))
        return fail(error);
    const int flags = ::fcntl(s, F_GETFL);
    if (flags < 0)
        return failErrno();
    const bool nonBlocking = (flags & O_NONBLOCK) != 0;
    if (::connect(s, reinterpret_cast<const ::sockaddr*>(&native), sizeof(native)) == 0) {
        // An immediate connection, even on a non-blocking socket, is recorded as Established.
        remember(s, {Phase::Established});
        return succeed(0);
    }
    const int e = errno;
    if (nonBlocking) {
        if (e == EINPROGRESS) {
            // Recorded as Connecting, which intselect settles once poll reports on the handle.
            remember(s, {Phase::Connecting});
            return fail(WSAEWOULDBLOCK);
        }
        // EALREADY and EISCONN leave the record alone, since an earlier connect is still pending
        // or has already succeeded.
        if (e != EALREADY && e != EISCONN)
            remember(s, {Phase::Failed, wsaFromErrno(e)});
        return fail(wsaFromErrno(e));
    }
    // Any other blocking failure returns without recording, so the state stays as it was.
    if (e != EINTR)
        return fail(wsaFromErrno(e));
    // A blocking connect interrupted by a signal goes on in the background: wait for it.
    ::pollfd p{s, POLLOUT, 0};
    // Waits with no time-out, retrying when a signal interrupts poll.
    while (::poll(&p, 1, -1) < 0) {
        if (errno != EINTR)
            return failErrno();
    }
    int soError = 0;
    socklen_t soLen = sizeof(soError);
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &soLen) != 0)
        return failErrno();
    // SO_ERROR holds the background connect's outcome.
    if (soError != 0)
        return fail(wsaFromErrno(soError));
    remember(s, {Phase::Established});
    return succeed(0);
}

namespace {

// getsockname / getpeername into the caller's address record.
int socketAddress(int (*query)(int, ::sockaddr*, socklen_t*), SOCKET s, sockaddr_in* addr, int* len) {
    // Each check fails with WSAEFAULT, before any query is made.
    if (addr == nullptr || len == nullptr || *len < kSockAddrLen)
        return fail(WSAEFAULT);
    ::sockaddr_in native{};
    socklen_t nativeLen = sizeof(native);
    if (query(s, reinterpret_cast<::sockaddr*>(&native), &nativeLen) != 0)
        return failErrno();
    fromNative(native, addr);
    *len = kSockAddrLen;
    return succeed(0);
}

}  // namespace

int intgetsockname(SOCKET s, sockaddr_in* addr, int* len) { return socketAddress(::getsockname, s, addr, len); }

int intgetpeername(SOCKET s, sockaddr_in* addr, int* len) { return socketAddress(::getpeername, s, addr, len); }

int intlisten(SOCKET s, int backlog) {
    if (::listen(s, backlog) != 0)
        return failErrno();
    return succeed(0);
}

SOCKET intaccept(SOCKET s, sockaddr_in* addr, int* len) {
    // A null addr is allowed, and then len is ignored.
    if (addr != nullptr && (len == nullptr || *len < kSockAddrLen))
        return fail(WSAEFAULT);
    const int flags = ::fcntl(s, F_GETFL);
    if (flags < 0)
        return failErrno();
    // As with Winsock, an accepted socket inherits the listener's blocking mode.
    const int acceptFlags = SOCK_CLOEXEC | ((flags & O_NONBLOCK) ? SOCK_NONBLOCK : 0);
    ::sockaddr_in native{};
    socklen_t nativeLen = sizeof(native);
    SOCKET fd = kInvalidSocket;
    do {
        fd = ::accept4(s, reinterpret_cast<::sockaddr*>(&native), &nativeLen, acceptFlags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return failErrno();
    const SOCKET accepted = moveAboveLowHandles(fd);
    if (accepted < 0)
        return failErrno();
    // An accepted socket is connected from the start.
    remember(accepted, {Phase::Established});
    if (addr != nullptr) {
        fromNative(native, addr);
        *len = kSockAddrLen;
    }
    return succeed(accepted);
}

int intsend(SOCKET s, const char* buf, int len, int flags) {
    if (len < 0)
        return fail(WSAEINVAL);
    if (buf == nullptr && len > 0)
        return fail(WSAEFAULT);
    bool flagsOk = false;
    const int native = nativeFlags(flags, flagsOk);
    // MSG_PEEK has no meaning for sending.
    if (!flagsOk || (flags & kMsgPeek))
        return fail(WSAEOPNOTSUPP);
    const ConnectState state = stateOf(s);
    // A socket whose connect failed reports WSAENOTCONN without trying to send.
    if (state.phase == Phase::Failed)
        return fail(WSAENOTCONN);
    ssize_t sent = 0;
    do {
        // MSG_NOSIGNAL turns a broken connection into EPIPE instead of a SIGPIPE that would end
        // the process.
        sent = ::send(s, buf, size_t(len), native | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0 && errno == EPIPE) {
        // POSIX says EPIPE for a connection never made, one whose sending side was
        // shut down and one that dropped; Winsock tells the three apart.
        if (state.phase == Phase::Unknown)
            return fail(WSAENOTCONN);
        // A socket that still has a peer had its own sending side shut down; one without a peer
        // lost its connection.
        return fail(isConnected(s) ? WSAESHUTDOWN : WSAECONNRESET);
    }
    if (sent < 0)
        return failErrno();
    return succeed(int(sent));
}

int intrecv(SOCKET s, char* buf, int len, int flags) {
    if (len < 0)
        return fail(WSAEINVAL);
    if (buf == nullptr && len > 0)
        return fail(WSAEFAULT);
    bool flagsOk = false;
    const int native = nativeFlags(flags, flagsOk);
    // MSG_DONTROUTE has no meaning for receiving.
    if (!flagsOk || (flags & kMsgDontRoute))
        return fail(WSAEOPNOTSUPP);
    if (stateOf(s).phase == Phase::Failed)
        return fail(WSAENOTCONN);
    ssize_t got = 0;
    do {
        got = ::recv(s, buf, size_t(len), native);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return failErrno();
    // A return of 0 is passed through unchanged.
    return succeed(int(got));
}

int intselect(int /*nfds*/, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout) {
    // nfds is ignored: each distinct socket across the three sets becomes one pollfd, asking
    // POLLIN for read, POLLOUT for write and POLLPRI for except.
    fd_set* sets[3] = {readfds, writefds, exceptfds};
    std::vector<::pollfd> polls;
    // Adds a socket when it is absent; the second pass finds every socket from the first, so there
    // it only looks up.
    auto indexOf = [&polls](SOCKET s) {
        for (size_t i = 0; i < polls.size(); ++i)
            if (polls[i].fd == s)
                return i;
        polls.push_back({s, 0, 0});
        return polls.size() - 1;
    };
    const short wanted[3] = {POLLIN, POLLOUT, POLLPRI};
    unsigned total = 0;
    for (int k = 0; k < 3; ++k) {
        if (sets[k] == nullptr)
            continue;
        // More than 64 entries in any set is WSAEINVAL.
        if (sets[k]->fd_count > kFdSetSize)
            return fail(WSAEINVAL);
        for (unsigned i = 0; i < sets[k]->fd_count; ++i) {
            if (sets[k]->fd_array[i] < 0)
                return fail(WSAENOTSOCK);
            polls[indexOf(sets[k]->fd_array[i])].events |= wanted[k];
            ++total;
        }
    }
    // All sets null or empty is WSAEINVAL, not an immediate return of 0.
    if (total == 0)
        return fail(WSAEINVAL);
    // A connect under way must be watched for its end, whatever the caller asked.
    for (auto& p : polls) {
        // Connecting sockets get POLLOUT even when only read or except was asked for, so their
        // completion is seen.
        if (stateOf(p.fd).phase == Phase::Connecting)
            p.events |= POLLOUT;
    }

    qint64 deadline = -1;
    if (timeout != nullptr) {
        if (timeout->tv_sec < 0 || timeout->tv_usec < 0)
            return fail(WSAEINVAL);
        // Microseconds round up to whole milliseconds: 1 s and 1500 us give 1002 ms.
        const qint64 ms = qint64(timeout->tv_sec) * kMsPerSecond + (timeout->tv_usec + kMicrosPerMs - 1) / kMicrosPerMs;
        deadline = platform::Clock::elapsedMs() + qMin<qint64>(ms, INT_MAX);
    }
    int ready = 0;
    // After a signal, poll runs again with the time left before the fixed deadline.
    while ((ready = ::poll(polls.data(), polls.size(), pollTimeout(deadline))) < 0) {
        if (errno != EINTR)
            return failErrno();
    }

    int reportedError = 0;
    std::vector<bool> readable(polls.size()), writable(polls.size()), exceptional(polls.size());
    for (size_t i = 0; i < polls.size(); ++i) {
        const ::pollfd& p = polls[i];
        // Any invalid handle fails the whole call.
        if (p.revents & POLLNVAL)
            return fail(WSAENOTSOCK);
        // A connect is settled only once poll has reported on its handle.
        if (p.revents != 0 && stateOf(p.fd).phase == Phase::Connecting)
            settleConnect(p.fd);
        const ConnectState state = stateOf(p.fd);
        // The error of the last failed connect seen is kept as the call's last error.
        if (state.phase == Phase::Failed) {
            // A failed connect is neither readable nor writable; it is exceptional.
            exceptional[i] = true;
            reportedError = state.error;
            continue;
        }
        // POLLERR counts as readable, letting the caller's recv pick up the error.
        readable[i] = (p.revents & (POLLIN | POLLERR)) != 0;
        // POLLOUT counts as writable only where canWrite agrees.
        writable[i] = (p.revents & POLLOUT) != 0 && canWrite(p.fd);
        exceptional[i] = (p.revents & POLLPRI) != 0;
    }

    int count = 0;
    const std::vector<bool>* results[3] = {&readable, &writable, &exceptional};
    // Each set is compacted in place to its ready sockets; a socket ready in two sets counts
    // twice.
    for (int k = 0; k < 3; ++k) {
        if (sets[k] == nullptr)
            continue;
        fd_set& set = *sets[k];
        unsigned kept = 0;
        for (unsigned i = 0; i < set.fd_count; ++i) {
            const SOCKET s = set.fd_array[i];
            if ((*results[k])[indexOf(s)])
                set.fd_array[kept++] = s;
        }
        set.fd_count = kept;
        count += int(kept);
    }
    // Set even on success: 0 unless a failed connect was reported, and the result is 0 on a
    // time-out.
    t_lastError = reportedError;
    return count;
}

int intclosesocket(SOCKET s) {
    if (s < 0)
        return fail(WSAENOTSOCK);
    // The record is dropped before close, so it goes even when close fails.
    forget(s);
    // EINTR from close counts as success.
    if (::close(s) != 0 && errno != EINTR)
        return failErrno();
    return succeed(0);
}

int intshutdown(SOCKET s, int how) {
    int native = 0;
    // 0, 1 and 2 map to read, write and both; any other value is WSAEINVAL.
    switch (how) {
    case 0: native = SHUT_RD; break;
    case 1: native = SHUT_WR; break;
    case 2: native = SHUT_RDWR; break;
    default: return fail(WSAEINVAL);
    }
    if (::shutdown(s, native) != 0)
        return failErrno();
    return succeed(0);
}

int intsetsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    // A null value or zero length is WSAEFAULT.
    if (optval == nullptr || optlen < 1)
        return fail(WSAEFAULT);
    int nativeLevel = 0, nativeName = 0;
    if (level == kSolSocket) {
        nativeLevel = SOL_SOCKET;
        switch (optname) {
        case kSoReuseAddr: nativeName = SO_REUSEADDR; break;
        case kSoKeepAlive: nativeName = SO_KEEPALIVE; break;
        case kSoSndBuf: nativeName = SO_SNDBUF; break;
        case kSoRcvBuf: nativeName = SO_RCVBUF; break;
        default: return fail(WSAENOPROTOOPT);
        }
    } else if (level == kIpProtoTcp && optname == kTcpNoDelay) {
        nativeLevel = IPPROTO_TCP;
        nativeName = TCP_NODELAY;
    } else {
        return fail(WSAENOPROTOOPT);
    }
    // Winsock options are 32-bit integers (booleans may come as one byte).
    int value = 0;
    // Four or more bytes are read as an int; a shorter value takes its first byte, so a single
    // byte 1 gives 1.
    if (optlen >= int(sizeof(int)))
        std::memcpy(&value, optval, sizeof(int));
    else
        value = static_cast<unsigned char>(optval[0]);
    if (::setsockopt(s, nativeLevel, nativeName, &value, sizeof(value)) != 0)
        return failErrno();
    return succeed(0);
}

int intWSAGetLastError() {
    return t_lastError;
}

quint16 inthtons(quint16 v) {
    return htons(v);
}

quint16 intntohs(quint16 v) {
    return ntohs(v);
}

quint32 intinet_addr(const char* dotted) {
    constexpr quint32 kInaddrNone = 0xFFFFFFFFu;
    if (dotted == nullptr)
        return kInaddrNone;
    ::in_addr parsed{};
    // Only a strict dotted quad parses.
    if (::inet_pton(AF_INET, dotted, &parsed) != 1)
        return kInaddrNone;
    unsigned char octets[4];
    std::memcpy(octets, &parsed.s_addr, sizeof(octets));
    // The first octet goes in the low byte, the same order Nodrix::Util uses.
    return quint32(octets[0]) | quint32(octets[1]) << 8 | quint32(octets[2]) << 16 | quint32(octets[3]) << 24;
}

const char* intinet_ntoa(quint32 addr) {
    thread_local char text[16];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", addr & 0xFF, (addr >> 8) & 0xFF, (addr >> 16) & 0xFF,
                  (addr >> 24) & 0xFF);
    return text;
}

void FD_ZERO(fd_set* set) {
    if (set != nullptr)
        set->fd_count = 0;
}

void FD_SET(SOCKET s, fd_set* set) {
    // Duplicates and sockets added to a full set are dropped without any error.
    if (set == nullptr || FD_ISSET(s, set) || set->fd_count >= kFdSetSize)
        return;
    set->fd_array[set->fd_count++] = s;
}

bool FD_ISSET(SOCKET s, const fd_set* set) {
    if (set == nullptr)
        return false;
    // A count above 64 is clamped so the search stays inside the array.
    const unsigned count = qMin(set->fd_count, kFdSetSize);
    for (unsigned i = 0; i < count; ++i)
        if (set->fd_array[i] == s)
            return true;
    return false;
}

}  // namespace Wirelet
