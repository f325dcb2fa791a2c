/*
 * Runs the UDP side of the gateway. Login datagrams arriving on one socket are deduplicated by
 * public value and rate limited per source, then parsed with a session key derived from that value
 * and passed to the same login exchange the TCP side uses. An accepted login creates a UdpSession
 * keyed by the client's IP and data port, and the session sends through the data socket. Datagrams
 * arriving on the data and second sockets are matched to a session by sender IP and port and
 * handed over once parsed. A timer ticks every session each kTickMs, and expired sessions are
 * removed and deleted later.
 */
#include "server/gateway/UdpGateway.h"

#include "platform/Error.h"
#include "platform/TickTimer.h"
#include "platform/Util.h"
#include "server/core/ServerKeys.h"
#include "server/core/ServerLog.h"
#include "server/gateway/UdpSession.h"
#include "transport/LoginCodec.h"
#include "transport/TcpFrame.h"

#include <QNetworkDatagram>

#include <utility>

namespace netserver {

using Pelorin::LoginCodec;
using Pelorin::UdpDatagram;

namespace {

constexpr int kUnusableKeyError = 5;

quint32 ipOf(const QHostAddress& address) { return Nodrix::Util::TextToIP(address.toString()); }

// Packs the IP above the 16-bit port, e.g. 0x0A000001 and port 5000 (0x1388) give 0x0A0000011388.
quint64 endpoint(quint32 ip, quint16 port) { return (quint64(ip) << 16) | port; }

QString text(const QHostAddress& address, quint16 port) {
    return address.toString() + QLatin1Char(':') + QString::number(port);
}

bool bindTo(QUdpSocket& socket, const QHostAddress& address, int port, QString* error) {
    // Port 0 lets the system choose, as listen does for the second socket.
    if (socket.bind(address, quint16(port))) return true;
    if (error)
        *error = QStringLiteral("Cannot bind UDP ") + text(address, quint16(port)) + QStringLiteral(": ") +
                 socket.errorString();
    return false;
}

}  // namespace

UdpGateway::UdpGateway(const ServerKeys& keys, Accounts& accounts, const LoginPolicy& policy,
                       UdpGatewaySettings settings, UserStore* store, QObject* parent)
    : QObject(parent), m_keys(keys), m_settings(std::move(settings)), m_login(keys, accounts, policy, store),
      m_timer(new Tickwell::TickTimer(this)) {
    connect(&m_loginSocket, &QUdpSocket::readyRead, this, &UdpGateway::readLogins);
    connect(&m_data, &QUdpSocket::readyRead, this, [this] { readChannel(&m_data); });
    connect(&m_second, &QUdpSocket::readyRead, this, [this] { readChannel(&m_second); });
    connect(m_timer, &Tickwell::TickTimer::Timer, this, &UdpGateway::onTick);
    m_timer->setInterval(kTickMs);
}

UdpGateway::~UdpGateway() {
    // Sessions end before the command handler they report to may go away.
    const QList<UdpSession*> sessions = m_sessions.values();
    m_sessions.clear();
    qDeleteAll(sessions);
}

// Binds in order and stops at the first failure, leaving any socket already bound still bound; the
// tick timer starts only after all three succeed.
bool UdpGateway::listen(QString* error) {
    if (!bindTo(m_loginSocket, m_settings.address, m_settings.loginPort, error)) return false;
    if (!bindTo(m_data, m_settings.address, m_settings.dataPort, error)) return false;
    if (!bindTo(m_second, m_settings.address, 0, error)) return false;
    m_timer->setEnabled(true);
    return true;
}

int UdpGateway::pendingCount() const {
    int n = 0;
    for (const UdpSession* session : m_sessions) n += session->pending();
    return n;
}

void UdpGateway::readLogins() {
    // What is left waits for the next notice of the socket, after other events.
    for (int n = 0; n < kLoginDatagramsPerTurn && m_loginSocket.hasPendingDatagrams(); ++n) {
        const QNetworkDatagram d = m_loginSocket.receiveDatagram();
        if (d.isValid()) loginReceived(d.data(), d.senderAddress(), quint16(d.senderPort()));
    }
}

void UdpGateway::readChannel(QUdpSocket* socket) {
    // Unlike the login socket, channel sockets are drained completely in one call.
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = socket->receiveDatagram();
        if (d.isValid()) channelReceived(d.data(), d.senderAddress(), quint16(d.senderPort()));
    }
}

void UdpGateway::loginReceived(const QByteArray& datagram, const QHostAddress& from, quint16 fromPort) {
    const QString who = text(from, fromPort);
    // The counter rises for every login datagram, ignored or not, so with ignoreLogins 2 the third
    // datagram is the first one handled.
    if (++m_loginsSeen <= m_settings.faults.ignoreLogins) {
        unauthenticatedLog(QStringLiteral("udp login datagram from ") + who + QStringLiteral(" ignored"));
        return;
    }
    QByteArray publicKey;
    Pelorin::LoginPacketFields fields;
    try {
        publicKey = LoginCodec::publicKeyOf(datagram);
        // Repeats are checked before the rate limit, so resends of an answered login neither cost
        // a key agreement nor use up their source's allowance.
        if (m_answered.contains(publicKey)) {
            unauthenticatedLog(QStringLiteral("udp login from ") + who + QStringLiteral(" repeated; already answered"));
            return;
        }
        if (!m_loginLimit.admit(ipOf(from))) {
            unauthenticatedLog(QStringLiteral("udp login from ") + who + QStringLiteral(" dropped: too many logins"));
            return;
        }
        // The login block names the client's data port: the session's datagrams go there.
        const std::optional<QByteArray> key = m_keys.sessionKey(publicKey);
        // A public value the keys reject is logged the same way as a malformed packet.
        if (!key) throw platform::Error(kUnusableKeyError, QStringLiteral("public value outside 2..p-2"), QStringLiteral("netserver"));
        fields = LoginCodec::parseLoginPacket(datagram, *key);
    } catch (const platform::Error& e) {
        unauthenticatedLog(QStringLiteral("udp login from ") + who + QStringLiteral(" unusable: ") + e.description());
        return;
    }
    // Remembered only once parsing succeeded, so a datagram that failed can come again and is
    // handled anew.
    remember(publicKey);

    const quint32 localIP = ipOf(m_settings.address);
    LoginContext context;
    // The expected port is the client's data port from the login block; the acceptance names the
    // ports of the data socket and the second socket.
    context.expectedPort = fields.block.dataPort;
    context.localIP = localIP;
    context.localPort = m_data.localPort();
    context.port2 = m_second.localPort();
    context.clientIP = ipOf(from);
    context.webServer = m_settings.webServer;
    context.acceptAnyUser = m_settings.acceptAnyUser;
    LoginOutcome outcome;
    try {
        // The datagram is wrapped as TCP login frame data so that the shared login exchange can
        // handle it.
        outcome = m_login.handle(Pelorin::TcpFrame::loginFrameData(localIP, QString(), datagram), context);
    } catch (const std::exception& e) {
        unauthenticatedLog(QStringLiteral("udp login from ") + who + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
        return;
    }
    const QString note = QStringLiteral("udp login from ") + who + QStringLiteral(" user \"") + outcome.userName +
                         QStringLiteral("\": ") + outcome.note;
    if (outcome.action == LoginOutcome::Action::Accept) serverLog(note);
    else unauthenticatedLog(note);
    // A close sends nothing; any other outcome is answered from the login socket to the sender's
    // address and port.
    if (outcome.action == LoginOutcome::Action::Close) return;
    m_loginSocket.writeDatagram(outcome.sealedReply, from, fromPort);
    if (outcome.action != LoginOutcome::Action::Accept) return;

    const quint16 clientPort = fields.block.dataPort;
    // The key uses the data port from the login block, not the port the login came from, so
    // channel datagrams only find the session when they come from that data port.
    const quint64 key = endpoint(context.clientIP, clientPort);
    // A new login for the same address and port replaces the old session, which is removed from
    // the table at once and deleted later.
    if (UdpSession* old = m_sessions.take(key)) {
        serverLog(QStringLiteral("udp session at ") + text(from, clientPort) + QStringLiteral(" replaced"));
        old->deleteLater();
    }
    const QHostAddress clientAddress = from;
    auto* session = new UdpSession(outcome.sessionKey, outcome.userId, outcome.userName, m_settings.faults, m_handler,
                                   [this, clientAddress, clientPort](const QByteArray& d) {
                                       m_data.writeDatagram(d, clientAddress, clientPort);
                                   },
                                   this);
    session->setPeerIP(context.clientIP);
    m_sessions.insert(key, session);
    connect(session, &UdpSession::expired, this, &UdpGateway::onExpired);
    session->start();
}

void UdpGateway::remember(const QByteArray& publicKey) {
    // Once kAnsweredLimit values are held, the oldest is forgotten before the new one is added.
    if (m_answeredOrder.size() >= kAnsweredLimit) m_answered.remove(m_answeredOrder.takeFirst());
    m_answered.insert(publicKey);
    m_answeredOrder.append(publicKey);
}

void UdpGateway::channelReceived(const QByteArray& datagram, const QHostAddress& from, quint16 fromPort) {
    UdpSession* session = m_sessions.value(endpoint(ipOf(from), fromPort));
    // Firewall openers are only logged, with or without a session, and never reach a session.
    if (UdpDatagram::isFirewallOpener(datagram)) {
        const QString line = QStringLiteral("udp firewall opener from ") + text(from, fromPort);
        if (session) serverLog(line);
        else unauthenticatedLog(line + QStringLiteral(" (no session)"));
        return;
    }
    if (!session) {
        unauthenticatedLog(QStringLiteral("udp datagram from ") + text(from, fromPort) + QStringLiteral(" without a session ignored"));
        return;
    }
    UdpDatagram::Parsed parsed;
    try {
        parsed = UdpDatagram::parse(datagram);
    } catch (const platform::Error& e) {
        serverLog(QStringLiteral("udp datagram from ") + text(from, fromPort) + QStringLiteral(" unusable: ") +
                  e.description());
        return;
    }
    session->datagramReceived(parsed);
}

void UdpGateway::onTick() {
    // A session that ends inside its tick is only deleted later; the snapshot stays valid.
    const QList<UdpSession*> sessions = m_sessions.values();
    for (UdpSession* session : sessions) session->tick();
}

void UdpGateway::onExpired(UdpSession* session) {
    // If the session is no longer in the table, because a new login replaced it, key() returns a
    // default key and the comparison keeps any session stored under that key.
    const quint64 key = m_sessions.key(session);
    if (m_sessions.value(key) == session) m_sessions.remove(key);
    session->deleteLater();
}

}  // namespace netserver
