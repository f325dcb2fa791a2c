/*
 * Wraps one accepted socket. StreamSocket's data handler feeds a TcpFrameReader that passes each
 * complete frame to the Owner, and its closed handler ends the connection. Writes go through
 * m_output, built over m_socket. A peer close, abort and closeAfterWriting all end in finish,
 * which marks the phase Closed, tells the owner once and schedules deletion. The destructor then
 * detaches any session still linked.
 */
#include "server/gateway/GatewayConnection.h"

#include "platform/Util.h"
#include "server/core/NominalDelay.h"
#include "server/core/ServerLog.h"
#include "server/gateway/ClientSession.h"

#include <QHostAddress>

namespace netserver {

namespace {
// How long a connection that is to close after writing waits for its queue.
constexpr int kCloseCheckMs = 50;
}  // namespace

GatewayConnection::GatewayConnection(int descriptor, Owner& owner, int splitGapMs, int coalesceFrames,
                                     QObject* parent)
    : QObject(parent), m_socket(descriptor), m_owner(owner), m_output(&m_socket, splitGapMs, coalesceFrames) {
    // Peer text and address are taken once here, so they remain available after the socket closes.
    m_peerText = m_socket.peerAddress().toString() + QLatin1Char(':') + QString::number(m_socket.peerPort());
    m_peerIP = Nodrix::Util::TextToIP(m_socket.peerAddress().toString());
    m_socket.setDataHandler([this](QByteArrayView bytes) { onData(bytes); });
    m_socket.setClosedHandler([this] { finish(); });
    // A peer that lets the answers pile up does not read: it loses the connection
    // (after the call that wrote the last bytes has returned).
    connect(&m_output, &FrameOutput::overflowed, this, [this] {
        serverLog(QStringLiteral("connection from ") + m_peerText + QStringLiteral(" does not read; closed"));
        // The queued call keeps the socket from closing inside the write that caused the overflow.
        QMetaObject::invokeMethod(this, &GatewayConnection::abort, Qt::QueuedConnection);
    });
}

// This starts the session's reconnection wait; endSession clears the link first, so an ended
// session is not detached.
GatewayConnection::~GatewayConnection() {
    if (m_session) m_session->detach();
}

quint32 GatewayConnection::localIP() const {
    return Nodrix::Util::TextToIP(m_socket.localAddress().toString());
}

quint16 GatewayConnection::localPort() const { return m_socket.localPort(); }

ClientSession* GatewayConnection::session() const { return m_session; }

void GatewayConnection::setSession(ClientSession* session) { m_session = session; }

quint32 GatewayConnection::peerIP() const { return m_peerIP; }

QString GatewayConnection::peerText() const { return m_peerText; }

void GatewayConnection::onData(QByteArrayView bytes) {
    m_reader.feed(bytes, [this](const Pelorin::TcpFrameReader::FrameView& frame) {
        // No frame reaches the owner once the phase is Closed, even from the chunk being read when
        // the connection was closed.
        if (m_phase == Phase::Closed) return false;
        // Zero-length frames are handed on but not counted.
        if (frame.length > 0) ++m_framesReceived;
        m_owner.frameReceived(this, frame);
        return true;
    });
}

void GatewayConnection::abort() {
    if (m_phase == Phase::Closed) return;
    m_socket.close();
    finish();
}

void GatewayConnection::closeAfterWriting() {
    if (m_phase == Phase::Closed) return;
    // This polls every 50 ms until both the output's items (including a gathered group) and the
    // socket's buffer are empty.
    if (m_output.queued() > 0 || m_socket.bytesToWrite() > 0) {
        runAfter(this, kCloseCheckMs, [this] { closeAfterWriting(); });
        return;
    }
    m_socket.close();
    finish();
}

void GatewayConnection::finish() {
    if (m_phase == Phase::Closed) return;
    m_phase = Phase::Closed;
    // The phase guard above means the owner hears of the end once; deleteLater keeps the object
    // alive through the current call.
    m_owner.connectionClosed(this);
    deleteLater();
}

}  // namespace netserver
