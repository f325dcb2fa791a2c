#pragma once
// One non-blocking IPv4 TCP socket of the tunnel library: the manager's listener,
// a tunnel's connection to the peer or relay, a tunnel's local listener, or a local
// connection that a tunnel carries. Nothing waits for the network except
// ReceiveBytes, which reads a requested count to the end (within a bounded time).
// Data whose send would block waits in a queue of pending packets that the tunnel
// code drains on later passes.
#include "CSocketName.h"

#include "platform/Wirelet.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

namespace Brumel {

class CSocket {
public:
    // Opens a new non-blocking socket (SocketHnd -1 when that fails).
    CSocket();
    ~CSocket();
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    // How long ReceiveBytes keeps asking for bytes that do not come.
    static constexpr int kReceiveRetryLimitMs = 100;
    // The error number ReceiveBytes gives when the peer closed the connection.
    static constexpr int kClosedByPeer = Wirelet::WSAECONNRESET;

    int Id = 0;                  // connection id given by the tunnel code
    bool bConnected = false;     // kept by the tunnel code
    bool bEnabled = false;       // kept by the tunnel code
    bool bKilled = false;        // hard error while draining, or closed by the tunnel code
    int lError = 0;              // last error seen by IsClosed or the drain
    Wirelet::SOCKET SocketHnd = Wirelet::kInvalidSocket;
    bool BlockedReceive = false; // the peer paused this connection: do not read it
    bool BlockedSend = false;    // writes go to the pending queue
    bool bCloseWhenDrained = false;  // the peer closed it: close once the queue has gone out
    QString szOrig;              // label in front of the debug lines

    // Pending queue.
    int GetPendingPacketCount() const { return int(m_queue.size()); }
    bool HasPendingPackets() const { return !m_queue.empty(); }
    // Bytes still to send from the queue (a partly sent head counts its rest).
    qint64 PendingBytes() const;
    // Sends queued packets until one would block; gives the number still queued.
    int SendPendingPackets();
    void AddPendingPacket(const QByteArray& newPacket);
    QByteArray GetPendingPacket() const;
    void RemovePacket();

    // Addresses. Ports are 0..65535; they never turn negative above 32767.
    QString LocalIp() const;
    void setLocalIp(const QString& dotted);
    int LocalPort() const;
    void setLocalPort(int port);
    QString RemoteIp() const;
    void setRemoteIp(const QString& dotted);
    int RemotePort() const;
    void setRemotePort(int port);
    Wirelet::SOCKET Socket() const { return SocketHnd; }
    void setSocket(Wirelet::SOCKET handle) { SocketHnd = handle; }

    // Accepts one pending connection into a new socket object; -1 when none is
    // pending (oSocket then stays as it was).
    Wirelet::SOCKET Accept2(std::shared_ptr<CSocket>& oSocket);
    Wirelet::SOCKET Accept();
    // 0 or an error number; port 0 lets the system choose, readable at LocalPort.
    int Bind();
    int Listen(int Backlog);
    // Error number of the non-blocking connect (10035 while under way).
    int Connect();

    QByteArray Receive(int& bytesRead, int& ErrorCode);
    // Reads bytesToRead bytes into Buffer from BufIndex on; gives the count read.
    int ReceiveBytes(int bytesToRead, int& ErrorCode, QByteArray& Buffer, int BufIndex);
    // Looks at bytesToRead bytes without taking them; ReadOK False when fewer wait.
    QByteArray ReceiveBytesPeek(int bytesToRead, int& ErrorCode, bool& ReadOK);
    // One send of the whole buffer; gives the bytes accepted or -1. When only part
    // is accepted, the rest goes to the head of the pending queue and ErrorCode
    // becomes 10035, so the caller treats the socket as blocked.
    int Send(const QByteArray& Buffer, int& ErrorCode);
    int GetAvailableData();

    bool IsReadable();
    bool IsWriteable();
    bool IsExceptionTriggered();
    // True when the connection was closed: by an error that ends it, or by the
    // peer's orderly close once every byte it sent has been read.
    bool IsClosed(int& ErrorCode);
    void CloseSocket();
    bool IsBufferEmpty(int& Error);
    // Sizes the system's receive buffer (before Connect or Listen, so that the
    // connection's window is agreed with it; accepted sockets take the listener's).
    void SetReceiveBuffer(int bytes);

    void DebugLog(const QString& text) const;
    void DebugLog2(const QString& text) const;

private:
    struct AdoptTag {};
    CSocket(AdoptTag, Wirelet::SOCKET handle);
    void CreateSocket();

    std::optional<CSocketName> m_localName;
    std::optional<CSocketName> m_remoteName;
    std::deque<QByteArray> m_queue;  // pending packets in arrival order
    int m_headSent = 0;              // bytes of the head packet already sent
};

}  // namespace Brumel
