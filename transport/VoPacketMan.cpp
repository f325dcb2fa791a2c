/*
 * A numbered, acknowledged UDP data channel. SendPacket and SendKeepAlive give each datagram the
 * next sequence number, send it and keep a shared PendingPacket record in m_pending. The
 * one-second timer calls Timer_Timer, which resends due records, gives up through PostLogout and
 * LostTheConnection, sends firewall openers, flushes a due ACK and sends keep-alives when idle.
 * UDP_DataReceived drops datagrams not from m_serverIP, lets ACKs prune m_pending and delivers
 * only in-order data. PreLogin must run first to set the server address and start the timer. Every
 * step that emits DebugString through trace stops as soon as trace reports the manager released.
 */
#include "transport/VoPacketMan.h"

#include "platform/Error.h"
#include "transport/Types2.h"
#include "transport/UdpDatagram.h"

namespace Pelorin {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString num(qint64 v) {
    return QString::number(v);
}

QString description() {
    return platform::toError(std::current_exception(), QStringLiteral("Pelorin")).description();
}

void report(const char* operation) {
    Types2::ReportError(QString::fromLatin1(operation));
}

}  // namespace

// Failures are reported, never thrown, so the object always finishes construction; step tells the
// report which stage failed, and a failed Bind reports step 3 with the socket left unbound.
VoPacketMan::VoPacketMan(QObject* parent)
    : DataManager(parent),
      m_pending([](const QString& procedure) { Types2::ReportError(procedure); }),
      m_udp(this),
      m_timer(this) {
    int step = 1;
    try {
        m_timer.setObjectName(QStringLiteral("Timer"));
        connect(&m_timer, &Tickwell::TickTimer::Timer, this, [this](int) { Timer_Timer(); });
        connect(&m_udp, &Nodrix::UdpSocket::DataReceived, this,
                [this](quint32 ip, int port, const QByteArray& data) { UDP_DataReceived(ip, port, data); });
        connect(&m_udp, &Nodrix::UdpSocket::SocketError, this, [this](int error) { UDP_SocketError(error); });
        step = 2;
        m_timer.setInterval(kTickMs);
        step = 3;
        if (!m_udp.Bind(0, 0))
            throw platform::Error(10048, QStringLiteral("The datagram socket could not be opened"),
                                  QStringLiteral("Pelorin"));
        step = 4;
        ResetSeqNum();
    } catch (...) {
        Types2::ReportError(QStringLiteral("VoPacketMan.Class_Initialize ") + num(step) + kCrLf + description());
    }
}

VoPacketMan::~VoPacketMan() {
    shutdownManager();
}

// The destructor calls this too. Stopping the timer first means no tick can resend through a
// socket that is about to close.
void VoPacketMan::shutdownManager() {
    m_timer.setEnabled(false);
    m_udp.Close();
    m_pending.Clear();
}

// A DebugString handler may release the manager, so callers test the result before touching state
// again.
bool VoPacketMan::trace(const QString& text) {
    emit DebugString(text);
    return !released();
}

int VoPacketMan::Port() const {
    try {
        return m_udp.LocalPort();
    } catch (...) {
        report("VoPacketMan.Port(Get)");
        return 0;
    }
}

qint32 VoPacketMan::GetPending() {
    return m_pending.Count();
}

void VoPacketMan::LostTheConnection() {
    emit LostConnection();
}

void VoPacketMan::ResetSeqNum() {
    try {
        m_expectedSeq = 0;
        m_nextSeq = 0;
    } catch (...) {
        report("VoPacketMan.ResetSeqNum");
    }
}

// Returns the number in use and advances the counter, so the first datagram after ResetSeqNum
// carries 0 and the next carries UdpDatagram::next(0).
qint16 VoPacketMan::GetNextSeqNum() {
    try {
        const qint16 seq = m_nextSeq;
        m_nextSeq = UdpDatagram::next(m_nextSeq);
        return seq;
    } catch (...) {
        report("VoPacketMan.GetNextSeqNum");
        return 0;
    }
}

// Only the exact expected number is accepted and advances the counter. With 5 expected, 5 gives
// true and expects next(5); 4 or 7 give false and leave 5 expected.
bool VoPacketMan::InSequence(qint16 seq) {
    try {
        if (seq != m_expectedSeq) return false;
        m_expectedSeq = UdpDatagram::next(m_expectedSeq);
        return true;
    } catch (...) {
        report("VoPacketMan.InSequence");
        return false;
    }
}

// Only data and keep-alives pass through here, so only they reset the idle count; ACKs and
// firewall openers go straight to m_serverPort2.
void VoPacketMan::Send(const QByteArray& datagram) {
    try {
        m_udp.SendTo(m_serverIP, m_serverPort, datagram, -1);
        m_lastSendTick = m_ticks;
    } catch (...) {
        report("VoPacketMan.Send");
    }
}

// A datagram sent at tick 3 is first due again at tick 13. SentCount starts at 1 because the first
// send already happened.
void VoPacketMan::WaitForACK(qint16 seq, const QByteArray& datagram) {
    try {
        auto record = std::make_shared<PendingPacket>();
        record->Expires = m_ticks + kResendTicks;
        record->SetData(datagram);
        record->SentCount = 1;
        record->SeqNum = seq;
        m_pending.Add(record);
    } catch (...) {
        report("VoPacketMan.WaitForACK");
    }
}

// A new collection replaces m_pending rather than removing records in place; Timer_Timer holds its
// own copy of the list, so this replacement is never seen mid-loop.
void VoPacketMan::ACKReceived(qint16 seq) {
    try {
        if (!trace(QStringLiteral("R: ") + num(seq))) return;
        // Everything up to seq arrived; the comparison holds across the wrap of the numbers.
        platform::Collection2<Record> kept([](const QString& procedure) { Types2::ReportError(procedure); });
        for (const Record& record : m_pending)
            if (UdpDatagram::isAfter(record->SeqNum, seq)) kept.Add(record);
        m_pending = kept;
        trace(QStringLiteral("ACKr: ") + num(seq));
    } catch (...) {
        report("VoPacketMan.ACKReceived");
    }
}

void VoPacketMan::ClearACKList() {
    try {
        m_pending.Clear();
    } catch (...) {
        report("VoPacketMan.ClearACKList");
    }
}

// Ticks and idle time restart from zero, earlier pending records are dropped, and a firewall
// opener goes to the second port straight away.
void VoPacketMan::PreLogin(quint32 IP, int Port, int Port2) {
    try {
        ResetSeqNum();
        m_serverIP = IP;
        m_serverPort = quint16(Port);
        m_serverPort2 = quint16(Port2);
        m_ticks = 0;
        // Idle time counts from this start, also when the manager ran before.
        m_lastSendTick = 0;
        m_timer.setEnabled(true);
        ClearACKList();
        m_udp.SendTo(m_serverIP, m_serverPort2, UdpDatagram::firewallOpener(), -1);
    } catch (...) {
        report("VoPacketMan.PreLogin");
    }
}

// Sequence counters stay as they are until the next PreLogin resets them.
void VoPacketMan::PostLogout() {
    try {
        ClearACKList();
        m_timer.setEnabled(false);
        m_serverIP = 0;
        m_serverPort = 0;
        m_serverPort2 = 0;
    } catch (...) {
        report("VoPacketMan.PostLogout");
    }
}

// The record keeps the same bytes that went out, so a resend repeats the datagram exactly, number
// included.
void VoPacketMan::SendPacket(const QByteArray& Packet, bool /*IsKeepAlive*/) {
    try {
        const qint16 seq = GetNextSeqNum();
        const QByteArray datagram = UdpDatagram::data(seq, Packet);
        Send(datagram);
        WaitForACK(seq, datagram);
    } catch (...) {
        report("VoPacketMan.SendPacket");
    }
}

// A keep-alive is numbered and awaits an ACK like data, so an unanswered keep-alive can also end
// the session.
void VoPacketMan::SendKeepAlive() {
    int step = 1;
    try {
        const qint16 seq = GetNextSeqNum();
        step = 2;
        const QByteArray datagram = UdpDatagram::keepAlive(seq);
        step = 3;
        Send(datagram);
        step = 4;
        WaitForACK(seq, datagram);
        step = 5;
        trace(QStringLiteral("Keep alive sent"));
    } catch (...) {
        Types2::ReportError(QStringLiteral("VoPacketMan.SendKeepAlive - ") + num(step) + QStringLiteral(" - ") +
                            description());
    }
}

// The flag is cleared before sending, so a failed send is not retried until another datagram
// arrives.
void VoPacketMan::SendACK() {
    int step = 1;
    try {
        m_ackDue = false;
        step = 2;
        // The last in-order number received: with 8 expected it acknowledges 7; with 0 expected
        // the 16-bit subtraction wraps to 0xFFFF, which is -1 as qint16.
        const qint16 n = qint16(quint16(quint16(m_expectedSeq) - 1u));
        step = 3;
        m_udp.SendTo(m_serverIP, m_serverPort2, UdpDatagram::ack(n), -1);
        step = 4;
        trace(QStringLiteral("ACKs:") + num(n));
    } catch (...) {
        Types2::ReportError(QStringLiteral("VoPacketMan.SendACK") + num(step) + kCrLf + description());
    }
}

// With one send at tick 0: resends at ticks 10, 20, 30, 40 and 50 bring SentCount to 6, and at
// tick 60 the session is given up.
void VoPacketMan::Timer_Timer() {
    try {
        ++m_ticks;
        // Each record is due again 10 ticks after its previous due tick.
        const QList<Record> records = m_pending.Collection();
        for (const Record& record : records) {
            if (record->Expires > m_ticks) continue;
            if (record->SentCount >= kMaxSends) {
                PostLogout();
                LostTheConnection();
                // The channel is stopped: nothing more is sent at this tick.
                return;
            }
            if (!trace(QStringLiteral("Resend: ") + num(record->SeqNum) + QStringLiteral(" (") +
                       num(record->SentCount + 1) + QStringLiteral(")")))
                return;
            if (!m_timer.Enabled()) return;  // logged out from inside the trace
            QByteArray datagram;
            record->GetData(datagram);
            Send(datagram);
            record->Expires += kResendTicks;
            ++record->SentCount;
        }
        // A timeout of 0 or less sends no openers; with 30 they go out at ticks 30, 60, 90 and so
        // on.
        if (m_firewallTimeout > 0 && m_ticks % m_firewallTimeout == 0) {
            if (!trace(QStringLiteral("Sending Firewall Opener")) || !m_timer.Enabled()) return;
            m_udp.SendTo(m_serverIP, m_serverPort2, UdpDatagram::firewallOpener(), -1);
        }
        if (m_ackDue) SendACK();
        if (released() || !m_timer.Enabled()) return;
        // With the last send at tick 5, a keep-alive goes out at tick 126, and its own Send
        // restarts the count.
        if (m_ticks > m_lastSendTick + kIdleTicks) SendKeepAlive();
    } catch (...) {
        report("VoPacketMan.Timer_Timer");
    }
}

// Datagrams are matched on the sender's address only, not on its port.
void VoPacketMan::UDP_DataReceived(quint32 FromIP, int FromPort, const QByteArray& data) {
    int step = 1;
    try {
        // A datagram too short to have a kind byte is looked at only when it comes
        // from the server (where its header read fails and is reported).
        if (data.size() > 1 &&
            !trace(QStringLiteral("Data: ") + num(quint8(data.at(1))) + QStringLiteral("size: ") + num(data.size())))
            return;
        step = 2;
        if (FromIP != m_serverIP) {
            trace(QStringLiteral("Received from:") + Nodrix::Util::IPToText(FromIP) + QStringLiteral(" instead of: ") +
                  Nodrix::Util::IPToText(m_serverIP));
            return;
        }
        step = 3;
        const UdpDatagram::Parsed datagram = UdpDatagram::parse(data);
        if (datagram.isAck) {
            step = 4;
            ACKReceived(datagram.seq);
            return;
        }
        step = 5;
        if (InSequence(datagram.seq)) {
            // A payload whose size is not a multiple of 8 is only traced and is still delivered.
            if (datagram.payload.size() % 8 != 0 &&
                !trace(QStringLiteral("Received a packet of ") + num(datagram.payload.size()) + QStringLiteral(" bytes")))
                return;
            emit PacketReceived(datagram.payload);
        } else {
            // A repeated or a future number: the server is told again how far we are.
            if (!trace(QStringLiteral("Discarded pq: ") + num(datagram.seq) + QStringLiteral(" - Port: ") + num(FromPort)))
                return;
        }
        // Set for delivered and for discarded data alike, so the next tick sends one cumulative
        // ACK.
        m_ackDue = true;
    } catch (...) {
        Types2::ReportError(QStringLiteral("VoPacketMan.UDP_DataReceived: ") + num(step) + QStringLiteral(" - ") +
                            description());
    }
}

// Stopping the timer here means Timer_Timer cannot give up later and report the loss a second
// time.
void VoPacketMan::UDP_SocketError(int Error) {
    if (!trace(QStringLiteral("UDP ERROR: ") + num(Error))) return;
    // The connection is reported lost once: a later give-up must not report it again.
    m_timer.setEnabled(false);
    LostTheConnection();
}

}  // namespace Pelorin
