#pragma once
// The server program put together: keys, accounts, the users' records, the TCP
// gateway, the command protocol (or the test-only echo) and, when asked for, the
// tunnel relay and the web relay.
#include "server/core/DescriptorBudget.h"
#include "server/core/ServerOptions.h"
#include "server/core/ServerKeys.h"

#include <QObject>
#include <QString>

#include <memory>

class TunnelRelay;

namespace netserver {

class Accounts;
class CommandHandler;
class ConversationLog;
class OfflineMessages;
class ServerOwnedSettings;
class SessionCommandHandler;
class HttpGateway;
class TcpGateway;
class UdpGateway;
class UserStore;
class WebRelay;

class NetServer : public QObject {
    Q_OBJECT
public:
    explicit NetServer(ServerOptions options, QObject* parent = nullptr);
    ~NetServer() override;

    // Reads or makes the keys, writes the key file, seeds the accounts and starts
    // listening. False with a message when something could not be done.
    bool start(QString* error);

    // The line printed once everything listens, e.g.
    // "ready tcp=127.0.0.1:12890 key=/tmp/keys/net.dll".
    QString readyLine() const;

    quint16 tcpPort() const;

    // What the server holds now, as "stats NAME=N ..." (connections, sessions, queued
    // bytes, login counters): the program prints it when its standard input says "stats".
    QString statsLine() const;

private:
    bool startParts(QString* error);
    // The --setting and --contact seeds, taken into the records (unknown users stop the start).
    bool seed(QString* error);
    // The UDP and HTTP gateways, when asked for.
    bool startUdpAndHttp(QString* error);
    // The web relay, when asked for; the command protocol hands it the files of 1401.
    bool startWebRelay(SessionCommandHandler& handler, QString* error);

    // Starts the tunnel relay, when asked for.
    bool startTunnelRelay(QString* error);

    ServerOptions m_options;
    DescriptorBudget m_descriptors;
    ServerKeys m_keys;
    std::unique_ptr<Accounts> m_accounts;
    std::unique_ptr<UserStore> m_store;
    std::unique_ptr<ServerOwnedSettings> m_serverSettings;
    std::unique_ptr<ConversationLog> m_log;
    std::unique_ptr<OfflineMessages> m_offline;
    std::unique_ptr<CommandHandler> m_handler;
    TcpGateway* m_gateway = nullptr;
    UdpGateway* m_udpGateway = nullptr;
    HttpGateway* m_httpGateway = nullptr;
    quint16 m_relayPort = 0;
    TunnelRelay* m_tunnelRelay = nullptr;
    WebRelay* m_webRelay = nullptr;
};

}  // namespace netserver
