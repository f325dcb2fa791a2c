/*
 * Runs one end of a tunnel in a child process. Options arrive as name/value argument pairs. start
 * configures a manager and opens an outgoing tunnel backed by a local echo server, or an incoming
 * one. Progress goes to standard output as lines the parent matches by prefix. The manager calls
 * Ready and Closed by name; on the receiving side Ready starts the stream clients, and
 * checkClients polls them on a timer until it prints a single RESULT line.
 */
#include "TunnelPeerApp.h"

#include "TunnelTestKit.h"

#include "tunnels/CTMngr2.h"

#include <QHostAddress>
#include <QTimer>

#include <cstdio>

namespace tunnel_test {
namespace {

// Interval between polls of the clients' progress.
constexpr int kCheckEveryMs = 20;

}  // namespace

PeerOptions PeerOptions::Parse(const QStringList& arguments) {
    PeerOptions o;
    // arguments[0] is the program name, so pairs start at 1, and i + 1 < size drops a trailing
    // name that has no value.
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        const QString& name = arguments[i];
        const QString& value = arguments[i + 1];
        // Unknown names are skipped, a repeated name keeps its last value, and numbers that fail
        // to parse become 0.
        if (name == QLatin1String("--listen-ip")) o.listenIp = value;
        else if (name == QLatin1String("--listen-port")) o.listenPort = value.toInt();
        else if (name == QLatin1String("--mode")) o.mode = value.toInt();
        else if (name == QLatin1String("--server")) o.server = value;
        else if (name == QLatin1String("--role")) o.role = value;
        else if (name == QLatin1String("--id")) o.id = value;
        else if (name == QLatin1String("--key")) o.key = QByteArray::fromHex(value.toLatin1());
        else if (name == QLatin1String("--encrypted")) o.encrypted = value == QLatin1String("1");
        else if (name == QLatin1String("--resp")) o.resp = value == QLatin1String("1");
        else if (name == QLatin1String("--dest-ip")) o.destIp = value;
        else if (name == QLatin1String("--dest-port")) o.destPort = value.toInt();
        else if (name == QLatin1String("--clients")) o.clients = value.toInt();
        else if (name == QLatin1String("--bytes")) o.bytes = value.toInt();
        else if (name == QLatin1String("--speed")) o.speed = value.toDouble();
        else if (name == QLatin1String("--debug")) o.debug = value == QLatin1String("1");
    }
    return o;
}

QStringList PeerOptions::ToArguments() const {
    // Produces the pairs Parse reads back, without a program name; speed goes through
    // QString::number's default six significant digits.
    return {QStringLiteral("--listen-ip"), listenIp, QStringLiteral("--listen-port"), QString::number(listenPort),
            QStringLiteral("--mode"), QString::number(mode), QStringLiteral("--server"), server,
            QStringLiteral("--role"), role, QStringLiteral("--id"), id,
            QStringLiteral("--key"), QString::fromLatin1(key.toHex()),
            QStringLiteral("--encrypted"), encrypted ? QStringLiteral("1") : QStringLiteral("0"),
            QStringLiteral("--resp"), resp ? QStringLiteral("1") : QStringLiteral("0"),
            QStringLiteral("--dest-ip"), destIp, QStringLiteral("--dest-port"), QString::number(destPort),
            QStringLiteral("--clients"), QString::number(clients), QStringLiteral("--bytes"), QString::number(bytes),
            QStringLiteral("--speed"), QString::number(speed), QStringLiteral("--debug"),
            debug ? QStringLiteral("1") : QStringLiteral("0")};
}

TunnelPeerApp::TunnelPeerApp(const PeerOptions& options, QObject* parent) : QObject(parent), m_options(options) {}

TunnelPeerApp::~TunnelPeerApp() = default;

void TunnelPeerApp::say(const QString& line) {
    // Each line is flushed at once because standard output is buffered when piped, and the parent
    // waits on these lines.
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void TunnelPeerApp::start() {
    m_manager = std::make_unique<Brumel::CTMngr2>();
    m_manager->SetListenIp(m_options.listenIp);
    m_manager->SetCnxMode(m_options.mode);
    m_manager->SetServerData(m_options.server, Brumel::CTMngr2::kRelayPort);
    if (m_options.debug) m_manager->SetDebug(true);
    m_manager->Start(m_options.listenIp, m_options.listenPort);
    // Only "out" serves; any other role opens the receiving side.
    if (m_options.role == QLatin1String("out")) {
        m_echo = std::make_unique<EchoServer>();
        m_manager->OpenOutgoingTunnel(m_options.id, m_options.key, m_echo->port(), this, QStringLiteral("Ready"),
                                      QString(), m_options.encrypted, QStringLiteral("Closed"), m_options.destIp,
                                      m_options.resp, m_options.destPort);
    } else {
        m_manager->OpenIncomingTunnel(m_options.id, m_options.key, 0, this, QStringLiteral("Ready"), 0,
                                      m_options.encrypted, QStringLiteral("Closed"), m_options.destIp,
                                      m_options.resp, m_options.destPort);
    }
    // Printed after the tunnel is opened, so a parent that waits for STARTED knows both calls have
    // returned.
    say(QStringLiteral("STARTED"));
}

void TunnelPeerApp::Ready(QVariant Data, int State) {
    Q_UNUSED(Data);
    say(QStringLiteral("READY ") + QString::number(State));
    // The clients connect to the local port that arrives as State, so only a receiving side with
    // clients and a State of at least 1 starts them.
    if (m_options.role != QLatin1String("in") || m_options.clients < 1 || State < 1) return;
    for (int i = 0; i < m_options.clients; ++i) {
        auto client = std::make_unique<StreamClient>(i + 1, m_options.bytes);
        client->connectTo(QHostAddress(m_options.listenIp), quint16(State));
        m_clients.push_back(std::move(client));
    }
    QTimer::singleShot(kCheckEveryMs, this, &TunnelPeerApp::checkClients);
}

void TunnelPeerApp::Closed(QVariant Data, int State) {
    Q_UNUSED(Data);
    say(QStringLiteral("CLOSE ") + QString::number(State));
}

void TunnelPeerApp::checkClients() {
    // m_reported keeps the output to one RESULT line even if a check is already scheduled.
    if (m_reported) return;
    bool all = true;
    for (const auto& c : m_clients) {
        // Only a finished client can fail; unfinished ones just keep the poll going.
        if (c->finished() && !c->matches()) {
            m_reported = true;
            say(QStringLiteral("RESULT FAIL different bytes"));
            return;
        }
        all = all && c->finished();
    }
    // m_clients is never empty here, because polling starts only after Ready has created at least
    // one client.
    if (all) {
        m_reported = true;
        // The product is taken in qint64; for example, 3 clients of 65536 bytes report 196608.
        say(QStringLiteral("RESULT OK ") + QString::number(qint64(m_options.bytes) * m_options.clients));
        return;
    }
    // Re-arms the poll until one of the two results has been printed.
    QTimer::singleShot(kCheckEveryMs, this, &TunnelPeerApp::checkClients);
}

}  // namespace tunnel_test
