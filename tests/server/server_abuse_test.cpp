// The server program under abuse: floods and peers that hold resources. After each,
// the server must answer a normal login, and what it holds (its own counters) must
// be back where it was. Bounds are checked against the server's counters and the
// nominal time that passed, never against how fast the machine is.
#include "AbuseChecks.h"
#include "platform/Clock.h"
#include "server/accounts/Accounts.h"
#include "server/commands/CommandPacketHeader.h"
#include "server/core/DescriptorBudget.h"
#include "server/core/ServerLog.h"
#include "server/gateway/ClientSession.h"
#include "server/gateway/FrameOutput.h"
#include "server/gateway/HttpGateway.h"
#include "server/gateway/TcpGateway.h"
#include "server/gateway/UdpGateway.h"
#include "support/TestSupport.h"
#include "transport/LoginCodec.h"
#include "transport/TcpFrame.h"
#include "transport/UdpDatagram.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QThread>
#include <QTcpSocket>
#include <QUdpSocket>

#include <functional>
#include <memory>
#include <vector>

using Pelorin::LoginCodec;
using testing_support::ScriptedClient;
using testing_support::ServerProcess;
using namespace testing_support::abuse;

namespace {

bool tcpIdle(const Stats& s) {
    return s.value(QStringLiteral("tcp-connections")) == 0 && s.value(QStringLiteral("tcp-sessions")) == 0 &&
           s.value(QStringLiteral("tcp-output-bytes")) == 0 && s.value(QStringLiteral("tcp-window-bytes")) == 0 &&
           s.value(QStringLiteral("tcp-login-deadlines")) == 0;
}

// A login datagram with a fresh public value: the server must agree a key to find
// out that the rest is junk.
QByteArray floodDatagram() {
    QByteArray d(LoginCodec::kBlockOffset + 32, '\0');
    for (char& c : d) c = char(QRandomGenerator::global()->bounded(256));
    d[LoginCodec::kPublicKeyOffset] = 1;  // keeps the value between 2 and p - 2
    return d;
}

}  // namespace

// Key agreements for login datagrams are bounded per source and in all, and TCP
// logins are answered in the middle of the flood.
TEST(ServerAbuse, UdpLoginFloodIsBoundedAndTcpLoginsGoOn) {
    // At speed 1 the nominal seconds the bound counts are the ones measured here.
    ServerProcess server(QStringLiteral("127.0.16.1"), 0);
    ASSERT_TRUE(server.start(withUser({QStringLiteral("--udp")}), 1)) << server.diagnostics().toStdString();
    struct Case {
        const char* name;
        int firstSource;
        int sources;
        int perSecond;  // the bound that holds for these sources together
    };
    constexpr int kManySources = 12;  // more than the total bound lets through at the per-source rate
    static_assert(kManySources * netserver::UdpGateway::kKeyAgreementsPerSource >
                  netserver::UdpGateway::kKeyAgreementsPerSecond);
    const Case cases[] = {
        {"one source", 2, 1, netserver::UdpGateway::kKeyAgreementsPerSource},
        {"many sources", 10, kManySources, netserver::UdpGateway::kKeyAgreementsPerSecond},
    };
    constexpr int kRounds = 4;
    constexpr int kPerRound = 150;  // datagrams a round, spread over the sources
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<QUdpSocket>> sockets;
        for (int i = 0; i < c.sources; ++i) {
            auto socket = std::make_unique<QUdpSocket>();
            const QString source = QStringLiteral("127.0.16.") + QString::number(c.firstSource + i);
            ASSERT_TRUE(socket->bind(QHostAddress(source), 0)) << source.toStdString();
            sockets.push_back(std::move(socket));
        }
        const qint64 start = testing_support::nowMs();
        const Stats before = server.stats();
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < kPerRound; ++i)
                sockets[size_t(i % c.sources)]->writeDatagram(floodDatagram(), QHostAddress(server.address()),
                                                              Pelorin::UdpDatagram::kLoginPort);
            // While the server still has datagrams waiting, a TCP login is answered.
            EXPECT_TRUE(logsOn(server)) << "round " << round;
        }
        const Stats after = server.stats();
        const qint64 elapsedS = (testing_support::nowMs() - start) / 1000;
        const qint64 agreed = after.value(QStringLiteral("udp-key-agreements")) -
                              before.value(QStringLiteral("udp-key-agreements"));
        EXPECT_GT(agreed, 0);
        // Counting starts each nominal second: the stretch may touch two more seconds.
        EXPECT_LE(agreed, c.perSecond * (elapsedS + 2)) << "over " << elapsedS << " s";
        EXPECT_GT(after.value(QStringLiteral("udp-logins-shed")), before.value(QStringLiteral("udp-logins-shed")));
    }
    EXPECT_TRUE(logsOn(server));
}

// A logged-on client that sends keep-alives and never reads: what waits for it is
// capped, it is disconnected, and once its session is over nothing of it is left.
TEST(ServerAbuse, ClientThatDoesNotReadIsDisconnected) {
    // The login-step time-out must not run out while the client logs on; the wait for
    // a reconnection (60 s) then passes in a few seconds.
    platform::ClockSpeedScope fast(kLoginSafeSpeed);
    ServerProcess server(QStringLiteral("127.0.16.20"), 0);
    ASSERT_TRUE(server.start(withUser())) << server.diagnostics().toStdString();

    ScriptedClient client;
    ASSERT_TRUE(client.connectTo(server.address(), server.tcpPort()));
    client.socket().setReadBufferSize(4096);  // what arrives stays in the system's buffers
    ASSERT_TRUE(client.preLogin());
    client.sendLogin(server.publicKey(), kUser, kPass);
    ASSERT_TRUE(client.loginReply());

    constexpr int kKeepAlivesPerWrite = 4000;
    constexpr int kMaxWrites = 400;  // far more than the system's buffers and the cap take
    constexpr int kWritesPerLook = 10;
    const QByteArray keepAlives(2 * kKeepAlivesPerWrite, char(0xFF));  // a keep-alive is the length -1
    qint64 mostOutput = 0;
    qint64 mostWindow = 0;
    bool disconnected = false;
    const auto look = [&](const Stats& s) {
        mostOutput = qMax(mostOutput, s.value(QStringLiteral("tcp-output-bytes")));
        mostWindow = qMax(mostWindow, s.value(QStringLiteral("tcp-window-bytes")));
        disconnected = server.countOutput(QStringLiteral("does not read; closed")) > 0;
        return disconnected;
    };
    for (int i = 0; i < kMaxWrites && !disconnected; ++i) {
        client.socket().write(keepAlives);
        client.socket().waitForBytesWritten(kPollRealMs);
        if (i % kWritesPerLook == kWritesPerLook - 1) look(server.stats());
    }
    // The server takes what was written at its own pace.
    EXPECT_TRUE(disconnected || statsUntil(server, look));
    constexpr qint64 kOneFrame = 1024;  // the cap is checked after each frame
    EXPECT_LE(mostOutput, netserver::FrameOutput::kMaxPendingBytes + kOneFrame);
    EXPECT_LE(mostWindow, netserver::ClientSession::kResendWindowBytes);
    EXPECT_GT(mostWindow, 0);

    Stats last;
    EXPECT_TRUE(statsUntil(server, tcpIdle, &last)) << last.size();
    EXPECT_TRUE(logsOn(server));
}

// Connections that never log on, more than the server's descriptors allow: accepting
// pauses at the limit instead of failing, the connections are closed after the
// login-step time-out, and the server accepts the waiting ones and then a login.
TEST(ServerAbuse, ConnectionsBeyondTheDescriptorsWaitAndIdleOnesAreClosed) {
    // The login-step time-out (120 s) passes in a few seconds.
    platform::ClockSpeedScope fast(kLoginSafeSpeed);
    constexpr int kLimit = 96;
    const int kAllowed = netserver::DescriptorBudget::forLimit(kLimit, {}).tcp;
    const int kConnections = kAllowed + 28;  // past the limit, within the listen backlog
    ServerProcess server(QStringLiteral("127.0.16.40"), 0);
    server.setDescriptorLimit(kLimit);
    ASSERT_TRUE(server.start(withUser())) << server.diagnostics().toStdString();

    // One address each, so that the bound met is the one in all, not one address's.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < kConnections; ++i)
        idle.push_back(connectFrom(QStringLiteral("127.0.20.") + QString::number(1 + i), server.address(),
                                   server.tcpPort()));
    for (auto& socket : idle) EXPECT_TRUE(socket->waitForConnected(ScriptedClient::kWaitMs));
    EXPECT_TRUE(server.waitForOutput(QStringLiteral("connections; accepting paused")));
    Stats last;
    EXPECT_TRUE(statsUntil(server, [](const Stats& s) { return s.value(QStringLiteral("tcp-connections")) > 0; }, &last));
    EXPECT_LE(last.value(QStringLiteral("tcp-connections")), kAllowed);

    // Nothing is sent on them: the server closes every one, the late ones once it accepts again.
    EXPECT_TRUE(testing_support::waitUntil(
        [&] {
            for (auto& socket : idle)
                if (socket->state() != QAbstractSocket::UnconnectedState) return false;
            return true;
        },
        testing_support::failureLimitMs(platform::Clock::speed())));
    EXPECT_TRUE(statsUntil(server, tcpIdle, &last));
    EXPECT_TRUE(logsOn(server));
}

// A logon (and a reconnection) ends the connection's login deadline, so a server
// whose connections all carry sessions has none left to wake for; connections
// without a session (one silent, one refused) are still closed when theirs passes,
// and the session outlives it.
TEST(ServerAbuse, LoginDeadlineEndsAtLogonAndStillClosesConnectionsWithoutASession) {
    platform::ClockSpeedScope fast(kLoginSafeSpeed);
    ServerProcess server(QStringLiteral("127.0.16.70"), 0);
    ASSERT_TRUE(server.start(withUser())) << server.diagnostics().toStdString();
    const auto deadlines = [](const Stats& s) { return s.value(QStringLiteral("tcp-login-deadlines"), -1); };

    ScriptedClient user;
    ASSERT_TRUE(user.connectTo(server.address(), server.tcpPort()) && user.preLogin());
    user.sendLogin(server.publicKey(), kUser, kPass);
    ASSERT_TRUE(user.loginReply());
    Stats last;
    EXPECT_TRUE(statsUntil(server, [&](const Stats& s) { return deadlines(s) == 0; }, &last)) << deadlines(last);

    QTcpSocket silent;
    silent.connectToHost(QHostAddress(server.address()), server.tcpPort());
    ASSERT_TRUE(silent.waitForConnected(ScriptedClient::kWaitMs));
    ScriptedClient refused;
    ASSERT_TRUE(refused.connectTo(server.address(), server.tcpPort()) && refused.preLogin());
    refused.sendLogin(server.publicKey(), kUser, QStringLiteral("wrong"));
    ASSERT_TRUE(refused.loginReply());
    EXPECT_TRUE(statsUntil(server, [&](const Stats& s) { return s.value(QStringLiteral("tcp-connections")) == 3; }, &last));
    EXPECT_EQ(deadlines(last), 2);

    // The session moves to a new connection: that one has no deadline either.
    ScriptedClient again;
    again.adoptSession(user);
    user.close();
    ASSERT_TRUE(again.connectTo(server.address(), server.tcpPort()));
    again.sendFrame(Pelorin::TcpFrame::TcpCmdReconnect, Pelorin::TcpFrame::reconnectData(again.token()));
    const auto answer = again.readExactly(3);
    ASSERT_TRUE(answer);
    EXPECT_EQ(quint8(answer->at(2)), Pelorin::TcpFrame::kReconnectAccepted);

    EXPECT_TRUE(silent.state() == QAbstractSocket::UnconnectedState || silent.waitForDisconnected(ScriptedClient::kWaitMs));
    EXPECT_TRUE(refused.waitClosed());
    EXPECT_TRUE(statsUntil(
        server, [&](const Stats& s) { return s.value(QStringLiteral("tcp-connections")) == 1 && deadlines(s) == 0; },
        &last))
        << deadlines(last);
    EXPECT_EQ(last.value(QStringLiteral("tcp-sessions")), 1);
    const QByteArray ping = netserver::CommandPacketHeader::build(netserver::Accounts::kFirstUserId, 1, "hi");
    again.sendPacket(ping);
    EXPECT_TRUE(again.nextPacket());
}

// The HTTP gateway bounds its connections and what their unfinished bodies hold, and
// closes connections that go quiet.
TEST(ServerAbuse, HttpConnectionsAndUnfinishedBodiesAreBounded) {
    // The time given to a request (60 s) takes six real seconds: the connections are
    // all made well within it.
    platform::ClockSpeedScope fast(10);
    ServerProcess server(QStringLiteral("127.0.16.30"), 0);
    ASSERT_TRUE(server.start(withUser({QStringLiteral("--http-port"), QStringLiteral("0")})))
        << server.diagnostics().toStdString();
    const quint16 port = server.readyPort(QStringLiteral("http"));
    ASSERT_NE(port, 0);

    constexpr int kConnections = netserver::HttpGateway::kMaxConnections + 24;
    constexpr int kPartBytes = 48 * 1024;  // all parts together pass the bound on unfinished bodies
    static_assert(qint64(kConnections) * kPartBytes > netserver::HttpGateway::kMaxBufferedBytes);
    // From enough addresses that none of them meets its own bounds.
    constexpr int kSources = 24;
    static_assert(kConnections / kSources < netserver::HttpGateway::kMaxConnections /
                                                netserver::HttpGateway::kConnectionsPerAddressShare);
    static_assert(qint64(kConnections / kSources + 1) * kPartBytes <
                  netserver::HttpGateway::kMaxBufferedBytesPerAddress);
    const QByteArray head = QByteArrayLiteral("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\n");
    const QByteArray part(kPartBytes, 'x');
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < kConnections; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->bind(QHostAddress(QStringLiteral("127.0.16.") + QString::number(100 + i % kSources)), 0);
        sockets.back()->connectToHost(QHostAddress(server.address()), port);
    }
    qint64 mostConnections = 0;
    qint64 mostBuffered = 0;
    const auto look = [&] {
        const Stats s = server.stats();
        mostConnections = qMax(mostConnections, s.value(QStringLiteral("http-connections")));
        mostBuffered = qMax(mostBuffered, s.value(QStringLiteral("http-buffered-bytes")));
    };
    constexpr int kSocketsPerLook = 64;
    for (int i = 0; i < kConnections; ++i) {
        QTcpSocket& socket = *sockets[size_t(i)];
        if (socket.waitForConnected(ScriptedClient::kWaitMs)) {
            socket.write(head + part);
            socket.flush();
        }
        if (i % kSocketsPerLook == kSocketsPerLook - 1) look();
    }
    look();
    EXPECT_LE(mostConnections, netserver::HttpGateway::kMaxConnections);
    EXPECT_LE(mostBuffered, netserver::HttpGateway::kMaxBufferedBytes);
    EXPECT_GT(mostBuffered, 0);

    // Quiet connections are closed; nothing they sent is kept.
    Stats last;
    EXPECT_TRUE(statsUntil(
        server,
        [](const Stats& s) {
            return s.value(QStringLiteral("http-connections")) == 0 && s.value(QStringLiteral("http-buffered-bytes")) == 0;
        },
        &last));
    sockets.clear();

    QTcpSocket fresh;
    fresh.connectToHost(QHostAddress(server.address()), port);
    ASSERT_TRUE(fresh.waitForConnected(ScriptedClient::kWaitMs));
    fresh.write("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
    EXPECT_TRUE(testing_support::waitUntil([&] { return fresh.bytesAvailable() > 0; },
                                           testing_support::failureLimitMs(platform::Clock::speed())));
    EXPECT_TRUE(fresh.readAll().startsWith("HTTP/1.1 "));
    EXPECT_TRUE(logsOn(server));
}

// Traffic of peers that never log on writes a bounded log; logged-on users' lines
// are all written.
TEST(ServerAbuse, TrafficNotLoggedOnWritesABoundedLog) {
    // At speed 1 the nominal seconds the budget refills with are the ones measured here.
    ServerProcess server(QStringLiteral("127.0.16.50"), 0);
    ASSERT_TRUE(server.start(withUser({QStringLiteral("--udp")}), 1)) << server.diagnostics().toStdString();
    QUdpSocket junk;
    ASSERT_TRUE(junk.bind(QHostAddress(QStringLiteral("127.0.16.51")), 0));

    constexpr int kMaxRounds = 50;
    constexpr int kPerRound = 200;
    const qint64 start = testing_support::nowMs();
    const int linesBefore = int(server.output().size());
    Stats s;
    int rounds = 0;
    // Until lines are left out (the system may drop datagrams the server has no room for).
    while (rounds < kMaxRounds && s.value(QStringLiteral("log-lines-left-out")) == 0) {
        for (int i = 0; i < kPerRound; ++i)
            junk.writeDatagram(QByteArrayLiteral("junk"), QHostAddress(server.address()), Pelorin::UdpDatagram::kLoginPort);
        s = server.stats();
        ++rounds;
    }
    const qint64 elapsedS = (testing_support::nowMs() - start) / 1000;
    const int lines = int(server.output().size()) - linesBefore - rounds;  // without the stats lines
    // Each line written may be preceded by a note of the lines left out.
    EXPECT_LE(lines, 2 * (netserver::kQuietLogBurst + netserver::kQuietLogPerSecond * (elapsedS + 1)))
        << "over " << elapsedS << " s";
    EXPECT_GT(s.value(QStringLiteral("log-lines-left-out")), 0) << rounds << " rounds";

    EXPECT_TRUE(logsOn(server));
    EXPECT_TRUE(server.waitForOutput(QStringLiteral("user \"alice\": accepted")));
}
