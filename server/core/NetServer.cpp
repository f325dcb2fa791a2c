/*
 * Builds the server from its options and starts its parts in order. startParts raises the
 * descriptor limit and shares it, loads the keys, accounts, user store and offline messages, seeds
 * settings and contacts, and chooses either the echo handler or the session handler with its web
 * relay. It then starts the TCP gateway, the optional UDP and HTTP gateways, and the tunnel relay.
 * A failing step returns false with the error set, and the parts already started stay in place
 * until the server is destroyed. The destructor removes the gateways before the command handler,
 * which lives on as a member until then.
 */
#include "server/core/NetServer.h"

#include "platform/Clock.h"
#include "server/accounts/Accounts.h"
#include "server/commands/EchoCommandHandler.h"
#include "server/commands/SessionCommandHandler.h"
#include "server/core/ServerLog.h"
#include "server/gateway/HttpGateway.h"
#include "server/gateway/TcpGateway.h"
#include "server/gateway/UdpGateway.h"
#include "server/store/ConversationLog.h"
#include "server/store/OfflineMessages.h"
#include "server/store/ServerOwnedSettings.h"
#include "server/store/UserStore.h"

#include "server/relay/TunnelRelay.h"
#include "server/webrelay/WebRelay.h"
#include "server/webrelay/WebRelayTunnels.h"

#include <sys/resource.h>

#include <utility>

namespace netserver {

NetServer::NetServer(ServerOptions options, QObject* parent) : QObject(parent), m_options(std::move(options)) {}

// These are deleted in the body, before members such as m_handler are destroyed, so sessions
// ending now still reach a live handler.
NetServer::~NetServer() {
    // The gateway's sessions report to the handler when they end.
    delete m_gateway;
    m_gateway = nullptr;
    delete m_udpGateway;
    m_udpGateway = nullptr;
    delete m_httpGateway;
    m_httpGateway = nullptr;
    // Its transfers go before the transfer library's manager does.
    delete m_webRelay;
    m_webRelay = nullptr;
}

// Exceptions from any start step become the error text instead of leaving start.
bool NetServer::start(QString* error) {
    try {
        return startParts(error);
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
}

namespace {
// Every connection takes a descriptor: the server uses all the system lets it have.
void raiseDescriptorLimit() {
    rlimit r{};
    // Nothing changes when the limit cannot be read or is already at the hard maximum. setrlimit's
    // result is not checked, because the budget reads back whatever limit is in force.
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur >= r.rlim_max) return;
    r.rlim_cur = r.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &r);
}
}  // namespace

bool NetServer::startParts(QString* error) {
    platform::Clock::setSpeed(m_options.clockSpeed);
    // This must run before the budget is taken, since forProcess reads the present soft limit.
    raiseDescriptorLimit();
    DescriptorBudget::Parts parts;
    parts.http = m_options.httpPort.has_value();
    // The web relay is left out in echo mode, where no session handler exists to take its files.
    parts.webRelay = m_options.webRelayPort != 0 && !m_options.echoCommands;
    parts.tunnelRelay = m_options.relayPort != 0;
    m_descriptors = DescriptorBudget::forProcess(parts);
    serverLog(QStringLiteral("connections at most: tcp ") + QString::number(m_descriptors.tcp) +
              QStringLiteral(", http ") + QString::number(m_descriptors.http) + QStringLiteral(", web relay ") +
              QString::number(m_descriptors.webRelay) + QStringLiteral(", tunnel relay ") +
              QString::number(m_descriptors.tunnelRelay));
    if (!m_keys.loadOrCreate(m_options.dataFolder, error)) return false;
    if (!m_keys.writeKeyFile(m_options.keyFolder, error)) return false;

    m_accounts = std::make_unique<Accounts>(Accounts::defaultPath(m_options.dataFolder));
    if (!m_accounts->load(error)) return false;
    // Users given in the options are set after the stored accounts load, so their passwords take
    // effect at this start.
    for (const auto& user : std::as_const(m_options.users))
        if (!m_accounts->setUser(user.first, user.second, error)) return false;

    m_store = std::make_unique<UserStore>(m_options.dataFolder);
    if (!m_store->load(error)) return false;
    m_serverSettings = std::make_unique<ServerOwnedSettings>();
    m_log = std::make_unique<ConversationLog>(m_options.dataFolder);
    m_offline = std::make_unique<OfflineMessages>(m_options.dataFolder);
    if (!m_offline->load(error)) return false;
    // Seeding needs the accounts, the store and the server settings built just above.
    if (!seed(error)) return false;

    if (m_options.echoCommands) {
        m_handler = std::make_unique<EchoCommandHandler>();
    } else {
        auto handler = std::make_unique<SessionCommandHandler>(*m_accounts, *m_store, *m_serverSettings, *m_log);
        handler->setLogonMessages(m_options.logonMessages);
        handler->setOfflineStore(m_offline.get());
        handler->setEchoUnknown(m_options.echoUnknown);
        // The web relay is started while the handler is still a local, since the relay is handed
        // to it; on failure the handler is freed with the local.
        if (!startWebRelay(*handler, error)) return false;
        m_handler = std::move(handler);
    }

    TcpGatewaySettings settings;
    settings.address = m_options.address;
    settings.port = m_options.tcpPort;
    settings.webServer = m_options.webServer;
    settings.port2 = quint16(m_options.relayPort);
    settings.acceptAnyUser = m_options.acceptAnyUser;
    settings.faults = m_options.faults;
    settings.maxConnections = m_descriptors.tcp;
    m_gateway = new TcpGateway(m_keys, *m_accounts, m_options.policy, settings, m_store.get(), this);
    // All gateways share this one handler, so a user's sessions on any of them meet in the same
    // presence.
    m_gateway->setCommandHandler(m_handler.get());
    if (!m_gateway->listen(error)) return false;
    if (!startUdpAndHttp(error)) return false;
    return startTunnelRelay(error);
}

bool NetServer::startTunnelRelay(QString* error) {
    if (m_options.relayPort == 0) return true;
    m_tunnelRelay = new TunnelRelay(this);
    m_tunnelRelay->setMaxConnections(m_descriptors.tunnelRelay);
    if (m_options.relayPairDelayMs) m_tunnelRelay->setPairDelayMs(*m_options.relayPairDelayMs);
    m_tunnelRelay->setNeverPair(m_options.relayNeverPair);
    connect(m_tunnelRelay, &TunnelRelay::paired, this, [](const QString& tunnelId) {
        // The id comes from the wire: nothing in it may start a line of its own.
        QString shown = tunnelId;
        for (QChar& c : shown)
            if (c.category() == QChar::Other_Control) c = QLatin1Char('?');
        serverLog(QStringLiteral("tunnel relay: paired ") + shown);
    });
    if (!m_tunnelRelay->listen(m_options.address, quint16(m_options.relayPort))) {
        if (error) *error = QStringLiteral("Cannot start the tunnel relay on port ") + QString::number(m_options.relayPort);
        return false;
    }
    // The port is recorded only after listen succeeds, so readyLine names the relay only when it
    // runs.
    m_relayPort = quint16(m_options.relayPort);
    return true;
}

// Seeds from the options. Settings for kEveryUser become server defaults; the others go into one
// user's server settings. Contacts are added to the first user's list. An unknown user name stops
// seeding with an error naming the option. An entry already stored unchanged is skipped, so a
// restart with the same options writes nothing.
bool NetServer::seed(QString* error) {
    const auto idOf = [&](const QString& name, const QString& option) -> std::optional<qint32> {
        const std::optional<qint32> id = m_accounts->userId(name);
        if (!id && error) *error = option + QStringLiteral(" names an unknown user: ") + name;
        return id;
    };
    for (const SettingSeed& s : std::as_const(m_options.settings)) {
        if (s.user == QLatin1String(SettingSeed::kEveryUser)) {
            m_serverSettings->setDefault(s.entry);
            continue;
        }
        const std::optional<qint32> id = idOf(s.user, QStringLiteral("--setting"));
        if (!id) return false;
        UserRecord record = m_store->record(*id);
        const int at = UserRecord::indexOf(record.serverSettings, s.entry.name);
        if (at >= 0 && record.serverSettings.at(at).value == s.entry.value) continue;
        UserRecord::put(record.serverSettings, s.entry);
        if (!m_store->save(record, error)) return false;
    }
    for (const auto& pair : std::as_const(m_options.contacts)) {
        const std::optional<qint32> lister = idOf(pair.first, QStringLiteral("--contact"));
        // The listed user is looked up only when the lister is known, so the error names just the
        // first unknown user.
        const std::optional<qint32> listed = lister ? idOf(pair.second, QStringLiteral("--contact")) : std::nullopt;
        if (!listed) return false;
        UserRecord record = m_store->record(*lister);
        if (record.contacts.contains(*listed)) continue;
        record.contacts.append(*listed);
        if (!m_store->save(record, error)) return false;
    }
    return true;
}

bool NetServer::startUdpAndHttp(QString* error) {
    if (m_options.udp) {
        UdpGatewaySettings udp;
        udp.address = m_options.address;
        udp.webServer = m_options.webServer;
        udp.acceptAnyUser = m_options.acceptAnyUser;
        udp.faults = m_options.udpFaults;
        m_udpGateway = new UdpGateway(m_keys, *m_accounts, m_options.policy, udp, m_store.get(), this);
        m_udpGateway->setCommandHandler(m_handler.get());
        if (!m_udpGateway->listen(error)) return false;
    }
    if (m_options.httpPort) {
        HttpGatewaySettings http;
        http.address = m_options.address;
        http.port = *m_options.httpPort;
        http.webServer = m_options.webServer;
        http.acceptAnyUser = m_options.acceptAnyUser;
        http.faults = m_options.httpFaults;
        http.maxConnections = m_descriptors.http;
        m_httpGateway = new HttpGateway(m_keys, *m_accounts, m_options.policy, http, m_store.get(), this);
        m_httpGateway->setCommandHandler(m_handler.get());
        if (!m_httpGateway->listen(error)) return false;
    }
    return true;
}

bool NetServer::startWebRelay(SessionCommandHandler& handler, QString* error) {
    if (m_options.webRelayPort == 0) return true;
    auto* tunnels = new WebRelayTunnels(this);
    // The web relay's tunnels use the tunnel relay port when one is set, else their own default.
    const int relayPort = m_options.relayPort != 0 ? m_options.relayPort : WebRelayTunnels::kDefaultRelayPort;
    if (!tunnels->start(m_options.address, relayPort, error)) return false;
    WebRelay::Settings settings;
    settings.address = m_options.address;
    settings.port = quint16(m_options.webRelayPort);
    settings.folder = m_options.dataFolder + QLatin1Char('/') + QLatin1String(WebRelay::kFolderName);
    settings.maxConnections = m_descriptors.webRelay;
    m_webRelay = new WebRelay(
        settings,
        [tunnels](const QString& file, const QString& sender, const QString& id, const QByteArray& key) {
            return tunnels->receive(file, sender, id, key);
        },
        this);
    if (!m_webRelay->start(error)) return false;
    handler.setFileRelay(m_webRelay);
    return true;
}

// Only the parts that were started add fields, so the line shows which are running.
QString NetServer::statsLine() const {
    QString line = QStringLiteral("stats");
    const auto add = [&line](const char* name, qint64 value) {
        line += QLatin1Char(' ') + QLatin1String(name) + QLatin1Char('=') + QString::number(value);
    };
    if (m_gateway) {
        add("tcp-connections", m_gateway->connectionCount());
        add("tcp-sessions", m_gateway->sessionCount());
        add("tcp-output-bytes", m_gateway->outputBytes());
        add("tcp-window-bytes", m_gateway->windowBytes());
        add("tcp-login-deadlines", m_gateway->loginDeadlines());
    }
    if (m_udpGateway) {
        add("udp-sessions", m_udpGateway->sessionCount());
        add("udp-pending", m_udpGateway->pendingCount());
        add("udp-key-agreements", m_udpGateway->keyAgreements());
        add("udp-logins-shed", m_udpGateway->loginsShed());
    }
    if (m_httpGateway) {
        add("http-connections", m_httpGateway->connectionCount());
        add("http-buffered-bytes", m_httpGateway->bufferedBytes());
        add("http-sessions", m_httpGateway->sessionCount());
    }
    if (m_webRelay) add("webrelay-connections", m_webRelay->connectionCount());
    if (m_tunnelRelay) add("relay-connections", m_tunnelRelay->connectionCount());
    add("log-lines-left-out", unauthenticatedLinesLeftOut());
    return line;
}

// This is 0 before the TCP gateway exists.
quint16 NetServer::tcpPort() const { return m_gateway ? m_gateway->port() : 0; }

// The address and port of each started part, and the path of the key file, are put on one line.
QString NetServer::readyLine() const {
    QString line = QStringLiteral("ready tcp=") + m_options.address.toString() + QLatin1Char(':') +
                   QString::number(tcpPort());
    if (m_relayPort != 0) line += QStringLiteral(" relay=") + m_options.address.toString() + QLatin1Char(':') +
                                  QString::number(m_relayPort);
    if (m_webRelay)
        line += QStringLiteral(" webrelay=") + m_options.address.toString() + QLatin1Char(':') +
                QString::number(m_options.webRelayPort);
    if (m_udpGateway)
        line += QStringLiteral(" udp=") + m_options.address.toString() + QLatin1Char(':') +
                QString::number(m_udpGateway->dataPort());
    if (m_httpGateway)
        line += QStringLiteral(" http=") + m_options.address.toString() + QLatin1Char(':') +
                QString::number(m_httpGateway->port());
    line += QStringLiteral(" key=") + ServerKeys::keyFilePath(m_options.keyFolder);
    return line;
}

}  // namespace netserver
