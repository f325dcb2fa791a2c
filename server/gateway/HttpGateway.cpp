/*
 * Serves the HTTP gateway. Each accepted socket gets a request reader; on readyRead its bytes are
 * fed in, every whole request is answered in order, and the bytes still unfinished are counted in
 * all and per address. handle parses a post body, lets a fault switch replace or cancel the work,
 * and dispatch sends the command on. A pre-login stays in m_logins until getInfo takes its sealed
 * reply or the sweep forgets it, and an accepted login becomes an HttpSession that is kept until
 * it emits expired. listen enables the timer that runs the sweep, which also closes connections
 * whose request is late.
 */
#include "server/gateway/HttpGateway.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/TickTimer.h"
#include "platform/Util.h"
#include "server/core/NominalDelay.h"
#include "server/core/ServerLog.h"
#include "server/gateway/HttpRequestReader.h"
#include "server/gateway/HttpSession.h"
#include "transport/HttpBody.h"
#include "transport/HttpPayload.h"
#include "transport/TcpFrame.h"

#include <QRandomGenerator>
#include <QTcpSocket>

#include <unistd.h>

#include <limits>
#include <memory>
#include <utility>

namespace netserver {

using Pelorin::HttpBody;
using Pelorin::HttpPayload;

namespace {

constexpr quint16 kFirstDataPort = 1;
constexpr quint16 kDataPortLimit = 32768;  // positive as a signed 16-bit value
const QByteArray kHtmlPage = QByteArrayLiteral("<html><body><h1>Proxy authentication required</h1></body></html>");
const QByteArray kNotBase64 = QByteArrayLiteral("not Base64!");

// Reason phrase for the status line; any status not listed here, such as one a fault switch sets,
// gets "Error".
QByteArray reason(int status) {
    switch (status) {
    case 200: return QByteArrayLiteral("OK");
    case 400: return QByteArrayLiteral("Bad Request");
    case 404: return QByteArrayLiteral("Not Found");
    case 405: return QByteArrayLiteral("Method Not Allowed");
    case 503: return QByteArrayLiteral("Service Unavailable");
    default: return QByteArrayLiteral("Error");
    }
}

// The caller chooses close or keep-alive; Content-Length is always the body's size, so the client
// can find where this answer ends and the next pipelined one begins.
QByteArray response(const HttpGateway::Reply& reply, bool close) {
    return QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(reply.status) + ' ' + reason(reply.status) +
           QByteArrayLiteral("\r\nContent-Type: ") + reply.contentType + QByteArrayLiteral("\r\nContent-Length: ") +
           QByteArray::number(reply.body.size()) + QByteArrayLiteral("\r\nConnection: ") +
           (close ? QByteArrayLiteral("close") : QByteArrayLiteral("keep-alive")) + QByteArrayLiteral("\r\n\r\n") +
           reply.body;
}

// Status 200 and text/plain stay at their defaults; only the body is set, from the payload as
// HttpBody reply text.
HttpGateway::Reply base64(const QByteArray& payload) {
    HttpGateway::Reply r;
    r.body = HttpBody::replyText(payload);
    return r;
}

HttpGateway::Reply busy() {
    HttpGateway::Reply r;
    r.status = 503;
    r.body = QByteArrayLiteral("busy");
    return r;
}

// The reason is logged as unauthenticated and also sent back as the 400 body, so the client learns
// why it was refused.
HttpGateway::Reply badRequest(const QString& why) {
    unauthenticatedLog(QStringLiteral("http request refused: ") + why);
    HttpGateway::Reply r;
    r.status = 400;
    r.body = why.toUtf8();
    return r;
}

}  // namespace

HttpGateway::HttpGateway(const ServerKeys& keys, Accounts& accounts, const LoginPolicy& policy,
                         HttpGatewaySettings settings, UserStore* store, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_login(keys, accounts, policy, store),
      m_timer(new Tickwell::TickTimer(this)) {
    // A socket that cannot take the descriptor does not own it, so the descriptor is closed
    // directly; otherwise it would stay open with no owner.
    connect(&m_acceptor, &ConnectionAcceptor::accepted, this, [this](qintptr descriptor) {
        auto* socket = new QTcpSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            ::close(int(descriptor));
            delete socket;
            return;
        }
        onNewConnection(socket);
    });
    connect(&m_acceptor, &ConnectionAcceptor::resting, this, [](const QString& why) {
        serverLog(QStringLiteral("http gateway cannot accept (") + why + QStringLiteral("); accepting rests"));
    });
    // The timer is only set up here; listen enables it once the gateway accepts connections.
    connect(m_timer, &Tickwell::TickTimer::Timer, this, &HttpGateway::sweep);
    m_timer->setInterval(kSweepMs);
    // With no maxConnections in the settings this allows 512 connections, 512 / 16 = 32 from one
    // address, and closes a connection after 60000 ms of idling.
    m_guard.setLimits(platform::ConnectionGuard::Limits::shared(
        m_settings.maxConnections > 0 ? m_settings.maxConnections : kMaxConnections, kConnectionsPerAddressShare,
        kConnectionIdleMs));
}

HttpGateway::~HttpGateway() {
    // The sockets are children of the gateway; their signals must not reach it while it goes.
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) it.key()->disconnect(this);
    // The map is emptied before the sessions are deleted, so it holds no pointer to a session that
    // is being destroyed.
    const QList<HttpSession*> sessions = m_sessions.values();
    m_sessions.clear();
    qDeleteAll(sessions);
}

bool HttpGateway::listen(QString* error) {
    QString why;
    if (!m_acceptor.listen(m_settings.address, quint16(m_settings.port), &why)) {
        if (error)
            *error = QStringLiteral("Cannot listen for HTTP on ") + m_settings.address.toString() + QLatin1Char(':') +
                     QString::number(m_settings.port) + QStringLiteral(": ") + why;
        return false;
    }
    // Reached only when listening succeeds, so a gateway that failed to listen never sweeps.
    m_timer->setEnabled(true);
    return true;
}

void HttpGateway::onNewConnection(QTcpSocket* socket) {
    // The guard calls this when the connection idles; the connection is looked up first, because
    // closeConnection may already have forgotten it.
    const bool admitted = m_guard.admit(socket, [this, socket] {
        if (!m_connections.contains(socket)) return;
        unauthenticatedLog(QStringLiteral("http connection from ") + socket->peerAddress().toString() +
                           QStringLiteral(" idle; closed"));
        closeConnection(socket, true);
    });
    if (!admitted) {
        unauthenticatedLog(QStringLiteral("http connection from ") + socket->peerAddress().toString() +
                           QStringLiteral(" refused: too many, in all or from its address"));
        socket->abort();
        socket->deleteLater();
        return;
    }
    // From here the gateway owns the socket, and the destructor's loop over m_connections relies
    // on that.
    socket->setParent(this);
    Connection connection;
    connection.reader = std::make_shared<HttpRequestReader>();
    connection.clientIP = Nodrix::Util::TextToIP(socket->peerAddress().toString());
    connection.requestStart = platform::Clock::elapsedMs();  // the first request's head is due from now
    m_connections.insert(socket, connection);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { closeConnection(socket, true); });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
}

// Calling this twice, for example from the idle callback and from disconnected, is harmless: the
// second call finds no entry and returns.
void HttpGateway::closeConnection(QTcpSocket* socket, bool atOnce) {
    const auto it = m_connections.find(socket);
    if (it == m_connections.end()) return;
    // The reader's unfinished bytes leave the budgets before the entry goes, so m_bufferedBytes
    // stays equal to what the remaining readers hold.
    addBuffered(it->clientIP, -it->reader->buffered());
    m_connections.erase(it);
    socket->disconnect(this);
    // Closing at once drops any answer still unsent; the other way writes it out first and deletes
    // the socket on disconnected.
    if (atOnce) {
        socket->abort();
        socket->deleteLater();
    } else {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            socket->deleteLater();
        } else {
            // A peer that does not read its last answer does not keep the socket.
            runAfter(socket, kCloseLingerMs, [socket] {
                socket->abort();
                socket->deleteLater();
            });
        }
    }
}

void HttpGateway::onReadyRead(QTcpSocket* socket) {
    const auto it = m_connections.find(socket);
    if (it == m_connections.end()) return;
    // The reader pointer and address are copied out; the steps after the loop find the connection
    // again instead of keeping this iterator.
    const std::shared_ptr<HttpRequestReader> reader = it->reader;
    const quint32 clientIP = it->clientIP;
    // added, worked out after the loop, is the net change. For example, with 1000 bytes held, 3000
    // arriving and one 2500-byte request taken out, added = 500 and only those 500 are checked
    // against the bounds.
    const qint64 before = reader->buffered();
    // The whole requests among them are answered and let go at once: the bounds are
    // on what stays unfinished.
    reader->feed(socket->readAll());
    bool close = false;
    bool answered = false;
    // Takes requests until none is whole. A reader that failed gets a 400 with Connection: close,
    // and nothing after it is read.
    for (;;) {
        QString error;
        const std::optional<HttpRequestReader::Request> request = reader->next(&error);
        if (!request) {
            if (reader->failed()) {
                socket->write(response(badRequest(error), true));
                close = true;
            }
            break;
        }
        answered = true;
        Reply reply;
        // A method other than POST gets 405, but the connection stays open unless that request
        // asked to close.
        if (request->method != "POST") {
            reply.status = 405;
            reply.body = QByteArrayLiteral("only posts are taken");
        } else {
            reply = handle(request->body, clientIP);
        }
        // The answers are written in the order the requests came, each saying whether the
        // connection closes after it.
        socket->write(response(reply, request->close));
        if (request->close) {
            close = true;
            break;
        }
    }
    const qint64 added = reader->buffered() - before;
    // Only growth is checked: a net drop, or a connection that is closing anyway, never counts as
    // a lack of room.
    const bool noRoom = !close && added > 0 && !roomFor(clientIP, added);
    addBuffered(clientIP, added);  // closing takes it off again
    if (noRoom) {
        // Refused in words: a client whose request meets a full budget learns why.
        unauthenticatedLog(QStringLiteral("http connection from ") + socket->peerAddress().toString() +
                           QStringLiteral(" closed: unfinished requests hold too much"));
        socket->write(response(busy(), true));
        closeConnection(socket, false);
        return;
    }
    if (const auto at = m_connections.find(socket); at != m_connections.end()) {
        // The next request is due from its first byte; between requests the connection may idle.
        if (reader->buffered() == 0) at->requestStart = 0;
        else if (answered || at->requestStart == 0) at->requestStart = platform::Clock::elapsedMs();
    }
    // If more than 1 MiB of answers is still unsent, the socket is closed at once and those
    // answers are dropped.
    if (!close && socket->bytesToWrite() > kMaxUnsentBytes) {
        unauthenticatedLog(QStringLiteral("http connection from ") + socket->peerAddress().toString() +
                           QStringLiteral(" does not read; closed"));
        closeConnection(socket, true);
        return;
    }
    if (close) closeConnection(socket, false);
}

// Both bounds must hold. For example, an address already holding 1.5 MiB that adds 0.6 MiB passes
// the 2 MiB per-address bound and is refused, even when the 16 MiB total has room.
bool HttpGateway::roomFor(quint32 clientIP, qint64 bytes) const {
    return m_bufferedBytes + bytes <= kMaxBufferedBytes &&
           m_bufferedFrom.value(clientIP) + bytes <= kMaxBufferedBytesPerAddress;
}

// An address whose count falls to zero or below is erased, so m_bufferedFrom holds only addresses
// that have unfinished bytes.
void HttpGateway::addBuffered(quint32 clientIP, qint64 bytes) {
    if (bytes == 0) return;
    m_bufferedBytes += bytes;
    const auto it = m_bufferedFrom.insert(clientIP, m_bufferedFrom.value(clientIP) + bytes);
    if (*it <= 0) m_bufferedFrom.erase(it);
}

void HttpGateway::closeLateRequests(qint64 now) {
    // The late sockets are collected first and closed after the loop, because closeConnection
    // erases from the map being walked.
    QList<QTcpSocket*> late;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        // Once the head is in and the body is awaited, the whole-request limit applies; before
        // that, the head limit does. A requestStart of 0 marks a connection idling between
        // requests, which is never late here.
        const int limit = it->reader->waitingForBody() ? kRequestMs : kHeadMs;
        if (it->requestStart != 0 && now - it->requestStart > limit) late.append(it.key());
    }
    for (QTcpSocket* socket : std::as_const(late)) {
        unauthenticatedLog(QStringLiteral("http connection from ") + socket->peerAddress().toString() +
                           QStringLiteral(" closed: its request did not come whole in time"));
        closeConnection(socket, true);
    }
}

// A body that fails to parse gets 400 before any fault is tried. Errors thrown by a command become
// a 400 that names the command, and a fault reply, when there is one, replaces whatever dispatch
// returned.
HttpGateway::Reply HttpGateway::handle(const QByteArray& body, quint32 clientIP) {
    HttpBody::Request request;
    try {
        request = HttpBody::parseBody(body);
    } catch (const platform::Error& e) {
        return badRequest(e.description());
    }
    bool taken = true;
    const std::optional<Reply> spoiled = faultFor(request.cmd, request.payload, &taken);
    Reply reply;
    try {
        if (taken) reply = dispatch(request.cmd, request.payload, clientIP);
    } catch (const platform::Error& e) {
        reply = badRequest(QStringLiteral("command ") + QString::number(request.cmd) + QStringLiteral(": ") +
                           e.description());
    }
    return spoiled ? *spoiled : reply;
}

// Faults are tried in order and takes is called on each until one spoils the request, so the
// faults after the first match do not count this request at all.
std::optional<HttpGateway::Reply> HttpGateway::faultFor(int cmd, const QByteArray& payload, bool* taken) {
    for (HttpFault& fault : m_settings.faults) {
        if (!fault.takes(cmd)) continue;
        Reply r;
        // Only a body spoiled on its way back leaves the request taken.
        *taken = fault.kind == HttpFault::Kind::NotBase64;
        switch (fault.kind) {
        case HttpFault::Kind::Status:
            r.status = fault.status;
            r.body = QByteArrayLiteral("error");
            break;
        case HttpFault::Kind::Html:
            r.contentType = QByteArrayLiteral("text/html");
            r.body = kHtmlPage;
            break;
        case HttpFault::Kind::NotBase64:
            r.body = kNotBase64;
            break;
        // The session named in the payload, if there is one, is ended, which removes it through
        // expired. A payload whose session id cannot be read is ignored, and the reply is the
        // no-session code either way.
        case HttpFault::Kind::NoSession:
            if (!payload.isEmpty()) {
                try {
                    if (HttpSession* session = m_sessions.value(HttpPayload::sessionIdOf(payload)))
                        session->endSession();
                } catch (const platform::Error&) {
                }
            }
            r = base64(HttpPayload::codeReply(HttpPayload::kReplyNoSession));
            break;
        }
        serverLog(QStringLiteral("http command ") + QString::number(cmd) + QStringLiteral(" answered by a fault"));
        return r;
    }
    return std::nullopt;
}

HttpGateway::Reply HttpGateway::dispatch(int cmd, const QByteArray& payload, quint32 clientIP) {
    // Exceptions from the payload parsers in these handlers reach handle, which answers them with
    // a 400.
    switch (cmd) {
    case HttpBody::HttpCmdPreLogin: return preLogin(clientIP);
    case HttpBody::HttpCmdLogin: return login(payload, clientIP);
    case HttpBody::HttpCmdGetInfo: return getInfo(payload);
    case HttpBody::HttpCmdData:
    case HttpBody::HttpCmdResync: return data(cmd, payload);
    default: return badRequest(QStringLiteral("unknown command ") + QString::number(cmd));
    }
}

qint32 HttpGateway::newSessionId() const {
    for (;;) {
        // bounded excludes its upper end, so ids run from 1 to INT32_MAX - 1 and are never 0 or
        // negative. A draw repeats until it is unused by both pending logins and sessions.
        const auto id = qint32(QRandomGenerator::system()->bounded(1, std::numeric_limits<qint32>::max()));
        if (!m_logins.contains(id) && !m_sessions.contains(id)) return id;
    }
}

HttpGateway::Reply HttpGateway::preLogin(quint32 clientIP) {
    // Refuses when 4096 logins are under way in all, or 256 from this address.
    if (m_logins.size() >= kMaxPendingLogins || m_loginsFrom.of(clientIP) >= kMaxPendingLoginsPerAddress) {
        unauthenticatedLog(QStringLiteral("http pre-login refused: too many logins under way, in all or from ") +
                           Nodrix::Util::IPToText(clientIP));
        return busy();
    }
    const qint32 id = newSessionId();
    PendingLogin pending;
    pending.clientIP = clientIP;
    m_loginsFrom.add(clientIP);
    // bounded excludes 32768, so the port lies in 1..32767 and the qint16 cast keeps it positive.
    pending.dataPort = quint16(QRandomGenerator::system()->bounded(int(kFirstDataPort), int(kDataPortLimit)));
    pending.lastPost = platform::Clock::elapsedMs();
    m_logins.insert(id, pending);
    unauthenticatedLog(QStringLiteral("http pre-login: session id ") + QString::number(id));
    return base64(HttpPayload::preLoginReply(id, qint16(pending.dataPort)));
}

HttpGateway::Reply HttpGateway::login(const QByteArray& payload, quint32 clientIP) {
    const HttpPayload::LoginRequest request = HttpPayload::parseLoginRequest(payload);
    const auto it = m_logins.find(request.sessionId);
    // Each pending login takes one login post; an unknown id, or a repeated post for the same id,
    // is refused.
    if (it == m_logins.end() || it->answered) {
        unauthenticatedLog(QStringLiteral("http login for unknown session id ") + QString::number(request.sessionId));
        return base64(HttpPayload::stepReply(HttpPayload::kCodeRefused));
    }
    it->answered = true;
    // Marked answered before the exchange runs, so a login that is then refused cannot be posted
    // again under this id.
    it->lastPost = platform::Clock::elapsedMs();
    LoginContext context;
    context.expectedPort = it->dataPort;
    context.localIP = Nodrix::Util::TextToIP(m_settings.address.toString());
    context.localPort = quint16(port());
    context.clientIP = clientIP;
    context.webServer = m_settings.webServer;
    context.acceptAnyUser = m_settings.acceptAnyUser;
    const LoginOutcome outcome = m_login.handle(
        Pelorin::TcpFrame::loginFrameData(request.targetIP, request.backupDomain, request.loginPacket), context);
    const QString note = QStringLiteral("http login to ") + Nodrix::Util::IPToText(outcome.targetIP) +
                         QStringLiteral(" user \"") + outcome.userName + QStringLiteral("\": ") + outcome.note;
    if (outcome.action == LoginOutcome::Action::Accept) serverLog(note);
    else unauthenticatedLog(note);
    // Close leaves sealedReply empty, so getInfo refuses it as well. Any other outcome keeps the
    // sealed reply for getInfo, and only Accept also opens a session.
    if (outcome.action == LoginOutcome::Action::Close) return base64(HttpPayload::stepReply(HttpPayload::kCodeRefused));
    it->sealedReply = outcome.sealedReply;
    if (outcome.action == LoginOutcome::Action::Accept) {
        // The session is a child of the gateway; m_handler may still be null if setCommandHandler
        // was not called, and the session checks for that before each use.
        auto* session = new HttpSession(request.sessionId, outcome.sessionKey, outcome.userId, outcome.userName,
                                        m_handler, this);
        session->setPeerIP(clientIP);
        m_sessions.insert(request.sessionId, session);
        connect(session, &HttpSession::expired, this, &HttpGateway::onExpired);
        session->start();
    }
    return base64(HttpPayload::stepReply(HttpPayload::kCodeDone));
}

HttpGateway::Reply HttpGateway::getInfo(const QByteArray& payload) {
    const qint32 id = HttpPayload::sessionIdOf(payload);
    const auto it = m_logins.find(id);
    // The sealed reply is handed out once: it is copied before forgetLogin erases the entry, and a
    // second fetch finds no entry and is refused.
    if (it == m_logins.end() || !it->answered || it->sealedReply.isEmpty())
        return base64(HttpPayload::stepReply(HttpPayload::kCodeRefused));
    const QByteArray sealed = it->sealedReply;
    forgetLogin(it);
    return base64(HttpPayload::stepReply(HttpPayload::kCodeDone, sealed));
}

HttpGateway::Reply HttpGateway::data(int cmd, const QByteArray& payload) {
    const qint32 id = HttpPayload::sessionIdOf(payload);
    HttpSession* session = m_sessions.value(id);
    // A session that is ended but still in the map is answered the same way as an unknown one.
    if (!session || session->ended()) {
        unauthenticatedLog(QStringLiteral("http data for unknown session id ") + QString::number(id) + QStringLiteral(": 999"));
        return base64(HttpPayload::codeReply(HttpPayload::kReplyNoSession));
    }
    // The post time is renewed before anything else, so a busy session outlives the sweep's
    // kIdleMs.
    session->touch();
    // A resync reads only the session id from the payload and sends the last batch again, ahead of
    // anything queued since.
    if (cmd == HttpBody::HttpCmdResync) return base64(HttpPayload::dataReply(session->resyncReply()));
    const HttpPayload::DataRequest request = HttpPayload::parseDataRequest(payload);
    if (!request.packets.isEmpty())
        serverLog(QStringLiteral("http user ") + QString::number(session->userId()) + QStringLiteral(": batch of ") +
                  QString::number(request.packets.size()));
    session->envelopesReceived(request.packets);
    // A session the server ended still hands over what it sent last; the next post gets 999.
    return base64(HttpPayload::dataReply(session->takeReply()));
}

void HttpGateway::sweep() {
    const qint64 now = platform::Clock::elapsedMs();
    closeLateRequests(now);
    // Pending logins idle past kIdleMs are forgotten, whether or not their result was ever
    // fetched.
    for (auto it = m_logins.begin(); it != m_logins.end();) {
        if (now - it->lastPost > kIdleMs) it = forgetLogin(it);
        else ++it;
    }
    // The values are copied first because endSession emits expired, and onExpired removes the
    // session from m_sessions during the loop.
    const QList<HttpSession*> sessions = m_sessions.values();
    for (HttpSession* session : sessions)
        if (now - session->lastPost() > kIdleMs) session->endSession();
}

QHash<qint32, HttpGateway::PendingLogin>::iterator HttpGateway::forgetLogin(QHash<qint32, PendingLogin>::iterator it) {
    m_loginsFrom.remove(it->clientIP);
    return m_logins.erase(it);
}

void HttpGateway::onExpired(HttpSession* session) {
    // The entry is removed only while the id still maps to this very session. Deletion is deferred
    // because the call comes from inside the session's own emit.
    if (m_sessions.value(session->sessionId()) == session) m_sessions.remove(session->sessionId());
    session->deleteLater();
}

}  // namespace netserver
