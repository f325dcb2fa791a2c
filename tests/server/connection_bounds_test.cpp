// Bounds on what the listeners hold: the share of the descriptors each one gets,
// and the guard that bounds a listener's connections in all, from one address and
// in idle time.
#include "platform/Clock.h"
#include "platform/ConnectionGuard.h"
#include "server/core/DescriptorBudget.h"
#include "server/gateway/HttpGateway.h"
#include "server/webrelay/WebRelay.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

using netserver::DescriptorBudget;
using platform::ConnectionGuard;

TEST(DescriptorBudget, SharesStayWithinTheLimitAndLeaveTheTcpGatewayItsPart) {
    const DescriptorBudget::Parts all{true, true, true};
    // Every limit the program can meet, from one just above what it needs for itself.
    for (const long long limit : {128LL, 256LL, 400LL, 655LL, 1024LL, 4096LL, 20000LL, 1048576LL}) {
        SCOPED_TRACE(limit);
        const DescriptorBudget b = DescriptorBudget::forLimit(limit, all);
        EXPECT_LE(b.total(), limit);
        EXPECT_GE(b.other, DescriptorBudget::kMinOther);
        // No other listener may take more than the TCP gateway keeps.
        EXPECT_GE(b.tcp, b.http);
        EXPECT_GE(b.tcp, b.webRelay * DescriptorBudget::kWebRelayDescriptorsEach + b.tunnelRelay);
        for (const int share : {b.http, b.webRelay, b.tunnelRelay}) EXPECT_GE(share, 1);
        EXPECT_LE(b.http, netserver::HttpGateway::kMaxConnections);
        EXPECT_LE(b.webRelay, netserver::WebRelay::kMaxConnections);
        EXPECT_LE(b.tunnelRelay, DescriptorBudget::kMaxTunnelRelayConnections);
    }
    // With plenty of descriptors every part has its full number and TCP the rest.
    const DescriptorBudget big = DescriptorBudget::forLimit(20000, all);
    EXPECT_EQ(big.http, netserver::HttpGateway::kMaxConnections);
    EXPECT_EQ(big.webRelay, netserver::WebRelay::kMaxConnections);
    EXPECT_EQ(big.tunnelRelay, DescriptorBudget::kMaxTunnelRelayConnections);
    EXPECT_EQ(big.total(), 20000);
    // A part that is off leaves its share to the TCP gateway; no limit bounds nothing.
    const DescriptorBudget tcpOnly = DescriptorBudget::forLimit(1024, {});
    EXPECT_EQ(tcpOnly.http + tcpOnly.webRelay + tcpOnly.tunnelRelay, 0);
    EXPECT_EQ(tcpOnly.total(), 1024);
    EXPECT_GT(DescriptorBudget::forLimit(-1, all).tcp, 1000000);
}

namespace {

// A listener whose connections pass through a guard, and clients from two addresses.
class GuardedListener {
public:
    static constexpr char kServer[] = "127.0.18.1";

    explicit GuardedListener(const ConnectionGuard::Limits& limits) {
        m_guard.setLimits(limits);
        EXPECT_TRUE(m_server.listen(QHostAddress(QString::fromLatin1(kServer)), 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                if (!m_guard.admit(socket, [this, socket] { idle.push_back({socket, testing_support::nowMs()}); })) {
                    ++refused;
                    socket->abort();
                    socket->deleteLater();
                    continue;
                }
                admitted.push_back(socket);
            }
        });
    }

    // A client from 127.0.18.<host>, once the listener has taken or refused it.
    QTcpSocket* connectFrom(int host) {
        auto client = std::make_unique<QTcpSocket>();
        EXPECT_TRUE(client->bind(QHostAddress(QStringLiteral("127.0.18.") + QString::number(host)), 0));
        client->connectToHost(QHostAddress(QString::fromLatin1(kServer)), m_server.serverPort());
        const size_t seen = admitted.size() + size_t(refused);
        EXPECT_TRUE(testing_support::waitUntil([&] { return admitted.size() + size_t(refused) > seen; }));
        clients.push_back(std::move(client));
        return clients.back().get();
    }

    ConnectionGuard& guard() { return m_guard; }

    struct Idle {
        QTcpSocket* socket;
        qint64 at;
    };
    std::vector<QTcpSocket*> admitted;  // owned by the server object
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    std::vector<Idle> idle;
    int refused = 0;

private:
    QTcpServer m_server;
    ConnectionGuard m_guard;
};

}  // namespace

TEST(ConnectionGuard, BoundsConnectionsInAllAndFromOneAddressUntilTheirSocketsGo) {
    GuardedListener listener({3, 2, 0});
    listener.connectFrom(2);
    listener.connectFrom(2);
    listener.connectFrom(2);  // a third from one address
    EXPECT_EQ(listener.refused, 1);
    listener.connectFrom(3);
    listener.connectFrom(3);  // a fourth in all
    EXPECT_EQ(listener.refused, 2);
    ASSERT_EQ(listener.admitted.size(), 3u);
    EXPECT_EQ(listener.guard().countFrom(QHostAddress(QStringLiteral("127.0.18.2"))), 2);

    // A closed connection counts until its socket is gone: that is when its descriptor is free.
    QTcpSocket* first = listener.admitted.front();
    first->abort();
    EXPECT_EQ(listener.guard().count(), 3);
    delete first;
    EXPECT_EQ(listener.guard().count(), 2);
    listener.connectFrom(3);
    EXPECT_EQ(listener.refused, 2);
    EXPECT_EQ(listener.guard().countFrom(QHostAddress(QStringLiteral("127.0.18.3"))), 2);
}

TEST(ConnectionGuard, TellsOfAConnectionIdleForItsLimitAndNotOfOneThatKeepsSending) {
    // The idle limit lasts kStallAllowanceRealMs of real time: the busy client's bytes
    // come well within it on a loaded machine too.
    constexpr double kSpeed = 10;
    constexpr int kIdleMs = int(kSpeed * testing_support::kStallAllowanceRealMs);
    platform::ClockSpeedScope fast(kSpeed);
    GuardedListener listener({0, 0, kIdleMs});
    const qint64 start = testing_support::nowMs();
    listener.connectFrom(2);
    QTcpSocket* busy = listener.connectFrom(3);
    ASSERT_EQ(listener.admitted.size(), 2u);
    QTcpSocket* quiet = listener.admitted.front();

    EXPECT_TRUE(testing_support::waitUntil(
        [&] {
            busy->write("x");
            testing_support::runFor(kIdleMs / 20);
            return !listener.idle.empty();
        },
        testing_support::failureLimitMs(kSpeed)));
    ASSERT_EQ(listener.idle.size(), 1u);
    EXPECT_EQ(listener.idle.front().socket, quiet);
    EXPECT_GE(listener.idle.front().at - start, kIdleMs);
}
