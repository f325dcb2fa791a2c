#include "server/webrelay/WebRelayTunnels.h"

#include "filetransfer/CFileTransfer.h"
#include "filetransfer/Xferhub.h"

#include <QTcpServer>

namespace netserver {

namespace {
// The relay learns the size from the sender's answer.
constexpr qint64 kSizeUnknown = xferhub::CFileTransfer::kSizeUnknown;
}  // namespace

WebRelayTunnels::WebRelayTunnels(QObject* parent) : QObject(parent), m_hub(std::make_unique<xferhub::Xferhub>()) {}

WebRelayTunnels::~WebRelayTunnels() = default;

bool WebRelayTunnels::start(const QHostAddress& address, int relayPort, QString* error) {
    // The library reports a listener it cannot start only in its own log: look first.
    {
        QTcpServer probe;
        if (!probe.listen(address, quint16(kSenderListenPort))) {
            if (error)
                *error = QStringLiteral("Cannot listen for the web relay's tunnels on ") + address.toString() +
                         QLatin1Char(':') + QString::number(kSenderListenPort) + QStringLiteral(": ") +
                         probe.errorString();
            return false;
        }
    }
    // The local ends of incoming tunnels, and the fetches through them, on the
    // server's own address.
    m_hub->SetLocalAddress(address.toString());
    m_hub->Init(address.toString(), kSenderListenPort, address.toString(), relayPort, kAllPaths);
    return true;
}

std::shared_ptr<xferhub::CFileTransfer> WebRelayTunnels::receive(const QString& filePath, const QString& senderAddress,
                                                                 const QString& transferId, const QByteArray& key) {
    std::shared_ptr<xferhub::CFileTransfer> transfer =
        m_hub->RcvFile(filePath, kSizeUnknown, senderAddress, kSenderPeerPort, transferId, key);
    // No local port: the incoming tunnel could not be opened.
    if (transfer && transfer->iPort() == 0) {
        transfer->Cancel();
        transfer.reset();
    }
    return transfer;
}

}  // namespace netserver
