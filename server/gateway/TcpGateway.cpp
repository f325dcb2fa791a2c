/*
 * Accepts TCP client connections and moves each one through phases, which frameReceived dispatches
 * on. The first frame is either a pre-login, which hands out a random token, or a reconnection. A
 * login run by the login exchange follows, and an accepted login attaches the connection to a
 * ClientSession that takes data envelopes and keep-alives. GatewayConnection calls back into
 * frameReceived and connectionClosed. Connections not yet logged on sit in m_awaitingLogin,
 * counted per peer address in m_awaitingFrom, and one timer closes them when their deadline
 * passes. A token stays in m_tokens while a connection or session holds it, and sessions are keyed
 * by token so that a reconnection can find its session.
 */
#include "server/gateway/TcpGateway.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/TickTimer.h"
#include "platform/Util.h"
#include "server/core/DescriptorBudget.h"
#include "server/core/NominalDelay.h"
#include "server/core/ServerLog.h"
#include "server/gateway/ClientSession.h"
#include "server/gateway/GatewayConnection.h"
#include "transport/ByteLayout.h"
#include "transport/TcpFrame.h"

#include <QRandomGenerator>

#include <utility>

namespace netserver {

using Pelorin::TcpFrame;
using Frame = Pelorin::TcpFrameReader::FrameView;

namespace {

// Tokens are drawn from kFirstToken up to kTokenLimit - 1, so 0 never appears and newToken can use
// it to report failure.
constexpr quint16 kFirstToken = 1;
constexpr quint16 kTokenLimit = 32768;  // tokens stay positive as signed 16-bit values
// Random draws newToken makes before it returns 0; each draw that hits a token already in m_tokens
// uses up one attempt.
constexpr int kTokenAttempts = 1000;
constexpr qint16 kKeepAliveLength = -1; // the two bytes 255 255 where a length would stand

// Names a frame's command for the log: the first payload byte as a decimal number, or "none" when
// the payload is empty.
QString commandText(const Frame& frame) {
    return frame.payload.isEmpty() ? QStringLiteral("none") : QString::number(quint8(frame.payload.at(0)));
}

}  // namespace

TcpGateway::TcpGateway(const ServerKeys& keys, Accounts& accounts, const LoginPolicy& policy,
                       TcpGatewaySettings settings, UserStore* store, QObject* parent)
    : QObject(parent), m_keys(keys), m_settings(std::move(settings)), m_login(keys, accounts, policy, store),
      m_loginTimer(new Tickwell::TickTimer(this)) {
    // The single login timer drives every login deadline; it stays off until the first deadline
    // starts.
    connect(m_loginTimer, &Tickwell::TickTimer::Timer, this, &TcpGateway::loginDeadlinesDue);
    connect(&m_acceptor, &ConnectionAcceptor::accepted, this, &TcpGateway::onNewConnection);
    // Only logged: the gateway itself takes no action when the acceptor rests.
    connect(&m_acceptor, &ConnectionAcceptor::resting, this, [](const QString& why) {
        serverLog(QStringLiteral("tcp gateway cannot accept (") + why + QStringLiteral("); accepting rests"));
    });
}

TcpGateway::~TcpGateway() {
    // Sessions end before the command handler they report to may go away.
    const QList<ClientSession*> sessions = m_sessions.values();
    // The sessions are copied out and the table cleared before deleting, so the deletions run over
    // a list the table no longer refers to.
    m_sessions.clear();
    qDeleteAll(sessions);
}

bool TcpGateway::listen(QString* error) {
    // Returns true here too: m_port just reports the configured port, nothing is bound, and
    // m_maxConnections keeps its default of 1.
    if (m_settings.faults.refuseConnections) {
        m_port = quint16(m_settings.port);
        serverLog(QStringLiteral("tcp gateway refuses connections"));
        return true;
    }
    QString why;
    if (!m_acceptor.listen(m_settings.address, quint16(m_settings.port), &why)) {
        if (error)
            *error = QStringLiteral("Cannot listen on ") + m_settings.address.toString() + QLatin1Char(':') +
                     QString::number(m_settings.port) + QStringLiteral(": ") + why;
        return false;
    }
    m_port = m_acceptor.port();
    // A positive setting wins; otherwise the limit is the TCP share of the process's descriptor
    // budget.
    m_maxConnections = m_settings.maxConnections > 0 ? m_settings.maxConnections
                                                     : DescriptorBudget::forProcess(DescriptorBudget::Parts{}).tcp;
    serverLog(QStringLiteral("tcp gateway takes up to ") + QString::number(m_maxConnections) +
              QStringLiteral(" connections, ") + QString::number(maxNotLoggedOnPerAddress()) +
              QStringLiteral(" not logged on from one address"));
    return true;
}

qint64 TcpGateway::outputBytes() const {
    qint64 bytes = 0;
    for (GatewayConnection* connection : m_connections) bytes += connection->output().pendingBytes();
    return bytes;
}

qint64 TcpGateway::windowBytes() const {
    qint64 bytes = 0;
    for (const ClientSession* session : m_sessions) bytes += session->windowBytes();
    return bytes;
}

void TcpGateway::onNewConnection(qintptr descriptor) {
    auto* connection =
        new GatewayConnection(int(descriptor), *this, m_settings.faults.splitGapMs, m_settings.faults.coalesceFrames, this);
    // The per-address limit is checked before the connection is recorded, and only connections
    // still awaiting login count; e.g. with 100 allowed connections one address may hold 100 / 16
    // = 6.
    if (m_awaitingFrom.of(connection->peerIP()) >= maxNotLoggedOnPerAddress()) {
        unauthenticatedLog(QStringLiteral("connection from ") + connection->peerText() +
                           QStringLiteral(" refused: too many not logged on from its address"));
        delete connection;  // nobody knows of it yet
        return;
    }
    // Marks new connections as open to the dropAfterFrames fault; handleReconnect clears this so a
    // reconnection is not dropped again.
    connection->setDroppable(true);
    m_connections.insert(connection);
    startLoginDeadline(connection);
    unauthenticatedLog(QStringLiteral("connection from ") + connection->peerText());
    // With a limit of 112, the 112th connection pauses accepting; connectionClosed resumes it once
    // the count falls below the limit.
    if (m_connections.size() >= m_maxConnections && !m_acceptor.paused()) {
        // Later connections wait with the system until one of these closes.
        m_acceptor.setPaused(true);
        serverLog(QStringLiteral("tcp gateway holds ") + QString::number(m_connections.size()) +
                  QStringLiteral(" connections; accepting paused"));
    }
}

// Every deadline lies the same timeout after its start, so appending keeps the list ordered by due
// time. The timer is set to the full timeout only for the first waiting connection; otherwise it
// is already running for an earlier one.
void TcpGateway::startLoginDeadline(GatewayConnection* connection) {
    GatewayConnection::LoginDeadline& deadline = connection->loginDeadline();
    deadline.atMs = platform::Clock::elapsedMs() + kLoginStepTimeoutMs;
    // The stored position lets endLoginDeadline remove this entry without a search.
    deadline.place = m_awaitingLogin.insert(m_awaitingLogin.end(), connection);
    deadline.running = true;
    m_awaitingFrom.add(connection->peerIP());
    if (m_awaitingLogin.size() == 1) {
        m_loginTimer->setInterval(kLoginStepTimeoutMs);
        m_loginTimer->setEnabled(true);
    }
}

void TcpGateway::endLoginDeadline(GatewayConnection* connection) {
    GatewayConnection::LoginDeadline& deadline = connection->loginDeadline();
    // Returns at once unless the deadline is running, so a second call (a logon, then the close)
    // touches neither the list nor the per-address count.
    if (!deadline.running) return;
    deadline.running = false;
    m_awaitingLogin.erase(deadline.place);
    m_awaitingFrom.remove(connection->peerIP());
    // With deadlines left the timer stays as it is: firing early, it looks again.
    if (m_awaitingLogin.empty()) m_loginTimer->setEnabled(false);
}

// Closes every connection whose deadline has passed, oldest first, then sets the timer for the
// next one due. Example: connections at 0 ms and 30000 ms; the timer fires at 120000, closes the
// first, and is set to 150000 - 120000 = 30000 ms.
void TcpGateway::loginDeadlinesDue() {
    const qint64 now = platform::Clock::elapsedMs();
    while (!m_awaitingLogin.empty() && m_awaitingLogin.front()->loginDeadline().atMs <= now) {
        // A connection that carries no session by now never will (a refused login's stays too).
        GatewayConnection* connection = m_awaitingLogin.front();
        // Ended before the abort so the front changes and the loop moves on; if the abort leads to
        // connectionClosed, endLoginDeadline there finds the deadline already stopped.
        endLoginDeadline(connection);
        unauthenticatedLog(QStringLiteral("no login from ") + connection->peerText() + QStringLiteral(" in time; closed"));
        connection->abort();
    }
    if (m_awaitingLogin.empty()) {
        m_loginTimer->setEnabled(false);
        return;
    }
    m_loginTimer->setInterval(int(m_awaitingLogin.front()->loginDeadline().atMs - now));
    m_loginTimer->setEnabled(true);
}

void TcpGateway::frameReceived(GatewayConnection* connection, const Frame& frame) {
    const GatewayFaults& faults = m_settings.faults;
    if (faults.silent) return;
    // The dropAfterFrames fault drops a droppable connection once it has received that many
    // frames, and only on a frame with a positive length.
    if (frame.length > 0 && faults.dropAfterFrames > 0 && connection->droppable() &&
        connection->framesReceived() >= faults.dropAfterFrames) {
        // Taken before drop, which detaches the session from this connection.
        ClientSession* session = connection->session();
        drop(connection);
        // The frame is still taken: what the session answers waits in its resend window.
        if (session && quint8(frame.payload.at(0)) == TcpFrame::TcpCmdData)
            session->envelopeReceived(frame.payload.sliced(1));
        return;
    }
    // Fresh takes only a pre-login or a reconnection; AwaitingLogin takes only a login; frames
    // after a login answer or on a closed connection are ignored.
    switch (connection->phase()) {
    case GatewayConnection::Phase::Fresh:
        if (frame.length > 0 && quint8(frame.payload.at(0)) == TcpFrame::TcpCmdPreLogin) {
            handlePreLogin(connection);
        } else if (frame.length > 0 && quint8(frame.payload.at(0)) == TcpFrame::TcpCmdReconnect) {
            handleReconnect(connection, frame.payload.sliced(1).toByteArray());
        } else {
            unauthenticatedLog(QStringLiteral("unexpected first frame (command ") + commandText(frame) +
                      QStringLiteral(") from ") + connection->peerText() + QStringLiteral("; closed"));
            connection->abort();
        }
        return;
    case GatewayConnection::Phase::AwaitingLogin:
        // Any other frame leaves the connection waiting, and its deadline still closes it.
        if (frame.length > 0 && quint8(frame.payload.at(0)) == TcpFrame::TcpCmdLogin)
            handleLogin(connection, frame.payload.sliced(1).toByteArray());
        else
            unauthenticatedLog(QStringLiteral("frame ignored while awaiting the login (command ") + commandText(frame) +
                      QLatin1Char(')'));
        return;
    case GatewayConnection::Phase::Attached:
        handleAttached(connection, frame);
        return;
    case GatewayConnection::Phase::LoginAnswered:
    case GatewayConnection::Phase::Closed:
        return;
    }
}

void TcpGateway::handlePreLogin(GatewayConnection* connection) {
    const quint16 token = newToken();
    // 0 means newToken found no free token within kTokenAttempts draws.
    if (token == 0) {
        unauthenticatedLog(QStringLiteral("no free session token; connection closed"));
        connection->abort();
        return;
    }
    connection->setToken(token);
    connection->setPhase(GatewayConnection::Phase::AwaitingLogin);
    const GatewayFaults& faults = m_settings.faults;
    int delay = faults.answerDelayMs;
    // The badPreLoginFrame fault puts raw bytes before the real answer: the given 16-bit length
    // and two zero bytes. The answer delay goes to this first write only, and the real answer is
    // sent with a delay of 0.
    if (faults.badPreLoginFrame) {
        QByteArray bad;
        Pelorin::ByteLayout::appendInt16(bad, *faults.badPreLoginFrame);
        bad.append(2, '\0');  // the two bytes a login reader skips with such a length
        connection->output().sendRaw(bad, delay);
        delay = 0;
    }
    // The token goes out as a signed 16-bit value, which kTokenLimit keeps positive.
    connection->output().send(TcpFrame::preLoginAnswer(qint16(token)), delay);
}

void TcpGateway::handleLogin(GatewayConnection* connection, const QByteArray& data) {
    // The phase changes first, so any further login frame on this connection is ignored whatever
    // the outcome. Only an acceptance moves the connection to Attached, so a refused login keeps
    // its deadline and is closed when that falls due.
    connection->setPhase(GatewayConnection::Phase::LoginAnswered);
    // The connection stays in LoginAnswered with its deadline running, so the timer closes it
    // later.
    if (m_settings.faults.noLoginReply) {
        serverLog(QStringLiteral("login from ") + connection->peerText() + QStringLiteral(" left unanswered"));
        return;
    }
    LoginContext context;
    // The token handed out at pre-login is passed as the expected port.
    context.expectedPort = connection->token();
    context.localIP = connection->localIP();
    context.localPort = m_port;
    context.port2 = m_settings.port2;
    context.clientIP = connection->peerIP();
    context.webServer = m_settings.webServer;
    context.acceptAnyUser = m_settings.acceptAnyUser;
    LoginOutcome outcome;
    // Any exception from the exchange closes the connection without a reply.
    try {
        outcome = m_login.handle(data, context);
    } catch (const std::exception& e) {
        unauthenticatedLog(QStringLiteral("login from ") + connection->peerText() + QStringLiteral(" failed: ") +
                  QString::fromUtf8(e.what()));
        connection->abort();
        return;
    }
    const QString note = QStringLiteral("login from ") + connection->peerText() + QStringLiteral(" to ") +
                         Nodrix::Util::IPToText(outcome.targetIP) + QStringLiteral(" user \"") + outcome.userName +
                         QStringLiteral("\": ") + outcome.note;
    // Only acceptances go to the server log; refusals and closes go to the unauthenticated log.
    if (outcome.action == LoginOutcome::Action::Accept) serverLog(note);
    else unauthenticatedLog(note);
    if (outcome.action == LoginOutcome::Action::Close) {
        connection->abort();
        return;
    }
    // Both an acceptance and a refusal get the sealed reply; a close gets nothing.
    connection->output().send(TcpFrame::serverFrame(outcome.sealedReply), m_settings.faults.answerDelayMs);
    if (outcome.action != LoginOutcome::Action::Accept) return;

    // The session is keyed by the connection's token, which stays in m_tokens until onExpired
    // frees it.
    auto* session = new ClientSession(connection->token(), outcome.sessionKey, outcome.userId, outcome.userName,
                                      m_settings.faults, m_handler, this);
    m_sessions.insert(session->token(), session);
    connect(session, &ClientSession::expired, this, &TcpGateway::onExpired);
    connection->setPhase(GatewayConnection::Phase::Attached);
    // Leaving the deadline list means a logged-on connection is never closed by the timer and no
    // longer counts against its address.
    endLoginDeadline(connection);
    session->attach(connection, false);
    session->start();
}

// The reconnection data names the token of an existing session; the new connection takes that
// token and the session moves onto it.
void TcpGateway::handleReconnect(GatewayConnection* connection, const QByteArray& data) {
    // Cleared at once, so the dropAfterFrames fault never drops a reconnecting connection, whether
    // or not it is accepted.
    connection->setDroppable(false);
    qint16 port = 0;
    try {
        port = TcpFrame::parseReconnectData(data);
    } catch (const platform::Error& e) {
        unauthenticatedLog(QStringLiteral("malformed reconnection request: ") + e.description());
        connection->abort();
        return;
    }
    ClientSession* session = m_sessions.value(quint16(port));
    const int delay = m_settings.faults.answerDelayMs;
    // A refused reconnection gets the refusal byte and closes once it is written; LoginAnswered
    // makes later frames be ignored meanwhile.
    if (!session || m_settings.faults.refuseReconnection) {
        unauthenticatedLog(QStringLiteral("reconnection for ") + QString::number(port) + QStringLiteral(" refused"));
        connection->setPhase(GatewayConnection::Phase::LoginAnswered);
        connection->output().send(TcpFrame::reconnectReply(kReconnectRefused), delay);
        connection->closeAfterWriting();
        return;
    }
    GatewayConnection* old = session->connection();
    // The old connection gives up the session before it is aborted, so its close finds no session
    // and does not detach the one now on the new connection. The token stays in use because
    // m_sessions still holds it.
    if (old) old->setSession(nullptr);
    connection->setToken(quint16(port));
    connection->setPhase(GatewayConnection::Phase::Attached);
    endLoginDeadline(connection);
    connection->output().send(TcpFrame::reconnectReply(), delay);
    serverLog(QStringLiteral("user ") + QString::number(session->userId()) + QStringLiteral(" reconnected from ") +
              connection->peerText());
    session->attach(connection, true);
    if (old) old->abort();
}

void TcpGateway::handleAttached(GatewayConnection* connection, const Frame& frame) {
    ClientSession* session = connection->session();
    // An Attached connection can hold no session, such as an old one just replaced by a
    // reconnection.
    if (!session) return;
    // Keep-alives go to the session, other non-positive lengths are only logged, and data
    // envelopes are passed on without their command byte.
    if (frame.length == kKeepAliveLength) {
        session->keepAliveReceived();
    } else if (frame.length <= 0) {
        serverLog(QStringLiteral("frame length ") + QString::number(frame.length) + QStringLiteral(" ignored"));
    } else if (quint8(frame.payload.at(0)) == TcpFrame::TcpCmdData) {
        session->envelopeReceived(frame.payload.sliced(1));
    } else {
        serverLog(QStringLiteral("unexpected command ") + commandText(frame) + QStringLiteral(" ignored"));
    }
}

void TcpGateway::drop(GatewayConnection* connection) {
    serverLog(QStringLiteral("dropping the connection from ") + connection->peerText() + QStringLiteral(" after ") +
              QString::number(connection->framesReceived()) + QStringLiteral(" frames"));
    // The session is detached before the abort, so it is no longer bound to this connection when
    // the close is reported.
    if (ClientSession* session = connection->session()) session->detach();
    connection->abort();
}

void TcpGateway::connectionClosed(GatewayConnection* connection) {
    m_connections.remove(connection);
    endLoginDeadline(connection);
    // Accepting resumes as soon as one slot is free again.
    if (m_acceptor.paused() && m_connections.size() < m_maxConnections) m_acceptor.setPaused(false);
    const QString closed = QStringLiteral("connection from ") + connection->peerText() + QStringLiteral(" closed");
    // A session loses only its connection here; it keeps its token so that a reconnection can find
    // it.
    if (ClientSession* session = connection->session()) {
        serverLog(closed);
        session->detach();
        return;
    }
    unauthenticatedLog(closed);
    const quint16 token = connection->token();
    // A pre-login token that never became a session is freed here; a token a session holds is
    // freed only when that session expires.
    if (token != 0 && !m_sessions.contains(token)) m_tokens.remove(token);
}

void TcpGateway::onExpired(ClientSession* session) {
    serverLog(QStringLiteral("session of user ") + QString::number(session->userId()) + QStringLiteral(" ended"));
    m_sessions.remove(session->token());
    m_tokens.remove(session->token());
    // Deleted later because the expired signal comes from the session itself.
    session->deleteLater();
}

quint16 TcpGateway::newToken() {
    for (int attempt = 0; attempt < kTokenAttempts; ++attempt) {
        // bounded(1, 32768) excludes its upper end, so tokens run from 1 to 32767.
        const auto token = quint16(QRandomGenerator::system()->bounded(int(kFirstToken), int(kTokenLimit)));
        if (!m_tokens.contains(token)) {
            m_tokens.insert(token);
            return token;
        }
    }
    return 0;
}

}  // namespace netserver
