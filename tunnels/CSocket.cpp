/*
 * Wraps one Wirelet TCP socket with non-blocking set-up, address properties, sends that fall back
 * to a queue, and reads that either take what is waiting or gather an exact count. The local and
 * remote names are optional: CloseSocket empties them, and after that each address accessor throws
 * through need. Send and SendPendingPackets share m_queue and m_headSent, which counts the bytes
 * of the head packet that already went out, so every queue read and write starts from that offset.
 * Readiness and closure checks use zero-wait select, FIONREAD and peeking recv, so none of them
 * block.
 */
#include "CSocket.h"

#include "APIs.h"
#include "DebugLog.h"
#include "Types.h"

#include "platform/Clock.h"
#include "platform/Error.h"

#include <climits>

namespace Brumel {
namespace {

constexpr int kWinsockVersion = 0x101;
constexpr int kAfInet = 2, kSockStream = 1, kIpProtoTcp = 6;
constexpr int kSolSocket = 0xFFFF, kSoReuseAddr = 4, kSoRcvBuf = 0x1002;
constexpr int kSockAddrLen = 16;
constexpr int kObjectNotSet = 91;

// Both codes mean nothing can move yet, but the connection still stands.
bool wouldBlock(int code) { return code == Wirelet::WSAEWOULDBLOCK || code == Wirelet::WSAENOTCONN; }

// Errors after which a connection that has nothing left to read is closed.
bool endsConnection(int code) {
    return code == Wirelet::WSAEINVAL || code == Wirelet::WSAENETRESET || code == Wirelet::WSAECONNABORTED ||
           code == Wirelet::WSAECONNRESET;
}

// Throws when the name is unset, which is the state after CloseSocket; the const overload below
// does the same for the readers.
CSocketName& need(std::optional<CSocketName>& n) {
    if (!n) throw platform::Error(kObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    return *n;
}

const CSocketName& need(const std::optional<CSocketName>& n) {
    if (!n) throw platform::Error(kObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    return *n;
}

bool makeNonBlocking(Wirelet::SOCKET handle) {
    unsigned long on = 1;
    // FIONBIO with a non-zero value switches the handle to non-blocking mode; the result is false
    // when the call fails.
    return Wirelet::intioctlsocket(handle, Wirelet::kFIONBIO, &on) == 0;
}

}  // namespace

CSocket::CSocket() { CreateSocket(); }

// An accepted handle is adopted as it is, with no start-up call and no new socket. Both names are
// set so that Accept2 can fill the remote one.
CSocket::CSocket(AdoptTag, Wirelet::SOCKET handle) : SocketHnd(handle) {
    m_localName = CSocketName{};
    m_remoteName = CSocketName{};
}

CSocket::~CSocket() {
    try {
        CloseSocket();
    } BRUMEL_REPORT("CSocket.Class_Terminate")
}

void CSocket::CreateSocket() {
    try {
        Wirelet::WSAData data;
        // Runs for every new socket, and its result is not checked; a failure shows only as an
        // invalid SocketHnd.
        Wirelet::intWSAStartup(kWinsockVersion, &data);
        m_localName = CSocketName{};
        m_remoteName = CSocketName{};
        m_queue.clear();
        m_headSent = 0;
        BlockedReceive = false;
        BlockedSend = false;
        SocketHnd = Wirelet::intsocket(kAfInet, kSockStream, kIpProtoTcp);
        // A socket that cannot be made non-blocking is closed at once, because every other member
        // relies on calls that return instead of waiting.
        if (SocketHnd != Wirelet::kInvalidSocket && !makeNonBlocking(SocketHnd)) {
            Wirelet::intclosesocket(SocketHnd);
            SocketHnd = Wirelet::kInvalidSocket;
        }
    } BRUMEL_REPORT("CSocket.CreateSocket")
}

// ---- pending queue ----

void CSocket::AddPendingPacket(const QByteArray& newPacket) {
    try {
        // Empty packets are dropped, so each queued packet has at least one byte.
        if (!newPacket.isEmpty()) m_queue.push_back(newPacket);
    } BRUMEL_REPORT("CSocket.AddPendingPacket")
}

qint64 CSocket::PendingBytes() const {
    // The total starts below zero by the sent part of the head. Example: packets of 1000 and 500
    // bytes with 400 already sent give -400 + 1500 = 1100.
    qint64 total = -qint64(m_headSent);
    for (const QByteArray& packet : m_queue) total += packet.size();
    return m_queue.empty() ? 0 : total;
}

QByteArray CSocket::GetPendingPacket() const {
    // Gives only the unsent rest of the head, not the whole packet.
    return m_queue.empty() ? QByteArray() : m_queue.front().mid(m_headSent);
}

void CSocket::RemovePacket() {
    if (m_queue.empty()) return;
    m_queue.pop_front();
    m_headSent = 0;
}

int CSocket::SendPendingPackets() {
    while (!m_queue.empty()) {
        DebugLog(QStringLiteral("Pending Count: ") + QString::number(m_queue.size()));
        const QByteArray& head = m_queue.front();
        const int remaining = int(head.size()) - m_headSent;
        // Sends from m_headSent on. Example: a 1000-byte head with 400 sent offers 600 bytes from
        // offset 400; if 250 go, m_headSent becomes 650 and the loop stops.
        const int sent = Wirelet::intsend(SocketHnd, head.constData() + m_headSent, remaining, 0);
        if (sent >= 1) {
            DebugLog(QStringLiteral("Sent queued packet: ") + QString::number(sent));
            if (sent < remaining) {
                // Only part went out: the rest stays at the head for the next drain.
                m_headSent += sent;
                break;
            }
            RemovePacket();
            continue;
        }
        const int err = Wirelet::intWSAGetLastError();
        // A send that would block leaves the queue as it is for a later pass.
        if (wouldBlock(err)) break;
        DebugLog(QStringLiteral("Pending Error: ") + QString::number(err));
        // Any other error drops the whole queue and marks the socket killed, keeping the error
        // number in lError.
        m_queue.clear();
        m_headSent = 0;
        bKilled = true;
        lError = err;
        break;
    }
    // After a hard error the count is also 0, so only bKilled tells that case apart from a
    // finished drain.
    return int(m_queue.size());
}

// ---- addresses ----

QString CSocket::LocalIp() const {
    try {
        return APIs::inet_ntoa(need(m_localName).Ip);
    } BRUMEL_REPORT("CSocket.LocalIp")
    return {};
}

void CSocket::setLocalIp(const QString& dotted) {
    try {
        // The text is trimmed and passed as Latin-1; the result is kept in socket-address order,
        // which is what inet_ntoa reads back.
        need(m_localName).Ip = Wirelet::intinet_addr(dotted.trimmed().toLatin1().constData());
    } BRUMEL_REPORT("CSocket.LocalIp")
}

int CSocket::LocalPort() const {
    try {
        // ntohs turns the stored network-order port into 0..65535 before it widens to int.
        return Wirelet::intntohs(need(m_localName).Port);
    } BRUMEL_REPORT("CSocket.LocalPort")
    return 0;
}

void CSocket::setLocalPort(int port) {
    try {
        // Only the low 16 bits of the port are kept before htons.
        need(m_localName).Port = Wirelet::inthtons(quint16(port));
    } BRUMEL_REPORT("CSocket.LocalPort")
}

QString CSocket::RemoteIp() const {
    try {
        return APIs::inet_ntoa(need(m_remoteName).Ip);
    } BRUMEL_REPORT("CSocket.RemoteIp")
    return {};
}

void CSocket::setRemoteIp(const QString& dotted) {
    try {
        need(m_remoteName).Ip = Wirelet::intinet_addr(dotted.trimmed().toLatin1().constData());
    } BRUMEL_REPORT("CSocket.RemoteIp")
}

int CSocket::RemotePort() const {
    try {
        return Wirelet::intntohs(need(m_remoteName).Port);
    } BRUMEL_REPORT("CSocket.RemotePort")
    return 0;
}

void CSocket::setRemotePort(int port) {
    try {
        need(m_remoteName).Port = Wirelet::inthtons(quint16(port));
    } BRUMEL_REPORT("CSocket.RemotePort")
}

// ---- connection set-up ----

Wirelet::SOCKET CSocket::Accept2(std::shared_ptr<CSocket>& oSocket) {
    try {
        Wirelet::sockaddr_in peer{};
        int len = kSockAddrLen;
        const Wirelet::SOCKET handle = Wirelet::intaccept(SocketHnd, &peer, &len);
        // When no connection is pending, oSocket stays untouched.
        if (handle == Wirelet::kInvalidSocket) return Wirelet::kInvalidSocket;
        auto accepted = std::shared_ptr<CSocket>(new CSocket(AdoptTag{}, handle));
        // The accepted handle is made non-blocking too; the result of that call is not checked.
        makeNonBlocking(handle);
        // The peer address comes straight from accept, already in the byte orders CSocketName
        // holds.
        accepted->m_remoteName->Ip = peer.sin_addr;
        accepted->m_remoteName->Port = peer.sin_port;
        oSocket = std::move(accepted);
        return handle;
    } BRUMEL_REPORT("CSocket.Accept2")
    return Wirelet::kInvalidSocket;
}

// Takes one pending connection and gives its raw handle without wrapping it, so the caller owns
// that handle.
Wirelet::SOCKET CSocket::Accept() {
    try {
        Wirelet::sockaddr_in peer{};
        int len = kSockAddrLen;
        return Wirelet::intaccept(SocketHnd, &peer, &len);
    } BRUMEL_REPORT("CSocket.Accept")
    return Wirelet::kInvalidSocket;
}

int CSocket::Bind() {
    try {
        Wirelet::sockaddr_in address{};
        APIs::SetSockAddr(need(m_localName), address);
        const int bound = Wirelet::intbind(SocketHnd, &address, kSockAddrLen);
        // With a fixed port, the bind status is the whole result.
        if (m_localName->Port != 0) return bound == 0 ? 0 : Wirelet::intWSAGetLastError();
        if (bound != 0) return Wirelet::intWSAGetLastError();
        Wirelet::sockaddr_in chosen{};
        int len = kSockAddrLen;
        // Port 0 lets the system pick, and getsockname reads the pick back into the name. Example:
        // binding to port 0 gets port 50123, and LocalPort then gives 50123.
        const int got = Wirelet::intgetsockname(SocketHnd, &chosen, &len);
        if (got == 0) m_localName->Port = chosen.sin_port;
        return got == 0 ? 0 : Wirelet::intWSAGetLastError();
    } BRUMEL_REPORT("CSocket.Bind")
    return 0;
}

int CSocket::Listen(int Backlog) {
    try {
        // A listener may take its port again while earlier connections of that
        // port linger in TIME_WAIT; two listeners on one port are still refused.
        const int on = 1;
        // The option is set before Bind so that the bind takes it into account; the result of
        // setsockopt is not used.
        Wirelet::intsetsockopt(SocketHnd, kSolSocket, kSoReuseAddr, reinterpret_cast<const char*>(&on), sizeof(on));
        // Listen binds the local name itself, so the caller sets LocalIp and LocalPort first and
        // does not call Bind separately.
        const int bound = Bind();
        if (bound != 0) return bound;
        return Wirelet::intlisten(SocketHnd, Backlog) == 0 ? 0 : Wirelet::intWSAGetLastError();
    } BRUMEL_REPORT("CSocket.Listen")
    return 0;
}

int CSocket::Connect() {
    try {
        Wirelet::sockaddr_in address{};
        APIs::SetSockAddr(need(m_remoteName), address);
        // The return value of connect is dropped, and the last error number is given instead; on a
        // non-blocking socket that number is would-block while the connect is under way.
        Wirelet::intconnect(SocketHnd, &address, kSockAddrLen);
        return Wirelet::intWSAGetLastError();
    } catch (...) {
        Types::ReportError(platform::trailElement(QStringLiteral("CSocket.Connect"), __LINE__) + QLatin1Char(' ') +
                           platform::toError(std::current_exception(), QStringLiteral("Brumel")).description());
    }
    return 0;
}

// ---- reading ----

QByteArray CSocket::Receive(int& bytesRead, int& ErrorCode) {
    try {
        // Asks for at most what FIONREAD reports, so this recv does not wait.
        const int waiting = GetAvailableData();
        if (waiting > 0) {
            QByteArray data(waiting, '\0');
            const int got = Wirelet::intrecv(SocketHnd, data.data(), waiting, 0);
            if (got < 1) {
                ErrorCode = Wirelet::intWSAGetLastError();
                DebugLog(QStringLiteral("Receive Error(2): ") + QString::number(ErrorCode));
                bytesRead = 0;
                return {};
            }
            bytesRead = got;
            ErrorCode = 0;
            data.truncate(got);
            return data;
        }
        // With nothing waiting, a zero-length recv runs only to learn the error number; bytesRead
        // is 0 either way.
        char none = 0;
        Wirelet::intrecv(SocketHnd, &none, 0, 0);
        ErrorCode = Wirelet::intWSAGetLastError();
        DebugLog(QStringLiteral("Receive Error(1): ") + QString::number(ErrorCode));
        bytesRead = 0;
    } BRUMEL_REPORT("CSocket.Receive")
    return {};
}

int CSocket::ReceiveBytes(int bytesToRead, int& ErrorCode, QByteArray& Buffer, int BufIndex) {
    int total = 0;
    try {
        ErrorCode = 0;
        // The target range must lie inside Buffer, which is never resized. Example: a 100-byte
        // buffer with BufIndex 90 and a count of 20 gives WSAEINVAL and 0.
        if (bytesToRead < 0 || BufIndex < 0 || qint64(BufIndex) + bytesToRead > Buffer.size()) {
            ErrorCode = Wirelet::WSAEINVAL;
            return 0;
        }
        const qint64 start = platform::Clock::elapsedMs();
        while (total < bytesToRead) {
            const int got = Wirelet::intrecv(SocketHnd, Buffer.data() + BufIndex + total, bytesToRead - total, 0);
            if (got > 0) {
                total += got;
            } else {
                // A recv that gives 0 means the peer closed the connection, and that is reported
                // as kClosedByPeer.
                ErrorCode = got == 0 ? kClosedByPeer : Wirelet::intWSAGetLastError();
                if (!wouldBlock(ErrorCode)) {
                    DebugLog(QStringLiteral("Received Error: ") + QString::number(ErrorCode));
                    break;
                }
                DebugLog(QStringLiteral("Received Error (Not an error): ") + QString::number(ErrorCode));
                // The bytes asked for were reported waiting; never wait for ever.
                if (platform::Clock::elapsedMs() - start > kReceiveRetryLimitMs) break;
            }
            DebugLog(QStringLiteral("Bytes read/to read (1): ") + QString::number(total) + QLatin1Char('/') +
                     QString::number(bytesToRead));
        }
        // A full read clears any would-block number left from a retry; a short read keeps the last
        // error number.
        if (total == bytesToRead) ErrorCode = 0;
    } BRUMEL_REPORT("CSocket.ReceiveBytes")
    return total;
}

QByteArray CSocket::ReceiveBytesPeek(int bytesToRead, int& ErrorCode, bool& ReadOK) {
    try {
        ErrorCode = 0;
        ReadOK = false;
        // A count below 1, or fewer bytes waiting than asked, gives an empty result with ReadOK
        // false and ErrorCode 0.
        if (bytesToRead < 1 || GetAvailableData() < bytesToRead) return {};
        QByteArray data(bytesToRead, '\0');
        // kMsgPeek leaves the bytes in the system buffer, so a later Receive or ReceiveBytes still
        // gets them.
        const int got = Wirelet::intrecv(SocketHnd, data.data(), bytesToRead, Wirelet::kMsgPeek);
        if (got < 1) {
            ErrorCode = Wirelet::intWSAGetLastError();
            // On failure the zero-filled buffer is still returned, so callers must check ReadOK
            // rather than the size.
            return data;
        }
        ReadOK = true;
        return data;
    } BRUMEL_REPORT("CSocket.ReceiveBytesPeek")
    return {};
}

int CSocket::Send(const QByteArray& Buffer, int& ErrorCode) {
    try {
        const int sent = Wirelet::intsend(SocketHnd, Buffer.constData(), int(Buffer.size()), 0);
        if (sent < 1) {
            ErrorCode = Wirelet::intWSAGetLastError();
            if (!wouldBlock(ErrorCode)) DebugLog2(QStringLiteral("Error: ") + QString::number(ErrorCode));
        } else if (sent < Buffer.size()) {
            // The byte stream must stay whole: the rest leaves before anything else.
            if (m_headSent > 0 && !m_queue.empty()) {
                // m_headSent can describe only one packet, so the old head is cut to its unsent
                // rest before the new packet takes the head place.
                m_queue.front() = m_queue.front().mid(m_headSent);
            }
            // The whole buffer is queued, with m_headSent marking its sent part. Example: 1000
            // bytes with 300 accepted queue 1000 bytes at m_headSent 300, so the drain sends the
            // last 700 first.
            m_queue.push_front(Buffer);
            m_headSent = sent;
            ErrorCode = Wirelet::WSAEWOULDBLOCK;
            DebugLog2(QStringLiteral("Partly sent: ") + QString::number(sent) + QLatin1Char('/') +
                      QString::number(Buffer.size()));
        }
        return sent;
    }
    PASS_ON_LIB("CSocket.Send", "Brumel")
}

int CSocket::GetAvailableData() {
    try {
        if (SocketHnd == Wirelet::kInvalidSocket) return 0;
        unsigned long count = 0;
        if (Wirelet::intioctlsocket(SocketHnd, Wirelet::kFIONREAD, &count) != 0) return 0;
        // The count is capped at INT_MAX so it fits the int result; an invalid handle or a failing
        // ioctl gives 0.
        return int(qMin<unsigned long>(count, unsigned(INT_MAX)));
    } BRUMEL_REPORT("CSocket.GetAvailableData")
    return 0;
}

// ---- state ----

bool CSocket::IsReadable() { return APIs::SelectRead(SocketHnd); }
bool CSocket::IsWriteable() { return APIs::SelectWrite(SocketHnd); }
bool CSocket::IsExceptionTriggered() { return APIs::SelectExcept(SocketHnd); }

bool CSocket::IsClosed(int& ErrorCode) {
    try {
        char byte = 0;
        // Peeking one byte tests the connection without taking any data.
        const int got = Wirelet::intrecv(SocketHnd, &byte, 1, Wirelet::kMsgPeek);
        const int code = Wirelet::intWSAGetLastError();
        if (got == 0) {
            // The peer's orderly close, seen once every byte it sent has been read.
            ErrorCode = 0;
            return true;
        }
        // No error number and no close means the connection is open.
        if (code == 0) return false;
        // Logs each error number once when it changes, and keeps it in lError.
        if (code != lError) {
            DebugLog(QStringLiteral("Found error: ") + QString::number(code) + QStringLiteral(" - ") +
                     QString::number(got) + QStringLiteral(" - ") + QString::number(Id));
            lError = code;
        }
        // An error that does not end the connection is handed back, but the connection still
        // counts as open.
        if (got != 0 && !endsConnection(code)) {
            ErrorCode = code;
            return false;
        }
        // After an error that ends the connection, it counts as closed only once nothing is left
        // to read, so the last bytes can still be taken.
        int err = 0;
        const bool empty = IsBufferEmpty(err);
        ErrorCode = err;
        return empty;
    } BRUMEL_REPORT("CSocket.IsClosed")
    return false;
}

void CSocket::CloseSocket() {
    try {
        DebugLog(QStringLiteral("SocketHnd: ") + QString::number(SocketHnd));
        // An invalid handle is not closed; a failed close is only logged, and the handle is
        // dropped either way.
        if (SocketHnd != Wirelet::kInvalidSocket && Wirelet::intclosesocket(SocketHnd) != 0)
            DebugLog(QStringLiteral("Error closing socket: ") + QString::number(Wirelet::intWSAGetLastError()));
        SocketHnd = Wirelet::kInvalidSocket;
        // Resetting the names makes the address accessors throw through need from now on.
        m_localName.reset();
        m_remoteName.reset();
        m_queue.clear();
        m_headSent = 0;
    } BRUMEL_REPORT("CSocket.CloseSocket")
}

void CSocket::SetReceiveBuffer(int bytes) {
    Wirelet::intsetsockopt(SocketHnd, kSolSocket, kSoRcvBuf, reinterpret_cast<const char*>(&bytes), sizeof(bytes));
}

bool CSocket::IsBufferEmpty(int& Error) {
    try {
        unsigned long count = 0;
        Error = Wirelet::intioctlsocket(SocketHnd, Wirelet::kFIONREAD, &count) == 0 ? 0 : Wirelet::intWSAGetLastError();
        // count stays 0 when the ioctl fails, so a failure also reports the buffer as empty.
        return count < 1;
    } BRUMEL_REPORT("CSocket.IsBufferEmpty")
    return false;
}

// Each line starts with szOrig and a colon, so lines from different sockets can be told apart.
void CSocket::DebugLog(const QString& text) const { Brumel::DebugLog(szOrig + QLatin1Char(':') + text); }

void CSocket::DebugLog2(const QString& text) const { Brumel::DebugLog2(szOrig + QLatin1Char(':') + text); }

}  // namespace Brumel
