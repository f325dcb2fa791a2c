/*
 * Carries many local TCP connections, each under a connection id, as command frames over one
 * socket to the peer (ServerCn). A tunnel first runs a handshake in PreProcess: an INIT carrying
 * the tunnel id, answered by the one-byte ready that Send11 sends. After that, ProcessTunnel reads
 * frames and hands each command to its ProcessCmd handler, accepts this machine's clients on
 * ListenCn and, through MaintainCnxs, forwards their data, closes and send back-pressure. All
 * outgoing bytes go through SendPck or SendInOrder, which append to ServerCn's pending queue while
 * bTunnelBlocked is set; ProcessTunnel drains that queue and clears the block. CloseTunnel, which
 * the destructor also runs, tells the peer about each open connection and releases every socket.
 */
#include "CTunnel2.h"

#include "APIs.h"
#include "DebugLog.h"
#include "EncDec.h"
#include "TunnelCallback.h"
#include "TunnelGlobals.h"
#include "TunnelWire.h"
#include "Types.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Util.h"

namespace Brumel {

using namespace TunnelWire;

namespace {

constexpr int kObjectNotSet = 91;

QString yesNo(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

QString num(qint64 value) { return QString::number(value); }

platform::Error notSet() {
    return platform::Error(kObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
}

}  // namespace

// timeCreated starts the clock for the handshake's MAX_TIME checks and for the manager's unclaimed
// wait. Connection ids are handed out from kFirstConnectionId upward.
CTunnel2::CTunnel2()
    : ActiveCnxs([](const QString& procedure) { Types::ReportError(procedure); }),
      lastCnxId(kFirstConnectionId),
      timeCreated(platform::Clock::tickCount()),
      RecvBuf(kRecvBufBytes, '\0') {}

// Releasing the last reference to a tunnel therefore closes it, and the peer is told about each
// open connection unless the tunnel already failed to send.
CTunnel2::~CTunnel2() {
    CloseTunnel();
    ServerCn.reset();
    ListenCn.reset();
    ActiveCnxs.Clear();
}

// Subtracting as unsigned keeps the age right when the tick counter wraps: started at 0xFFFFFFF0
// and read at 0x10, the result is 32.
qint32 CTunnel2::Since(qint32 tick) { return qint32(quint32(platform::Clock::tickCount()) - quint32(tick)); }

void CTunnel2::DebugLog(const QString& text) const {
    Brumel::DebugLog(szOrig + QLatin1Char(':') + num(CurrId) + QStringLiteral(", ") + text);
}

void CTunnel2::DebugLog2(const QString& text) const { Brumel::DebugLog2(szOrig + QLatin1Char(':') + text); }

// ---- sending ----

int CTunnel2::SendInOrder(const QByteArray& bytes) {
    if (!ServerCn) throw notSet();
    // While blocked, new bytes join the end of the pending queue so they cannot overtake bytes
    // queued earlier. The return value is 0 because nothing went out now.
    if (bTunnelBlocked) {
        ServerCn->AddPendingPacket(bytes);
        return 0;
    }
    int err = 0;
    const int sent = ServerCn->Send(bytes, err);
    // Nothing went out and the socket would block: the whole buffer is queued, and every later
    // send queues behind it.
    if (sent < 1 && err == Wirelet::WSAEWOULDBLOCK) {
        ServerCn->AddPendingPacket(bytes);
        bTunnelBlocked = true;
    } else if (sent >= 1 && err == Wirelet::WSAEWOULDBLOCK) {
        bTunnelBlocked = true;  // only part went out; the rest heads the queue
    }
    return sent;
}

void CTunnel2::Send11() {
    // The ready byte goes out as a bare command byte, without PacketFrame.
    const int sent = SendInOrder(QByteArray(1, char(TunnelCmdReady)));
    DebugLog(QStringLiteral("Sent 11: ") + num(sent));
}

void CTunnel2::SendPck(quint8 Cmd, int idCn, const std::optional<QByteArray>& Data) {
    try {
        if (Data)
            DebugLog2(QStringLiteral("Sent: ") + num(Cmd) + QStringLiteral(" - ") + num(Data->size()));
        else
            DebugLog2(QStringLiteral("Sent: ") + num(Cmd));
        QByteArray payload;
        if (Data) {
            payload = bIsEncrypted ? EncDec::Enc(*Data, TunnelKey) : *Data;
            // Even unencrypted, a given Data must not be empty, because an empty payload throws.
            // The error is reported and nothing is sent.
            if (payload.isEmpty())
                throw platform::Error(5, QStringLiteral("Invalid procedure call or argument"));
        }
        DebugLog2(QStringLiteral("IdCn: ") + num(idCn));
        const QByteArray frame = PacketFrame(Cmd, idCn, payload);
        if (!ServerCn) throw notSet();
        const QString sizeText = num(Cmd) + QLatin1Char(' ') + num(frame.size()) + QStringLiteral(" bytes");
        if (bTunnelBlocked) {
            DebugLog(QStringLiteral("Queued command: ") + sizeText);
            ServerCn->AddPendingPacket(frame);
            return;
        }
        const qint32 t0 = platform::Clock::tickCount();
        int sent = -1;
        int err = 0;
        // A send that fails outright (-1) is retried for up to kSendRetryMs, with a pause of
        // kSendPauseMs after each attempt. The first result other than -1 ends the loop.
        while (Since(t0) < kSendRetryMs && sent == -1) {
            err = 0;
            sent = ServerCn->Send(frame, err);
            platform::Clock::sleep(kSendPauseMs);
        }
        if (sent != -1) {
            // As in SendInOrder, a would-block on a partial send leaves the rest at the head of
            // the queue, so later frames wait behind it.
            if (err == Wirelet::WSAEWOULDBLOCK) {
                DebugLog(QStringLiteral("Queued command: ") + sizeText);  // the unsent rest
                bTunnelBlocked = true;
            } else {
                DebugLog2(QStringLiteral("Sent command: ") + sizeText);
                bTunnelBlocked = false;
            }
        } else if (err == Wirelet::WSAEWOULDBLOCK) {
            DebugLog(QStringLiteral("Queued command: ") + sizeText);
            ServerCn->AddPendingPacket(frame);
            bTunnelBlocked = true;
        } else if (err != 0) {
            DebugLog(QStringLiteral("Error sending command ") + num(Cmd) + QStringLiteral(" - ") + num(err));
            bTunnelError = true;
            CloseTunnel();
        }
    } BRUMEL_REPORT("CTunnel2.SendPck")
}

// ---- closing ----

void CTunnel2::CloseTunnel() {
    try {
        DebugLog(QStringLiteral("CloseTunnel:") + szOrig);
        if (!bTunnelError) {
            const QList<std::shared_ptr<CSocket>> sockets = ActiveCnxs.Collection();
            for (const auto& s : sockets) {
                s->szOrig = szOrig;
                int err = 0;
                // bTunnelError is checked again for each connection because a failing SendPck
                // inside this loop sets it and closes the tunnel re-entrantly. The remaining
                // connections then get no Close frame.
                if (!bTunnelError && ServerCn && !s->IsClosed(err)) SendPck(TunnelCmdClose, s->Id);
                DebugLog(QStringLiteral("Close cnx: ") + num(s->Id));
                s->CloseSocket();
            }
        }
        ActiveCnxs.Clear();
        // From here on, ProcessTunnel and PreProcess return -1, which the manager's passes treat
        // as the end of this candidate.
        bClosed = true;
        m_receivingData = false;
        if (ServerCn) {
            DebugLog(QStringLiteral("Closing Server Socket"));
            ServerCn->CloseSocket();
            ServerCn.reset();
        }
        if (ListenCn) {
            DebugLog(QStringLiteral("Closing Listen Socket"));
            ListenCn->CloseSocket();
            ListenCn.reset();
        }
        bTunnelReady = false;
        bTunnelActive = false;
    } BRUMEL_REPORT("CTunnel2.CloseTunnel")
}

void CTunnel2::CloseCnx(int idCn) {
    // Connections are stored under Key(id); an unknown id throws the not-set error to the caller.
    const std::shared_ptr<CSocket> s = ActiveCnxs.Item(Key(idCn));
    if (!s) throw notSet();
    CloseSocketOf(s);
}

void CTunnel2::CloseSocketOf(const std::shared_ptr<CSocket>& s) {
    // bKilled makes the next MaintainCnxs pass tell the peer and remove the connection. The close
    // callback gets the connection id as its State.
    s->bKilled = true;
    s->CloseSocket();
    if (!CF_Close.isEmpty()) TunnelCallback::Invoke(CallbackObj, CF_Close, CallbackData, s->Id);
}

int CTunnel2::RejectPeer(const QString& reason) {
    DebugLog(reason);
    // m_rejected makes ProcessTunnel stop after the current command and return -1.
    m_rejected = true;
    CloseTunnel();
    return -1;
}

// ---- receiving ----

int CTunnel2::ProcessTunnel(quint8 Force) {
    int result = 0;
    try {
        int err = 0;
        // A socket the peer closed ends the tunnel here, before anything is read.
        if (ServerCn && ServerCn->IsClosed(err)) {
            DebugLog(QStringLiteral("The ServerCn is closed"));
            bClosed = true;
        }
        if (bClosed || m_rejected) return -1;
        const qint32 t0 = platform::Clock::tickCount();
        if (ServerCn) {
            // While a data frame is only partly read, the pass continues it through ProcessCmd54
            // and reads no new command.
            if (m_receivingData) {
                DebugLog(QStringLiteral("CurrId:") + num(CurrId));
                result = ProcessCmd54();
            } else {
                int available = 0;
                while (ServerCn && (available = ServerCn->GetAvailableData()) >= 1) {
                    DebugLog(QStringLiteral("ServerCn.GetAvailableData: ") + num(available));
                    // Reading stops once the pass has run longer than kPassLimitMs; the rest waits
                    // for the next tick.
                    if (Since(t0) > kPassLimitMs) break;
                    int serr = 0;
                    bool rok = false;
                    // The command byte is only peeked; the handler, or the default case, takes it
                    // off the socket.
                    const QByteArray peeked = ServerCn->ReceiveBytesPeek(1, serr, rok);
                    if (serr != 0) {
                        DebugLog(QStringLiteral("SERR <> 0 - ") + num(serr));
                        return -1;
                    }
                    if (!rok) {
                        DebugLog(QStringLiteral("NOT ROK - 0"));
                        return result;
                    }
                    const quint8 cmd = quint8(peeked.at(0));
                    // In handshake mode, any other command ends the pass and is returned as it is.
                    // For example, PreProcess waiting for ready that finds an INIT gets the INIT's
                    // value back and fails with -1.
                    if (Force != 0 && cmd != Force) {
                        DebugLog2(QStringLiteral("===> ") + num(cmd));
                        return cmd;
                    }
                    // Before the tunnel is active, only INIT and ready are accepted; any other
                    // command gives -1.
                    if (!(cmd == TunnelCmdInit || cmd == TunnelCmdReady || bTunnelActive)) {
                        DebugLog(QStringLiteral("Baja? - ") + num(cmd));
                        return -1;
                    }
                    DebugLog2(QStringLiteral("Command Received: ") + num(cmd));
                    DebugLog(QStringLiteral("Command Received: ") + num(cmd) + QStringLiteral(" - ") + num(available));
                    m_lastFramePadded = false;
                    m_frameIncomplete = false;
                    bool stop = false;
                    switch (cmd) {
                    case TunnelCmdInit: result = ProcessCmd10(); break;
                    case TunnelCmdReady: result = ProcessCmd11(); break;
                    case TunnelCmdOpen: result = ProcessCmd50(); break;
                    case TunnelCmdClose: result = ProcessCmd51(); break;
                    case TunnelCmdConnected: result = ProcessCmd52(); break;
                    case TunnelCmdRemove: result = ProcessCmd53(); break;
                    // A data frame ends the pass, so at most one new data frame is started per
                    // tick.
                    case TunnelCmdData:
                        result = ProcessCmd54();
                        stop = true;
                        break;
                    case TunnelCmdPause: result = ProcessCmd55(); break;
                    case TunnelCmdResume: result = ProcessCmd56(); break;
                    default: {
                        // Unknown bytes, the zero after each frame without payload among them.
                        result = 0;
                        QByteArray one(1, '\0');
                        ServerCn->ReceiveBytes(1, serr, one, 0);
                        break;
                    }
                    }
                    if (m_rejected) return -1;
                    // The zero byte that ends a frame without payload was taken with it
                    // and, as an ignored byte, makes the result 0.
                    if (m_lastFramePadded) result = 0;
                    // An incomplete frame waits for the next tick: looking again
                    // now would only spin until the pass's time is spent.
                    if (stop || m_frameIncomplete) break;
                    // A handshake step reads its own command only; what follows waits
                    // for the tunnel's next ordinary pass.
                    if (Force != 0 && result == Force) break;
                }
            }
        }
        // Local clients are accepted only after the handshake has made the tunnel active.
        if (ListenCn && bTunnelActive) ListenForCnxs();
        // While blocked, connections are neither read nor drained; this pass only pushes queued
        // frames. The block lifts when SendPendingPackets returns 0, and connections are serviced
        // again from the next pass.
        if (!bTunnelBlocked) {
            MaintainCnxs();
        } else if (ServerCn && ServerCn->SendPendingPackets() == 0) {
            DebugLog2(QStringLiteral("Unlocking tunnel"));
            bTunnelBlocked = false;
        }
    } BRUMEL_REPORT("CTunnel2.ProcessTunnel")
    return m_rejected ? -1 : result;
}

int CTunnel2::PreProcess() {
    try {
        if (bClosed) {
            DebugLog(QStringLiteral("Is Closed!"));
            return -1;
        }
        DebugLog2(QStringLiteral("PreProcess: ") + yesNo(bConnecting));
        // An outgoing tunnel waits for its socket to become writeable, sends the INIT once, then
        // watches for ready. It returns TunnelCmdReady when ready arrives, 0 while waiting within
        // MAX_TIME, -1 on a wrong command or timeout, and -3 if the socket is still not writeable
        // past MAX_TIME.
        if (bConnecting || bConnected) {
            if (!ServerCn) throw notSet();
            if (ServerCn->IsWriteable()) {
                if (bConnecting) {
                    const int sent = SendInOrder(InitFrame(Id));
                    DebugLog2(QStringLiteral("Sent 10? --- ") + num(sent));
                    // timeEnabled marks when the INIT was sent, which starts the manager's relay
                    // hold. bTunnelActive is what ends a relay candidate's handshake pass in
                    // ProcessServer.
                    timeEnabled = platform::Clock::tickCount();
                    bTunnelActive = true;
                    bConnecting = false;
                    bConnected = true;
                }
                const int r = ProcessTunnel(TunnelCmdReady);
                if (r == TunnelCmdReady) {
                    DebugLog2(QStringLiteral("Command 11 received"));
                    bTunnelActive = true;
                    return TunnelCmdReady;
                }
                if (r != 0) {
                    DebugLog2(QStringLiteral("Wrong command...") + num(r));
                    return -1;
                }
                return Since(timeCreated) > MAX_TIME ? -1 : 0;
            }
            if (Since(timeCreated) > MAX_TIME) {
                DebugLog2(QStringLiteral("Socket is not writeable: ") + num(Since(timeCreated)));
                return -3;
            }
            return 0;
        }
        // An accepted tunnel waits for the peer's INIT: TunnelCmdInit when read, -2 for any other
        // command, -1 past MAX_TIME.
        const int r = ProcessTunnel(TunnelCmdInit);
        if (r == TunnelCmdInit) return TunnelCmdInit;
        if (r != 0) return -2;
        return Since(timeCreated) > MAX_TIME ? -1 : 0;
    } BRUMEL_REPORT("CTunnel2.PreProcess")
    return 0;
}

// ---- local side ----

void CTunnel2::ListenAt(const QString& lIP, int lPort) {
    try {
        ListenCn = std::make_shared<CSocket>();
        ListenCn->szOrig = QStringLiteral("Listen2 - ") + szOrig;
        ListenCn->setLocalIp(lIP);
        ListenCn->setLocalPort(lPort);
        ListenCn->SetReceiveBuffer(kLocalReceiveBufferBytes);  // taken over by the accepted clients
        ListenCn->Listen(kListenBacklog);
        // The port is read back from the socket, so a requested port of 0 yields the port the
        // system chose.
        ListenPort = ListenCn->LocalPort();
    } BRUMEL_REPORT("CTunnel2.ListenAt")
}

void CTunnel2::Listen() {
    try {
        // ListenPort 0 means no local port was assigned, so no listener is made.
        if (ListenPort != 0) {
            ListenCn = std::make_shared<CSocket>();
            ListenCn->szOrig = QStringLiteral("Listen2 - ") + szOrig;
            ListenCn->setLocalIp(TunnelGlobals::instance().ListenIp);
            ListenCn->setLocalPort(ListenPort);
            ListenCn->SetReceiveBuffer(kLocalReceiveBufferBytes);  // taken over by the accepted clients
            ListenCn->Listen(kListenBacklog);
            DebugLog2(QStringLiteral("Listening at: ") + num(ListenPort));
        } else {
            DebugLog2(QStringLiteral("NOT Listening..."));
        }
    } BRUMEL_REPORT("CTunnel2.Listen")
}

void CTunnel2::StartTunnel() {
    try {
        DebugLog(QStringLiteral("Start tunnel"));
        Send11();
        Listen();
        bTunnelActive = true;
    } BRUMEL_REPORT("CTunnel2.StartTunnel")
}

void CTunnel2::ListenForCnxs() {
    try {
        // Takes every pending client in one pass, until Accept2 reports none.
        for (;;) {
            std::shared_ptr<CSocket> s;
            if (ListenCn->Accept2(s) == Wirelet::kInvalidSocket) break;
            // The listener serves this machine's own clients only.
            const quint32 from = Nodrix::Util::TextToIP(s->RemoteIp());
            if (!APIs::IsLocalMachineAddress(from)) {
                DebugLog(QStringLiteral("Refused a client of another machine: ") + s->RemoteIp());
                s->CloseSocket();
                continue;
            }
            // Once ids pass kLastConnectionId, each further client is closed as soon as it
            // arrives.
            if (lastCnxId > kLastConnectionId) {
                DebugLog(QStringLiteral("No connection id left"));
                s->CloseSocket();
                continue;
            }
            DebugLog(QStringLiteral("Connection Accepted. Sending 50..."));
            CreateCnx(s);
        }
    } BRUMEL_REPORT("CTunnel2.ListenForCnxs")
}

void CTunnel2::CreateCnx(const std::shared_ptr<CSocket>& s) {
    // Ids run kFirstConnectionId, +1, +2 in accept order: each client is stored under Key(id) and
    // announced with an Open frame before the counter moves on. bEnabled stays false here.
    s->Id = lastCnxId;
    s->bEnabled = false;
    s->bConnected = true;
    s->szOrig = szOrig;
    ActiveCnxs.Add(s, Key(lastCnxId));
    SendPck(TunnelCmdOpen, lastCnxId);
    lastCnxId += 1;
}

void CTunnel2::MaintainCnxs() {
    try {
        const QList<std::shared_ptr<CSocket>> sockets = ActiveCnxs.Collection();
        for (const auto& s : sockets) {
            // A failed SendPck during this walk can close the whole tunnel, and the walk then
            // stops.
            if (bClosed) break;
            s->szOrig = szOrig;
            int err = 0;
            const bool closed = s->IsClosed(err);
            if (s->bKilled || closed) {
                DebugLog(QStringLiteral("Closing cnx: ") + num(s->Id) + QStringLiteral(" - ") + yesNo(closed) +
                         QStringLiteral(" - ") + num(err));
                SendPck(TunnelCmdClose, s->Id);
                // The entry is removed only if the one under this id is still this very socket.
                if (ActiveCnxs.Item(Key(s->Id)) == s) ActiveCnxs.Remove(Key(s->Id));
                CloseSocketOf(s);
                continue;
            }
            // BlockedReceive leaves the client's data unread, so nothing more is forwarded for
            // this connection until it clears.
            if (!s->BlockedReceive) {
                if (s->bConnected)
                    ListenLocalCnxs(s);
                else
                    ProcessNotConnected(s);
            }
            // Queued bytes are drained. Once the queue is empty, the connection either closes, if
            // bCloseWhenDrained was set meanwhile, or tells the peer to resume.
            if (s->BlockedSend) {
                s->SendPendingPackets();
                if (!s->HasPendingPackets() && !s->bKilled) {
                    s->BlockedSend = false;
                    if (s->bCloseWhenDrained)
                        CloseSocketOf(s);
                    else
                        SendPck(TunnelCmdResume, s->Id);
                }
            }
        }
    } BRUMEL_REPORT("CTunnel2.MaintainCnxs")
}

void CTunnel2::ListenLocalCnxs(const std::shared_ptr<CSocket>& s) {
    try {
        // At most kMaxLocalRead bytes are read per connection per pass; anything beyond that waits
        // for later ticks.
        const int n = qMin(s->GetAvailableData(), kMaxLocalRead);
        if (n < 1) return;
        QByteArray data(n, '\0');
        int err = 0;
        const int got = s->ReceiveBytes(n, err, data, 0);
        // totalSent counts bytes read from local clients, the direction towards the peer.
        totalSent += got;
        DebugLog2(QStringLiteral("Received from: ") + num(s->Id) + QStringLiteral(" Size: ") + num(n) +
                  QStringLiteral(" -- Error:") + num(err) + QStringLiteral(" Total Bytes: ") + num(totalSent));
        if (got < 1) return;
        data.truncate(got);
        SendPck(TunnelCmdData, s->Id, data);
    } BRUMEL_REPORT("CTunnel2.ListenLocalCnxs")
}

void CTunnel2::ProcessNotConnected(const std::shared_ptr<CSocket>& s) {
    try {
        // A connection that is not yet connected counts as connected once its socket is writeable;
        // the peer then gets a Connected frame.
        if (!s->IsWriteable()) return;
        DebugLog2(QStringLiteral("Connected: ") + num(s->Id));
        s->bConnected = true;
        s->bEnabled = true;
        SendPck(TunnelCmdConnected, s->Id);
    } BRUMEL_REPORT("CTunnel2.ProcessNotConnected")
}

void CTunnel2::ConnectToServer() {
    try {
        DebugLog2(QStringLiteral("Connecting to: ") + destIP + QStringLiteral(" - ") + QStringLiteral("Port: ") +
                  num(ServerPort));
        // bConnecting makes PreProcess wait for this connect to finish and then send the INIT.
        bConnecting = true;
        ServerCn = std::make_shared<CSocket>();
        ServerCn->szOrig = QStringLiteral("ServerCn - ") + szOrig;
        ServerCn->setRemoteIp(destIP);
        ServerCn->setRemotePort(ServerPort);
        ServerCn->setLocalIp(TunnelGlobals::instance().ListenIp);
        ServerCn->Connect();
    } BRUMEL_REPORT("CTunnel2.ConnectToServer")
}

}  // namespace Brumel
