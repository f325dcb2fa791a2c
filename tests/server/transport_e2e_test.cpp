// The transport's VoSecurity against the server program, over loopback, with the
// fast clock in both processes.
#include "ClientEvents.h"
#include "ServerProcess.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Util.h"
#include "server/accounts/Accounts.h"
#include "server/commands/CommandPacketHeader.h"
#include "server/commands/EchoCommandHandler.h"
#include "server/gateway/LoginExchange.h"
#include "support/TestSupport.h"
#include "transport/TCPLoginPacketMan.h"
#include "transport/TCPPacketMan.h"
#include "transport/VoSecurity.h"

#include <gtest/gtest.h>

#include <memory>

using netserver::CommandPacketHeader;
using Pelorin::TCPLoginPacketMan;
using Pelorin::TCPPacketMan;
using Pelorin::VoSecurity;
using testing_support::ServerProcess;
using testing_support::waitUntil;

namespace {

// Nominal milliseconds per real millisecond: the keep-alive's answer is the shortest
// time-out that must not run out while a client is logged on.
constexpr double kSpeed = testing_support::fastestSpeedFor(TCPPacketMan::kKeepAliveAnswerMs);
constexpr int kEventWaitMs = testing_support::failureLimitMs(kSpeed);  // a limit for failures only
constexpr int kConnMode = 2;           // TCP
// The application version passed to Login5 with each logon.
constexpr qint32 kAppVersion = 7;
const QString kUser = QStringLiteral("alice");
// The password includes a space, which must survive the login exchange.
const QString kPass = QStringLiteral("wonder land");
// Alice is the only --user, and the first test checks that the server gives her this id.
const qint32 kUserId = netserver::Accounts::kFirstUserId;

// Builds a command packet for alice with the given command number and, by default, "hello" as its
// parameters.
QByteArray command(qint16 cmd, const QByteArray& params = QByteArray("hello")) {
    return CommandPacketHeader::build(kUserId, cmd, params);
}
// With --echo-commands, the server answers each command with the same parameters under the command
// number plus kEchoOffset.
QByteArray echoOf(qint16 cmd, const QByteArray& params = QByteArray("hello")) {
    return command(qint16(cmd + netserver::EchoCommandHandler::kEchoOffset), params);
}

// A server and a client pointed at it.
struct Rig {
    // Declared first, so the fast clock is in force when the server starts and is the last member
    // released.
    platform::ClockSpeedScope fast;
    testing_support::DialogRecorder dialogs;
    ServerProcess server;
    std::unique_ptr<VoSecurity> client;
    std::unique_ptr<testing_support::ClientEvents> events;

    Rig(const QString& address, const QStringList& serverArgs)
        : fast(kSpeed), server(address) {
        // started has already been set to false by its member initializer before this body runs.
        started = server.start(QStringList{QStringLiteral("--user"), kUser + QLatin1Char(':') + kPass,
                                           QStringLiteral("--echo-commands")} + serverArgs);
        // The key file is read at construction from the library's folder.
        platform::setLibraryFolder(server.keyFolder());
        client = std::make_unique<VoSecurity>();
        events = std::make_unique<testing_support::ClientEvents>(*client);
        client->SetNetPath(server.keyFolder());
        client->setTCPSERVER(server.address());
        client->setTCPPORT(server.tcpPort());
        // With no backup, only the main address is tried. The backup test sets both addresses
        // itself.
        client->setTCPBACKUPSERVER(QString());
    }
    ~Rig() {
        client.reset();  // releases the managers before the server goes
        platform::setLibraryFolder(QString());
    }
    // Returns whether the attempt could start. Its outcome arrives later through events.
    bool login(const QString& user = kUser, const QString& pass = kPass) {
        return client->Login5(user, pass, QStringLiteral("localhost"), QString(), kAppVersion, kConnMode);
    }
    bool loggedOn() {
        // A LoginOK, a LoginFailed or any LoginCmd ends the wait. The result is true only with
        // exactly one LoginOK.
        return waitUntil([this] { return events->loginOK > 0 || events->loginFailed > 0 || !events->loginCmds.isEmpty(); },
                         kEventWaitMs) &&
               events->loginOK == 1;
    }
    bool packets(int n) {
        // True once at least n packets have been received.
        return waitUntil([this, n] { return events->packets.size() >= n; }, kEventWaitMs);
    }
    bool started = false;
};

// The counter of the first envelope: the first three bytes of the session key.
qint32 initialCounter(VoSecurity& v) {
    // ClaSes4 gives the key as hex text, and its first three bytes are read little-endian. For
    // example, 01 02 03 gives 1 + 2*256 + 3*65536 = 197121.
    const QByteArray head = QByteArray::fromHex(v.ClaSes4().toLatin1());
    return quint8(head.at(0)) + quint8(head.at(1)) * 256 + quint8(head.at(2)) * 65536;
}

}  // namespace

TEST(TransportEndToEnd, Login5WithAHostNameIsAccepted) {
    // The web server name from --web-server must reach the client as webServer.
    Rig s(QStringLiteral("127.0.0.175"), {QStringLiteral("--web-server"), QStringLiteral("chat.example")});
    ASSERT_TRUE(s.started) << s.server.diagnostics().toStdString();
    ASSERT_TRUE(s.login());
    ASSERT_TRUE(s.loggedOn()) << s.events->dump();
    EXPECT_EQ(s.events->userId, kUserId);
    // The client's local address as reported on the loopback connection.
    EXPECT_EQ(s.events->localIP, Nodrix::Util::TextToIP(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(s.events->webServer, QStringLiteral("chat.example"));
    // The login server's name was looked up: the login frame aimed at its address.
    EXPECT_TRUE(s.server.waitForOutput(QStringLiteral("to 127.0.0.1 user \"alice\": accepted")));
    EXPECT_TRUE(s.dialogs.requests().isEmpty()) << s.dialogs.texts().join(QLatin1Char('\n')).toStdString();
}

TEST(TransportEndToEnd, CommandPacketsTravelBothWaysWithTheRightCounters) {
    Rig s(QStringLiteral("127.0.0.176"), {});
    ASSERT_TRUE(s.started);
    ASSERT_TRUE(s.login() && s.loggedOn());
    // Read after the logon, once that logon's session key exists.
    const qint32 first = initialCounter(*s.client);
    // Three commands, sent with the counters first, first+1 and first+2.
    for (qint16 cmd = 1; cmd <= 3; ++cmd) s.client->SendPacket(command(cmd));
    ASSERT_TRUE(s.packets(3)) << s.events->dump();
    for (qint16 cmd = 1; cmd <= 3; ++cmd) EXPECT_EQ(s.events->packets[cmd - 1], echoOf(cmd));

    // Both directions count up from the key's counter, one a packet; nothing was dropped.
    EXPECT_EQ(s.events->count(QStringLiteral("Sent: ") + QString::number(first)), 1);
    EXPECT_EQ(s.events->count(QStringLiteral("Sent: ") + QString::number(first + 2)), 1);
    // The server's replies start from the same counter as the client's sends.
    EXPECT_EQ(s.events->count(QStringLiteral("Paquete: ") + QString::number(first)), 1);
    EXPECT_EQ(s.events->count(QStringLiteral("Error al desencriptar")), 0);
    // The server's output must show no counter refused.
    EXPECT_EQ(s.server.countOutput(QStringLiteral("wrong counter")), 0);
}

TEST(TransportEndToEnd, WrongCounterIsDroppedAndTraced) {
    Rig s(QStringLiteral("127.0.0.177"), {QStringLiteral("--wrong-counter-for"), QStringLiteral("1234")});
    ASSERT_TRUE(s.started);
    ASSERT_TRUE(s.login() && s.loggedOn());
    // The server gives the reply to command 234 a wrong counter. The client drops it, so the echo
    // of 5 is the first packet it receives.
    s.client->SendPacket(command(234));
    s.client->SendPacket(command(5));
    ASSERT_TRUE(s.packets(1)) << s.events->dump();
    EXPECT_EQ(s.events->packets.first(), echoOf(5));
    // The dropped reply leaves exactly one decryption error in the client's trace.
    EXPECT_EQ(s.events->count(QStringLiteral("Error al desencriptar paquete: Dio: ")), 1) << s.events->dump();
}

TEST(TransportEndToEnd, KeepAliveCycleRuns) {
    Rig s(QStringLiteral("127.0.0.178"), {});
    ASSERT_TRUE(s.started);
    ASSERT_TRUE(s.login() && s.loggedOn());
    // One keep-alive at once, then one every 40 s.
    ASSERT_TRUE(waitUntil([&] { return s.events->keepAliveAnswers >= 3; }, 4 * TCPPacketMan::kKeepAliveMs))
        << s.events->dump();
    EXPECT_GE(s.events->count(QStringLiteral("Keep Alive Sent!")), 3);
    // No answer was missed, no reconnection was tried, and no connection was lost.
    EXPECT_EQ(s.events->count(QStringLiteral("KA Not received")), 0);
    EXPECT_EQ(s.events->count(QStringLiteral("Trying to reconnect")), 0);
    EXPECT_EQ(s.events->lost, 0);
}

TEST(TransportEndToEnd, ClientReconnectsResendsAndGoesOn) {
    struct Case {
        const char* what;
        QStringList args;
        QString address;
    };
    const Case cases[] = {
        // Frames: pre-login, login, then the first command packet ends the connection.
        {"server drops the connection", {QStringLiteral("--drop-after"), QStringLiteral("3")}, QStringLiteral("127.0.0.179")},
        {"keep-alives go unanswered", {QStringLiteral("--ignore-keepalives")}, QStringLiteral("127.0.0.180")},
    };
    // Each case starts its own server on its own address, so the cases do not affect each other.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig s(c.address, c.args);
        ASSERT_TRUE(s.started);
        ASSERT_TRUE(s.login() && s.loggedOn());
        s.client->SendPacket(command(1));
        // At worst: the next keep-alive, its missing answer, the wait before reconnecting.
        const int longest = TCPPacketMan::kKeepAliveMs + TCPPacketMan::kKeepAliveAnswerMs +
                            TCPPacketMan::kReconnectDelayMs + kEventWaitMs;
        // The trace text is matched exactly as the transport spells it.
        ASSERT_TRUE(waitUntil([&] { return s.events->count(QStringLiteral("Connection Succesfully Reused")) > 0; },
                              longest))
            << s.events->dump();
        EXPECT_TRUE(s.server.waitForOutput(QStringLiteral("reconnected")));
        ASSERT_TRUE(s.packets(1)) << s.events->dump();
        // Command 1, sent when the connection broke, still gets its echo after the reconnection.
        EXPECT_EQ(s.events->packets.first(), echoOf(1));

        s.client->SendPacket(command(2));
        ASSERT_TRUE(s.packets(2)) << s.events->dump();
        EXPECT_EQ(s.events->packets.at(1), echoOf(2));
        // Exactly two packets, even if command 1 went out twice across the reconnection.
        EXPECT_EQ(s.events->packets.size(), 2);  // each echo once, whatever was sent twice
        EXPECT_EQ(s.events->lost, 0);
    }
}

TEST(TransportEndToEnd, RefusedReconnectionEndsInLostConnection) {
    Rig s(QStringLiteral("127.0.0.181"),
            {QStringLiteral("--drop-after"), QStringLiteral("3"), QStringLiteral("--refuse-reconnection")});
    ASSERT_TRUE(s.started);
    ASSERT_TRUE(s.login() && s.loggedOn());
    s.client->SendPacket(command(1));
    // The drop comes after command 1. After the reconnection delay, the refused attempt ends in a
    // loss.
    ASSERT_TRUE(waitUntil([&] { return s.events->lost > 0; }, kEventWaitMs + TCPPacketMan::kReconnectDelayMs))
        << s.events->dump();
    EXPECT_EQ(s.events->lost, 1);
    // At least one packet was received before the drop.
    EXPECT_GE(s.events->count(QStringLiteral("Received: ")), 1);
    EXPECT_TRUE(s.server.waitForOutput(QStringLiteral("refused")));
}

TEST(TransportEndToEnd, BackupGatewayServesWhenTheMainOneRefuses) {
    // Its own fast clock, so the main server also starts at the test's speed, before the Rig sets
    // its own.
    platform::ClockSpeedScope fast(kSpeed);
    ServerProcess main(QStringLiteral("127.0.0.182"));
    ASSERT_TRUE(main.start({QStringLiteral("--refuse-connections")}));
    Rig s(QStringLiteral("127.0.0.183"), {});  // the backup; the client holds its key
    ASSERT_TRUE(s.started);
    // Replaces the addresses the Rig set: the refusing main server first, then the Rig's server as
    // the backup.
    s.client->setTCPSERVER(main.address());
    s.client->setTCPBACKUPSERVER(s.server.address());
    ASSERT_TRUE(s.login());
    ASSERT_TRUE(s.loggedOn()) << s.events->dump();
    // The login was accepted by the backup server.
    EXPECT_TRUE(s.server.waitForOutput(QStringLiteral("user \"alice\": accepted")));
    s.client->SendPacket(command(3));
    ASSERT_TRUE(s.packets(1));
    EXPECT_EQ(s.events->packets.first(), echoOf(3));
}

TEST(TransportEndToEnd, RedirectStartsANewAttemptWithANewKey) {
    Rig s(QStringLiteral("127.0.0.184"), {QStringLiteral("--reply"), QStringLiteral("alice:1:127.0.0.9")});
    ASSERT_TRUE(s.started);
    QString firstKey;
    QObject::connect(s.client.get(), &VoSecurity::DebugString, s.client.get(), [&](const QString& t) {
        // Keeps the key that was in use when the redirect came, so it can be compared with the key
        // of the second attempt.
        if (t.contains(QStringLiteral("Login reply Redirect"))) firstKey = s.client->ClaSes4();
    });
    ASSERT_TRUE(s.login());
    ASSERT_TRUE(s.loggedOn()) << s.events->dump();
    // Two attempts, each starting its own session.
    EXPECT_EQ(s.events->count(QStringLiteral("Init Session")), 2);
    EXPECT_FALSE(firstKey.isEmpty());
    // The accepted attempt uses a key different from the redirected one.
    EXPECT_NE(s.client->ClaSes4(), firstKey);
    // The second attempt aimed at the redirect's address.
    EXPECT_TRUE(s.server.waitForOutput(QStringLiteral("to 127.0.0.9 user \"alice\": accepted")));
}

TEST(TransportEndToEnd, RefusalsArriveAsLoginCmd) {
    Rig s(QStringLiteral("127.0.0.185"),
            {QStringLiteral("--reply"), QStringLiteral("bob:40:Closed for now"), QStringLiteral("--reply"),
             QStringLiteral("dave:50:300"), QStringLiteral("--reply"), QStringLiteral("eve:20")});
    ASSERT_TRUE(s.started);
    const struct {
        const char* user;
        const char* pass;
        QByteArray start;
    } cases[] = {
        {"bob", "x", QByteArray("\x28" "Closed for now", 15) + QByteArray(1, '\0')},
        {"dave", "x", QByteArray::fromHex("322c01")},
        {"eve", "x", QByteArray::fromHex("14")},
        {"alice", "not it", QByteArray(1, char(netserver::LoginExchange::kWrongAccountCode)) +
                                netserver::LoginExchange::kWrongAccountText.toUtf8() + QByteArray(1, '\0')},
    };
    for (const auto& c : cases) {
        // Cleared before each attempt, so first() is this attempt's reply.
        s.events->loginCmds.clear();
        ASSERT_TRUE(s.login(QString::fromUtf8(c.user), QString::fromUtf8(c.pass)));
        ASSERT_TRUE(waitUntil([&] { return !s.events->loginCmds.isEmpty(); }, kEventWaitMs)) << c.user;
        const QByteArray reply = s.events->loginCmds.first();
        // Only the leading bytes are compared, since the reply's size is a multiple of eight.
        EXPECT_EQ(reply.size() % 8, 0) << c.user;
        EXPECT_EQ(reply.left(c.start.size()).toHex(), c.start.toHex()) << c.user;
    }
    // None of the four logons was accepted.
    EXPECT_EQ(s.events->loginOK, 0);
}

TEST(TransportEndToEnd, SilentGatewayEndsInLoginFailedAfterTheTimeOut) {
    // The server takes the login but never answers it.
    Rig s(QStringLiteral("127.0.0.186"), {QStringLiteral("--no-login-reply")});
    ASSERT_TRUE(s.started);
    const qint64 start = testing_support::nowMs();
    ASSERT_TRUE(s.login());
    ASSERT_TRUE(waitUntil([&] { return s.events->loginFailed > 0; }, TCPLoginPacketMan::kLoginTimeOutMs + kEventWaitMs))
        << s.events->dump();
    // LoginFailed came no earlier than the login time-out after the start.
    EXPECT_GE(s.events->loginFailedAt - start, TCPLoginPacketMan::kLoginTimeOutMs);
    EXPECT_EQ(s.events->loginOK, 0);
    // The server's own output notes the login it left unanswered.
    EXPECT_TRUE(s.server.waitForOutput(QStringLiteral("left unanswered")));
}

TEST(TransportEndToEnd, PostLogoutStopsSending) {
    Rig s(QStringLiteral("127.0.0.187"), {});
    ASSERT_TRUE(s.started);
    ASSERT_TRUE(s.login() && s.loggedOn());
    s.client->SendPacket(command(1));
    ASSERT_TRUE(s.packets(1));
    // After PostLogout, the next send is refused by the client and traced once.
    s.client->PostLogout();
    s.client->SendPacket(command(2));
    EXPECT_EQ(s.events->count(QStringLiteral("Security: Packet ignored due to forced disconnection")), 1);
    EXPECT_TRUE(s.server.waitForOutput(QStringLiteral("closed")));
    // Longer than the wait before a reconnection: nothing comes back, nothing is tried.
    testing_support::runFor(2 * TCPPacketMan::kReconnectDelayMs);
    // Only the echo from before the logout arrived. The server saw no reconnection, and no loss
    // was raised.
    EXPECT_EQ(s.events->packets.size(), 1);
    EXPECT_EQ(s.server.countOutput(QStringLiteral("reconnect")), 0);
    EXPECT_EQ(s.events->lost, 0);
}

TEST(TransportEndToEnd, OddlyCutGatewayFramesStillCarryEverything) {
    struct Case {
        const char* what;
        QStringList args;
        QString address;
    };
    const Case cases[] = {
        {"frames in pieces", {QStringLiteral("--split-frames"), QStringLiteral("250")}, QStringLiteral("127.0.0.188")},
        {"several frames a segment", {QStringLiteral("--coalesce-frames"), QStringLiteral("3")}, QStringLiteral("127.0.0.189")},
        {"length -3 before the pre-login answer", {QStringLiteral("--bad-prelogin-frame"), QStringLiteral("-3")},
         QStringLiteral("127.0.0.190")},
        {"length 0 in the data phase", {QStringLiteral("--bad-data-frame"), QStringLiteral("0")}, QStringLiteral("127.0.0.191")},
        {"late answers", {QStringLiteral("--answer-delay"), QStringLiteral("5000")}, QStringLiteral("127.0.0.192")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig s(c.address, c.args);
        ASSERT_TRUE(s.started);
        // In every case, the logon and three echoes, in order, must come through without a lost
        // connection.
        ASSERT_TRUE(s.login() && s.loggedOn()) << s.events->dump();
        for (qint16 cmd = 1; cmd <= 3; ++cmd) s.client->SendPacket(command(cmd));
        ASSERT_TRUE(s.packets(3)) << s.events->dump();
        for (qint16 cmd = 1; cmd <= 3; ++cmd) EXPECT_EQ(s.events->packets[cmd - 1], echoOf(cmd));
        EXPECT_EQ(s.events->lost, 0);
    }
}

TEST(TransportEndToEnd, UnansweredPreLoginLeavesTheLoginWaiting) {
    // --silent leaves the pre-login unanswered.
    Rig s(QStringLiteral("127.0.0.193"), {QStringLiteral("--silent")});
    ASSERT_TRUE(s.started);
    ASSERT_TRUE(s.login());
    // The login time-out runs only once the login packet is out; before, the client waits.
    testing_support::runFor(TCPLoginPacketMan::kLoginTimeOutMs + TCPLoginPacketMan::kLongestBackupWaitMs);
    EXPECT_EQ(s.events->loginFailed, 0);
    EXPECT_EQ(s.events->loginOK, 0);
    // No login packet was ever sent, so the login time-out never started.
    EXPECT_EQ(s.events->count(QStringLiteral("Sending Login")), 0);
}
