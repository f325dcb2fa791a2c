/*
 * Runs the login over a blocking TCP socket that two tick timers poll. InitServer resets the
 * backup state and calls DoLogin, which connects, sends the pre-login frame and starts m_timerTCP.
 * TimerTCP_Timer reads the first whole frame as the pre-login answer and the next as the login
 * reply. SendLogin is meant to follow PreLoginReply, since until then any frame read counts as a
 * pre-login answer. A failed connection and the login timeout both go through timerTimeout_Timer,
 * which moves to the backup gateway once and otherwise raises LoginFailed.
 */
#include "transport/TCPLoginPacketMan.h"

#include "transport/ReportTrail.h"
#include "transport/TcpFrame.h"
#include "transport/TransportSettings.h"
#include "transport/Types2.h"

#include <QPointer>

namespace Pelorin {

namespace {

// Must run inside a catch handler: std::current_exception gives the failure being handled, and
// reportTrail turns it into the reported text.
void report(const char* where, int step) {
    Types2::ReportError(reportTrail(QLatin1String(where), step, std::current_exception()));
}

}  // namespace

TCPLoginPacketMan::TCPLoginPacketMan(QObject* parent) : LoginManager(parent) {
    connect(&m_timerTCP, &Tickwell::TickTimer::Timer, this, [this](int) { TimerTCP_Timer(); });
    connect(&m_timerTimeout, &Tickwell::TickTimer::Timer, this, [this](int ms) {
        // The tick has no caller to pass a failure to: it is reported here.
        try {
            timerTimeout_Timer(ms);
        } catch (...) {
            report("TCPLoginPacketMan.timerTimeout_Timer", 1);
        }
    });
}

TCPLoginPacketMan::~TCPLoginPacketMan() {
    shutdownManager();
}

void TCPLoginPacketMan::shutdownManager() {
    m_timerTCP.setEnabled(false);
    m_timerTimeout.setEnabled(false);
    // Closed here only when neither the data manager nor a reconnection closed it.
    if (m_tcp) m_tcp->close(true);
}

int TCPLoginPacketMan::Port() const {
    return m_preLoginPort;
}

void TCPLoginPacketMan::RaiseLoginFailed() {
    // The socket error code is read first, before any handler of the signal can make socket calls
    // of its own.
    m_lastError = Wirelet::intWSAGetLastError();
    m_timerTimeout.setEnabled(false);
    m_timerTCP.setEnabled(false);
    emit LoginFailed();
}

void TCPLoginPacketMan::RaiseLoginFailed2(const QString& ss) {
    m_lastError = Wirelet::intWSAGetLastError();
    m_timerTimeout.setEnabled(false);
    // A failed attempt reads nothing more: a late reply must not follow LoginFailed.
    m_timerTCP.setEnabled(false);
    if (!ss.isEmpty()) emit DebugString(ss + QStringLiteral(", Error: ") + QString::number(m_lastError));
    // After a release the debug line still goes out, but LoginFailed does not.
    if (released()) return;
    emit LoginFailed();
}

bool TCPLoginPacketMan::sendFrame(const QByteArray& frame) {
    // Only SOCKET_ERROR counts as failure; a send that took fewer bytes than the frame still
    // returns true.
    return Wirelet::intsend(sock(), frame.constData(), int(frame.size()), 0) != Wirelet::kSocketError;
}

bool TCPLoginPacketMan::PostData4(int cmd) {
    try {
        return sendFrame(TcpFrame::clientFrame(cmd));
    } catch (...) {
        report("TCPLoginPacketMan.PostData4", 1);
        return false;
    }
}

bool TCPLoginPacketMan::PostData3(int cmd, const QByteArray& data) {
    try {
        return sendFrame(TcpFrame::clientFrame(cmd, data));
    } catch (...) {
        report("TCPLoginPacketMan.PostData3", 1);
        return false;
    }
}

void TCPLoginPacketMan::InitServer() {
    try {
        // Each new login starts on the main gateway with every backup wait available:
        // m_alternatePasses is reset only here.
        m_alternatePasses = 0;
        m_usingBackup = false;
        DoLogin(Nodrix::Util::TextToIP(TransportSettings::instance().TCPSERVER));
    } catch (...) {
        RaiseLoginFailed2(QStringLiteral("InitServer"));
    }
}

void TCPLoginPacketMan::DoLogin(quint32 ip) {
    try {
        // The reader of the connection being replaced stops with it.
        m_timerTCP.setEnabled(false);
        const Wirelet::SOCKET s = Wirelet::intsocket(2, 1, 0);
        // Closing through SharedSocket does nothing when the data manager has already closed the
        // same socket.
        if (m_tcp) m_tcp->close(true);
        m_tcp = std::make_shared<SharedSocket>(s);
        emit DebugString(QStringLiteral("Created socket: ") + QString::number(s));
        if (released()) return;
        bool connected = false;
        if (s != Wirelet::kInvalidSocket) {
            Wirelet::sockaddr_in address{};
            address.sin_family = 2;
            address.sin_port = quint16(Nodrix::Util::PortToNet(TransportSettings::instance().tcpPort()));
            address.sin_addr = ip;
            if (Wirelet::intconnect(s, &address, 16) == Wirelet::kSocketError) {
                emit DebugString(QStringLiteral("Failed to connect socket:") + QString::number(s));
                if (released()) return;
            } else {
                // Cleared before the send, so the first whole frame read afterwards is taken as
                // the pre-login answer.
                m_preLoginDone = false;
                connected = PostData4(TcpFrame::TcpCmdPreLogin);
            }
        }
        if (connected) {
            m_timerTCP.setInterval(kPreLoginReadMs);
            m_timerTCP.setEnabled(true);
            return;
        }
        // Reached when creation, connect or the pre-login send failed. The alternation then tries
        // the backup with a first wait of kFirstBackupWaitMs, or fails the login when already on
        // the backup.
        timerTimeout_Timer(kFirstBackupWaitMs);
    }
    PASS_ON_LIB("TCPLoginPacketMan.DoLogin", "Pelorin")
}

void TCPLoginPacketMan::timerTimeout_Timer(int Milliseconds) {
    try {
        m_timerTimeout.setEnabled(false);
        TransportSettings& settings = TransportSettings::instance();
        // A failure while on the backup ends the login, so the backup is tried only once per
        // InitServer.
        if (m_usingBackup) {
            RaiseLoginFailed2(QStringLiteral("Alternate By timer"));
            return;
        }
        if (settings.TCPBACKUPSERVER.isEmpty()) {
            RaiseLoginFailed2(QStringLiteral("BACKUP is \"\""));
            return;
        }
        if (!TransportSettings::solved(settings.TcpBackupSolver)) {
            // Waits for the backup name to resolve. At most four waits are allowed per InitServer
            // (passes 0 to 3), each twice the Milliseconds given, and a value above 20000 fails at
            // once. For example, DoLogin passes 1000, so the first wait is 2000 ms.
            if (m_alternatePasses <= kMaxAlternatePasses && Milliseconds <= kLongestBackupWaitMs) {
                ++m_alternatePasses;
                m_timerTimeout.setInterval(Milliseconds * 2);
                m_timerTimeout.setEnabled(true);
                emit DebugString(QStringLiteral("Waiting to solve..."));
            } else {
                RaiseLoginFailed2(QStringLiteral("nAlternatePasses > 3 Or Milliseconds > 20000"));
            }
            return;
        }
        if (settings.TcpBackupSolver->lIP() == -1) {
            RaiseLoginFailed2(QStringLiteral("TCPHostSolver.lIP = -1"));
            return;
        }
        // Set before DoLogin, so a failure there comes back here and fails the login instead of
        // looping.
        m_usingBackup = true;
        DoLogin(quint32(settings.TcpBackupSolver->lIP()));
    }
    PASS_ON_LIB("TCPLoginPacketMan.timerTimeout_Timer", "Pelorin")
}

bool TCPLoginPacketMan::SendLogin(const QByteArray& data, quint32 LoginIP, const QString& BackupDomain) {
    try {
        // The 30 s timeout starts before the send. When it fires, timerTimeout_Timer either moves
        // from the main gateway to the backup or fails the login on the backup.
        m_timerTimeout.setInterval(kLoginTimeOutMs);
        m_timerTimeout.setEnabled(true);
        const TransportSettings& settings = TransportSettings::instance();
        quint32 target = LoginIP;
        if (m_usingBackup && TransportSettings::solved(settings.BackupDomainSolver))
            target = quint32(settings.BackupDomainSolver->lIP());
        const QByteArray frameData = TcpFrame::loginFrameData(target, BackupDomain, data);
        emit DebugString(QStringLiteral("Sending Login..."));
        if (released()) return false;
        if (!PostData3(TcpFrame::TcpCmdLogin, frameData)) {
            RaiseLoginFailed2(QStringLiteral("Not PostData3(1, paqcompleto)"));
            return false;
        }
        // The reply is polled every 500 ms. TimerTCP_Timer emits it as LoginReply because
        // m_preLoginDone is already set.
        m_timerTCP.setInterval(kLoginReadMs);
        m_timerTCP.setEnabled(true);
        return true;
    } catch (...) {
        RaiseLoginFailed2(QStringLiteral("SendLogin"));
        return false;
    }
}

void TCPLoginPacketMan::TimerTCP_Timer() {
    int step = 1;
    try {
        // The poll stops first and is turned back on only on the paths that wait for more bytes.
        // After a frame or a failure, reading ends here.
        m_timerTCP.setEnabled(false);
        step = 2;
        if (Types2::HasConnectionDropped(sock())) {
            RaiseLoginFailed2(QStringLiteral("Connection Dropped"));
            return;
        }
        step = 3;
        unsigned long waiting = 0;
        if (Wirelet::intioctlsocket(sock(), Wirelet::kFIONREAD, &waiting) == Wirelet::kSocketError) {
            RaiseLoginFailed2(QStringLiteral("intioctlsocket(mTcp, FIONREAD, pendingData) = SOCKET_ERROR"));
            return;
        }
        const long n = long(waiting);
        step = 4;
        // More than the 2 length bytes must be waiting before a frame is looked at.
        if (n <= TcpFrame::kLengthBytes) {
            m_timerTCP.setEnabled(true);
            return;
        }
        step = 5;
        // The length is looked at without taking it: an incomplete frame stays in
        // the socket until a later tick finds it whole.
        QByteArray header(TcpFrame::kLengthBytes, '\0');
        Wirelet::intrecv(sock(), header.data(), TcpFrame::kLengthBytes, Wirelet::kMsgPeek);
        const qint16 length = m_util.GetInt16(header, 0);
        step = 6;
        // A whole frame is L plus the 2 length bytes. With 10 bytes waiting, L = 8 gives 10, which
        // is not more than 10, so the frame is read; L = 9 waits.
        if (qint16(length + TcpFrame::kLengthBytes) > n) {
            m_timerTCP.setEnabled(true);
            return;
        }
        step = 7;
        Wirelet::intrecv(sock(), header.data(), TcpFrame::kLengthBytes, 0);
        step = 8;
        if (length <= 0) {
            QByteArray skipped(TcpFrame::kLengthBytes, '\0');
            Wirelet::intrecv(sock(), skipped.data(), TcpFrame::kLengthBytes, 0);
            m_timerTCP.setEnabled(true);
            return;
        }
        step = 9;
        QByteArray payload(length, '\0');
        const int got = Wirelet::intrecv(sock(), payload.data(), length, 0);
        if (got == Wirelet::kSocketError || got < length) {
            RaiseLoginFailed2(
                QStringLiteral("intrecv(mTcp, pck(0), totalData, 0) = SOCKET_ERROR Or totalData <> res"));
            return;
        }
        step = 10;
        // After the pre-login answer, the next frame is the login reply: the timeout stops and the
        // poll is not restarted.
        if (m_preLoginDone) {
            m_timerTimeout.setEnabled(false);
            emit LoginReply(payload);
            return;
        }
        step = 11;
        if (length < 2) {
            RaiseLoginFailed2(QStringLiteral("totalData < 2"));
            return;
        }
        m_preLoginDone = true;
        // The port is the answer's first two bytes. The poll stays off until SendLogin restarts
        // it.
        m_preLoginPort = m_util.GetInt16(payload, 0);
        emit PreLoginReply();
    } catch (...) {
        report("TCPLoginPacketMan.TimerTCP_Timer", step);
    }
}

}  // namespace Pelorin
