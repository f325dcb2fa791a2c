/*
 * Sends the login packet over UDP to kLoginPort and waits for one reply from the login IP, driven
 * by a tick timer. SendLogin stores the packet and target, arms the timer and sends once. Each
 * Timer_Timer tick counts m_elapsed up, resends every m_retryEvery ticks, starts a lookup of the
 * backup domain at half of m_lTimeOut, and emits LoginFailed once m_lTimeOut is reached.
 * HostResolved swaps in the resolved address or fails, the first datagram from the current login
 * IP ends the wait with LoginReply, and m_waiting makes late lookups and late replies do nothing.
 */
#include "transport/VoLoginPacketMan.h"

#include "platform/Error.h"
#include "transport/Types2.h"
#include "transport/UdpDatagram.h"

#include <cmath>

namespace Pelorin {

namespace {

QString description() {
    return platform::toError(std::current_exception(), QStringLiteral("Pelorin")).description();
}

// LTimeOut / 2 rounded with halves to the even neighbour: 20 for 39, 40 and 41.
qint32 halfOf(qint16 timeOut) {
    return qint32(std::nearbyint(double(timeOut) / 2.0));
}

}  // namespace

VoLoginPacketMan::VoLoginPacketMan(QObject* parent) : LoginManager(parent), m_udp(this), m_timer(this) {
    // step records how far construction got, and the error report quotes it.
    int step = 1;
    try {
        m_timer.setObjectName(QStringLiteral("Timer"));
        connect(&m_timer, &Tickwell::TickTimer::Timer, this, [this](int) { Timer_Timer(); });
        connect(&m_udp, &Nodrix::UdpSocket::DataReceived, this,
                [this](quint32 ip, int port, const QByteArray& data) { UDP_DataReceived(ip, port, data); });
        step = 2;
        m_timer.setInterval(kTickMs);
        step = 3;
        // A bind failure is reported in the catch below rather than thrown out, so construction
        // still completes.
        if (!m_udp.Bind(0, 0))
            throw platform::Error(10048, QStringLiteral("The datagram socket could not be opened"),
                                  QStringLiteral("Pelorin"));
    } catch (...) {
        Types2::ReportError(QStringLiteral("VoLoginPacketMan.Class_Initialize - ") + QString::number(step) +
                            QStringLiteral(" - ") + description());
    }
}

VoLoginPacketMan::~VoLoginPacketMan() {
    // Shutdown disables the timer before closing the socket, so no tick sends on a closed socket.
    shutdownManager();
}

void VoLoginPacketMan::shutdownManager() {
    m_timer.setEnabled(false);
    m_waiting = false;
    m_udp.Close();
}

bool VoLoginPacketMan::SendLogin(const QByteArray& data, quint32 LoginIP, const QString& BackupDomain) {
    try {
        m_packet = data;
        m_loginIP = LoginIP;
        m_backupDomain = BackupDomain;
        m_waiting = true;
        m_timer.setEnabled(true);
        // Without a first send the counter stays, so the first tick sends again.
        if (m_udp.LocalPort() >= 1 && m_udp.SendTo(m_loginIP, UdpDatagram::kLoginPort, m_packet, -1)) {
            // Counting starts at 1 after the first send, so with m_retryEvery of 5 the ticks at 5,
            // 10 and so on resend.
            m_elapsed = 1;
            return true;
        }
        return false;
    } catch (...) {
        return false;
    }
}

void VoLoginPacketMan::Retry() {
    try {
        // Retry re-arms without resetting m_elapsed, so if the timeout was already reached the
        // next tick fails at once.
        m_waiting = true;
        m_timer.setEnabled(true);
    }
    PASS_ON_LIB("VoLoginPacketMan.Retry", "Pelorin")
}

void VoLoginPacketMan::fail() {
    // The attempt is over: no more sends, and no second LoginFailed.
    m_timer.setEnabled(false);
    m_waiting = false;
    emit LoginFailed();
}

void VoLoginPacketMan::Timer_Timer() {
    try {
        // With m_lTimeOut 40, the tick that finds m_elapsed at 40 fails the login instead of
        // sending.
        if (m_elapsed >= m_lTimeOut) {
            fail();
            return;
        }
        // The lookup starts on exactly one tick, when m_elapsed equals the half: tick 20 for a
        // timeout of 40.
        if (m_elapsed == halfOf(m_lTimeOut) && !m_backupDomain.isEmpty()) {
            emit DebugString(QStringLiteral("Solving backup: ") + m_backupDomain);
            // released() is checked after each emit because the signal's handlers run before emit
            // returns, and nothing is used once the manager is released.
            if (released()) return;
            Nodrix::Util::ResolveHostAsync(m_backupDomain, this);
        }
        // An m_retryEvery of 0 or less turns off periodic resends.
        if (m_retryEvery > 0 && m_elapsed % m_retryEvery == 0) {
            emit DebugString(QStringLiteral("Retrying"));
            if (released()) return;
            m_udp.SendTo(m_loginIP, UdpDatagram::kLoginPort, m_packet, -1);
        }
        ++m_elapsed;
    } catch (...) {
        Types2::ReportError(QStringLiteral("VoLoginPacketMan.Timer_Timer"));
    }
}

void VoLoginPacketMan::HostResolved(QString Name, quint32 IP) {
    try {
        emit DebugString(QStringLiteral("Host resolved: ") + Name + QStringLiteral("(") + Nodrix::Util::IPToText(IP) +
                         QStringLiteral(")"));
        if (released() || !m_waiting) return;  // a late answer changes nothing any more
        // A name of "error" marks a failed lookup and ends the attempt.
        if (Name != QLatin1String("error"))
            m_loginIP = IP;
        else
            fail();
    } catch (...) {
        Types2::ReportError(QStringLiteral("VoLoginPacketMan.HostResolved"));
    }
}

void VoLoginPacketMan::UDP_DataReceived(quint32 FromIP, int /*FromPort*/, const QByteArray& data) {
    try {
        // One reply per login: a copy the server sent for a resend is not a second reply.
        if (FromIP != m_loginIP || !m_waiting) return;
        m_timer.setEnabled(false);
        m_waiting = false;
        emit LoginReply(data);
    } catch (...) {
        Types2::ReportError(QStringLiteral("VoLoginPacketMan.UDP_DataReceived"));
    }
}

}  // namespace Pelorin
