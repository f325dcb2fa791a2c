#pragma once
// One tunnel: a TCP connection to the peer or the relay (ServerCn) that carries the
// tunnel's local connections (ActiveCnxs), an optional listener for local clients
// (ListenCn), the handshake state, the tunnel key and the application's callbacks.
// It has no timer: the manager drives it from its tick through PreProcess (the
// handshake) and ProcessTunnel (one receive and maintenance pass).
#include "CSocket.h"

#include "platform/Collection2.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace Brumel {

using SocketList = platform::Collection2<std::shared_ptr<CSocket>>;

class CTunnel2 {
public:
    CTunnel2();
    // Releasing a tunnel closes it.
    ~CTunnel2();
    CTunnel2(const CTunnel2&) = delete;
    CTunnel2& operator=(const CTunnel2&) = delete;

    static constexpr int kMaxTimeMs = 5000;       // handshake time limit
    static constexpr int kPassLimitMs = 100;      // one receive pass stops reading frames after this
    static constexpr int kSendRetryMs = 100;      // a frame whose sends keep failing is queued after this
    static constexpr int kSendPauseMs = 10;       // pause after every direct send of a frame
    static constexpr int kListenBacklog = 5;
    // Receive buffer of the local connections, which are read 4096 bytes a tick: with
    // the system's default the buffer holds about one loopback segment, and a sender
    // that filled it gets its window back only once the reader has nearly emptied it,
    // so some ticks find less than 4096 bytes waiting. With this much room the window
    // reopens while several reads are still waiting.
    static constexpr int kLocalReceiveBufferBytes = 256 * 1024;
    // Data of the peer that waits for one paused or unconnected local connection.
    // A peer that honours the pause sends about one frame per tick until the pause
    // reaches it, so this covers round trips of many seconds; past it the peer is
    // ignoring the pause and that connection is closed.
    static constexpr int kMaxQueuedBytesPerCnx = 512 * 1024;
    // Local connections the peer may have open through one tunnel at once (each is
    // a socket here); a further open is answered with a close at once.
    static constexpr int kMaxActiveCnxs = 64;

    std::shared_ptr<CSocket> ServerCn;  // the tunnel socket
    int ServerPort = 0;                 // port of the peer or relay that ConnectToServer connects to
    std::shared_ptr<CSocket> ListenCn;  // listener for local clients, or none
    int ListenPort = 0;                 // its port; 0 means no listener
    QString destIP;                     // address of the peer or relay
    int PortToConnect = 0;              // local port a command 50 connects to; 0 means none
    bool bIsEncrypted = false;
    bool bPasiveSelected = false;       // selected and the ready callback made
    bool bReadyToProcess = false;       // accepted tunnel opened by the local application
    bool bTunnelReady = false;          // handshake finished
    bool bTunnelActive = false;         // frames other than 10 and 11 are accepted
    bool bTunnelBlocked = false;        // frames go to the tunnel socket's pending queue
    bool bResponsable = false;          // this side decides which path wins
    bool bConnecting = false;           // connect started, INIT not sent yet
    bool bConnected = false;            // this side opened the tunnel and sent INIT
    bool bClosed = false;
    bool bTunnelError = false;          // a send on the tunnel socket failed hard
    SocketList ActiveCnxs;              // local connections keyed by their id as decimal text
    int lastCnxId = 0;                  // id of the next local client
    QString Id;                         // tunnel id
    int MAX_TIME = kMaxTimeMs;
    qint32 timeCreated = 0;             // tick count at creation
    qint32 timeEnabled = 0;             // tick count when INIT went out or the last 11 arrived
    QPointer<QObject> CallbackObj;
    QString CallbackFunction;
    QString CF_Close;
    QVariant CallbackData;
    QString szOrig;                     // "Connected", "Server" or "Accepted"
    qint64 totalSent = 0;

    void Send11();
    void CloseTunnel();
    void CloseCnx(int idCn);
    int ProcessTunnel(quint8 Force);
    int PreProcess();
    void ListenAt(const QString& lIP, int lPort);
    void Listen();
    void StartTunnel();
    void CreateCnx(const std::shared_ptr<CSocket>& s);
    void ListenForCnxs();
    // Data empty (nullopt) gives a frame without payload.
    void SendPck(quint8 Cmd, int idCn, const std::optional<QByteArray>& Data = std::nullopt);
    void SetKey(const QByteArray& newKey) { TunnelKey = newKey; }
    QByteArray GetKey() const { return TunnelKey; }
    void ListenLocalCnxs(const std::shared_ptr<CSocket>& s);
    void ProcessNotConnected(const std::shared_ptr<CSocket>& s);
    void MaintainCnxs();
    void ConnectToServer();

    // Milliseconds since a tick count of the platform clock (wrap-safe).
    static qint32 Since(qint32 tick);

private:
    void DebugLog(const QString& text) const;
    void DebugLog2(const QString& text) const;
    int ProcessCmd10();
    int ProcessCmd11();
    int ProcessCmd50();
    int ProcessCmd51();
    int ProcessCmd52();
    int ProcessCmd53();
    int ReadPayload();
    int ProcessCmd54();
    int ProcessCmd55();
    int ProcessCmd56();

    // Reads the header of a frame without payload once the whole frame (with its
    // zero byte) is there: 1 read, 0 not complete yet, -1 read error.
    int ReadEmptyFrameHeader(int& idCn);
    // Reads a frame without payload and applies `action(connection, idCn)` to the
    // connection it names: the frame's read result while it is not complete or
    // unreadable, -1 for a connection that does not exist, else what `action` gives.
    template <typename Action>
    int OnConnectionFrame(Action action) {
        int idCn = 0;
        const int r = ReadEmptyFrameHeader(idCn);
        if (r <= 0) return r;
        const std::shared_ptr<CSocket> s = ActiveCnxs.Item(Key(idCn));
        return s ? action(s, idCn) : -1;
    }
    // Sends bytes that must stay in order behind anything queued: queued while the
    // tunnel is blocked, and the tunnel becomes blocked when the socket would block.
    int SendInOrder(const QByteArray& bytes);
    // Ends the tunnel because the peer broke the protocol.
    int RejectPeer(const QString& reason);
    // A frame whose fixed part has not all arrived: its bytes stay in the socket and
    // the pass ends, to look again at the next tick. Gives 0.
    int WaitForRestOfFrame();
    // Hands the peer's data for a local connection to its queue; a connection whose
    // queue would pass kMaxQueuedBytesPerCnx is closed instead.
    void QueueForLocal(const std::shared_ptr<CSocket>& s, const QByteArray& data);
    // Kills and closes one local connection and calls the close callback.
    void CloseSocketOf(const std::shared_ptr<CSocket>& s);
    static QString Key(int idCn) { return QString::number(idCn); }

    QByteArray TunnelKey;
    QByteArray RecvBuf;
    int RecvCount = 0;
    int RecvLen = 0;
    int CurrId = -1;               // connection id of the data frame being received
    bool m_receivingData = false;  // a data payload is unfinished (any id, even -1, is possible)
    bool m_lastFramePadded = false;
    bool m_frameIncomplete = false;  // the last handler waits for more bytes
    bool m_rejected = false;
};

}  // namespace Brumel
