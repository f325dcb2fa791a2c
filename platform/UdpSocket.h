#pragma once
// A datagram socket on the Qt event loop: bind, send to an address, receive as events.
#include <QByteArray>
#include <QObject>

class QUdpSocket;

namespace Nodrix {

class UdpSocket : public QObject {
    Q_OBJECT

public:
    explicit UdpSocket(QObject* parent = nullptr);
    ~UdpSocket() override;

    // Binds to an address (socket-address order) and port; (0, 0) = any address, a
    // port of the system's choice. Gives false when the address cannot be bound.
    bool Bind(quint32 localIP, int localPort);
    int LocalPort() const;
    // Sends the first `count` bytes of data (-1 = all) as one datagram.
    bool SendTo(quint32 ip, int port, const QByteArray& data, int count = -1);
    void Close();

signals:
    // FromIP in socket-address order.
    void DataReceived(quint32 FromIP, int FromPort, QByteArray data);
    // Error: the Winsock number of the failure.
    void SocketError(int Error);

private:
    void onReadyRead();
    void onError();

    QUdpSocket* m_socket = nullptr;
};

}  // namespace Nodrix
