#include "server/gateway/GatewayConnection.h"

#include "platform/Util.h"
#include "server/core/NominalDelay.h"
#include "server/core/ServerLog.h"
#include "server/gateway/ClientSession.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace netserver {

namespace {
// How long a connection that is to close after writing waits for its queue.
constexpr int kCloseCheckMs = 50;
}  // namespace

GatewayConnection::GatewayConnection(QTcpSocket* socket, int splitGapMs, int coalesceFrames, QObject* parent)
    : QObject(parent), m_socket(socket),
      m_output(new FrameOutput(socket, splitGapMs, coalesceFrames, this)) {
    m_socket->setParent(this);
    m_peerText = socket->peerAddress().toString() + QLatin1Char(':') + QString::number(socket->peerPort());
    m_peerIP = Nodrix::Util::TextToIP(socket->peerAddress().toString());
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_socket, &QTcpSocket::readyRead, this, &GatewayConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &GatewayConnection::finish);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) { finish(); });
    // A peer that lets the answers pile up does not read: it loses the connection
    // (after the call that wrote the last bytes has returned).
    connect(m_output, &FrameOutput::overflowed, this, [this] {
        serverLog(QStringLiteral("connection from ") + m_peerText + QStringLiteral(" does not read; closed"));
        QMetaObject::invokeMethod(this, &GatewayConnection::abort, Qt::QueuedConnection);
    });
}

GatewayConnection::~GatewayConnection() = default;

quint32 GatewayConnection::localIP() const {
    return Nodrix::Util::TextToIP(m_socket->localAddress().toString());
}

quint16 GatewayConnection::localPort() const { return m_socket->localPort(); }

quint32 GatewayConnection::peerIP() const { return m_peerIP; }

QString GatewayConnection::peerText() const { return m_peerText; }

void GatewayConnection::onReadyRead() {
    const QList<Pelorin::TcpFrameReader::Frame> frames = m_reader.feed(m_socket->readAll());
    for (const auto& frame : frames) {
        if (m_phase == Phase::Closed) return;
        if (frame.length > 0) ++m_framesReceived;
        emit frameReceived(this, frame);
    }
}

void GatewayConnection::abort() {
    if (m_phase == Phase::Closed) return;
    m_socket->abort();
    finish();
}

void GatewayConnection::closeAfterWriting() {
    if (m_phase == Phase::Closed) return;
    if (m_output->queued() > 0) {
        runAfter(this, kCloseCheckMs, [this] { closeAfterWriting(); });
        return;
    }
    m_socket->disconnectFromHost();
}

void GatewayConnection::finish() {
    if (m_phase == Phase::Closed) return;
    m_phase = Phase::Closed;
    emit closed(this);
    deleteLater();
}

}  // namespace netserver
