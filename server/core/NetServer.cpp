#include "server/core/NetServer.h"

#include "platform/Clock.h"
#include "server/accounts/Accounts.h"
#include "server/commands/EchoCommandHandler.h"
#include "server/core/ServerLog.h"
#include "server/gateway/TcpGateway.h"

#ifdef HAVE_TUNNEL_RELAY
#include "server/relay/TunnelRelay.h"
#endif

#include <utility>

namespace netserver {

NetServer::NetServer(ServerOptions options, QObject* parent) : QObject(parent), m_options(std::move(options)) {}

NetServer::~NetServer() {
    // The gateway's sessions report to the handler when they end.
    delete m_gateway;
    m_gateway = nullptr;
}

bool NetServer::start(QString* error) {
    try {
        return startParts(error);
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
}

bool NetServer::startParts(QString* error) {
    platform::Clock::setSpeed(m_options.clockSpeed);
    if (!m_keys.loadOrCreate(m_options.dataFolder, error)) return false;
    if (!m_keys.writeKeyFile(m_options.keyFolder, error)) return false;

    m_accounts = std::make_unique<Accounts>(Accounts::defaultPath(m_options.dataFolder));
    if (!m_accounts->load(error)) return false;
    for (const auto& user : std::as_const(m_options.users))
        if (!m_accounts->setUser(user.first, user.second, error)) return false;

    if (m_options.echoCommands) m_handler = std::make_unique<EchoCommandHandler>();

    TcpGatewaySettings settings;
    settings.address = m_options.address;
    settings.port = m_options.tcpPort;
    settings.webServer = m_options.webServer;
    settings.port2 = quint16(m_options.relayPort);
    settings.acceptAnyUser = m_options.acceptAnyUser;
    settings.faults = m_options.faults;
    m_gateway = new TcpGateway(m_keys, *m_accounts, m_options.policy, settings, this);
    m_gateway->setCommandHandler(m_handler.get());
    if (!m_gateway->listen(error)) return false;

    if (m_options.relayPort != 0) {
#ifdef HAVE_TUNNEL_RELAY
        auto* relay = new TunnelRelay(this);
        if (m_options.relayPairDelayMs) relay->setPairDelayMs(*m_options.relayPairDelayMs);
        relay->setNeverPair(m_options.relayNeverPair);
        if (!relay->listen(m_options.address, quint16(m_options.relayPort))) {
            if (error) *error = QStringLiteral("Cannot start the tunnel relay on port ") + QString::number(m_options.relayPort);
            return false;
        }
        m_relayPort = quint16(m_options.relayPort);
#else
        if (error) *error = QStringLiteral("This build has no tunnel relay");
        return false;
#endif
    }
    return true;
}

quint16 NetServer::tcpPort() const { return m_gateway ? m_gateway->port() : 0; }

QString NetServer::readyLine() const {
    QString line = QStringLiteral("ready tcp=") + m_options.address.toString() + QLatin1Char(':') +
                   QString::number(tcpPort());
    if (m_relayPort != 0) line += QStringLiteral(" relay=") + m_options.address.toString() + QLatin1Char(':') +
                                  QString::number(m_relayPort);
    line += QStringLiteral(" key=") + ServerKeys::keyFilePath(m_options.keyFolder);
    return line;
}

}  // namespace netserver
