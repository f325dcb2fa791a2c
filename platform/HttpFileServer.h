#pragma once
// A small HTTP/1.1 server on Qt's sockets, as the sending side of a file transfer
// uses it: set LocalPort and Listen (which fails when the port cannot be used);
// every request raises RequestDone, whose handler fills the response of
// Request(User, RequestIndex) (a file streamed from disk, or a text) and calls
// SendResponse(User); TransferProgress follows the body out, and UserDisconnected
// tells that a connection ended. Only clients on this machine are served: a
// connection from anywhere else is closed unanswered. A server open to others sets
// bounds on its connections (none by default).
#include "ConnectionGuard.h"
#include "HttpServerRequest.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <functional>

namespace platform {

class HttpServerUser;

class HttpFileServer : public QObject {
    Q_OBJECT
    Q_PROPERTY(int LocalPort READ LocalPort WRITE setLocalPort)

public:
    static constexpr int kErrorAddressInUse = 10048;

    explicit HttpFileServer(QObject* parent = nullptr);
    ~HttpFileServer() override;

    // The port to listen on (0: the system chooses); after Listen, the port in use.
    int LocalPort() const;
    void setLocalPort(int port);
    // Every IPv4 address of the machine unless set.
    QHostAddress LocalAddress() const { return m_address; }
    void setLocalAddress(const QHostAddress& address) { m_address = address; }

    // Starts listening; throws platform::Error (kErrorAddressInUse) when the port
    // cannot be used. A server that listens already listens anew.
    void Listen();
    bool IsListening() const { return m_server.isListening(); }
    // Stops listening and drops every connection at once, without further events.
    void Shutdown();

    // The request a RequestDone announced, while it waits for its response; null otherwise.
    HttpServerRequest* Request(int User, int RequestIndex) const;
    // Sends the prepared response; throws platform::Error when the user has no request waiting.
    void SendResponse(int User);
    int UserCount() const { return int(m_users.size()); }

    // Decides which clients are served; the default serves this machine only.
    using PeerFilter = std::function<bool(const QHostAddress&)>;
    void setPeerFilter(PeerFilter filter) { m_filter = std::move(filter); }
    // A loopback address or one of this machine's own addresses.
    static bool IsThisMachine(const QHostAddress& address);
    // How many connections are held, from one address, and how long one may stay
    // idle; a connection whose request waits for its response is never idle.
    void setConnectionLimits(const ConnectionGuard::Limits& limits) { m_guard.setLimits(limits); }

signals:
    void RequestDone(int User, int RequestIndex);
    void TransferProgress(int User, int RequestIndex, qint64 Position, qint64 Total);
    void UserDisconnected(int User);
    // A connection that was closed unanswered because of where it came from, or
    // because it would pass the connection limits.
    void UserRefused(QHostAddress Address);

private:
    void onNewConnection();
    void onUserDisconnected(int User);
    void onIdle(int User);

    QTcpServer m_server;
    ConnectionGuard m_guard;
    QHostAddress m_address = QHostAddress(QHostAddress::AnyIPv4);
    int m_port = 0;
    int m_lastUser = 0;
    QHash<int, QPointer<HttpServerUser>> m_users;
    PeerFilter m_filter;
};

}  // namespace platform
