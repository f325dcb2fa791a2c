/*
 * Accepts TCP connections, admits a peer only if the filter (this machine by default) and then the
 * connection guard allow it, and wraps each admitted socket in an HttpServerUser kept in m_users
 * under an id that rises by one per admitted connection. The users' RequestDone and
 * TransferProgress are passed straight on, and their Disconnected removes them from the map. A
 * handler answers a request by looking it up with Request(User, RequestIndex) and then calling
 * SendResponse(User). The guard's idle callback reaches onIdle with the same id.
 */
#include "HttpFileServer.h"

#include "Error.h"
#include "HttpServerUser.h"

#include <QNetworkInterface>
#include <QTcpSocket>

namespace platform {
namespace {

constexpr int kErrorNoUser = 91;
constexpr quint32 kLoopbackNet = 127;  // first octet of 127.0.0.0/8

}  // namespace

HttpFileServer::HttpFileServer(QObject* parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &HttpFileServer::onNewConnection);
}

HttpFileServer::~HttpFileServer() { Shutdown(); }

// Before listening this is the configured value; after Listen with port 0 it is the port the
// system picked.
int HttpFileServer::LocalPort() const { return m_server.isListening() ? int(m_server.serverPort()) : m_port; }

void HttpFileServer::setLocalPort(int port) { m_port = port; }

void HttpFileServer::Listen() {
    // Closed first, so a second Listen can bind a new address or port.
    if (m_server.isListening()) m_server.close();
    // The range check comes before the quint16 cast, so a port such as 70000 is refused rather
    // than wrapping to 4464; any listen failure is reported as kErrorAddressInUse.
    if (m_port < 0 || m_port > 0xFFFF || !m_server.listen(m_address, quint16(m_port)))
        throw Error(kErrorAddressInUse, QStringLiteral("Address already in use"), QStringLiteral("HttpFileServer"));
}

void HttpFileServer::Shutdown() {
    m_server.close();
    // Copied and cleared before the users are dropped, so later look-ups by id (Request,
    // SendResponse, onIdle) find nothing.
    const QList<QPointer<HttpServerUser>> users = m_users.values();
    m_users.clear();
    for (const QPointer<HttpServerUser>& u : users) {
        if (!u) continue;
        // Cut before Drop, so no RequestDone, TransferProgress or Disconnected from this user
        // reaches the server afterwards.
        u->disconnect(this);
        u->Drop();
        // A handler of this user's own signal may be running: free it later.
        u->deleteLater();
    }
}

bool HttpFileServer::IsThisMachine(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);  // also reads IPv4-mapped IPv6 addresses
    if (isV4) {
        if ((v4 >> 24) == kLoopbackNet) return true;
        if (v4 == 0) return false;
    } else if (address.isLoopback()) {
        return true;
    }
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    for (const QHostAddress& a : own) {
        if (isV4) {
            bool ownV4 = false;
            // The own address is compared by its IPv4 value as well, so an entry held in
            // IPv4-mapped IPv6 form still matches.
            if (a.toIPv4Address(&ownV4) == v4 && ownV4) return true;
        } else if (a.isEqual(address, QHostAddress::StrictConversion)) {
            return true;
        }
    }
    return false;
}

void HttpFileServer::onNewConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        const QHostAddress from = socket->peerAddress();
        // The id is only taken once the connection is admitted, so refused connections use up no
        // ids; the idle callback captures the id the user will have.
        const int id = m_lastUser + 1;
        // A set filter fully replaces IsThisMachine; the guard is asked only when the filter
        // passes.
        const bool allowed = (m_filter ? m_filter(from) : IsThisMachine(from)) &&
                             m_guard.admit(socket, [this, id] { onIdle(id); });
        if (!allowed) {
            socket->abort();
            socket->deleteLater();
            emit UserRefused(from);
            continue;
        }
        m_lastUser = id;
        auto* user = new HttpServerUser(id, socket, this);
        m_users.insert(id, user);
        connect(user, &HttpServerUser::RequestDone, this, &HttpFileServer::RequestDone);
        connect(user, &HttpServerUser::TransferProgress, this, &HttpFileServer::TransferProgress);
        connect(user, &HttpServerUser::Disconnected, this, &HttpFileServer::onUserDisconnected);
    }
}

void HttpFileServer::onUserDisconnected(int User) {
    // Deleted later, since this may run inside the user's own Disconnected emission.
    const QPointer<HttpServerUser> user = m_users.take(User);
    if (user) user->deleteLater();
    emit UserDisconnected(User);
}

void HttpFileServer::onIdle(int User) {
    const QPointer<HttpServerUser> user = m_users.value(User);
    // Its answer is still being made: the connection is not the client's to hold up.
    if (!user || user->WaitsForResponse()) return;
    user->Drop();
    // Drop cuts the socket's signals, so the user will not report its own disconnection; the
    // server removes it and emits UserDisconnected here.
    onUserDisconnected(User);
}

HttpServerRequest* HttpFileServer::Request(int User, int RequestIndex) const {
    const QPointer<HttpServerUser> user = m_users.value(User);
    return user ? user->Request(RequestIndex) : nullptr;
}

void HttpFileServer::SendResponse(int User) {
    const QPointer<HttpServerUser> user = m_users.value(User);
    // Also thrown for an unknown id, and when the user's socket is no longer connected.
    if (!user || !user->SendResponse())
        throw Error(kErrorNoUser, QStringLiteral("No request of this user waits for a response"),
                    QStringLiteral("HttpFileServer"));
    // Its first bytes go out on a later turn: until then the connection still looks as
    // idle as it was while the answer was made, and must not be closed under it.
    if (QTcpSocket* socket = user->Socket()) m_guard.touch(socket);
}

}  // namespace platform
