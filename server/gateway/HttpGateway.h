#pragma once
// The HTTP gateway of the private network: every request is a post whose body names
// a command. 0 opens a login (session id and data port), 1 carries the login packet,
// 2 fetches the login result (the sealed login reply); 100 carries a batch of
// envelopes and is answered with the envelopes queued for the client, 101 asks for
// the last answer again, and 999 tells a client that its session is unknown. The
// login policy, the accounts and the command handler are the ones the TCP gateway uses.
// Connections are bounded in number, in all and from one address, closed when idle,
// and each request must come whole within a time; what the unfinished requests hold
// is bounded in all and from one address too, and so are the logins under way. One
// address thus cannot shut the others out.
#include "platform/ConnectionGuard.h"
#include "server/gateway/ConnectionAcceptor.h"
#include "server/gateway/HttpFaults.h"
#include "server/gateway/LoginExchange.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QTcpSocket;

namespace Tickwell {
class TickTimer;
}

namespace netserver {

class Accounts;
class CommandHandler;
class HttpRequestReader;
class HttpSession;
class LoginPolicy;
class ServerKeys;
class UserStore;

struct HttpGatewaySettings {
    static constexpr int kDefaultPort = 80;
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    int port = kDefaultPort;
    QString webServer;
    bool acceptAnyUser = false;
    QList<HttpFault> faults;
    int maxConnections = 0;  // 0: HttpGateway::kMaxConnections
};

class HttpGateway : public QObject {
    Q_OBJECT
public:
    // A session (or an unfinished login) without a post for this long ends.
    static constexpr int kIdleMs = 120000;
    static constexpr int kSweepMs = 1000;
    // Open connections at most (unless the settings give fewer); more are closed at
    // once. Each client polls on one.
    static constexpr int kMaxConnections = 512;
    // One address holds at most this part of them (32 of 512): a few clients behind
    // one address are served, one client cannot take them all.
    static constexpr int kConnectionsPerAddressShare = 16;
    // A connection that sends nothing between two requests for this long is closed:
    // three times a client's longest wait between two polls (20 s).
    static constexpr int kConnectionIdleMs = 60000;
    // A request's head must be in within this time of the connection (for the first
    // request) or of the request's first byte, and the whole request within
    // kRequestMs: a peer that trickles bytes cannot hold a connection.
    static constexpr int kHeadMs = 15000;
    static constexpr int kRequestMs = 60000;
    // Bytes of unfinished requests (heads and bodies) all connections hold together,
    // and those from one address; a connection whose unfinished bytes would pass either
    // is answered 503 and closed (the whole requests that came with them are answered).
    // Sixteen bodies of the largest size in all, two from one address.
    static constexpr qint64 kMaxBufferedBytes = 16 << 20;
    static constexpr qint64 kMaxBufferedBytesPerAddress = 2 << 20;
    // Answers a connection may leave unread before it is closed.
    static constexpr qint64 kMaxUnsentBytes = 1 << 20;
    // How long a closing connection may take to hand over its last answer.
    static constexpr int kCloseLingerMs = 10000;
    // Logins opened (command 0) and not yet finished, at most: each is forgotten after
    // kIdleMs, so this bounds what a flood of pre-logins holds.
    static constexpr int kMaxPendingLogins = 4096;
    // One address holds at most this part of them (256 of 4096): far more than the
    // clients behind one address log on at once, and one client that keeps opening
    // logins leaves the rest to the others.
    static constexpr int kPendingLoginsPerAddressShare = 16;
    static constexpr int kMaxPendingLoginsPerAddress = kMaxPendingLogins / kPendingLoginsPerAddressShare;

    struct Reply {
        int status = 200;
        QByteArray contentType = QByteArrayLiteral("text/plain");
        QByteArray body;
    };

    HttpGateway(const ServerKeys& keys, Accounts& accounts, const LoginPolicy& policy, HttpGatewaySettings settings,
                UserStore* store = nullptr, QObject* parent = nullptr);
    ~HttpGateway() override;

    bool listen(QString* error);
    quint16 port() const { return m_acceptor.port(); }
    void setCommandHandler(CommandHandler* handler) { m_handler = handler; }

    int connectionCount() const { return int(m_connections.size()); }
    int maxConnections() const { return m_guard.limits().maxConnections; }
    int maxConnectionsPerAddress() const { return m_guard.limits().maxPerAddress; }
    qint64 bufferedBytes() const { return m_bufferedBytes; }
    int sessionCount() const { return int(m_sessions.size()); }

    // One request body from a client at clientIP (socket-address order).
    Reply handle(const QByteArray& body, quint32 clientIP);

private:
    struct PendingLogin {
        quint32 clientIP = 0;   // of the pre-login
        quint16 dataPort = 0;
        bool answered = false;  // the login post came
        QByteArray sealedReply; // empty: refused without an answer
        qint64 lastPost = 0;
    };

    struct Connection {
        std::shared_ptr<HttpRequestReader> reader;
        quint32 clientIP = 0;
        qint64 requestStart = 0;  // when the request under way began; 0: none is
    };

    void onNewConnection(QTcpSocket* socket);
    void onReadyRead(QTcpSocket* socket);
    // Forgets the connection, closes it (at once, or after what is written) and deletes it later.
    void closeConnection(QTcpSocket* socket, bool atOnce);
    // Whether bytes more of unfinished requests from clientIP stay within the bounds.
    bool roomFor(quint32 clientIP, qint64 bytes) const;
    void addBuffered(quint32 clientIP, qint64 bytes);
    // Closes the connections whose request is not whole in time.
    void closeLateRequests(qint64 now);
    Reply dispatch(int cmd, const QByteArray& payload, quint32 clientIP);
    Reply preLogin(quint32 clientIP);
    // Forgets a pending login and its place in its address's count.
    QHash<qint32, PendingLogin>::iterator forgetLogin(QHash<qint32, PendingLogin>::iterator it);
    Reply login(const QByteArray& payload, quint32 clientIP);
    Reply getInfo(const QByteArray& payload);
    Reply data(int cmd, const QByteArray& payload);
    // The reply a fault switch puts in place of the real one; *taken tells whether the
    // request is still carried out.
    std::optional<Reply> faultFor(int cmd, const QByteArray& payload, bool* taken);
    qint32 newSessionId() const;
    void sweep();
    void onExpired(HttpSession* session);

    HttpGatewaySettings m_settings;
    LoginExchange m_login;
    CommandHandler* m_handler = nullptr;
    ConnectionAcceptor m_acceptor;
    platform::ConnectionGuard m_guard;
    Tickwell::TickTimer* m_timer;
    QHash<qint32, PendingLogin> m_logins;   // by session id
    platform::CountsBy<quint32> m_loginsFrom;  // the same counted by client address
    QHash<qint32, HttpSession*> m_sessions; // by session id
    QHash<QTcpSocket*, Connection> m_connections;
    qint64 m_bufferedBytes = 0;             // in the readers of m_connections
    QHash<quint32, qint64> m_bufferedFrom;  // the same by client address (none with 0)
};

}  // namespace netserver
