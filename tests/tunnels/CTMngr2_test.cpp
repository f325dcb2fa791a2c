// The manager against scripted peers on loopback: configuration, the listener,
// the four collections and the race between the paths of one tunnel id.
#include "RawPeer.h"

#include "tunnels/CTMngr2.h"
#include "tunnels/CTunnel2.h"
#include "tunnels/TunnelGlobals.h"
#include "tunnels/TunnelWire.h"
#include "tunnels/Types.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace Brumel;
using namespace Brumel::TunnelWire;
using tunnel_test::RawPeer;

namespace {

// Drives a CTMngr2 manager on loopback addresses against RawPeer scripts that play the far peer,
// the relay and local servers, and records each callback the manager makes through Catcher. The
// fixture runs the platform clock at kSpeed, collects reports and log lines into lists, and
// creates a manager that listens on kSelf in mode 0. A test then calls start(), which sets the
// mode bits and the relay address and calls Start. It opens incoming or outgoing tunnels, lets the
// scripted sockets accept, connect and send INIT or READY, and checks callback states, connection
// counts, statuses, closed sockets and logged text. Some tests read or fill the WaitingCnxs and
// ServerCnxs lists in TunnelGlobals directly.
const QString kSelf = QStringLiteral("127.0.0.86");
const QString kPeer = QStringLiteral("127.0.0.87");    // scripted peer's listener on kPeerPort
const QString kRelay = QStringLiteral("127.0.0.84");   // scripted relay on the relay port
const QString kNoRelay = QStringLiteral("127.0.0.87"); // nothing listens on its relay port
// The same port serves both ends: the manager's listener on kSelf and the scripted peer's listener
// on kPeer, and every open passes it as the peer's port.
constexpr int kPeerPort = 9213;
// Survives a stall of 0.5 s: the handshake's limit (CTunnel2::kMaxTimeMs) at speed 10. A
// 5 s stall needs speed 1, at which the accept passes and the waits made on purpose last
// ten times as long (the tests took 112 s instead of 12).
constexpr double kSpeed = 10;
constexpr int kNominalWaitMs = testing_support::kUntilFailureLimit;  // for what must happen
constexpr int kRealWaitMs = 5000;  // for bytes and closes already on their way
// Short real wait used where a socket must stay open: a close within it fails the test.
constexpr int kQuietMs = 20;
// A single READY command byte: what the manager writes to a peer whose INIT it took, and what a
// scripted candidate sends back to be followed.
const QByteArray kReady(1, char(TunnelCmdReady));

// Callback target the manager invokes by method name: each call appends the state and data and
// stamps the time. When probeListener is set, it also tries a connection to this side's address on
// the port given as State, so a test can tell whether the tunnel's listener was already up at
// callback time.
class Catcher : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void Ready(QVariant Data, int State) {
        states << State;
        data << Data;
        readyAt = testing_support::nowMs();
        if (probeListener) listenerWasUp = RawPeer::Connect(QStringLiteral("127.0.0.86"), State).valid();
    }
    QList<int> states;
    QVariantList data;
    qint64 readyAt = 0;
    bool probeListener = false;
    bool listenerWasUp = false;
};

// Fixture whose manager, key, catcher and report lists are fresh for each test; tests reach the
// manager's global lists through TunnelGlobals.
class CTMngr2Test : public ::testing::Test {
protected:
    // The clock scope is made first and released last, so the manager lives entirely under the
    // scaled clock. The random key is taken once here and passed to every open in the test.
    void SetUp() override {
        m_speed.emplace(kSpeed);
        Types::SetReportObserver([this](const QString& t) { reports << t; });
        Types::SetLogObserver([this](const QString& t) { log << t; });
        manager = std::make_unique<CTMngr2>();
        manager->SetListenIp(kSelf);
        // Tests that do not name a relay keep this server address; start(7) with it and an empty
        // destination leaves no path at all (see NoPathCallsBackNineAtOnce).
        manager->SetServerData(QStringLiteral("Error"), CTMngr2::kRelayPort);
        manager->SetCnxMode(0);
        key = manager->GetRandomKey();
    }
    // The manager is destroyed before the observers are cleared, so reports and log lines it makes
    // while closing still land in live lists.
    void TearDown() override {
        manager.reset();
        Types::SetReportObserver({});
        Types::SetLogObserver({});
        m_speed.reset();
    }

    // The mode and server must be set before Start. Calling start again on a running manager
    // restarts it, and SecondStartClosesTheTunnelsOfTheFirst shows this closes the tunnels of the
    // first start.
    void start(int mode, const QString& server = QStringLiteral("Error")) {
        manager->SetCnxMode(mode);
        manager->SetServerData(server, CTMngr2::kRelayPort);
        manager->Start(kSelf, kPeerPort);
    }

    // Returns what OpenIncomingTunnel returns: a positive local port when a tunnel is set up or
    // only reported, 0 when there is no path.
    int openIncoming(const QString& id, const QString& destIP = kPeer, const QString& method = QStringLiteral("Ready")) {
        return manager->OpenIncomingTunnel(id, key, 0, &catcher, method, 7, true, QString(), destIP, true, kPeerPort);
    }
    // Outgoing opens pass "data" as callback data, which Catcher records with the state.
    // portToConnect is the local port the tunnel connects to when the peer opens a connection.
    void openOutgoing(const QString& id, int portToConnect, const QString& destIP = kPeer) {
        manager->OpenOutgoingTunnel(id, key, portToConnect, &catcher, QStringLiteral("Ready"), QStringLiteral("data"),
                                    true, QString(), destIP, false, kPeerPort);
    }

    // A peer that connects to this side's listener and presents the id.
    RawPeer connectAndInit(const QString& id) {
        RawPeer p = RawPeer::Connect(kSelf, kPeerPort);
        // The INIT goes out at once, so the manager can answer READY in the first accept pass that
        // takes this socket.
        p.send(InitFrame(id));
        return p;
    }

    // Accepts a candidate on a scripted listener and reads its INIT.
    RawPeer acceptCandidate(RawPeer& listener, const QString& id) {
        // The manager's connect is awaited in real time. The INIT is then polled with a zero
        // timeout inside waitUntil, so the nominal limit governs and a slow machine only waits
        // longer.
        RawPeer p = listener.Accept(kRealWaitMs);
        const int size = int(InitFrame(id).size());
        EXPECT_TRUE(testing_support::waitUntil([&] { return p.waitFor(size, 0); }, kNominalWaitMs));
        EXPECT_EQ(p.read(size, 0), InitFrame(id));
        return p;
    }

    bool waitReady() {
        return testing_support::waitUntil([this] { return !catcher.states.isEmpty(); }, kNominalWaitMs);
    }
    bool reported(const QString& text) const {
        for (const QString& r : reports)
            if (r.contains(text)) return true;
        return false;
    }
    // For example, ticks(10) runs the event loop for ten times kTickMs.
    void ticks(int n) { testing_support::runFor(n * CTMngr2::kTickMs); }
    static bool closedSoon(RawPeer& p) {
        return testing_support::waitUntil([&] { return p.waitClosed(0); }, kNominalWaitMs);
    }

    std::optional<platform::ClockSpeedScope> m_speed;
    std::unique_ptr<CTMngr2> manager;
    QByteArray key;
    Catcher catcher;
    QStringList reports;
    QStringList log;
};

// Two calls yield 128-byte keys that differ.
TEST_F(CTMngr2Test, RandomKeysAre128BytesAndDiffer) {
    const QByteArray a = manager->GetRandomKey();
    const QByteArray b = manager->GetRandomKey();
    EXPECT_EQ(a.size(), 128);
    EXPECT_EQ(b.size(), 128);
    EXPECT_NE(a, b);
}

// With mode 7, no relay server and an empty destination, each open calls back synchronously with
// state 9. The outgoing open also hands back its "data", and the incoming open returns port 0
// after the same callback.
TEST_F(CTMngr2Test, NoPathCallsBackNineAtOnce) {
    start(7);
    openOutgoing(QStringLiteral("none-out"), 1234, QString());
    EXPECT_EQ(catcher.states, QList<int>{9});
    EXPECT_EQ(catcher.data, QVariantList{QStringLiteral("data")});
    EXPECT_EQ(openIncoming(QStringLiteral("none-in"), QString()), 0);
    EXPECT_EQ(catcher.states, (QList<int>{9, 9}));
}

// Mode 0 sets no path bit. No candidate is made, ten ticks bring no callback, the peer's listener
// sees no connect, and the id stays unknown, so GetTunnelStatus throws.
TEST_F(CTMngr2Test, ModeZeroTriesNothing) {
    RawPeer peerListener = RawPeer::Listen(kPeer, kPeerPort);
    start(0, kRelay);
    openIncoming(QStringLiteral("mode0"));
    ticks(10);
    EXPECT_TRUE(catcher.states.isEmpty());
    EXPECT_FALSE(peerListener.Accept(0).valid());
    EXPECT_THROW(manager->GetTunnelStatus(QStringLiteral("mode0")), platform::Error);
}

// Before Start, an open still returns a positive port but only makes a report. No connection is
// counted for the id and no callback follows.
TEST_F(CTMngr2Test, BeforeStartAnOpenOnlyReports) {
    manager->SetCnxMode(7);
    const int port = openIncoming(QStringLiteral("early"));
    EXPECT_GT(port, 0);
    EXPECT_TRUE(reported(QStringLiteral("CTMngr2.OpenIncomingTunnel(")));
    EXPECT_EQ(manager->GetTunnelNCnxs(QStringLiteral("early")), 0);
    ticks(5);
    EXPECT_TRUE(catcher.states.isEmpty());
}

// Only the accept bit makes the manager listen on kPeerPort: the direct-only start refuses the
// connect, and the restart with kModeAccept takes it.
TEST_F(CTMngr2Test, PeersCanConnectOnlyWithTheAcceptBit) {
    start(CTMngr2::kModeDirect);
    EXPECT_FALSE(RawPeer::Connect(kSelf, kPeerPort).valid());
    start(CTMngr2::kModeAccept);
    EXPECT_TRUE(RawPeer::Connect(kSelf, kPeerPort).valid());
}

// The restart closes the candidate the first start connected, and the id is forgotten (count -1).
TEST_F(CTMngr2Test, SecondStartClosesTheTunnelsOfTheFirst) {
    RawPeer peerListener = RawPeer::Listen(kPeer, kPeerPort);
    start(CTMngr2::kModeDirect);
    openIncoming(QStringLiteral("restart"));
    RawPeer candidate = acceptCandidate(peerListener, QStringLiteral("restart"));
    start(CTMngr2::kModeDirect);
    EXPECT_TRUE(candidate.waitClosed(kRealWaitMs));
    EXPECT_EQ(manager->GetTunnelNCnxs(QStringLiteral("restart")), -1);
}

TEST_F(CTMngr2Test, ConnectionCountOfTunnels) {
    RawPeer peerListener = RawPeer::Listen(kPeer, kPeerPort);
    start(CTMngr2::kModeAccept | CTMngr2::kModeDirect);
    // An id the manager never saw counts -1, while an accepted but unclaimed tunnel counts 0.
    EXPECT_EQ(manager->GetTunnelNCnxs(QStringLiteral("unknown")), -1);

    RawPeer early = connectAndInit(QStringLiteral("count-accepted"));
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return manager->GetTunnelNCnxs(QStringLiteral("count-accepted")) == 0; }, kNominalWaitMs));

    // A followed direct candidate whose socket closes goes away.
    openOutgoing(QStringLiteral("count-direct"), 1);
    RawPeer candidate = acceptCandidate(peerListener, QStringLiteral("count-direct"));
    // READY turns the candidate into a followed tunnel; three ticks later it is counted with 0
    // connections.
    candidate.send(kReady);
    ticks(3);
    EXPECT_EQ(manager->GetTunnelNCnxs(QStringLiteral("count-direct")), 0);
    candidate.close();
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return manager->GetTunnelNCnxs(QStringLiteral("count-direct")) == -1; }, kNominalWaitMs));
}

// GetTunnelStatus is 0 while the relay candidate has not sent INIT, 1 once it has, and -1 after
// the tunnel is closed while it is still listed.
TEST_F(CTMngr2Test, StatusFollowsARelayCandidate) {
    RawPeer relay = RawPeer::Listen(kRelay, CTMngr2::kRelayPort);
    start(CTMngr2::kModeRelay, kRelay);
    openIncoming(QStringLiteral("status"));
    EXPECT_EQ(manager->GetTunnelStatus(QStringLiteral("status")), 0);  // INIT not sent yet
    RawPeer leg = acceptCandidate(relay, QStringLiteral("status"));
    EXPECT_EQ(manager->GetTunnelStatus(QStringLiteral("status")), 1);
    TunnelGlobals::instance().ServerCnxs->Item(QStringLiteral("status"))->CloseTunnel();
    EXPECT_EQ(manager->GetTunnelStatus(QStringLiteral("status")), -1);

    // A connection that has sent no INIT names no id, so the unknown id still throws.
    RawPeer waiting = RawPeer::Connect(kSelf, kPeerPort);  // waits without INIT
    EXPECT_THROW(manager->GetTunnelStatus(QStringLiteral("nobody")), platform::Error);
}

// In mode 7 with a relay, one outgoing open yields three candidates: a direct connect, a relay
// connect, and a peer's connection answered with READY. CloseTunnel closes all three without any
// callback and forgets the id.
TEST_F(CTMngr2Test, CloseTunnelClosesTheCandidatesOfEveryPath) {
    RawPeer peerListener = RawPeer::Listen(kPeer, kPeerPort);
    RawPeer relay = RawPeer::Listen(kRelay, CTMngr2::kRelayPort);
    start(7, kRelay);
    openOutgoing(QStringLiteral("three"), 1);
    RawPeer direct = acceptCandidate(peerListener, QStringLiteral("three"));
    RawPeer relayed = acceptCandidate(relay, QStringLiteral("three"));
    RawPeer accepted = connectAndInit(QStringLiteral("three"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return accepted.waitFor(1, 0); }, kNominalWaitMs));
    EXPECT_EQ(accepted.read(1, 0), kReady);

    manager->CloseTunnel(QStringLiteral("three"));
    EXPECT_TRUE(direct.waitClosed(kRealWaitMs));
    EXPECT_TRUE(relayed.waitClosed(kRealWaitMs));
    EXPECT_TRUE(accepted.waitClosed(kRealWaitMs));
    EXPECT_TRUE(catcher.states.isEmpty());
    EXPECT_EQ(manager->GetTunnelNCnxs(QStringLiteral("three")), -1);
}

// The peer's tunnel already waits with READY sent. The open selects it synchronously and calls
// back with the listening port, which accepts connections. The open also writes READY a second
// time, and neither a direct nor a relay candidate is made within five ticks.
TEST_F(CTMngr2Test, TunnelThePeerOpenedFirstIsSelectedByTheOpenCall) {
    RawPeer peerListener = RawPeer::Listen(kPeer, kPeerPort);
    RawPeer relay = RawPeer::Listen(kRelay, CTMngr2::kRelayPort);
    start(7, kRelay);
    RawPeer early = connectAndInit(QStringLiteral("first"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return early.waitFor(1, 0); }, kNominalWaitMs));
    EXPECT_EQ(early.read(1, 0), kReady);  // answered at once

    const int port = openIncoming(QStringLiteral("first"));
    EXPECT_EQ(catcher.states, QList<int>{port});
    EXPECT_GT(port, 0);
    EXPECT_EQ(early.read(1, kRealWaitMs), kReady);  // again, from the open
    EXPECT_TRUE(RawPeer::Connect(kSelf, port).valid());
    ticks(5);
    EXPECT_FALSE(peerListener.Accept(0).valid());
    EXPECT_FALSE(relay.Accept(0).valid());
}

// Direct and relay candidates are already out when the peer's INIT arrives. The accepted
// connection is selected: it gets the callback with the port and READY, and the other two
// candidates are closed.
TEST_F(CTMngr2Test, PeersConnectionAfterTheOpenWinsInTheTickItsInitArrives) {
    RawPeer peerListener = RawPeer::Listen(kPeer, kPeerPort);
    RawPeer relay = RawPeer::Listen(kRelay, CTMngr2::kRelayPort);
    start(7, kRelay);
    const int port = openIncoming(QStringLiteral("later"));
    RawPeer direct = acceptCandidate(peerListener, QStringLiteral("later"));
    RawPeer relayed = acceptCandidate(relay, QStringLiteral("later"));

    RawPeer accepted = connectAndInit(QStringLiteral("later"));
    ASSERT_TRUE(waitReady());
    EXPECT_EQ(catcher.states, QList<int>{port});
    EXPECT_EQ(accepted.read(1, kRealWaitMs), kReady);
    EXPECT_TRUE(direct.waitClosed(kRealWaitMs));
    EXPECT_TRUE(relayed.waitClosed(kRealWaitMs));
    EXPECT_TRUE(RawPeer::Connect(kSelf, port).valid());
}

// Without the relay bit, the accepted tunnel is answered READY but never selected. After twice
// kMaxTimeMs the silent direct candidate has timed out, there is no callback, and the id still
// counts 0.
TEST_F(CTMngr2Test, WithoutRelayALateInitStaysUnread) {
    RawPeer peerListener = RawPeer::Listen(kPeer, kPeerPort);
    start(CTMngr2::kModeDirect | CTMngr2::kModeAccept);
    openIncoming(QStringLiteral("unread"));
    RawPeer direct = acceptCandidate(peerListener, QStringLiteral("unread"));  // never answers
    RawPeer accepted = connectAndInit(QStringLiteral("unread"));
    testing_support::runFor(CTunnel2::kMaxTimeMs * 2);
    EXPECT_TRUE(closedSoon(direct));  // its candidate timed out
    EXPECT_TRUE(catcher.states.isEmpty());
    EXPECT_TRUE(testing_support::waitUntil([&] { return accepted.waitFor(1, 0); }, kNominalWaitMs));
    EXPECT_EQ(accepted.read(1, 0), kReady);  // answered, but never selected
    EXPECT_EQ(manager->GetTunnelNCnxs(QStringLiteral("unread")), 0);
}

// On the outgoing side, READY alone brings no callback in ten ticks. The first OPEN from the peer
// brings state 0 and a connect to the local port.
TEST_F(CTMngr2Test, FollowingSideIsCalledBackWhenTheFirstConnectionArrives) {
    RawPeer peerListener = RawPeer::Listen(kPeer, kPeerPort);
    RawPeer local = RawPeer::Listen(kSelf, 0);
    start(CTMngr2::kModeDirect);
    openOutgoing(QStringLiteral("follow"), local.port());
    RawPeer direct = acceptCandidate(peerListener, QStringLiteral("follow"));
    direct.send(kReady);
    ticks(10);
    EXPECT_TRUE(catcher.states.isEmpty());
    direct.send(PacketFrame(TunnelCmdOpen, 10000));
    ASSERT_TRUE(waitReady());
    EXPECT_EQ(catcher.states, QList<int>{0});
    EXPECT_TRUE(local.Accept(kRealWaitMs).valid());
}

// The relay leg is selected only after kRelayHoldMs, measured from just before the open. Catcher's
// probe checks that the returned port already accepted a connection when the callback ran.
TEST_F(CTMngr2Test, RelayIsSelectedAfterItsHoldWithAListeningPort) {
    RawPeer relay = RawPeer::Listen(kRelay, CTMngr2::kRelayPort);
    start(CTMngr2::kModeRelay, kRelay);
    catcher.probeListener = true;
    // The hold counts from the INIT, which goes out after the open: a reading before
    // the open is never later than the hold's start.
    const qint64 opened = testing_support::nowMs();
    const int port = openIncoming(QStringLiteral("relayed"));
    RawPeer leg = acceptCandidate(relay, QStringLiteral("relayed"));
    ASSERT_TRUE(waitReady());
    EXPECT_GT(catcher.readyAt - opened, CTMngr2::kRelayHoldMs);
    EXPECT_EQ(catcher.states, QList<int>{port});
    EXPECT_GT(port, 32767);  // a system-chosen port stays positive
    EXPECT_TRUE(catcher.listenerWasUp);
}

// The second open of the same id makes a relay connection that is closed, while the first stays
// open with status 1.
TEST_F(CTMngr2Test, SecondOpenOfAnIdKeepsTheFirstCandidate) {
    RawPeer relay = RawPeer::Listen(kRelay, CTMngr2::kRelayPort);
    start(CTMngr2::kModeRelay, kRelay);
    openIncoming(QStringLiteral("twice"));
    openIncoming(QStringLiteral("twice"));
    RawPeer first = acceptCandidate(relay, QStringLiteral("twice"));
    RawPeer second = relay.Accept(kRealWaitMs);
    EXPECT_TRUE(second.waitClosed(kRealWaitMs));
    EXPECT_FALSE(first.waitClosed(kQuietMs));
    EXPECT_EQ(manager->GetTunnelStatus(QStringLiteral("twice")), 1);
}

// A callback method that does not exist is reported once. Ten more ticks add no report, and a
// later tunnel still gets its INIT to the relay.
TEST_F(CTMngr2Test, FailingCallbackIsReportedOnceAndTheTickGoesOn) {
    RawPeer relay = RawPeer::Listen(kRelay, CTMngr2::kRelayPort);
    start(CTMngr2::kModeRelay, kRelay);
    openIncoming(QStringLiteral("nomethod"), kPeer, QStringLiteral("NoSuchMethod"));
    RawPeer leg = acceptCandidate(relay, QStringLiteral("nomethod"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return reported(QStringLiteral("CTMngr2.ProcessServer(")); },
                                           kNominalWaitMs));
    ticks(10);
    EXPECT_EQ(reports.filter(QStringLiteral("CTMngr2.ProcessServer(")).size(), 1);
    // The tick still runs: a new tunnel still gets its INIT out.
    openIncoming(QStringLiteral("after"));
    acceptCandidate(relay, QStringLiteral("after"));
}

// A peer whose first frame is OPEN is dropped with code -2. A silent one is dropped with -1 once
// its handshake time runs out, and each code is logged exactly once.
TEST_F(CTMngr2Test, PeersThatDoNotIdentifyThemselvesAreDropped) {
    start(CTMngr2::kModeAccept);
    RawPeer silent = RawPeer::Connect(kSelf, kPeerPort);
    RawPeer wrong = RawPeer::Connect(kSelf, kPeerPort);
    wrong.send(PacketFrame(TunnelCmdOpen, 10000));
    EXPECT_TRUE(closedSoon(wrong));
    EXPECT_TRUE(closedSoon(silent));
    EXPECT_TRUE(log.filter(QStringLiteral("Accepted error: -2")).size() == 1);
    EXPECT_TRUE(log.filter(QStringLiteral("Accepted error: -1")).size() == 1);
}

// At speed 1 the five connects are queued before the first pass. That pass takes four, and the
// fifth arrives only in a later pass, at least kAcceptEveryMs after the moment just before the
// first.
TEST_F(CTMngr2Test, AnAcceptPassTakesABoundedNumberOfPeers) {
    m_speed.reset();
    m_speed.emplace(1);  // the peers are all queued before the first accept pass
    start(CTMngr2::kModeAccept);
    std::vector<RawPeer> peers;
    for (int i = 0; i < 5; ++i) peers.push_back(RawPeer::Connect(kSelf, kPeerPort));
    const std::unique_ptr<TunnelList>& waiting = TunnelGlobals::instance().WaitingCnxs;
    // The first pass came after the last look that found nobody, the second before
    // the look that found all five.
    qint64 beforeFirstPass = testing_support::nowMs();
    ASSERT_TRUE(testing_support::waitUntilAfter([&] { return waiting->Count() > 0; }, &beforeFirstPass));
    EXPECT_EQ(waiting->Count(), 4);
    ASSERT_TRUE(testing_support::waitUntil([&] { return waiting->Count() == 5; }, kNominalWaitMs));
    EXPECT_GE(testing_support::nowMs() - beforeFirstPass, CTMngr2::kAcceptEveryMs);
}

// The waiting list is filled to kMaxWaitingTunnels with socketless tunnels. While all of them
// remain, no accept pass may answer the late peer. Its READY comes only after they time out, at
// least kMaxTimeMs after the fill.
TEST_F(CTMngr2Test, PeersWaitInTheBacklogWhileTooManyTunnelsWaitForTheirInit) {
    start(CTMngr2::kModeAccept);
    TunnelList& waiting = *TunnelGlobals::instance().WaitingCnxs;
    const qint64 filledAt = testing_support::nowMs();
    for (int i = 0; i < CTMngr2::kMaxWaitingTunnels; ++i)
        waiting.Add(std::make_shared<CTunnel2>());  // silent, gone after kMaxTimeMs
    RawPeer late = connectAndInit(QStringLiteral("late"));
    // Accept passes run while all of them wait, the late peer unanswered: a look that
    // finds them all still there and an answer already on its way would be a pass that
    // took it in. The passes go on, whatever pauses the machine makes, until they are gone.
    bool answeredWhileFull = false;
    ASSERT_TRUE(testing_support::waitUntil([&] {
        if (waiting.Count() < CTMngr2::kMaxWaitingTunnels) return true;
        answeredWhileFull = answeredWhileFull || late.waitFor(1, 0);
        return false;
    }));
    EXPECT_FALSE(answeredWhileFull);
    ASSERT_TRUE(testing_support::waitUntil([&] { return late.waitFor(1, 0); }, kNominalWaitMs));
    EXPECT_GE(testing_support::nowMs() - filledAt, CTunnel2::kMaxTimeMs);
    EXPECT_EQ(late.read(1, 0), kReady);
}

// Three peers present ids. The one the test claims with an outgoing open stays and gets callback
// state 0. The one whose peer closes is dropped early with a log line, and the kept one is closed
// by the manager no sooner than 60000 ms on the clock after connecting.
TEST_F(CTMngr2Test, UnclaimedTunnelsGoWhenTheirPeerClosesOrAfterTheirWait) {
    start(CTMngr2::kModeAccept);
    const qint64 connectedAt = testing_support::nowMs();
    RawPeer kept = connectAndInit(QStringLiteral("u-kept"));
    RawPeer gone = connectAndInit(QStringLiteral("u-gone"));
    RawPeer claimed = connectAndInit(QStringLiteral("u-claimed"));
    for (RawPeer* p : {&kept, &gone, &claimed})
        ASSERT_TRUE(testing_support::waitUntil([&] { return p->waitFor(1, 0); }, kNominalWaitMs));
    openOutgoing(QStringLiteral("u-claimed"), 1);
    EXPECT_EQ(catcher.states, QList<int>{0});

    gone.close();
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return manager->GetTunnelNCnxs(QStringLiteral("u-gone")) == -1; }, kNominalWaitMs));
    EXPECT_LT(testing_support::nowMs() - connectedAt, CTMngr2::kUnclaimedWaitMs);  // before its wait ran out
    EXPECT_TRUE(log.filter(QStringLiteral("Unclaimed tunnel dropped (closed by the peer): u-gone")).size() == 1);
    EXPECT_EQ(manager->GetTunnelNCnxs(QStringLiteral("u-kept")), 0);

    ASSERT_TRUE(testing_support::waitUntil([&] { return kept.waitClosed(0); }, kNominalWaitMs));
    EXPECT_GE(testing_support::nowMs() - connectedAt, 60000);
    EXPECT_EQ(manager->GetTunnelNCnxs(QStringLiteral("u-kept")), -1);
    // The tunnel this side opened is no longer unclaimed and stays.
    EXPECT_EQ(manager->GetTunnelNCnxs(QStringLiteral("u-claimed")), 0);
    EXPECT_FALSE(claimed.waitClosed(kQuietMs));
}

// Thirty-two unclaimed tunnels fill the cap. The thirty-third is closed before any READY byte and
// logged as refused, and claiming cap-0 by an outgoing open makes room for one more.
TEST_F(CTMngr2Test, UnclaimedTunnelsAreCapped) {
    start(CTMngr2::kModeAccept);
    std::vector<RawPeer> peers;
    // In groups that the listener's backlog holds, each answered before the next.
    for (int i = 0; i < 32; ++i) {
        peers.push_back(connectAndInit(QStringLiteral("cap-") + QString::number(i)));
        // After every fourth connect, that group of four must each have its READY before the next
        // group starts.
        if (i % 4 != 3) continue;
        for (int j = i - 3; j <= i; ++j)
            ASSERT_TRUE(testing_support::waitUntil([&] { return peers[j].waitFor(1, 0); }, kNominalWaitMs)) << j;
    }
    RawPeer over = connectAndInit(QStringLiteral("cap-over"));
    EXPECT_TRUE(closedSoon(over));
    EXPECT_TRUE(over.peek(1).isEmpty());  // refused without an answer
    EXPECT_TRUE(log.filter(QStringLiteral("Too many unclaimed tunnels, refused: cap-over")).size() == 1);
    EXPECT_EQ(manager->GetTunnelNCnxs(QStringLiteral("cap-over")), -1);

    // A tunnel this side opens is claimed, which leaves room for one more.
    openOutgoing(QStringLiteral("cap-0"), 1);
    RawPeer next = connectAndInit(QStringLiteral("cap-next"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return next.waitFor(1, 0); }, kNominalWaitMs));
    EXPECT_EQ(next.read(1, 0), kReady);
}

// With nothing listening on the relay port, the tunnel stays at status 0 until its time limit
// drops it. It is then unknown and no callback was made.
TEST_F(CTMngr2Test, RelayWithoutServerDataIsDroppedAfterItsTimeLimit) {
    start(CTMngr2::kModeRelay, kNoRelay);
    openIncoming(QStringLiteral("dead"));
    EXPECT_EQ(manager->GetTunnelStatus(QStringLiteral("dead")), 0);
    EXPECT_TRUE(testing_support::waitUntil([&] { return manager->GetTunnelNCnxs(QStringLiteral("dead")) == -1; },
                                           kNominalWaitMs));
    EXPECT_TRUE(catcher.states.isEmpty());
}

}  // namespace

#include "CTMngr2_test.moc"
