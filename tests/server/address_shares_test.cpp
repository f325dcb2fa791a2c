// One address against everyone: what one address can take of the server's
// listeners is a share, and another address is still served when it has taken it.
// Each bound is reached by counting; the server runs on a slow clock, so that none
// of its time-outs lets go of what the first address holds while the test looks.
#include "AbuseChecks.h"
#include "server/core/DescriptorBudget.h"
#include "server/gateway/HttpGateway.h"
#include "server/gateway/HttpRequestReader.h"
#include "server/gateway/TcpGateway.h"
#include "server/relay/TunnelRelay.h"
#include "transport/HttpBody.h"
#include "tunnels/TunnelWire.h"

#include <QTcpSocket>

#include <memory>
#include <vector>

using testing_support::ScriptedClient;
using testing_support::ServerProcess;
using namespace testing_support::abuse;
using netserver::HttpGateway;

namespace {

// The server's nominal time runs at a tenth of real time: its shortest time-out
// that could let go of the first address's hold (15 s for a request's head) lasts
// longer than any wait of the test.
constexpr double kSlow = 0.1;
static_assert(HttpGateway::kHeadMs / kSlow > testing_support::kFailureLimitRealMs);

using Sockets = std::vector<std::unique_ptr<QTcpSocket>>;

Sockets connectMany(int count, const QString& source, const QString& server, quint16 port) {
    Sockets sockets;
    for (int i = 0; i < count; ++i) sockets.push_back(connectFrom(source, server, port));
    for (auto& socket : sockets) EXPECT_TRUE(socket->waitForConnected(ScriptedClient::kWaitMs));
    return sockets;
}

int closedCount(const Sockets& sockets) {
    int closed = 0;
    for (const auto& socket : sockets) closed += socket->state() == QAbstractSocket::UnconnectedState;
    return closed;
}

// Waits until the server has taken or closed every one of the sockets (by its
// counter of the listener's connections); gives how many it holds.
qint64 heldOf(ServerProcess& server, const QString& counter, const Sockets& sockets) {
    Stats last;
    EXPECT_TRUE(statsUntil(server, [&](const Stats& s) {
        return s.value(counter) + closedCount(sockets) == qint64(sockets.size());
    }, &last)) << last.value(counter) << " held, " << closedCount(sockets) << " closed";
    return last.value(counter);
}

QByteArray post(const QByteArray& body) {
    return "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray preLoginPost() { return post(Pelorin::HttpBody::postBody(Pelorin::HttpBody::HttpCmdPreLogin).toLatin1()); }

}  // namespace

// Connections that never log on from one address fill no more than its share of the
// TCP gateway (at 256 descriptors, where one address's idle connections once took
// every place): the rest is left to the others. Sessions logged on from one address
// are not bounded by it.
TEST(AddressShares, ConnectionsNotLoggedOnFromOneAddressLeaveTheTcpGatewayToOthers) {
    constexpr int kLimit = 256;
    const int tcp = netserver::DescriptorBudget::forLimit(kLimit, {}).tcp;
    const int bound = tcp / netserver::TcpGateway::kNotLoggedOnPerAddressShare;
    ServerProcess server(QStringLiteral("127.0.22.1"), 0);
    server.setDescriptorLimit(kLimit);
    ASSERT_TRUE(server.start(withUser(), kSlow)) << server.diagnostics().toStdString();
    const QString attacker = QStringLiteral("127.0.22.2");

    // As many idle connections as the whole gateway takes.
    Sockets idle = connectMany(tcp, attacker, server.address(), server.tcpPort());
    EXPECT_EQ(heldOf(server, QStringLiteral("tcp-connections"), idle), bound);
    EXPECT_TRUE(logsOn(server));  // from another address

    // Once its idle ones are gone, the same address logs on more sessions than the
    // bound, one after another, and keeps them all.
    idle.clear();
    EXPECT_TRUE(statsUntil(server, allZero({QStringLiteral("tcp-connections")})));
    std::vector<std::unique_ptr<ScriptedClient>> sessions;
    for (int i = 0; i < bound + 2; ++i) {
        sessions.push_back(std::make_unique<ScriptedClient>());
        ASSERT_TRUE(sessions.back()->socket().bind(QHostAddress(attacker), 0));
        ASSERT_TRUE(logsOn(server, *sessions.back())) << "session " << i;
    }
    Stats last;
    EXPECT_TRUE(statsUntil(server, [&](const Stats& s) {
        return s.value(QStringLiteral("tcp-connections")) == bound + 2 && s.value(QStringLiteral("tcp-login-deadlines")) == 0;
    }, &last)) << last.value(QStringLiteral("tcp-connections")) << " connections";
}

// One address opens every login the HTTP gateway keeps under way, pipelined on one
// connection: it gets its share, the rest are refused with 503, and another address
// still opens one.
TEST(AddressShares, OneAddressOpensOnlyItsShareOfTheHttpLoginsUnderWay) {
    ServerProcess server(QStringLiteral("127.0.22.10"), 0);
    ASSERT_TRUE(server.start(withUser({QStringLiteral("--http-port"), QStringLiteral("0")}), kSlow))
        << server.diagnostics().toStdString();
    const quint16 port = server.readyPort(QStringLiteral("http"));
    ASSERT_NE(port, 0);

    const auto socket = connectFrom(QStringLiteral("127.0.22.11"), server.address(), port);
    ASSERT_TRUE(socket->waitForConnected(ScriptedClient::kWaitMs));
    const QByteArray request = preLoginPost();
    int opened = 0;
    int refused = 0;
    // In batches, each answered before the next goes: the answers never pile up unread.
    constexpr int kBatch = 256;
    QByteArray answers;
    for (int sent = 0; sent < HttpGateway::kMaxPendingLogins; sent += kBatch) {
        socket->write(request.repeated(kBatch));
        ASSERT_TRUE(testing_support::waitUntil(
            [&] {
                answers += socket->readAll();
                return answers.count("HTTP/1.1 ") >= sent + kBatch || socket->state() != QAbstractSocket::ConnectedState;
            },
            testing_support::failureLimitMs(platform::Clock::speed())))
            << sent;
    }
    opened = int(answers.count("HTTP/1.1 200 "));
    refused = int(answers.count("HTTP/1.1 503 "));
    EXPECT_EQ(opened, HttpGateway::kMaxPendingLoginsPerAddress);
    EXPECT_EQ(opened + refused, HttpGateway::kMaxPendingLogins);
    EXPECT_EQ(httpStatus(QStringLiteral("127.0.22.12"), server.address(), port, request), 200);
}

// Eight addresses fill the budget of unfinished requests, each with its 2 MiB. A
// request from another address is then answered: a whole one as usual, one whose
// body would have to wait with 503; neither is closed without a word.
TEST(AddressShares, ARequestMeetingAFullBudgetOfUnfinishedRequestsIsAnswered) {
    ServerProcess server(QStringLiteral("127.0.22.20"), 0);
    ASSERT_TRUE(server.start(withUser({QStringLiteral("--http-port"), QStringLiteral("0")}), kSlow))
        << server.diagnostics().toStdString();
    const quint16 port = server.readyPort(QStringLiteral("http"));
    ASSERT_NE(port, 0);

    // Requests whose head and body so far are exactly the largest body, missing its last part.
    constexpr int kBody = netserver::HttpRequestReader::kMaxBodyBytes;
    const QByteArray head = "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(kBody) + "\r\n\r\n";
    const QByteArray unfinished = head + QByteArray(kBody - head.size(), 'x');
    constexpr int kEach = int(HttpGateway::kMaxBufferedBytesPerAddress / kBody);
    constexpr int kAddresses = int(HttpGateway::kMaxBufferedBytes / HttpGateway::kMaxBufferedBytesPerAddress);
    Sockets holders;
    for (int a = 0; a < kAddresses; ++a) {
        const QString source = QStringLiteral("127.0.22.") + QString::number(30 + a);
        for (auto& socket : connectMany(kEach, source, server.address(), port)) {
            socket->write(unfinished);
            holders.push_back(std::move(socket));
        }
    }
    const auto full = [](const Stats& s) {
        return s.value(QStringLiteral("http-buffered-bytes")) == HttpGateway::kMaxBufferedBytes;
    };
    Stats last;
    ASSERT_TRUE(statsUntil(server, full, &last)) << last.value(QStringLiteral("http-buffered-bytes"));

    const struct {
        const char* name;
        QByteArray request;
        int status;
    } cases[] = {
        {"whole", preLoginPost(), 200},
        {"waiting for its body", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n", 503},
    };
    for (const auto& c : cases)
        EXPECT_EQ(httpStatus(QStringLiteral("127.0.22.40"), server.address(), port, c.request), c.status) << c.name;
    // What the eight addresses hold is as it was.
    EXPECT_TRUE(statsUntil(server, full, &last)) << last.value(QStringLiteral("http-buffered-bytes"));
    EXPECT_EQ(closedCount(holders), 0);
}

// One address opens as many connections to the tunnel relay as it takes in all: it
// holds its share, and two connections from another address still meet there. The
// server's own address (its web relay's fetches) is held to the bound in all only.
TEST(AddressShares, OneAddressHoldsOnlyItsShareOfTheTunnelRelay) {
    constexpr int kRelayPort = 19212;
    ServerProcess server(QStringLiteral("127.0.22.50"), 0);
    ASSERT_TRUE(server.start(withUser({QStringLiteral("--relay-port"), QString::number(kRelayPort)}), kSlow))
        << server.diagnostics().toStdString();
    constexpr int kAll = netserver::DescriptorBudget::kMaxTunnelRelayConnections;
    constexpr int kShare = kAll / TunnelRelay::kConnectionsPerAddressShare;

    {
        const Sockets own = connectMany(2 * kShare, server.address(), server.address(), kRelayPort);
        // Unpaired connections may have been given up meanwhile, not half of them.
        EXPECT_GT(heldOf(server, QStringLiteral("relay-connections"), own), kShare);
    }
    EXPECT_TRUE(statsUntil(server, [](const Stats& s) { return s.value(QStringLiteral("relay-connections")) == 0; }));

    const Sockets idle = connectMany(kAll, QStringLiteral("127.0.22.51"), server.address(), kRelayPort);
    // An unpaired connection may have been given up meanwhile, never one too many held.
    EXPECT_LE(heldOf(server, QStringLiteral("relay-connections"), idle), kShare);
    EXPECT_GE(closedCount(idle), kAll - kShare);

    // Two legs of one tunnel from another address are paired: bytes pass.
    const QByteArray init = Brumel::TunnelWire::InitFrame(QStringLiteral("tunnel-of-another-address"));
    const Sockets legs = connectMany(2, QStringLiteral("127.0.22.52"), server.address(), kRelayPort);
    legs[0]->write(init + "hello");
    legs[1]->write(init);
    QByteArray passed;
    EXPECT_TRUE(testing_support::waitUntil(
        [&] {
            passed += legs[1]->readAll();
            return passed.size() >= 5 || legs[1]->state() != QAbstractSocket::ConnectedState;
        },
        testing_support::failureLimitMs(platform::Clock::speed())));
    EXPECT_EQ(passed, QByteArray("hello"));
}
