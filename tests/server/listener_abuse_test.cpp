// The server program's listeners under abuse by connections: one address cannot
// shut the others out of the HTTP gateway, the relays hold a bounded number of
// connections and close idle ones, and at a low descriptor limit every listener at
// its bound still leaves the TCP gateway its share.
#include "AbuseChecks.h"
#include "server/core/DescriptorBudget.h"
#include "server/gateway/HttpGateway.h"
#include "server/webrelay/WebRelay.h"
#include "support/TestClock.h"

#include <QTcpSocket>

#include <memory>
#include <vector>

using testing_support::ScriptedClient;
using testing_support::ServerProcess;
using namespace testing_support::abuse;
using netserver::HttpGateway;

namespace {

const QString kHttpCounters[] = {QStringLiteral("http-connections"), QStringLiteral("http-buffered-bytes")};

// Sends the bytes on every connection still open; gives how many are.
int sendOnOpen(const std::vector<std::unique_ptr<QTcpSocket>>& sockets, const QByteArray& bytes) {
    int open = 0;
    for (const auto& socket : sockets) {
        if (socket->state() != QAbstractSocket::ConnectedState) continue;
        ++open;
        if (!bytes.isEmpty()) socket->write(bytes);
    }
    return open;
}

// A request from another address is answered.
bool served(const QString& source, const QString& server, quint16 port) {
    return httpStatus(source, server, port, "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n") != 0;
}

}  // namespace

// One address holds many connections that never finish a request: by trickling
// header bytes (each resets the idle limit), or with bodies that stay unfinished.
// It gets no more than its share of connections and bytes, its connections are
// closed when their request is late, and another address is served throughout.
TEST(ListenerAbuse, OneAddressCannotShutOthersOutOfTheHttpGateway) {
    platform::ClockSpeedScope fast(kLoginSafeSpeed);
    ServerProcess server(QStringLiteral("127.0.17.1"), 0);
    ASSERT_TRUE(server.start(withUser({QStringLiteral("--http-port"), QStringLiteral("0")})))
        << server.diagnostics().toStdString();
    const quint16 port = server.readyPort(QStringLiteral("http"));
    ASSERT_NE(port, 0);
    const QString attacker = QStringLiteral("127.0.17.2");
    const QString other = QStringLiteral("127.0.17.3");
    constexpr int kPerAddress = HttpGateway::kMaxConnections / HttpGateway::kConnectionsPerAddressShare;

    struct Case {
        const char* name;
        int connections;
        QByteArray opening;  // sent once connected
        QByteArray trickle;  // sent on every round after
    };
    constexpr int kBodyBytes = 1 << 20;
    const QByteArray bodyHead = "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(kBodyBytes) + "\r\n\r\n";
    // Each holds just under a body of the largest size; together past the bound all
    // addresses share.
    constexpr int kHeavy = int(HttpGateway::kMaxBufferedBytes / kBodyBytes) + 1;
    const Case cases[] = {
        {"trickled heads", 3 * kPerAddress, "P", "O"},
        {"unfinished bodies", kHeavy, bodyHead + QByteArray(kBodyBytes - 4096, 'x'), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int lateBefore = server.countOutput(QStringLiteral("did not come whole in time"));
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        qint64 mostConnections = 0;
        qint64 mostBytes = 0;
        bool otherServed = false;
        // Rounds until the server has closed late requests (a failure after the usual
        // limit of nominal time, however fast the rounds go); the attacker opens a new
        // connection for each one closed, and the other address asks in the middle.
        const qint64 start = testing_support::nowMs();
        const int maxOpened = 4 * c.connections;
        for (int round = 0; testing_support::nowMs() - start < testing_support::failureLimitMs(platform::Clock::speed());
             ++round) {
            for (int open = sendOnOpen(sockets, c.trickle); open < c.connections && int(sockets.size()) < maxOpened; ++open) {
                sockets.push_back(connectFrom(attacker, server.address(), port));
                if (sockets.back()->waitForConnected(ScriptedClient::kWaitMs)) sockets.back()->write(c.opening);
            }
            const Stats s = server.stats();
            mostConnections = qMax(mostConnections, s.value(QStringLiteral("http-connections")));
            mostBytes = qMax(mostBytes, s.value(QStringLiteral("http-buffered-bytes")));
            if (round == 2) otherServed = served(other, server.address(), port);
            if (round > 2 && server.countOutput(QStringLiteral("did not come whole in time")) > lateBefore) break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, kPollRealMs);
            QThread::msleep(kPollRealMs);
        }
        EXPECT_TRUE(otherServed);
        EXPECT_GT(server.countOutput(QStringLiteral("refused: too many, in all or from its address")) +
                      server.countOutput(QStringLiteral("unfinished requests hold too much")),
                  0);
        EXPECT_GT(server.countOutput(QStringLiteral("did not come whole in time")), lateBefore);
        EXPECT_LE(mostConnections, kPerAddress + 1);  // the other address's may not be gone yet
        EXPECT_LE(mostBytes, HttpGateway::kMaxBufferedBytesPerAddress);
        EXPECT_TRUE(served(other, server.address(), port));

        // Whatever the attacker keeps sending, its connections are closed in time.
        EXPECT_TRUE(testing_support::waitUntil([&] { return sendOnOpen(sockets, c.trickle) == 0; },
                                               testing_support::failureLimitMs(platform::Clock::speed())));
        Stats last;
        EXPECT_TRUE(statsUntil(server, allZero({kHttpCounters[0], kHttpCounters[1]}), &last))
            << last.value(kHttpCounters[0]) << " connections, " << last.value(kHttpCounters[1]) << " bytes";
    }
    EXPECT_TRUE(logsOn(server));
}

// At a low descriptor limit, with the HTTP gateway, the web relay and the tunnel
// relay all flooded past their bounds, the TCP gateway still takes its whole share
// and a login goes through; the process never runs out of descriptors. The web
// relay closes its idle connections by itself.
TEST(ListenerAbuse, EveryListenerAtItsBoundLeavesTheTcpGatewayItsShare) {
    // Slow enough that the flood usually stays while the TCP gateway fills (the
    // results hold either way), fast enough that the web relay's idle limit passes soon.
    platform::ClockSpeedScope fast(8);
    constexpr int kLimit = 256;
    const netserver::DescriptorBudget budget = netserver::DescriptorBudget::forLimit(kLimit, {true, true, true});
    ServerProcess server(QStringLiteral("127.0.17.20"), 0);
    server.setDescriptorLimit(kLimit);
    ASSERT_TRUE(server.start(withUser({QStringLiteral("--http-port"), QStringLiteral("0"),
                                       QStringLiteral("--web-relay-port"), QStringLiteral("18080"),
                                       QStringLiteral("--relay-port"), QStringLiteral("19212")},
                                      false)))
        << server.diagnostics().toStdString();
    const struct Listener {
        const char* counter;
        quint16 port;
        int bound;
    } listeners[] = {
        {"http-connections", server.readyPort(QStringLiteral("http")), budget.http},
        {"webrelay-connections", 18080, budget.webRelay},
        {"relay-connections", 19212, budget.tunnelRelay},
    };
    // Each listener gets half the limit, far past its bound (all of them together more
    // than the limit), each connection from an address of its own so that the bounds
    // in all are the ones met. The HTTP ones wait for a body.
    constexpr int kEach = kLimit / 2;
    const QByteArray unfinished = "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nx";
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    int source = 0;
    for (const Listener& l : listeners) {
        ASSERT_NE(l.port, 0) << l.counter;
        ASSERT_LT(l.bound, kEach) << l.counter;
        for (int i = 0; i < kEach; ++i, ++source) {
            const QString from = QStringLiteral("127.0.%1.%2").arg(100 + source / 200).arg(1 + source % 200);
            flood.push_back(connectFrom(from, server.address(), l.port));
        }
    }
    for (size_t i = 0; i < flood.size(); ++i)
        if (flood[i]->waitForConnected(ScriptedClient::kWaitMs) && i < size_t(kEach))
            flood[i]->write(unfinished);
    Stats s = server.stats();
    for (const Listener& l : listeners) EXPECT_LE(s.value(QString::fromLatin1(l.counter)), l.bound) << l.counter;

    // The TCP gateway's whole share: idle connections up to one short of it, then a
    // login. One address each, as one address holds only a part of the share.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < budget.tcp - 1; ++i)
        idle.push_back(connectFrom(QStringLiteral("127.0.21.") + QString::number(1 + i), server.address(),
                                   server.tcpPort()));
    for (auto& socket : idle) EXPECT_TRUE(socket->waitForConnected(ScriptedClient::kWaitMs));
    // All of them held (unless a stalled machine let the login-step time-out close some).
    EXPECT_TRUE(statsUntil(server, [&](const Stats& st) {
        return st.value(QStringLiteral("tcp-connections")) == budget.tcp - 1 ||
               server.countOutput(QStringLiteral(" in time; closed")) > 0;
    }));
    EXPECT_TRUE(logsOn(server));
    EXPECT_EQ(server.countOutput(QStringLiteral("cannot accept")), 0);
    idle.clear();

    // The web relay's idle connections are closed while their clients stay.
    Stats last;
    EXPECT_TRUE(statsUntil(server, allZero({QStringLiteral("webrelay-connections")}), &last))
        << last.value(QStringLiteral("webrelay-connections"));
    flood.clear();
    EXPECT_TRUE(statsUntil(server,
                           allZero({QStringLiteral("tcp-connections"), QStringLiteral("http-connections"),
                                    QStringLiteral("webrelay-connections"), QStringLiteral("relay-connections")}),
                           &last));
    EXPECT_TRUE(logsOn(server));
}
