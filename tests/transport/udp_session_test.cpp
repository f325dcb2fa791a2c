// The facade logged on over UDP (connection mode 0) against a scripted server on
// loopback: the login with a resend, packets both ways with acknowledgements, resends
// after loss, repeats and reordering, and the give-up. The clock runs fast and the
// checks hold whatever the machine's speed.
#include "ScriptedUdpServer.h"
#include "TransportFixture.h"

#include "transport/ManagerFactory.h"

using namespace testing_support;

namespace {

// Survives a stall of any length: the UDP transport's time-outs count ticks of its
// timers, and a stall costs one tick.
constexpr int kFast = 100;
constexpr int kWait = 3000000;  // nominal: 30 s of real time at kFast

class UdpSession : public TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        Pelorin::ManagerFactory::restoreDefaults();
    }

    void logOn(ScriptedUdpServer& server) {
        ASSERT_TRUE(server.start());
        makeFacade(QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(facade->Login4(QStringLiteral("alice"), kPassword, server.ip(), QString(), 77, 0));
        ASSERT_TRUE(waitUntil([this] { return !events.loginOK.isEmpty(); }, kWait));
        ASSERT_TRUE(waitUntil([&] { return server.openers >= 1; }, kWait));
    }

    platform::ClockSpeedScope m_faster{kFast};
};

}  // namespace

TEST_F(UdpSession, LoginWithAResendThenPacketsBothWays) {
    ScriptedUdpServer server(keys, QStringLiteral("127.0.1.46"));
    server.silentLogins = 1;
    logOn(server);
    ASSERT_EQ(server.loginPackets.size(), 2);
    EXPECT_EQ(server.loginPackets[0], server.loginPackets[1]);  // the same packet again
    EXPECT_TRUE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("LPM: Retrying"))));
    EXPECT_EQ(server.loginFields.block.nick, QStringLiteral("alice"));
    EXPECT_EQ(events.loginOK[0].userId, 4242);
    EXPECT_EQ(events.loginOK[0].webServer, QStringLiteral("web.udp"));

    const QList<QByteArray> up{"first command", "second", QByteArray(300, 'x')};
    for (const QByteArray& p : up) facade->SendPacket(p);
    ASSERT_TRUE(waitUntil([&] { return server.envelopes.size() == up.size(); }, kWait));
    const qint32 first = Pelorin::PacketEnvelope::initialCounter(server.sessionKey);
    for (int i = 0; i < up.size(); ++i) {
        EXPECT_EQ(server.envelopes[i].packet, up[i]);
        EXPECT_EQ(server.envelopes[i].counter, first + i);
    }
    ASSERT_TRUE(waitUntil([&] { return facade->GetPending() == 0; }, kWait));

    const QList<QByteArray> down{"welcome", "contact list"};
    for (int i = 0; i < down.size(); ++i) server.sendData(qint16(i), server.nextEnvelope(down[i]));
    ASSERT_TRUE(waitUntil([&] { return events.packets.size() == down.size(); }, kWait));
    EXPECT_EQ(events.packets, down);
    ASSERT_TRUE(waitUntil([&] { return server.acksFromClient.contains(qint16(1)); }, kWait));

    facade->PostLogout();
    EXPECT_EQ(facade->GetPending(), 0);
    EXPECT_EQ(events.lost, 0);
}

TEST_F(UdpSession, LostDatagramsAreSentAgainAndArriveInOrder) {
    ScriptedUdpServer server(keys, QStringLiteral("127.0.1.47"));
    int arrivalsOfOne = 0;
    server.lose = [&](qint16 seq) { return seq == 1 && ++arrivalsOfOne == 1; };
    logOn(server);
    const QList<QByteArray> up{"zero", "one", "two"};
    for (const QByteArray& p : up) facade->SendPacket(p);
    ASSERT_TRUE(waitUntil([&] { return server.envelopes.size() == up.size(); }, kWait));
    QList<QByteArray> got;
    for (const auto& e : server.envelopes) got << e.packet;
    EXPECT_EQ(got, up);
    // 2 came before 1 was there: it was refused then and came again after 1.
    EXPECT_GE(server.arrivals.count(qint16(1)), 2);
    EXPECT_GE(server.arrivals.count(qint16(2)), 2);
    ASSERT_TRUE(waitUntil([&] { return facade->GetPending() == 0; }, kWait));
    EXPECT_EQ(events.lost, 0);
}

TEST_F(UdpSession, RepeatsAndReorderingFromTheServerAreDeliveredOnceInOrder) {
    ScriptedUdpServer server(keys, QStringLiteral("127.0.1.48"));
    logOn(server);
    const QByteArray e0 = server.nextEnvelope("p0");
    const QByteArray e1 = server.nextEnvelope("p1");
    server.sendData(1, e1);  // too early: dropped
    server.sendData(0, e0);
    server.sendData(0, e0);  // a repeat
    server.sendData(1, e1);
    server.sendData(1, e1);
    ASSERT_TRUE(waitUntil([&] { return events.packets.size() >= 2; }, kWait));
    ASSERT_TRUE(waitUntil([&] { return server.acksFromClient.contains(qint16(1)); }, kWait));
    EXPECT_EQ(events.packets, (QList<QByteArray>{"p0", "p1"}));
    EXPECT_FALSE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("Error al desencriptar.*"))));
}

TEST_F(UdpSession, UnacknowledgedDatagramEndsTheSession) {
    ScriptedUdpServer server(keys, QStringLiteral("127.0.1.49"));
    server.acknowledge = false;
    logOn(server);
    facade->SendPacket("nobody answers");
    EXPECT_EQ(facade->GetPending(), 1);
    ASSERT_TRUE(waitUntil([&] { return events.lost > 0; }, kWait));
    EXPECT_EQ(server.arrivals.count(qint16(0)), 6);  // sent six times in all
    EXPECT_EQ(facade->GetPending(), 0);
    EXPECT_TRUE(events.hasTrace(QStringLiteral("Security: LostConnection Event")));
    runFor(20000);
    EXPECT_EQ(events.lost, 1);
}
