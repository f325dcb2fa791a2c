// The transport's VoSecurity against the server program over the UDP and HTTP
// gateways, over loopback, with the fast clock in both processes.
#include "ClientEvents.h"
#include "ServerProcess.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/Keyforge.h"
#include "platform/Paths.h"
#include "platform/Util.h"
#include "server/accounts/Accounts.h"
#include "server/commands/CommandPacketHeader.h"
#include "server/commands/EchoCommandHandler.h"
#include "support/TestSupport.h"
#include "transport/LoginCodec.h"
#include "transport/PLoginPacketMan.h"
#include "transport/UdpDatagram.h"
#include "transport/VoSecurity.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <memory>

using netserver::CommandPacketHeader;
using Pelorin::LoginCodec;
using Pelorin::UdpDatagram;
using Pelorin::VoSecurity;
using testing_support::ServerProcess;
using testing_support::waitUntil;

namespace {

// Nominal milliseconds per real millisecond: the logins' time-outs (40 s over HTTP,
// 40 ticks of a second over UDP) are the shortest ones that must not run out.
constexpr double kSpeed = testing_support::fastestSpeedFor(Pelorin::PLoginPacketMan::kTimeOutMs);
// Passing waits end as soon as their condition holds, so this limit only bounds how long a failing
// test hangs before it reports.
constexpr int kEventWaitMs = testing_support::failureLimitMs(kSpeed);  // a limit for failures only
// The client reaches this port through SetPortOverride in Rig, and the server through --http-port
// in serverArgs.
constexpr int kHttpPort = 18080;       // every test has its own address
// Connection modes passed as Login4's last argument; the last test checks that each one, in this
// order, reaches the UDP, HTTP and TCP gateway respectively.
constexpr int kModeUdp = 0;
constexpr int kModeHttp = 1;
constexpr int kModeTcp = 7;
// Goes both into Login4 and into the scripted UDP login packet.
constexpr qint32 kAppVersion = 7;
// Six sends ten ticks apart, then the give-up: 60 ticks of a second.
constexpr int kUdpGiveUpMs = 60000;
// Handed to the server as one "--user" argument, "alice:wonder land", so the space in the password
// travels inside that single argument.
const QString kUser = QStringLiteral("alice");
const QString kPass = QStringLiteral("wonder land");
// Every command and expected echo is built with this id, so a received echo compares equal only if
// it carries it.
const qint32 kUserId = netserver::Accounts::kFirstUserId;

// Every command carries the payload "hello", which the echo must bring back unchanged.
QByteArray command(qint16 cmd) { return CommandPacketHeader::build(kUserId, cmd, QByteArray("hello")); }
// The server started with --echo-commands is expected to answer command cmd with cmd plus
// kEchoOffset and the same payload; for example, command 1 comes back as 1 + kEchoOffset.
QByteArray echoOf(qint16 cmd) {
    return CommandPacketHeader::build(kUserId, qint16(cmd + netserver::EchoCommandHandler::kEchoOffset),
                                      QByteArray("hello"));
}

// The fixed arguments come first and the test's extra ones are appended, so
// {"--udp-ignore-logins", "1"} ends up after "--http-port 18080".
QStringList serverArgs(const QStringList& extra) {
    return QStringList{QStringLiteral("--user"), kUser + QLatin1Char(':') + kPass, QStringLiteral("--echo-commands"),
                       QStringLiteral("--udp"), QStringLiteral("--http-port"), QString::number(kHttpPort)} +
           extra;
}

// A server with all three gateways and a client pointed at it.
struct Rig {
    // Declared first so the fast clock is in force before the server starts, and is destroyed last
    // so it still holds while the client and server shut down.
    platform::ClockSpeedScope fast;
    // Records dialogs the client raises; the success tests expect it to stay empty.
    testing_support::DialogRecorder dialogs;
    ServerProcess server;
    std::unique_ptr<VoSecurity> client;
    // Built from *client, so it must be destroyed before the client it refers to; both the
    // destructor and renew reset it first.
    std::unique_ptr<testing_support::ClientEvents> events;
    bool started = false;

    // A constructor cannot use ASSERT, so a failed start is kept in started for each test to
    // check.
    Rig(const QString& address, const QStringList& extra) : fast(kSpeed), server(address, 0) {
        started = server.start(serverArgs(extra));
        platform::setLibraryFolder(server.keyFolder());
        platform::HttpClient::SetPortOverride(kHttpPort);
        renew();
    }
    // Tears down in the reverse order of setup, then clears the global port override and library
    // folder so later tests start from the defaults.
    ~Rig() {
        events.reset();
        client.reset();
        platform::HttpClient::SetPortOverride(std::nullopt);
        platform::setLibraryFolder(QString());
    }
    // A fresh client (the settings are the library's own and stay).
    void renew() {
        // Drops the old recorder before the assignment below destroys the client it still refers
        // to.
        events.reset();
        client = std::make_unique<VoSecurity>();
        events = std::make_unique<testing_support::ClientEvents>(*client);
        client->SetNetPath(server.keyFolder());
        client->setTCPSERVER(server.address());
        client->setTCPPORT(server.tcpPort());
        // Empty backup addresses leave the client no fallback, so a login can only succeed through
        // this server.
        client->setTCPBACKUPSERVER(QString());
        client->setHTTPSERVER(server.address());
        client->setHTTPBACKUPSERVER(QString());
    }
    bool login(int mode) {
        // The result only says whether the attempt began; loggedOn waits for its outcome.
        return client->Login4(kUser, kPass, Nodrix::Util::TextToIP(server.address()), QString(), kAppVersion, mode);
    }
    bool loggedOn() {
        // Stops at the first outcome of any kind, so a refused login fails quickly instead of
        // running out the limit; it counts as success only if exactly one login OK arrived.
        return waitUntil([this] { return events->loginOK > 0 || events->loginFailed > 0 || !events->loginCmds.isEmpty(); },
                         kEventWaitMs) &&
               events->loginOK == 1;
    }
    bool packets(int n) {
        return waitUntil([this, n] { return events->packets.size() >= n; }, kEventWaitMs);
    }
    // Sends commands first..last and expects each echo once, in order.
    void echoesInOrder(qint16 first, qint16 last) {
        // Indices are taken relative to packets already received, so echoesInOrder(4, 5) after
        // three echoes expects packets 3 and 4 to be the echoes of 4 and 5.
        const int before = int(events->packets.size());
        // All commands are queued before any waiting, so they can travel together; the HTTP batch
        // test relies on this.
        for (qint16 cmd = first; cmd <= last; ++cmd) client->SendPacket(command(cmd));
        const int n = last - first + 1;
        ASSERT_TRUE(packets(before + n)) << events->dump();
        // value() returns an empty array past the end, so a missing echo fails the comparison
        // instead of reading out of range.
        for (qint16 cmd = first; cmd <= last; ++cmd) EXPECT_EQ(events->packets.value(before + cmd - first), echoOf(cmd));
    }
};

// A login packet of a scripted client, sealed with a key agreed with the server.
QByteArray scriptedLoginPacket(const QByteArray& serverPublic, quint16 dataPort) {
    // The private key, public key and session key are each sized to Keyforge::kKeyBytes before
    // Keyforge fills them in place.
    QByteArray privateKey(Keyforge::kKeyBytes, '\0');
    QByteArray publicKey(Keyforge::kKeyBytes, '\0');
    QByteArray sessionKey(Keyforge::kKeyBytes, '\0');
    auto bytes = [](QByteArray& a) { return reinterpret_cast<quint8*>(a.data()); };
    Keyforge::GetRandomPrivateKey(bytes(privateKey));
    // The public key is derived from the private one and sent in the packet, so the server can
    // compute the same secret from its side.
    Keyforge::ComputeSendKey(bytes(publicKey), bytes(privateKey));
    // The shared secret of the server's public key and this private key seals the login block.
    Keyforge::GetSecretKey(bytes(sessionKey), reinterpret_cast<const quint8*>(serverPublic.constData()),
                           bytes(privateKey));
    // The block names the scripted socket's port, so the test can read the server's reply on that
    // same socket.
    return LoginCodec::loginPacket(kAppVersion, publicKey, LoginCodec::loginBlock(dataPort, kUser, kPass), 1,
                                   QStringLiteral("123456"), std::nullopt, sessionKey);
}

}  // namespace

TEST(UdpHttpEndToEnd, UdpLoginServerAnswersEachPublicValueOnce) {
    platform::ClockSpeedScope fast(kSpeed);
    ServerProcess server(QStringLiteral("127.0.0.170"), 0);
    ASSERT_TRUE(server.start(serverArgs({}))) << server.diagnostics().toStdString();
    QUdpSocket socket;
    ASSERT_TRUE(socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    const QHostAddress to(server.address());
    // Unusable datagrams first: they are logged and change nothing.
    socket.writeDatagram(QByteArray("short"), to, UdpDatagram::kLoginPort);
    // The same bytes are sent twice below, so the server sees an identical public value repeated.
    const QByteArray packet = scriptedLoginPacket(server.publicKey(), socket.localPort());
    socket.writeDatagram(packet, to, UdpDatagram::kLoginPort);
    socket.writeDatagram(packet, to, UdpDatagram::kLoginPort);
    // The "repeated" line can only follow both datagrams, so after it every count below is final.
    ASSERT_TRUE(server.waitForOutput(QStringLiteral("repeated; already answered")));
    EXPECT_EQ(server.countOutput(QStringLiteral("unusable")), 1);
    EXPECT_EQ(server.countOutput(QStringLiteral("user \"alice\": accepted")), 1);

    ASSERT_TRUE(waitUntil([&] { return socket.hasPendingDatagrams(); }, kEventWaitMs));
    const QNetworkDatagram reply = socket.receiveDatagram();
    EXPECT_EQ(reply.senderAddress(), to);
    // The answer comes from the login port itself, not from some other socket.
    EXPECT_EQ(reply.senderPort(), UdpDatagram::kLoginPort);
    // A second answer never comes (a datagram on loopback is there at once or never).
    testing_support::runFor(2000);
    EXPECT_FALSE(socket.hasPendingDatagrams());
}

TEST(UdpHttpEndToEnd, UdpLoginIsResentAndPacketsTravelBothWaysAcknowledged) {
    // The server is told to ignore logins, so a successful logon here depends on the client
    // resending its login.
    Rig s(QStringLiteral("127.0.0.171"), {QStringLiteral("--udp-ignore-logins"), QStringLiteral("1")});
    ASSERT_TRUE(s.started) << s.server.diagnostics().toStdString();
    ASSERT_TRUE(s.login(kModeUdp));
    ASSERT_TRUE(s.loggedOn()) << s.events->dump();
    EXPECT_GE(s.events->count(QStringLiteral("LPM: Retrying")), 1);
    EXPECT_EQ(s.server.countOutput(QStringLiteral("login datagram from")), 1);
    // The server must also report its UDP firewall opener once the login is done.
    EXPECT_TRUE(s.server.waitForOutput(QStringLiteral("udp firewall opener")));

    s.echoesInOrder(1, 3);
    // Both sides acknowledge: the client's list empties, the client acknowledges the echoes.
    EXPECT_TRUE(waitUntil([&] { return s.client->GetPending() == 0; }, kEventWaitMs)) << s.events->dump();
    EXPECT_TRUE(waitUntil([&] { return s.events->count(QStringLiteral("ACKs:2")) > 0; }, kEventWaitMs))
        << s.events->dump();
    // An acknowledgement that came after a resend still leaves each echo delivered once.
    EXPECT_EQ(s.events->packets.size(), 3);
    EXPECT_EQ(s.events->lost, 0);
    EXPECT_TRUE(s.dialogs.requests().isEmpty()) << s.dialogs.texts().join(QLatin1Char('\n')).toStdString();
}

TEST(UdpHttpEndToEnd, UdpLossDuplicatesAndReorderingStillDeliverOnceInOrder) {
    const struct {
        const char* what;
        QStringList args;
        QString address;
        QString clientTrace;  // what shows that the fault happened
    } cases[] = {
        {"every third datagram lost", {QStringLiteral("--udp-drop-every"), QStringLiteral("3")},
         QStringLiteral("127.0.0.172"), QStringLiteral("Resend: ")},
        {"every second datagram twice", {QStringLiteral("--udp-duplicate-every"), QStringLiteral("2")},
         QStringLiteral("127.0.0.173"), QStringLiteral("Discarded pq: ")},
        {"every second datagram late", {QStringLiteral("--udp-reorder-every"), QStringLiteral("2")},
         QStringLiteral("127.0.0.174"), QStringLiteral("Discarded pq: ")},
    };
    // Each case gets its own Rig and loopback address, so one fault setting cannot leak into the
    // next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig s(c.address, c.args);
        ASSERT_TRUE(s.started);
        ASSERT_TRUE(s.login(kModeUdp) && s.loggedOn()) << s.events->dump();
        s.echoesInOrder(1, 6);
        // The trace shows the injected fault actually happened, not merely that the echoes came
        // through.
        EXPECT_GE(s.events->count(c.clientTrace), 1) << s.events->dump();
        // Resends still under way deliver nothing twice.
        EXPECT_TRUE(waitUntil([&] { return s.client->GetPending() == 0; }, kEventWaitMs));
        // Leaves time for any resend still in flight to arrive; if it were delivered again, the
        // count below would exceed six.
        testing_support::runFor(3 * 10000);
        EXPECT_EQ(s.events->packets.size(), 6);
        EXPECT_EQ(s.events->lost, 0);
    }
}

TEST(UdpHttpEndToEnd, UdpServerThatStopsAnsweringEndsInLostConnectionAfterSixSends) {
    // The server stops answering after one datagram, so the command sent after the login is never
    // acknowledged.
    Rig s(QStringLiteral("127.0.0.175"), {QStringLiteral("--udp-silent-after"), QStringLiteral("1")});
    ASSERT_TRUE(s.started);
    ASSERT_TRUE(s.login(kModeUdp) && s.loggedOn()) << s.events->dump();
    s.client->SendPacket(command(1));
    // The limit adds the full give-up time to the failure limit, because losing the connection is
    // the expected outcome here.
    ASSERT_TRUE(waitUntil([&] { return s.events->lost > 0; }, kUdpGiveUpMs + kEventWaitMs)) << s.events->dump();
    EXPECT_EQ(s.events->lost, 1);
    // Resend number 6 appears once and number 7 never, showing the client gives up right after its
    // sixth resend.
    EXPECT_EQ(s.events->count(QStringLiteral("Resend: 0 (6)")), 1) << s.events->dump();
    EXPECT_EQ(s.events->count(QStringLiteral("Resend: 0 (7)")), 0);
    // Giving up also empties the list of unacknowledged packets.
    EXPECT_EQ(s.client->GetPending(), 0);
    EXPECT_TRUE(s.events->packets.isEmpty());
}

TEST(UdpHttpEndToEnd, HttpLoginAndBatchedPacketsTravelBothWays) {
    Rig s(QStringLiteral("127.0.0.176"), {});
    ASSERT_TRUE(s.started);
    ASSERT_TRUE(s.login(kModeHttp));
    ASSERT_TRUE(s.loggedOn()) << s.events->dump();
    EXPECT_TRUE(s.server.waitForOutput(QStringLiteral("http login to 127.0.0.176 user \"alice\": accepted")));
    // Queued together before the first poll: one post carries all three.
    s.echoesInOrder(1, 3);
    // The server log confirms the three commands arrived in one post rather than three.
    EXPECT_TRUE(s.server.waitForOutput(QStringLiteral("batch of 3")));
    s.echoesInOrder(4, 5);
    EXPECT_EQ(s.events->lost, 0);
    EXPECT_TRUE(s.dialogs.requests().isEmpty()) << s.dialogs.texts().join(QLatin1Char('\n')).toStdString();
}

TEST(UdpHttpEndToEnd, HttpReplyFaultsAndTheirOutcome) {
    const struct {
        const char* what;
        QString fault;
        QString address;
        bool lost;
        QString clientTrace;
    } cases[] = {
        {"no session (999)", QStringLiteral("nosession:100:1"), QStringLiteral("127.0.0.177"), true, QString()},
        {"an error status five times", QStringLiteral("status=503:100"), QStringLiteral("127.0.0.178"), true,
         QStringLiteral("Retrying (4)")},
        {"an error status twice", QStringLiteral("status=503:100:2"), QStringLiteral("127.0.0.179"), false,
         QStringLiteral("Retrying (2)")},
        // The reply carrying the echo is unreadable: the resynchronisation brings it again.
        {"a reply that is not Base64", QStringLiteral("garbage:100:1"), QStringLiteral("127.0.0.180"), false,
         QStringLiteral("data=101:")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fault text goes to the server's --http-fault unchanged.
        Rig s(c.address, {QStringLiteral("--http-fault"), c.fault});
        ASSERT_TRUE(s.started) << s.server.diagnostics().toStdString();
        ASSERT_TRUE(s.login(kModeHttp) && s.loggedOn()) << s.events->dump();
        s.client->SendPacket(command(1));
        // Faults marked lost must end the connection once, with no echo delivered; the others must
        // still deliver every echo exactly once.
        if (c.lost) {
            ASSERT_TRUE(waitUntil([&] { return s.events->lost > 0; }, kEventWaitMs)) << s.events->dump();
            EXPECT_EQ(s.events->lost, 1);
            EXPECT_TRUE(s.events->packets.isEmpty());
        } else {
            ASSERT_TRUE(s.packets(1)) << s.events->dump();
            EXPECT_EQ(s.events->packets.first(), echoOf(1));
            // After the faulty reply, traffic continues normally, giving three echoes in all.
            s.echoesInOrder(2, 3);
            EXPECT_EQ(s.events->packets.size(), 3);
            EXPECT_EQ(s.events->lost, 0);
        }
        // A case with an empty trace has no client line to check.
        if (!c.clientTrace.isEmpty()) {
            EXPECT_GE(s.events->count(c.clientTrace), 1) << s.events->dump();
        }
    }
}

TEST(UdpHttpEndToEnd, HtmlReplySwitchesToTheBackupGateway) {
    platform::ClockSpeedScope fast(kSpeed);
    // The main gateway answers with HTML because of its fault setting; the Rig's server acts as
    // the backup.
    ServerProcess main(QStringLiteral("127.0.0.181"), 0);
    ASSERT_TRUE(main.start(serverArgs({QStringLiteral("--http-fault"), QStringLiteral("html")})));
    Rig s(QStringLiteral("127.0.0.182"), {});  // the backup; the client holds its key
    ASSERT_TRUE(s.started);
    // Overrides the addresses renew set, so the login tries the faulty main gateway first and the
    // backup second.
    s.client->setHTTPSERVER(main.address());
    s.client->setHTTPBACKUPSERVER(s.server.address());
    ASSERT_TRUE(s.login(kModeHttp));
    ASSERT_TRUE(s.loggedOn()) << s.events->dump();
    EXPECT_GE(s.events->count(QStringLiteral("Server is not a HTTP Proxy")), 1);
    // Both servers' logs show the switch: the main one answered by a fault, and the backup
    // accepted the user.
    EXPECT_TRUE(main.waitForOutput(QStringLiteral("answered by a fault")));
    EXPECT_TRUE(s.server.waitForOutput(QStringLiteral("user \"alice\": accepted")));
    s.echoesInOrder(1, 2);
}

TEST(UdpHttpEndToEnd, Login4PicksTheTransportByConnectionMode) {
    Rig s(QStringLiteral("127.0.0.183"), {});
    ASSERT_TRUE(s.started);
    // How each gateway begins its line of a login; a login the client sent again
    // while the answer was on its way adds a line of its own, so accepted ones are counted.
    const QStringList gateways{QStringLiteral("udp login from "), QStringLiteral("http login to "),
                               QStringLiteral("login from 127.0.0.1:")};
    // Counts accepted logins per gateway in the same order as modes, so index i of the result
    // belongs to modes[i].
    const auto accepted = [&] {
        QList<int> counts;
        const QStringList lines = s.server.output();
        for (const QString& gateway : gateways) {
            int n = 0;
            for (const QString& line : lines)
                if (line.startsWith(gateway) && line.endsWith(QStringLiteral("user \"alice\": accepted"))) ++n;
            counts << n;
        }
        return counts;
    };
    const int modes[] = {kModeUdp, kModeHttp, kModeTcp};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(modes[i]);
        // A fresh client for each mode, so no state from the previous login carries over.
        s.renew();
        // Counts build up across iterations, so each mode is judged by the change from this
        // snapshot.
        const QList<int> before = accepted();
        ASSERT_TRUE(s.login(modes[i]));
        ASSERT_TRUE(s.loggedOn()) << s.events->dump();
        // This mode's gateway took the login, and no other.
        EXPECT_TRUE(waitUntil([&] { return accepted().at(i) > before.at(i); }, kEventWaitMs));
        const QList<int> after = accepted();
        for (int other = 0; other < 3; ++other) {
            if (other != i) {
                EXPECT_EQ(after.at(other), before.at(other)) << gateways.at(other).toStdString();
            }
        }
        s.echoesInOrder(1, 2);
    }
}
