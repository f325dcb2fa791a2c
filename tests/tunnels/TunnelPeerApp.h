#pragma once
// One side of a tunnel in its own process, for the end-to-end tests and the
// benchmark. It configures the library's manager from its options, opens one
// tunnel and reports on standard output, one line each:
//   STARTED              the manager runs and the tunnel is opened
//   READY <state>        the ready callback
//   CLOSE <id>           the close callback
//   RESULT OK <bytes>    (receiving side) every client got its bytes back
//   RESULT FAIL <why>
// The sending side ("out") serves an echo server through the tunnel; the
// receiving side ("in") connects its clients to the tunnel's local port.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace Brumel {
class CTMngr2;
}

namespace tunnel_test {

class EchoServer;
class StreamClient;

struct PeerOptions {
    QString listenIp = QStringLiteral("127.0.0.1");
    int listenPort = 9213;
    int mode = 0;
    QString server = QStringLiteral("Error");
    QString role = QStringLiteral("out");
    QString id;
    QByteArray key;
    bool encrypted = false;
    bool resp = false;
    QString destIp;
    int destPort = 9213;
    int clients = 0;
    int bytes = 0;
    double speed = 1.0;
    bool debug = false;

    // "--name value" pairs; the key as hexadecimal text.
    static PeerOptions Parse(const QStringList& arguments);
    QStringList ToArguments() const;
};

class TunnelPeerApp : public QObject {
    Q_OBJECT

public:
    explicit TunnelPeerApp(const PeerOptions& options, QObject* parent = nullptr);
    ~TunnelPeerApp() override;
    void start();

    Q_INVOKABLE void Ready(QVariant Data, int State);
    Q_INVOKABLE void Closed(QVariant Data, int State);

private:
    void checkClients();
    static void say(const QString& line);

    PeerOptions m_options;
    std::unique_ptr<Brumel::CTMngr2> m_manager;
    std::unique_ptr<EchoServer> m_echo;
    std::vector<std::unique_ptr<StreamClient>> m_clients;
    bool m_reported = false;
};

}  // namespace tunnel_test
