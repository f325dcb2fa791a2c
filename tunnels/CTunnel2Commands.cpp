// The tunnel's command handlers: each reads one frame of the peer once its fixed
// part has arrived (and otherwise leaves the bytes in the socket).
#include "CTunnel2.h"

#include "DebugLog.h"
#include "EncDec.h"
#include "TunnelWire.h"
#include "Types.h"

#include "platform/Clock.h"

namespace Brumel {

using namespace TunnelWire;

namespace {

// Would-block and not-connected both count as a transient state of the socket, not as a failure.
// ReadPayload keeps its bytes on these codes, and ProcessCmd54 pauses the local connection instead
// of treating them as an error.
bool wouldBlock(int code) { return code == Wirelet::WSAEWOULDBLOCK || code == Wirelet::WSAENOTCONN; }

QString num(qint64 value) { return QString::number(value); }

}  // namespace

// The flag, not the return value, marks the wait. A 0 from ProcessCmd54 for a partly read payload
// leaves it unset, so callers can tell the two cases apart.
int CTunnel2::WaitForRestOfFrame() {
    m_frameIncomplete = true;
    return 0;
}

// The limit counts what is already queued plus this payload. With 512 KiB = 524288, 500000 queued
// plus 16385 gives 516385 and is queued. 510000 plus 16385 gives 526385, so the connection is
// closed and this payload is dropped.
void CTunnel2::QueueForLocal(const std::shared_ptr<CSocket>& s, const QByteArray& data) {
    if (s->PendingBytes() + data.size() > kMaxQueuedBytesPerCnx) {
        DebugLog(QStringLiteral("Queue limit passed, closing cnx: ") + num(s->Id));
        CloseSocketOf(s);  // announced with 51 at the next maintenance pass
        return;
    }
    s->AddPendingPacket(data);
}

int CTunnel2::ReadEmptyFrameHeader(int& idCn) {
    // Six bytes must be present before the five-byte header is read, so the padding byte is
    // already there and the frame is never left half consumed.
    if (ServerCn->GetAvailableData() < kEmptyPacketBytes) return WaitForRestOfFrame();
    QByteArray header(kPacketHeaderBytes, '\0');
    int err = 0;
    const int got = ServerCn->ReceiveBytes(kPacketHeaderBytes, err, header, 0);
    if (err != 0 || got != kPacketHeaderBytes) {
        DebugLog(QStringLiteral("serr = ") + num(err));
        return -1;
    }
    idCn = ReadHeader(header).idCn;
    bool ok = false;
    // The sixth byte is consumed only when it is zero. Any other value stays in the socket and is
    // read as the command of the next frame.
    const QByteArray next = ServerCn->ReceiveBytesPeek(1, err, ok);
    if (ok && next.at(0) == '\0') {
        QByteArray zero(1, '\0');
        ServerCn->ReceiveBytes(1, err, zero, 0);
        m_lastFramePadded = true;
    }
    return 1;
}

// Reads INIT in two stages. It peeks the three header bytes, which consumes nothing, to learn n.
// It checks n before waiting for n + 3 bytes, so a bogus length is rejected instead of waiting
// forever. Example: id "abc" gives n = 4, and the whole frame, command byte included, is read once
// 7 bytes are available.
int CTunnel2::ProcessCmd10() {
    try {
        // Only the opening of a tunnel names it: a later INIT would rename a live tunnel.
        if (bTunnelActive) return RejectPeer(QStringLiteral("INIT on an active tunnel"));
        const int available = ServerCn->GetAvailableData();
        if (available < kInitHeaderBytes) return WaitForRestOfFrame();
        int err = 0;
        bool ok = false;
        const QByteArray head = ServerCn->ReceiveBytesPeek(kInitHeaderBytes, err, ok);
        if (!ok) return -1;
        const int n = ReadInitLength(head);
        if (!IsValidInitLength(n)) return RejectPeer(QStringLiteral("Bad INIT length: ") + num(n));
        if (available < n + kInitHeaderBytes) return WaitForRestOfFrame();
        QByteArray frame(n + kInitHeaderBytes, '\0');
        const int got = ServerCn->ReceiveBytes(int(frame.size()), err, frame, 0);
        if (err != 0 || got != frame.size()) return -1;
        Id = ReadInitId(frame);
        bTunnelReady = true;
        bTunnelActive = true;
        // Success gives the command's own code; 0 means wait and -1 means failure.
        return TunnelCmdInit;
    } BRUMEL_REPORT("CTunnel2.ProcessCmd10")
    return 0;
}

// Consumes the one-byte READY, ignoring any read error. It restarts timeEnabled, so the age shown
// by later Since(timeEnabled) calls counts from this frame.
int CTunnel2::ProcessCmd11() {
    try {
        QByteArray one(1, '\0');
        int err = 0;
        ServerCn->ReceiveBytes(1, err, one, 0);
        bTunnelReady = true;
        bTunnelActive = true;
        timeEnabled = platform::Clock::tickCount();
        return TunnelCmdReady;
    } BRUMEL_REPORT("CTunnel2.ProcessCmd11")
    return 0;
}

int CTunnel2::ProcessCmd50() {
    try {
        int idCn = 0;
        // The frame is consumed before any check below, so every outcome leaves the stream aligned
        // on the next frame.
        const int r = ReadEmptyFrameHeader(idCn);
        if (r <= 0) return r;
        if (PortToConnect == 0) {
            DebugLog(QStringLiteral("PortToConnect = 0"));
            return -1;
        }
        // A duplicate id ends the whole tunnel, while a full table only refuses this open. It
        // answers with a 51 and still returns 50, so the pass goes on.
        if (ActiveCnxs.Exists(Key(idCn))) return RejectPeer(QStringLiteral("Connection id in use: ") + num(idCn));
        if (ActiveCnxs.Count() >= kMaxActiveCnxs) {
            DebugLog(QStringLiteral("Too many connections, refused: ") + num(idCn));
            SendPck(TunnelCmdClose, idCn);
            return TunnelCmdOpen;
        }
        auto s = std::make_shared<CSocket>();
        s->szOrig = QStringLiteral("127.0.0.1 - ") + szOrig;
        // A wildcard local address is replaced by loopback on the tunnel socket itself, so this
        // and every later open connects to 127.0.0.1.
        if (ServerCn->LocalIp().trimmed() == QStringLiteral("0.0.0.0")) ServerCn->setLocalIp(QStringLiteral("127.0.0.1"));
        DebugLog(QStringLiteral("Attempting to: ") + ServerCn->LocalIp() + QLatin1Char(':') + num(PortToConnect) +
                 QStringLiteral(" - ") + num(Since(timeEnabled)));
        s->setRemoteIp(ServerCn->LocalIp());
        s->setRemotePort(PortToConnect);
        s->Id = idCn;
        s->SetReceiveBuffer(kLocalReceiveBufferBytes);
        s->Connect();
        // It is stored under its id as decimal text, the key that frames 51 to 56 look up.
        ActiveCnxs.Add(s, Key(idCn));
        return TunnelCmdOpen;
    } BRUMEL_REPORT("CTunnel2.ProcessCmd50")
    return 0;
}

int CTunnel2::ProcessCmd51() {
    try {
        // An unknown id gives -1 through OnConnectionFrame. A connection already killed, or one
        // with nothing queued, is closed at once.
        return OnConnectionFrame([this](const std::shared_ptr<CSocket>& s, int idCn) {
            if (s->HasPendingPackets() && !s->bKilled) {
                // Data of the peer still waits for the local side: close once it is out.
                DebugLog(QStringLiteral("Closing after queued data: ") + num(idCn));
                // Stopping reads of the local side while the queue drains means nothing more is
                // sent to a peer that has already closed.
                s->bCloseWhenDrained = true;
                s->BlockedReceive = true;
                return TunnelCmdClose;
            }
            CloseSocketOf(s);
            return TunnelCmdClose;
        });
    } BRUMEL_REPORT("CTunnel2.ProcessCmd51")
    return 0;
}

int CTunnel2::ProcessCmd52() {
    try {
        int idCn = 0;
        const int r = ReadEmptyFrameHeader(idCn);
        if (r < 0) DebugLog(QStringLiteral("Cmd 52: Failed to get data"));
        // Only a read error is logged; waiting for more bytes returns 0 silently.
        if (r <= 0) return r;
        const std::shared_ptr<CSocket> s = ActiveCnxs.Item(Key(idCn));
        if (!s) {
            DebugLog(QStringLiteral("Cmd 52: Cnx not exists"));
            return -1;
        }
        s->bEnabled = true;
        s->bConnected = true;
        DebugLog(QStringLiteral("Cmd 52: OK"));
        return TunnelCmdConnected;
    } BRUMEL_REPORT("CTunnel2.ProcessCmd52")
    return 0;
}

int CTunnel2::ProcessCmd53() {
    try {
        int idCn = 0;
        const int r = ReadEmptyFrameHeader(idCn);
        if (r <= 0) return r;
        // Only the entry is dropped, without closing its socket here and without the close
        // callback that CloseSocketOf makes. An unknown id gives -1.
        return ActiveCnxs.Remove(Key(idCn)) ? TunnelCmdRemove : -1;
    } BRUMEL_REPORT("CTunnel2.ProcessCmd53")
    return 0;
}

int CTunnel2::ProcessCmd55() {
    try {
        return OnConnectionFrame([](const std::shared_ptr<CSocket>& s, int) {
            s->BlockedReceive = true;
            return TunnelCmdPause;
        });
    } BRUMEL_REPORT("CTunnel2.ProcessCmd55")
    return 0;
}

int CTunnel2::ProcessCmd56() {
    try {
        return OnConnectionFrame([](const std::shared_ptr<CSocket>& s, int) {
            // A connection waiting to close after draining stays paused, so a resume cannot undo
            // the deferred close set by a 51.
            if (!s->bCloseWhenDrained) s->BlockedReceive = false;
            return TunnelCmdResume;
        });
    } BRUMEL_REPORT("CTunnel2.ProcessCmd56")
    return 0;
}

// Reads at most what the current payload still lacks, so bytes of the next frame stay in the
// socket. Example: RecvLen 16385, RecvCount 16000 and 1000 available read 385. Gives 1 when the
// payload is complete, 0 while it is partial, and -1 on a hard error; a would-block still counts
// whatever arrived.
int CTunnel2::ReadPayload() {
    const int a = ServerCn->GetAvailableData();
    if (a == 0) return 0;
    const int n = RecvCount + a > RecvLen ? RecvLen - RecvCount : a;
    int err = 0;
    const int got = ServerCn->ReceiveBytes(n, err, RecvBuf, RecvCount);
    DebugLog(QStringLiteral("Received: ") + num(n) + QStringLiteral(", ") + num(got));
    if (err != 0 && !wouldBlock(err)) return -1;
    RecvCount += got;
    return RecvCount == RecvLen ? 1 : 0;
}

// A payload may span many passes. m_receivingData makes later calls skip the header and go on
// filling RecvBuf at RecvCount.
int CTunnel2::ProcessCmd54() {
    try {
        if (!m_receivingData) {
            // Six bytes are needed, the header plus at least one payload byte, because a valid
            // length is at least 1.
            if (ServerCn->GetAvailableData() < kPacketHeaderBytes + 1) return WaitForRestOfFrame();
            QByteArray header(kPacketHeaderBytes, '\0');
            int err = 0;
            const int got = ServerCn->ReceiveBytes(kPacketHeaderBytes, err, header, 0);
            if (err != 0 || got != kPacketHeaderBytes) return -1;
            const PacketHeader h = ReadHeader(header);
            if (!IsValidDataLength(h.length)) return RejectPeer(QStringLiteral("Bad data length: ") + num(h.length));
            CurrId = h.idCn;
            RecvLen = h.length;
            RecvCount = 0;
            m_receivingData = true;
        }
        const int r = ReadPayload();
        if (r == -1) {
            DebugLog(QStringLiteral("ERROR Receiving. "));
            return -1;
        }
        if (r == 0) {
            DebugLog(QStringLiteral("Currently read: ") + num(RecvCount) + QStringLiteral(" of ") + num(RecvLen));
            return 0;
        }
        DebugLog(QStringLiteral("Received total: ") + num(RecvLen));
        // Only the first RecvLen bytes belong to this frame.
        QByteArray data = RecvBuf.left(RecvLen);
        if (bIsEncrypted) {
            data = EncDec::Dec(data, TunnelKey);
            // Dec gives an empty array for any block it cannot unpack.
            if (data.isEmpty()) return RejectPeer(QStringLiteral("Undecipherable data for ") + num(CurrId));
        }
        const std::shared_ptr<CSocket> s = ActiveCnxs.Item(Key(CurrId));
        if (s) {
            // A local connection already blocked gets the data queued behind what waits, keeping
            // the order.
            if (s->BlockedSend) {
                QueueForLocal(s, data);
            } else {
                int err = 0;
                const int sent = s->Send(data, err);
                DebugLog(QStringLiteral("Data sent to sCn:") + num(sent));
                if (wouldBlock(err)) {
                    DebugLog2(QStringLiteral("Queued send packet"));
                    if (sent < 1) QueueForLocal(s, data);  // a partial send queued its own rest
                    // After a would-block the peer is told to pause this id, unless the queue
                    // limit just killed the connection.
                    if (!s->bKilled) {
                        s->BlockedSend = true;
                        SendPck(TunnelCmdPause, CurrId);
                    }
                } else if (err != 0) {
                    DebugLog2(QStringLiteral("HORROR: ") + num(err));
                }
            }
        } else {
            // An unknown id still consumes the payload, so the stream stays aligned.
            DebugLog(QStringLiteral("CONEXION: ") + num(CurrId) + QStringLiteral(" NO EXISTE!"));
        }
        DebugLog(QStringLiteral("Set CurrID to -1"));
        // Resetting the state here makes the next 54 start with a fresh header.
        CurrId = -1;
        RecvLen = 0;
        m_receivingData = false;
        return TunnelCmdData;
    } BRUMEL_REPORT("CTunnel2.ProcessCmd54")
    return 0;
}

}  // namespace Brumel
