#include "UdpSocket.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>

namespace Nodrix {

namespace {

constexpr int kHighestPort = 65535;

// Socket errors are reported with the Winsock numbers the rest of the toolkit uses.
int winsockNumber(QAbstractSocket::SocketError e) {
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError: return 10061;
    case QAbstractSocket::RemoteHostClosedError: return 10054;
    case QAbstractSocket::HostNotFoundError: return 11001;
    case QAbstractSocket::SocketAccessError: return 10013;
    case QAbstractSocket::SocketResourceError: return 10055;
    case QAbstractSocket::SocketTimeoutError: return 10060;
    case QAbstractSocket::DatagramTooLargeError: return 10040;
    case QAbstractSocket::NetworkError: return 10050;
    case QAbstractSocket::AddressInUseError: return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError: return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError: return 10045;
    default: return 10107;  // a system call failed
    }
}

// Addresses are kept in socket-address order (first octet in the lowest byte).
QHostAddress toHostAddress(quint32 socketOrder) {
    return socketOrder == 0 ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(qbswap(socketOrder));
}

}  // namespace

UdpSocket::UdpSocket(QObject* parent) : QObject(parent) {}

UdpSocket::~UdpSocket() = default;

bool UdpSocket::Bind(quint32 localIP, int localPort) {
    if (localPort < 0 || localPort > kHighestPort)
        return false;
    Close();
    m_socket = new QUdpSocket(this);
    // A failed bind is answered by the result alone, not by an event.
    if (!m_socket->bind(toHostAddress(localIP), quint16(localPort))) {
        m_socket->deleteLater();
        m_socket = nullptr;
        return false;
    }
    connect(m_socket, &QUdpSocket::readyRead, this, &UdpSocket::onReadyRead);
    connect(m_socket, &QUdpSocket::errorOccurred, this, &UdpSocket::onError);
    return true;
}

int UdpSocket::LocalPort() const {
    return m_socket != nullptr ? int(m_socket->localPort()) : 0;
}

bool UdpSocket::SendTo(quint32 ip, int port, const QByteArray& data, int count) {
    if (m_socket == nullptr || port <= 0 || port > kHighestPort || count < -1 || count > data.size())
        return false;
    const QByteArray datagram = count == -1 ? data : data.left(count);
    return m_socket->writeDatagram(datagram, QHostAddress(qbswap(ip)), quint16(port)) == datagram.size();
}

void UdpSocket::Close() {
    if (m_socket == nullptr)
        return;
    m_socket->disconnect(this);
    m_socket->close();
    // Deferred: Close may run inside one of this socket's own signals.
    m_socket->deleteLater();
    m_socket = nullptr;
}

void UdpSocket::onReadyRead() {
    // Each datagram is handed out at once; a handler may Close the socket meanwhile.
    while (m_socket != nullptr && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid())
            break;
        bool ok = false;
        const quint32 from = datagram.senderAddress().toIPv4Address(&ok);
        emit DataReceived(ok ? qbswap(from) : 0, datagram.senderPort(), datagram.data());
    }
}

void UdpSocket::onError() {
    if (m_socket != nullptr)
        emit SocketError(winsockNumber(m_socket->error()));
}

}  // namespace Nodrix
