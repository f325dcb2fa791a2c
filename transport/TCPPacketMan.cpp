/*
 * Carries data packets over the socket the login left open, which m_timerTCP polls. PreLogin2
 * starts the poll. Each tick drops expired pending packets, checks and sends keep-alives, then
 * reads one step of a frame through m_reader and emits PacketReceived for a finished frame.
 * SendPacket queues every packet before sending it, so packets outlast a lost connection.
 * LostTheConnection chooses between a teardown after logout, one reconnection run by
 * m_timerTCPRecon, and giving up with LostConnection. A successful reconnection resends the queue.
 */
#include "transport/TCPPacketMan.h"

#include "platform/Clock.h"
#include "transport/ReportTrail.h"
#include "transport/TcpFrame.h"
#include "transport/TransportSettings.h"
#include "transport/Types2.h"

namespace Pelorin {

namespace {

// Called only inside catch handlers, where std::current_exception holds the failure that
// reportTrail describes.
void report(const char* where, int step) {
    Types2::ReportError(reportTrail(QLatin1String(where), step, std::current_exception()));
}

// Reporter handed to the pending collections; it passes their text on unchanged.
void reportCollection(const QString& procedure) {
    Types2::ReportError(procedure);
}

QString num(qint64 v) {
    return QString::number(v);
}

}  // namespace

TCPPacketMan::TCPPacketMan(QObject* parent)
    : DataManager(parent), m_pendingQueue(reportCollection) {
    try {
        connect(&m_timerTCP, &Tickwell::TickTimer::Timer, this, [this](int) { TimerTCP_Timer(); });
        connect(&m_timerTCPRecon, &Tickwell::TickTimer::Timer, this, [this](int) { TimerTCPRecon_Timer(); });
        // The first tick after the login sends a keep-alive at once.
        m_lastKeepAlive = qint32(quint32(platform::Clock::tickCount()) - quint32(kFirstKeepAliveBackMs));
    } catch (...) {
        report("TCPPacketMan.Class_Initialize", 1);
    }
}

TCPPacketMan::~TCPPacketMan() {
    shutdownManager();
}

void TCPPacketMan::shutdownManager() {
    m_timerTCP.setEnabled(false);
    m_timerTCPRecon.setEnabled(false);
    closeSocket();
}

void TCPPacketMan::closeSocket() {
    // A socket the login manager's release already closed stays closed.
    if (m_tcp) m_tcp->close(false);
}

bool TCPPacketMan::HasConnectionDropped(Wirelet::SOCKET s) {
    try {
        return Types2::HasConnectionDropped(s);
    }
    PASS_ON_LIB("TCPPacketMan.HasConnectionDropped", "Pelorin")
}

// Checks the first sz bytes. An sz above the size throws error 9, and an sz of 0 or less returns
// true.
bool TCPPacketMan::IsZeroes(const QByteArray& data, int sz) {
    if (sz > data.size())
        throw platform::Error(9, QStringLiteral("Subscript out of range"), QStringLiteral("Pelorin"));
    for (int i = 0; i < sz; ++i)
        if (data[i] != '\0') return false;
    return true;
}

bool TCPPacketMan::PostData3(int cmd, const QByteArray& data) {
    try {
        const QByteArray frame = TcpFrame::clientFrame(cmd, data);
        const int sent = Wirelet::intsend(sock(), frame.constData(), int(frame.size()), 0);
        // A send of 0 bytes also counts as failure; any other count, even one short of the frame,
        // counts as sent.
        return sent != Wirelet::kSocketError && sent != 0;
    } catch (...) {
        report("TCPPacketMan.PostData3", 1);
        return false;
    }
}

// Only the session id is used; the address and ports are ignored. Frames are not polled before
// this call starts the reading.
void TCPPacketMan::PreLogin2(qint32 IdSesion, quint32 /*IP*/, int /*Port*/, int /*Port2*/) {
    try {
        m_sessionId = IdSesion;
        emit DebugString(QStringLiteral("Id: ") + num(IdSesion));
        if (released()) return;
        m_timerTCP.setInterval(kReadMs);
        m_timerTCP.setEnabled(true);
    } catch (...) {
        report("TCPPacketMan.PreLogin2", 1);
    }
}

void TCPPacketMan::PostLogout() {
    try {
        // From now on any loss tears down instead of reconnecting, and resume in readFrameStep no
        // longer restarts the poll.
        m_loggedOut = true;
        m_timerTCP.setEnabled(false);
        m_timerTCPRecon.setEnabled(false);
    } catch (...) {
        report("TCPPacketMan.PostLogout", 1);
    }
}

void TCPPacketMan::SendPacket2(qint32 /*idSession*/, const QByteArray& Packet, bool IsKeepAlive) {
    try {
        SendPacket(Packet, IsKeepAlive);
    } catch (...) {
        report("TCPPacketMan.SendPacket2", 1);
    }
}

void TCPPacketMan::SendPacket(const QByteArray& Packet, bool /*IsKeepAlive*/) {
    int step = 1;
    try {
        // A frame cannot carry it: refused here, so it neither fails the send nor
        // costs the connection.
        if (Packet.size() > TcpFrame::kMaxDataBytes) {
            emit DebugString(QStringLiteral("Packet too large: ") + num(Packet.size()));
            return;
        }
        // Queued before sending, with an expiry kResendWindowMs ahead, so a failed send leaves the
        // packet for the resend after a reconnection.
        PendingPacket pending;
        pending.Expires = qint32(quint32(platform::Clock::tickCount()) + quint32(kResendWindowMs));
        pending.SetData(Packet);
        m_pendingQueue.Add(pending);
        step = 2;
        emit DebugString(QStringLiteral("Pending packets: ") + num(m_pendingQueue.Count()));
        step = 3;
        if (!PostData3(TcpFrame::TcpCmdData, Packet)) {
            const int error = Wirelet::intWSAGetLastError();
            emit DebugString(QStringLiteral("PostData3 FAILED: ") + num(error));
            // The failure starts the reconnection, or gives up when one is already running.
            LostTheConnection();
            return;
        }
        emit DebugString(QStringLiteral("PostData3 OK"));
    } catch (...) {
        report("TCPPacketMan.SendPacket", step);
    }
}

// The outcome depends on state. After PostLogout, a quiet teardown also drops the pending queue.
// On a first loss, the read poll stops and the reconnection timer is armed after
// kReconnectDelayMs. On a loss during reconnection, the final teardown emits LostConnection.
void TCPPacketMan::LostTheConnection() {
    if (m_loggedOut) {
        m_timerTCP.setEnabled(false);
        m_timerTCPRecon.setEnabled(false);
        closeSocket();
        m_pendingQueue.Clear();
        return;
    }
    if (!m_reconnecting) {
        // Cleared so that the reconnected socket does not inherit an unanswered keep-alive.
        m_keepAliveSent = 0;
        emit DebugString(QStringLiteral("Trying to reconnect"));
        m_reconnecting = true;
        m_timerTCP.setEnabled(false);
        m_timerTCPRecon.setInterval(kReconnectDelayMs);
        // A released manager stays in reconnect mode with no timer armed.
        m_timerTCPRecon.setEnabled(!released());
        return;
    }
    m_timerTCP.setEnabled(false);
    m_timerTCPRecon.setEnabled(false);
    closeSocket();
    m_lost = true;
    emit LostConnection();
    m_pendingQueue.Clear();
}

void TCPPacketMan::TimerTCP_Timer() {
    int step = 1;
    try {
        const qint32 now = platform::Clock::tickCount();
        step = 2;
        // Packets that stay go to a new collection, decided by elapsed(now, Expires). The queue is
        // replaced only at step 5, after the keep-alive check.
        platform::Collection2<PendingPacket> kept(reportCollection);
        for (const PendingPacket& p : m_pendingQueue) {
            if (elapsed(now, p.Expires) > 0)
                kept.Add(p);
            else
                emit DebugString(QStringLiteral("Remove: ") + num(p.Expires) + QStringLiteral(" - ") + num(now));
        }
        step = 3;
        unsigned long waiting = 0;
        Wirelet::intioctlsocket(sock(), Wirelet::kFIONREAD, &waiting);
        step = 4;
        // m_keepAliveSent is nonzero while a keep-alive waits for an answer; waiting too long
        // counts as a lost connection.
        if (m_keepAliveSent != 0 && elapsed(m_keepAliveSent, platform::Clock::tickCount()) > kKeepAliveAnswerMs) {
            emit DebugString(QStringLiteral("KA Not received: ") + num(qint64(waiting)));
            LostTheConnection();
            return;
        }
        step = 5;
        m_pendingQueue = kept;
        step = 6;
        // The poll stops for the rest of the tick. The resume in readFrameStep turns it back on
        // when reading may go on.
        m_timerTCP.setEnabled(false);
        step = 7;
        if (HasConnectionDropped(sock())) {
            emit DebugString(QStringLiteral("Dropped detected"));
            LostTheConnection();
            return;
        }
        step = 8;
        const qint32 tick = platform::Clock::tickCount();
        // A keep-alive goes out every kKeepAliveMs and stays outstanding until readFrameStep
        // finishes a frame.
        if (elapsed(m_lastKeepAlive, tick) >= kKeepAliveMs) {
            emit DebugString(QStringLiteral("Keep Alive Sent!"));
            // Never 0: 0 means "no keep-alive outstanding".
            m_keepAliveSent = m_lastKeepAlive = tick == 0 ? 1 : tick;
            const QByteArray keepAlive = TcpFrame::keepAlive();
            // A partial send of the keep-alive is a loss.
            if (Wirelet::intsend(sock(), keepAlive.constData(), int(keepAlive.size()), 0) != keepAlive.size()) {
                emit DebugString(QStringLiteral("TCP: res <> 2"));
                LostTheConnection();
                return;
            }
            if (HasConnectionDropped(sock())) {
                emit DebugString(QStringLiteral("Dropped detected2"));
                LostTheConnection();
                return;
            }
        }
        step = 9;
        readFrameStep();
    } catch (...) {
        report("TCPPacketMan.TimerTCP_Timer", step);
    }
}

void TCPPacketMan::readFrameStep() {
    // Restarts the poll only while the manager is not logged out, lost, reconnecting or released,
    // so a PacketReceived handler or a loss cannot revive it.
    const auto resume = [this] {
        if (!m_loggedOut && !m_lost && !m_reconnecting && !released()) m_timerTCP.setEnabled(true);
    };
    unsigned long waiting = 0;
    const int rc = Wirelet::intioctlsocket(sock(), Wirelet::kFIONREAD, &waiting);
    const qint64 n = qint64(waiting);
    // Between frames, once more than 2 bytes are waiting, the 2 length bytes are read and fed to
    // m_reader, and the tick ends; the body is read on later ticks.
    if (!m_reader.inFrame()) {
        if (rc == Wirelet::kSocketError) {
            emit DebugString(QStringLiteral("TCP: FIONREAD Failed"));
            LostTheConnection();
            return;
        }
        if (n <= TcpFrame::kLengthBytes) {
            resume();
            return;
        }
        QByteArray header(TcpFrame::kLengthBytes, '\0');
        const int r = Wirelet::intrecv(sock(), header.data(), TcpFrame::kLengthBytes, 0);
        if (r != TcpFrame::kLengthBytes) {
            emit DebugString(QStringLiteral("TCP: Recon read fail"));
            LostTheConnection();
            return;
        }
        m_reader.feed(header);
        emit DebugString(QStringLiteral("New packet : ") + num(m_util.GetInt16(header, 0)));
        // A length of 0 or less carries nothing: the reader skips it and goes on.
        resume();
        return;
    }
    emit DebugString(QStringLiteral("Pending: ") + num(n));
    // Within a frame, min(n, m_reader.wanted()) bytes are read. With 100 waiting and wanted() at
    // 30, 30 are read and the rest wait for later ticks.
    if (rc == Wirelet::kSocketError) {
        emit DebugString(QStringLiteral("TCP: Recon on FIONREAD fail"));
        LostTheConnection();
        return;
    }
    int r = 0;
    QList<TcpFrameReader::Frame> frames;
    if (n > 0) {
        const int k = int(qMin<qint64>(n, m_reader.wanted()));
        QByteArray chunk(k, '\0');
        r = Wirelet::intrecv(sock(), chunk.data(), k, 0);
        if (r == Wirelet::kSocketError) {
            emit DebugString(QStringLiteral("TCP: Recon read fail"));
            LostTheConnection();
            return;
        }
        const int length = m_reader.length();
        // r may be below k, so only the bytes actually received go to the reader.
        frames = m_reader.feed(chunk.left(r));
        if (frames.isEmpty()) {
            emit DebugString(QStringLiteral("Fragment: ") + num(r) + QStringLiteral(" (") + num(length) +
                             QStringLiteral(")") + QStringLiteral(" - ") + num(n));
        }
    } else {
        // Nothing is waiting inside the frame, so there is only a trace and the poll resumes.
        emit DebugString(QStringLiteral("Fragment: ") + num(r) + QStringLiteral(" (") + num(m_reader.length()) +
                         QStringLiteral(")") + QStringLiteral(" - ") + num(n));
    }
    if (!frames.isEmpty()) {
        // Any complete frame answers an outstanding keep-alive.
        m_keepAliveSent = 0;
        emit DebugString(QStringLiteral("Read: ") + num(r) + QStringLiteral(" of ") + num(n) + QStringLiteral(" - ") +
                         num(m_keepAliveSent));
        // A handler of the signal may release the manager; after a release the tick stops here
        // without restarting the poll.
        if (released()) return;
        emit PacketReceived(frames.first().payload);
        if (released()) return;
    }
    resume();
}

// Runs the reconnection in two phases kept apart by m_sentReconnect. The first makes a new socket,
// connects to TCPSERVER and sends the reconnect frame carrying m_thePort. The second polls every
// kReconnectPollMs for the reply until kReconnectTimeOutMs has passed. Any failure goes to
// LostTheConnection, which gives up because m_reconnecting is still set.
void TCPPacketMan::TimerTCPRecon_Timer() {
    int step = 1;
    try {
        // The timer is disarmed on entry, and each path that waits arms it again.
        m_timerTCPRecon.setEnabled(false);
        TransportSettings& settings = TransportSettings::instance();
        if (!m_sentReconnect) {
            step = 2;
            Wirelet::sockaddr_in address{};
            address.sin_family = 2;
            address.sin_addr = Nodrix::Util::TextToIP(settings.TCPSERVER);
            address.sin_port = quint16(Nodrix::Util::PortToNet(settings.tcpPort()));
            emit DebugString(QStringLiteral("ReConnect to:") + settings.TCPSERVER + QStringLiteral(":") +
                             num(settings.TCPPORT));
            step = 3;
            const Wirelet::SOCKET s = Wirelet::intsocket(2, 1, 0);
            // The old socket is closed only after m_tcp holds the new one, and any other holder of
            // the old SharedSocket sees it closed too.
            SocketRef previous = m_tcp;
            m_tcp = std::make_shared<SharedSocket>(s);
            if (previous) previous->close(false);
            // A new connection starts the reader afresh: a frame begun on the old one
            // cannot go on here.
            m_reader.reset();
            emit DebugString(QStringLiteral("Reuse Socket: ") + num(s));
            step = 4;
            if (s == Wirelet::kInvalidSocket || Wirelet::intconnect(s, &address, 16) == Wirelet::kSocketError) {
                const int error = Wirelet::intWSAGetLastError();
                emit DebugString(QStringLiteral("ConnectFailed: ") + num(error));
                LostTheConnection();
                return;
            }
            step = 5;
            if (!PostData3(TcpFrame::TcpCmdReconnect, TcpFrame::reconnectData(m_thePort))) {
                const int error = Wirelet::intWSAGetLastError();
                emit DebugString(QStringLiteral("Reconnect not sent with error: ") + num(error));
                LostTheConnection();
                return;
            }
            emit DebugString(QStringLiteral("Packet sent: ") + num(Wirelet::intWSAGetLastError()));
            m_sentReconnect = true;
            m_reconnectSent = platform::Clock::tickCount();
            m_timerTCPRecon.setInterval(kReconnectPollMs);
            m_timerTCPRecon.setEnabled(!released());
            return;
        }
        step = 6;
        if (elapsed(m_reconnectSent, platform::Clock::tickCount()) > kReconnectTimeOutMs) {
            emit DebugString(QStringLiteral("Reconnection Timeout, Socket: ") + num(sock()));
            LostTheConnection();
            return;
        }
        step = 7;
        if (HasConnectionDropped(sock())) {
            emit DebugString(QStringLiteral("Reconnection Socket has dropped, Socket: ") + num(sock()) +
                             QStringLiteral(", ERROR: ") + num(Wirelet::intWSAGetLastError()));
            LostTheConnection();
            return;
        }
        step = 8;
        unsigned long waiting = 0;
        if (Wirelet::intioctlsocket(sock(), Wirelet::kFIONREAD, &waiting) == Wirelet::kSocketError) {
            emit DebugString(QStringLiteral("IOCTLERROR: ") + num(Wirelet::intWSAGetLastError()) +
                             QStringLiteral(" socket: ") + num(sock()));
            LostTheConnection();
            return;
        }
        // More than 2 bytes must be waiting; until then the poll is re-armed.
        if (waiting <= unsigned(TcpFrame::kLengthBytes)) {
            m_timerTCPRecon.setInterval(kReconnectPollMs);
            m_timerTCPRecon.setEnabled(!released());
            return;
        }
        step = 9;
        QByteArray answer(kReconnectReplyBytes, '\0');
        const int got = Wirelet::intrecv(sock(), answer.data(), kReconnectReplyBytes, 0);
        // The reply is kReconnectReplyBytes bytes long, and its byte at index 2 must equal
        // kReconnectAccepted; a short read or any other value is a loss.
        if (got < kReconnectReplyBytes || quint8(answer[2]) != TcpFrame::kReconnectAccepted) {
            emit DebugString(QStringLiteral("Received: ") + num(got < kReconnectReplyBytes ? -1 : quint8(answer[2])));
            LostTheConnection();
            return;
        }
        step = 10;
        emit DebugString(QStringLiteral("Connection Succesfully Reused: ") + num(m_pendingQueue.Count()) +
                         QStringLiteral(" pending packets"));
        // Leaving reconnect mode before resending lets a failed resend start a fresh reconnection
        // through LostTheConnection.
        m_reconnecting = false;
        m_sentReconnect = false;
        // The queue is copied and cleared because SendPacket queues each packet again with a new
        // expiry.
        const QList<PendingPacket> resend = m_pendingQueue.Collection();
        m_pendingQueue.Clear();
        for (int i = 0; i < resend.size(); ++i) {
            QByteArray data;
            resend[i].GetData(data);
            SendPacket(data);
            // Take three packets A, B and C where the send of B fails. SendPacket has already
            // queued A and B, and C is appended here. The queue then holds all three for the next
            // attempt.
            if (m_reconnecting || m_lost || m_loggedOut || released()) {
                // A resend failed: what is left waits for the next attempt as it is.
                for (int j = i + 1; j < resend.size(); ++j) m_pendingQueue.Add(resend[j]);
                return;
            }
        }
        m_timerTCP.setInterval(kReadMs);
        m_timerTCP.setEnabled(true);
    } catch (...) {
        report("TCPPacketMan.TimerTCPRecon_Timer", step);
    }
}

}  // namespace Pelorin
