#pragma once
// Stream sockets with the Winsock function names, arguments, results and error
// numbers, on POSIX sockets. A failed call returns kSocketError (or kInvalidSocket)
// and leaves its error number for intWSAGetLastError(); a call that succeeded
// leaves 0 there. The last error is kept per thread.
#include <QtGlobal>

// The system's select macros would swallow the functions of the same names below.
#ifdef FD_ZERO
#undef FD_ZERO
#endif
#ifdef FD_SET
#undef FD_SET
#endif
#ifdef FD_ISSET
#undef FD_ISSET
#endif

namespace Wirelet {

using SOCKET = int;                          // "no socket" is -1 (kInvalidSocket), never 0
inline constexpr SOCKET kInvalidSocket = -1;
inline constexpr int kSocketError = -1;
inline constexpr long kFIONBIO = 0x8004667E, kFIONREAD = 0x4004667F;
inline constexpr int kMsgPeek = 2;

// Winsock error numbers the callers test
inline constexpr int WSAEWOULDBLOCK = 10035, WSAENOTCONN = 10057, WSAEINVAL = 10022,
    WSAENETRESET = 10052, WSAECONNABORTED = 10053, WSAECONNRESET = 10054,
    WSAECONNREFUSED = 10061, WSAETIMEDOUT = 10060, WSAEADDRINUSE = 10048, WSAENOTSOCK = 10038,
    WSAEINPROGRESS = 10036, WSAEALREADY = 10037, WSAEISCONN = 10056, WSAEHOSTUNREACH = 10065;

struct WSAData { int wVersion = 0; };
struct fd_set { unsigned fd_count = 0; SOCKET fd_array[64]; };   // Winsock layout
struct timeval { long tv_sec = 0; long tv_usec = 0; };
// sockaddr_in as the callers fill it: family 2, port in network order, address in socket-address order
struct sockaddr_in { quint16 sin_family; quint16 sin_port; quint32 sin_addr; char sin_zero[8]; };

int intWSAStartup(int version, WSAData* data);
SOCKET intsocket(int af, int type, int protocol);          // (2, 1, 6)
int intioctlsocket(SOCKET s, long cmd, unsigned long* argp); // FIONBIO (nonzero = non-blocking), FIONREAD
int intbind(SOCKET s, const sockaddr_in* addr, int len);
int intconnect(SOCKET s, const sockaddr_in* addr, int len);
int intgetsockname(SOCKET s, sockaddr_in* addr, int* len);
int intgetpeername(SOCKET s, sockaddr_in* addr, int* len);
int intlisten(SOCKET s, int backlog);
SOCKET intaccept(SOCKET s, sockaddr_in* addr, int* len);
int intsend(SOCKET s, const char* buf, int len, int flags);  // MSG_NOSIGNAL always
int intrecv(SOCKET s, char* buf, int len, int flags);        // flags 0 or kMsgPeek
// Asks readiness with poll(); each set is rewritten to hold only the handles that are
// ready; gives their total count (0 on time-out). A null timeout waits without end.
// A non-blocking connect that failed lands in the exception set, never in the write set.
int intselect(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout);
int intclosesocket(SOCKET s);
int intshutdown(SOCKET s, int how);                          // 0 recv, 1 send, 2 both
int intsetsockopt(SOCKET s, int level, int optname, const char* optval, int optlen); // SOL_SOCKET 0xFFFF, SO_REUSEADDR 4, TCP_NODELAY 1 at IPPROTO_TCP 6, SO_RCVBUF 0x1002, SO_SNDBUF 0x1001
int intWSAGetLastError();                                    // per thread; 0 after a call that succeeded
quint16 inthtons(quint16);
quint16 intntohs(quint16);
quint32 intinet_addr(const char* dotted);                    // 0xFFFFFFFF (INADDR_NONE) on failure
const char* intinet_ntoa(quint32 addr);                      // thread-local buffer; copy at once

void FD_ZERO(fd_set*);
void FD_SET(SOCKET, fd_set*);
bool FD_ISSET(SOCKET, const fd_set*);

}  // namespace Wirelet
