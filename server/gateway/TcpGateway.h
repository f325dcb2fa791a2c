#pragma once
// The TCP gateway of the private network: accepts client connections, answers the
// pre-login, runs the login exchange, carries the envelopes of logged-on sessions,
// answers keep-alives and reattaches a session to a new connection when a client
// reconnects. Fault switches make it misbehave for the clients' tests.
// A connection that has not logged on within kLoginStepTimeoutMs is closed; one
// timer serves every such deadline, and a logon takes the connection off it (an idle
// server with thousands of sessions has nothing left to wake for). The connections
// take their share of the descriptors (DescriptorBudget): at the limit the gateway
// stops accepting until one closes (and when accepting fails all the same, the
// acceptor rests for a while). Of the connections not logged on, one address holds
// a share; one more from it is closed at once. Logged-on sessions do not count.
#include "platform/CountsBy.h"
#include "server/gateway/ConnectionAcceptor.h"
#include "server/gateway/GatewayConnection.h"
#include "server/gateway/GatewayFaults.h"
#include "server/gateway/LoginExchange.h"
#include "transport/TcpFrameReader.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QString>

#include <list>

namespace Tickwell {
class TickTimer;
}

namespace netserver {

class Accounts;
class ClientSession;
class CommandHandler;
class LoginPolicy;
class ServerKeys;
class UserStore;

struct TcpGatewaySettings {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    int port = 0;
    QString webServer;
    quint16 port2 = 0;  // the second port named in an acceptance
    bool acceptAnyUser = false;
    GatewayFaults faults;
    int maxConnections = 0;  // 0: the share of the process's descriptor limit
};

class TcpGateway : public QObject, private GatewayConnection::Owner {
    Q_OBJECT
public:
    // The answer byte of a refused reconnection (any value but 26 refuses).
    static constexpr quint8 kReconnectRefused = 0;
    // Time from the connection to a logged-on session (pre-login first): well past a client's own
    // 15 s wait for each answer, short enough that idle connections cannot hold the
    // descriptors for long.
    static constexpr int kLoginStepTimeoutMs = 120000;
    // Connections not yet logged on (nor reconnected) that one address may hold: this
    // part of the gateway's connections (7 of 112 at 256 descriptors with every listener on).
    // A client logs on over one connection at a time, so the clients behind one
    // address fit, and thousands of sessions log on from one address one after
    // another; idle connections from one address cannot fill the share of the others.
    static constexpr int kNotLoggedOnPerAddressShare = 16;

    // store receives the profiles of accounts made by registration logins; may be null.
    TcpGateway(const ServerKeys& keys, Accounts& accounts, const LoginPolicy& policy,
               TcpGatewaySettings settings, UserStore* store = nullptr, QObject* parent = nullptr);
    ~TcpGateway() override;

    // Starts listening; with the refuse switch nothing listens and connects are refused.
    bool listen(QString* error);
    quint16 port() const { return m_port; }

    // Receives the command packets of every session (not owned).
    void setCommandHandler(CommandHandler* handler) { m_handler = handler; }

    int sessionCount() const { return int(m_sessions.size()); }
    int connectionCount() const { return int(m_connections.size()); }
    // Open connections at most (the settings', or the gateway's share of the descriptors).
    int maxConnections() const { return m_maxConnections; }
    // Connections not logged on one address may hold.
    int maxNotLoggedOnPerAddress() const { return qMax(1, m_maxConnections / kNotLoggedOnPerAddressShare); }
    // Bytes waiting to go out on every connection, and held in every resend window.
    qint64 outputBytes() const;
    qint64 windowBytes() const;
    // Connections whose login deadline is still running (none once all have logged on).
    int loginDeadlines() const { return int(m_awaitingLogin.size()); }

private:
    void onNewConnection(qintptr descriptor);
    // Login deadlines: in the order the connections came, which is the order they fall due.
    void startLoginDeadline(GatewayConnection* connection);
    void endLoginDeadline(GatewayConnection* connection);
    void loginDeadlinesDue();
    void frameReceived(GatewayConnection* connection, const Pelorin::TcpFrameReader::FrameView& frame) override;
    void connectionClosed(GatewayConnection* connection) override;
    void onExpired(ClientSession* session);

    void handlePreLogin(GatewayConnection* connection);
    void handleLogin(GatewayConnection* connection, const QByteArray& data);
    void handleReconnect(GatewayConnection* connection, const QByteArray& data);
    void handleAttached(GatewayConnection* connection, const Pelorin::TcpFrameReader::FrameView& frame);
    void drop(GatewayConnection* connection);

    quint16 newToken();

    const ServerKeys& m_keys;
    TcpGatewaySettings m_settings;
    LoginExchange m_login;
    CommandHandler* m_handler = nullptr;
    ConnectionAcceptor m_acceptor;
    quint16 m_port = 0;
    QHash<quint16, ClientSession*> m_sessions;  // by token
    QSet<quint16> m_tokens;                     // tokens handed out and not yet free again
    QSet<GatewayConnection*> m_connections;     // open ones
    GatewayConnection::LoginWaits m_awaitingLogin;  // oldest first
    platform::CountsBy<quint32> m_awaitingFrom;  // the same counted by peer address
    Tickwell::TickTimer* m_loginTimer;          // runs while m_awaitingLogin is not empty
    int m_maxConnections = 1;
};

}  // namespace netserver
