#pragma once
// The server program put together: keys, accounts, the TCP gateway, the test-only
// command handler and, when asked for, the tunnel relay.
#include "server/core/ServerOptions.h"
#include "server/core/ServerKeys.h"

#include <QObject>
#include <QString>

#include <memory>

namespace netserver {

class Accounts;
class CommandHandler;
class TcpGateway;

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

private:
    bool startParts(QString* error);

    ServerOptions m_options;
    ServerKeys m_keys;
    std::unique_ptr<Accounts> m_accounts;
    std::unique_ptr<CommandHandler> m_handler;
    TcpGateway* m_gateway = nullptr;
    quint16 m_relayPort = 0;
};

}  // namespace netserver
