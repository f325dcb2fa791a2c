#pragma once
// The tunnel side of the web relay: the file transfer library inside the server.
// Its tunnel manager listens for senders on port 9219 of the server's address and
// also reaches them through the server's own tunnel relay; each granted transfer
// becomes an incoming transfer of the library that writes the file for the web
// relay.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

namespace xferhub {
class CFileTransfer;
class Xferhub;
}  // namespace xferhub

namespace netserver {

class WebRelayTunnels : public QObject {
    Q_OBJECT
public:
    static constexpr int kSenderListenPort = 9219;  // senders' tunnels to the relay come in here
    static constexpr int kSenderPeerPort = 9213;    // where a sender's own library listens for peers
    static constexpr int kDefaultRelayPort = 9212;
    static constexpr int kAllPaths = 255;           // direct, accepted and relayed

    explicit WebRelayTunnels(QObject* parent = nullptr);
    ~WebRelayTunnels() override;

    // Starts the library's tunnel manager on the address, with the tunnel relay at
    // relayPort of the same address. False with a message when port 9219 there
    // cannot be used.
    bool start(const QHostAddress& address, int relayPort, QString* error);

    // An incoming transfer of the file the sender at senderAddress serves under the
    // id, written to filePath; null when it cannot start.
    std::shared_ptr<xferhub::CFileTransfer> receive(const QString& filePath, const QString& senderAddress,
                                                    const QString& transferId, const QByteArray& key);

private:
    std::unique_ptr<xferhub::Xferhub> m_hub;
};

}  // namespace netserver
