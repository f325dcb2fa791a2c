// The data phase over TCP: envelopes both ways, keep-alive, reconnection, logout.
#include "TransportFixture.h"

#include "transport/PacketEnvelope.h"
#include "transport/TCPPacketMan.h"

using namespace testing_support;
using Pelorin::PacketEnvelope;
using Pelorin::TcpFrame;

namespace {

// The answer the gateway sends to each keep-alive. The facade raises it like any other packet, so
// received() leaves it out.
const QByteArray kKeepAliveAnswer = QByteArray::fromHex("000000000100");

// The clock while a test waits through what it means to pass: keep-alive cycles, the
// wait before a reconnection, the resend window.
constexpr double kFast = 100;

class TcpData : public TransportFixture {
protected:
    // A logged-on facade talking to a gateway on its own address.
    void logOn(const QString& address) {
        // Each test listens on its own loopback address, so gateways from different tests do not
        // share a listener.
        gateway = std::make_unique<ScriptedGateway>(keys, address, kGatewayPort);
        ASSERT_TRUE(gateway->listen());
        gateway->keepAliveAnswer = kKeepAliveAnswer;
        makeFacade(address);
        ASSERT_TRUE(loginTcp());
        ASSERT_TRUE(waitLoginOK());
        // The counter derived from the session key the login carried; the first envelope sent
        // upward must carry it.
        initial = PacketEnvelope::initialCounter(gateway->login().sessionKey);
    }

    // Drops the connection; the wait before the reconnection passes on the fast clock
    // (its timer keeps the real length it was armed with), what follows at the fixture's.
    // A reconnection already under way (after a keep-alive answered late) ends it too.
    bool dropAndHurryTheReconnection() {
        // The counts are taken before the drop, so a trace or a request from an earlier
        // reconnection cannot satisfy the wait. The fast clock ends when this method returns.
        const QString trying = FacadeEvents::timed(QStringLiteral("TPM: Trying to reconnect"));
        const int before = events.countMatching(trying);
        const int requests = gateway->reconnectRequests;
        platform::ClockSpeedScope fast(kFast);
        gateway->dropConnection();
        return waitUntil(
            [&] { return events.countMatching(trying) > before || gateway->reconnectRequests > requests; }, kWaitMs);
    }

    // Packets the facade raised, keep-alive answers left out.
    QList<QByteArray> received() const {
        QList<QByteArray> out;
        for (const QByteArray& p : events.packets)
            if (p != kKeepAliveAnswer) out << p;
        return out;
    }

    // The gateway is released only after the fixture's own TearDown has run, so it still exists
    // while that runs.
    void TearDown() override {
        TransportFixture::TearDown();
        gateway.reset();
    }

    std::unique_ptr<ScriptedGateway> gateway;
    qint32 initial = 0;
};

}  // namespace

// Upward envelopes take initial and then initial + 1. The "Sent:" trace for initial + 1 confirms
// that the second envelope went out with that counter.
TEST_F(TcpData, EnvelopeCountersBothWays) {
    logOn(QStringLiteral("127.0.1.151"));
    facade->SendPacket("first");
    facade->SendPacket("second");
    ASSERT_TRUE(waitUntil([&] { return gateway->envelopes.size() >= 2; }, kWaitMs));
    EXPECT_EQ(gateway->envelopes[0].counter, initial);
    EXPECT_EQ(gateway->envelopes[0].packet, QByteArray("first"));
    EXPECT_EQ(gateway->envelopes[1].counter, initial + 1);
    EXPECT_EQ(gateway->envelopes[1].packet, QByteArray("second"));

    gateway->sendEnvelope("down-1");
    gateway->sendEnvelope("down-2");
    ASSERT_TRUE(waitUntil([&] { return received().size() >= 2; }, kWaitMs));
    EXPECT_EQ(received(), (QList<QByteArray>{"down-1", "down-2"}));
    EXPECT_TRUE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("Sent: %1").arg(initial + 1))));
}

TEST_F(TcpData, WrongCounterIsDroppedAndTraced) {
    logOn(QStringLiteral("127.0.1.152"));
    // Waiting for a keep-alive to be answered first keeps its envelope out of the test:
    // sendCounter is already past it when expected is read.
    ASSERT_TRUE(waitUntil([&] { return gateway->last()->keepAlives >= 1 && !events.packets.isEmpty(); }, kWaitMs));
    const qint32 expected = gateway->sendCounter;
    // An envelope whose counter is one ahead is dropped and traced with both numbers. The next
    // one, carrying expected, still arrives, so the facade's expected counter did not advance on
    // the dropped envelope.
    gateway->sendEnvelopeWithCounter("lost-one-before", expected + 1);
    gateway->sendEnvelope("in-order");
    ASSERT_TRUE(waitUntil([&] { return !received().isEmpty(); }, kWaitMs));
    EXPECT_EQ(received(), QList<QByteArray>{"in-order"});
    EXPECT_TRUE(events.hasTraceMatching(FacadeEvents::timed(
        QStringLiteral("Error al desencriptar paquete: Dio: %1 Debía dar: %2").arg(expected + 1).arg(expected))));
}

TEST_F(TcpData, OddFramesAndSplitFrames) {
    logOn(QStringLiteral("127.0.1.153"));
    // Lengths of 0 and less carry nothing and the reader goes on.
    gateway->sendRaw(QByteArray::fromHex("0000") + TcpFrame::keepAlive() + QByteArray::fromHex("0080"));
    gateway->sendEnvelope("after-odd");
    ASSERT_TRUE(waitUntil([&] { return received().contains("after-odd"); }, kWaitMs));
    for (const char* length : {"0", "-1", "-32768"})
        EXPECT_TRUE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("TPM: New packet : ") + QLatin1String(length))))
            << length;
    // A frame split over several ticks: fragments, then one packet.
    const QByteArray frame = TcpFrame::serverFrame(gateway->envelope("split", gateway->sendCounter));
    gateway->sendCounter = PacketEnvelope::nextCounter(gateway->sendCounter);
    // The first 7 bytes arrive alone and must be traced as a fragment. Once the rest arrives,
    // "split" must be raised exactly once.
    gateway->sendRaw(frame.left(7));
    ASSERT_TRUE(waitUntil([&] { return events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("TPM: Fragment: .*"))); },
                          kWaitMs));
    gateway->sendRaw(frame.mid(7));
    ASSERT_TRUE(waitUntil([&] { return received().contains("split"); }, kWaitMs));
    EXPECT_EQ(received().count("split"), 1);
}

TEST_F(TcpData, KeepAliveCycle) {
    // Survives a stall of 0.2 s: the keep-alive's answer (20 s) at kFast. At the fixture's
    // speed the cycle takes ten real seconds.
    platform::ClockSpeedScope fast(kFast);
    logOn(QStringLiteral("127.0.1.154"));
    // The first keep-alive goes out at once, the next 40 s later; each answered.
    ASSERT_TRUE(waitUntil([&] { return gateway->last()->keepAlives >= 2; }, kWaitMs));
    EXPECT_TRUE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("TPM: Keep Alive Sent!"))));
    EXPECT_FALSE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("TPM: Trying to reconnect"))));
    EXPECT_EQ(gateway->connections.size(), 1u);
}

TEST_F(TcpData, UnansweredKeepAliveStartsAReconnection) {
    logOn(QStringLiteral("127.0.1.155"));
    // With no answer, the keep-alive's wait runs out on the fast clock and must lead to a
    // reconnection request at the gateway.
    gateway->keepAliveAnswer.reset();
    platform::ClockSpeedScope fast(kFast);  // what follows runs out on purpose
    ASSERT_TRUE(waitUntil([&] { return gateway->reconnectRequests > 0; }, kWaitMs));
    EXPECT_TRUE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("TPM: KA Not received: \\d+"))));
    EXPECT_TRUE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("TPM: Trying to reconnect"))));
}

TEST_F(TcpData, ReconnectionResendsAndTrafficGoesOn) {
    logOn(QStringLiteral("127.0.1.156"));
    // Only the third byte of the answer counts.
    gateway->reconnectAnswerRaw = QByteArray::fromHex("abcd1a");
    facade->SendPacket("before-drop");
    ASSERT_TRUE(waitUntil([&] { return !gateway->envelopes.isEmpty(); }, kWaitMs));
    ASSERT_TRUE(dropAndHurryTheReconnection());
    ASSERT_TRUE(waitUntil([&] { return gateway->reconnectRequests == 1 && gateway->envelopes.size() >= 2; }, kWaitMs));
    // The reconnect port the gateway recorded from the request.
    EXPECT_EQ(gateway->lastReconnectPort, 0x1234);
    EXPECT_EQ(gateway->connections.size(), 2u);
    // Sent again with its counter, then new traffic on the new connection.
    EXPECT_EQ(gateway->envelopes[1].packet, QByteArray("before-drop"));
    // The resend keeps the original counter, and the next new packet takes initial + 1, so
    // resending does not use up a counter.
    EXPECT_EQ(gateway->envelopes[1].counter, initial);
    facade->SendPacket("after-reconnect");
    ASSERT_TRUE(waitUntil([&] { return gateway->envelopes.size() >= 3; }, kWaitMs));
    EXPECT_EQ(gateway->envelopes[2].counter, initial + 1);
    gateway->sendEnvelope("down-after");
    ASSERT_TRUE(waitUntil([&] { return received().contains("down-after"); }, kWaitMs));
    EXPECT_EQ(events.lost, 0);
    EXPECT_TRUE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("TPM: Dropped detected"))));
    EXPECT_TRUE(events.hasTraceMatching(
        FacadeEvents::timed(QStringLiteral("TPM: Connection Succesfully Reused: 1 pending packets"))));
}

TEST_F(TcpData, ReconnectionStartsTheReaderAfresh) {
    logOn(QStringLiteral("127.0.1.157"));
    ASSERT_TRUE(waitUntil([&] { return !events.packets.isEmpty(); }, kWaitMs));  // the first keep-alive answered
    gateway->keepAliveAnswer.reset();
    // Half a frame, then the connection drops.
    const QByteArray frame = TcpFrame::serverFrame(gateway->envelope("never-whole", gateway->sendCounter));
    // Only 6 bytes of the frame arrive before the drop. If the reader kept them, "whole" would be
    // read after them and arrive corrupted, so its clean arrival shows the reader started afresh.
    gateway->sendRaw(frame.left(6));
    ASSERT_TRUE(waitUntil([&] { return events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("TPM: Fragment: .*"))); },
                          kWaitMs));
    ASSERT_TRUE(dropAndHurryTheReconnection());
    ASSERT_TRUE(waitUntil([&] { return gateway->reconnectRequests == 1; }, kWaitMs));
    ASSERT_TRUE(waitUntil([&] { return events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("TPM: Connection Succesfully Reused: .*"))); },
                          kWaitMs));
    gateway->sendEnvelope("whole");
    ASSERT_TRUE(waitUntil([&] { return received().contains("whole"); }, kWaitMs));
}

TEST_F(TcpData, RefusedReconnectionLosesTheConnection) {
    struct Case {
        const char* name;
        std::function<void(ScriptedGateway&)> script;
        QString trace;
        bool waitedOut;  // the reconnection's time-out runs out, on the fast clock
    } cases[] = {
        {"answer 27", [](ScriptedGateway& g) { g.reconnectAnswer = 27; }, QStringLiteral("TPM: Received: 27"), false},
        {"no listener", [](ScriptedGateway& g) { g.stopListening(); }, QStringLiteral("TPM: ConnectFailed: 10061"),
         false},
        {"no answer", [](ScriptedGateway& g) { g.reconnectAnswer.reset(); },
         QStringLiteral("TPM: Reconnection Timeout, Socket: \\d+"), true},
    };
    // Each case logs on again at its own address with fresh events. Replacing gateway destroys the
    // previous case's gateway.
    int address = 160;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events = FacadeEvents();
        logOn(QStringLiteral("127.0.1.%1").arg(address++));
        c.script(*gateway);
        // Only the no-answer case runs fast, and from before the drop, so its reconnection
        // time-out runs out during the wait. The other two fail on an answer or on the connect
        // itself.
        std::optional<platform::ClockSpeedScope> fast;
        if (c.waitedOut) fast.emplace(kFast);
        ASSERT_TRUE(dropAndHurryTheReconnection());
        ASSERT_TRUE(waitUntil([&] { return events.lost > 0; }, kWaitMs));
        EXPECT_EQ(events.lost, 1);
        EXPECT_TRUE(events.hasTraceMatching(FacadeEvents::timed(c.trace)));
        EXPECT_TRUE(events.hasTrace(QStringLiteral("Security: LostConnection Event")));
        EXPECT_TRUE(events.hasTrace(QStringLiteral("Security: Call to LostTheConnection")));
    }
}

TEST_F(TcpData, PostLogoutStopsSending) {
    logOn(QStringLiteral("127.0.1.165"));
    ASSERT_TRUE(waitUntil([&] { return gateway->last()->keepAlives >= 1; }, kWaitMs));
    facade->PostLogout();
    facade->SendPacket("after-logout");
    // After the logout, the keep-alive count must stay at this value, nothing may be sent upward,
    // and the socket must close, while the envelope sent below is still read.
    const int keepAlives = gateway->last()->keepAlives;
    gateway->sendEnvelope("still-read");  // received envelopes are still processed
    {
        platform::ClockSpeedScope fast(kFast);  // nothing may follow the logout
        runFor(100000);
    }
    EXPECT_TRUE(gateway->envelopes.isEmpty());
    EXPECT_EQ(gateway->last()->keepAlives, keepAlives);
    EXPECT_TRUE(gateway->last()->closedByPeer);
    EXPECT_TRUE(events.hasTrace(QStringLiteral("Security: Post Logout")));
    EXPECT_TRUE(events.hasTrace(QStringLiteral("Security: Packet ignored due to forced disconnection")));
    EXPECT_EQ(events.lost, 0);
}

TEST_F(TcpData, LostConnectionHandlerMayLogOnAgain) {
    logOn(QStringLiteral("127.0.1.166"));
    gateway->reconnectAnswer = 30;
    // The data manager that raised LostConnection is let go inside its own event.
    QObject::connect(facade.get(), &Pelorin::VoSecurity::LostConnection, facade.get(), [this] { loginTcp(); });
    ASSERT_TRUE(dropAndHurryTheReconnection());
    ASSERT_TRUE(waitUntil([&] { return events.loginOK.size() >= 2; }, kWaitMs));
    EXPECT_EQ(gateway->logins.size(), 2);
}

TEST_F(TcpData, OversizePacketsAreRefusedWithoutCountingThem) {
    logOn(QStringLiteral("127.0.1.167"));
    // 32752 bytes still fit one frame; 32753 do not (their envelope is 32768 bytes).
    facade->SendPacket(QByteArray(32753, 'x'));
    facade->SendPacket(QByteArray(40000, 'x'));
    facade->SendPacket(QByteArray(32752, 'y'));
    ASSERT_TRUE(waitUntil([&] { return !gateway->envelopes.isEmpty(); }, kWaitMs));
    EXPECT_EQ(gateway->envelopes[0].counter, initial);
    EXPECT_EQ(gateway->envelopes[0].packet, QByteArray(32752, 'y'));
    EXPECT_EQ(events.countMatching(QStringLiteral("Security: Packet too long for an envelope: \\d+ bytes")), 2);
}

TEST_F(TcpData, ExpiredPacketsLeaveTheResendQueue) {
    logOn(QStringLiteral("127.0.1.168"));
    {
        platform::ClockSpeedScope fast(kFast);
        facade->SendPacket("old");
        ASSERT_TRUE(waitUntil([&] { return events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("TPM: Remove: -?\\d+ - -?\\d+"))); },
                              kWaitMs));
    }
    // A loaded machine may have answered a keep-alive too late before the packet
    // expired: the reconnection then sent it again, as it should. Once expired, no more.
    const qsizetype sent = gateway->envelopes.size();
    const int reconnects = gateway->reconnectRequests;
    const QString reused = FacadeEvents::timed(QStringLiteral("TPM: Connection Succesfully Reused: 0 pending packets"));
    const int reusedBefore = events.countMatching(reused);
    ASSERT_TRUE(dropAndHurryTheReconnection());
    ASSERT_TRUE(waitUntil([&] { return gateway->reconnectRequests > reconnects; }, kWaitMs));
    ASSERT_TRUE(waitUntil([&] { return events.countMatching(reused) > reusedBefore; }, kWaitMs));
    EXPECT_EQ(gateway->envelopes.size(), sent);
}

TEST_F(TcpData, TracesOfASession) {
    logOn(QStringLiteral("127.0.1.169"));
    ASSERT_TRUE(waitUntil([&] { return !events.packets.isEmpty(); }, kWaitMs));  // the first keep-alive answered
    facade->SendPacket("hello");
    gateway->sendEnvelope("back");
    ASSERT_TRUE(waitUntil([&] { return received().contains("back"); }, kWaitMs));
    facade->PostLogout();
    facade->SendPacket("late");
    // The counters expected in the "Paquete:" and "Sent:" traces, taken from the session key.
    const QString c0 = QString::number(initial);
    const QString c1 = QString::number(initial + 1);
    const QStringList expected{
        FacadeEvents::timed(QStringLiteral("TPM: Keep Alive Sent!")),
        FacadeEvents::timed(QStringLiteral("TPM: New packet : 16")),
        FacadeEvents::timed(QStringLiteral("TPM: Pending: 16")),
        FacadeEvents::timed(QStringLiteral("TPM: Read: 16 of 16 - 0")),
        QStringLiteral("Data size: 16"),
        FacadeEvents::timed(QStringLiteral("Paquete: ") + c0),
        FacadeEvents::timed(QStringLiteral("Paquete: ") + c1),
        QStringLiteral("Security: SendPacket of 5 bytes"),
        FacadeEvents::timed(QStringLiteral("TPM: Pending packets: 1")),
        FacadeEvents::timed(QStringLiteral("TPM: PostData3 OK")),
        FacadeEvents::timed(QStringLiteral("Sent: ") + c0),
        QStringLiteral("Security: Post Logout"),
        QStringLiteral("Security: Packet ignored due to forced disconnection"),
    };
    for (const QString& pattern : expected) EXPECT_TRUE(events.hasTraceMatching(pattern)) << pattern.toStdString();
}

// A manager with no connection at all. The first failed send starts a reconnection and keeps the
// packet pending; a second failure during that wait loses the connection and empties the queue.
// After PostLogout, no reconnection starts and nothing stays pending.
TEST(TcpPacketMan, FailingSendsWithoutAConnection) {
    platform::ClockSpeedScope fast(100);
    DialogRecorder dialogs;
    struct Case {
        const char* name;
        bool loggedOut;
        int sends;
        int lost;
    } cases[] = {
        {"running: the first failure waits to reconnect", false, 1, 0},
        {"a failure while the reconnection waits ends it", false, 2, 1},
        {"after logout only the socket closes", true, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pelorin::TCPPacketMan manager;
        QStringList traces;
        int lost = 0;
        QObject::connect(&manager, &Pelorin::TCPPacketMan::DebugString, [&](const QString& t) { traces << t; });
        QObject::connect(&manager, &Pelorin::TCPPacketMan::LostConnection, [&] { ++lost; });
        if (c.loggedOut) manager.PostLogout();
        for (int i = 0; i < c.sends; ++i) manager.SendPacket("x");
        EXPECT_EQ(lost, c.lost);
        EXPECT_EQ(traces.filter(QStringLiteral("PostData3 FAILED: ")).size(), c.sends);
        EXPECT_EQ(manager.bReconnecting(), !c.loggedOut);
        EXPECT_EQ(manager.pendingCount(), c.lost || c.loggedOut ? 0 : 1);
        EXPECT_EQ(traces.filter(QStringLiteral("Trying to reconnect")).size(), c.loggedOut ? 0 : 1);
    }
}

// Only the first sz bytes are checked, so a size of 0 or less counts as zero whatever the data
// holds, and "00000001" with sz 3 sees only zeros.
TEST(TcpPacketMan, IsZeroes) {
    struct Case {
        QByteArray data;
        int sz;
        bool zero;
    } cases[] = {
        {QByteArray(), 0, true},
        {QByteArray("a"), 0, true},
        {QByteArray("a"), -3, true},
        {QByteArray(4, '\0'), 4, true},
        {QByteArray::fromHex("00000001"), 3, true},
        {QByteArray::fromHex("00000001"), 4, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Pelorin::TCPPacketMan::IsZeroes(c.data, c.sz), c.zero) << c.sz;
}
