// Two peers and a relay on loopback: this process is one side, tunnel_peer the
// other, relay_host the relay. Each path is forced by the mode bits and carries
// three local connections at once, byte-exact in both directions, enciphered.
#include "TunnelPeerApp.h"
#include "TunnelTestKit.h"

#include "tunnels/CTMngr2.h"
#include "tunnels/CTunnel2.h"
#include "tunnels/TunnelGlobals.h"
#include "tunnels/Types.h"

#include "platform/Clock.h"
#include "support/TestSupport.h"

#include <QHostAddress>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace tunnel_test;
using Brumel::CTMngr2;

namespace {

// Survives a stall of 2.5 s: the handshake's limit (CTunnel2::kMaxTimeMs, in both
// processes) at speed 2. A 5 s stall needs speed 1, at which the tests took 40 s instead of 24.
constexpr double kSpeed = 2;
constexpr int kRealStartMs = 20000;     // a child program's start-up, in real time
constexpr int kNominalWaitMs = 60000;   // the longest a path or a stream may take, nominal
constexpr int kStreamBytes = 64 * 1024;
constexpr int kPausedStreamBytes = 128 * 1024;
constexpr int kClients = 3;
constexpr int kPeerPort = 9213;
constexpr int kSmallSendBuffer = 4096;
constexpr int kSolSocket = 0xFFFF, kSoSndBuf = 0x1001;
const QString kSelf = QStringLiteral("127.0.0.81");
const QString kPeer = QStringLiteral("127.0.0.82");
const QString kRelay = QStringLiteral("127.0.0.83");

// Receives the manager's callbacks by name.
class Catcher : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void Ready(QVariant Data, int State) {
        Q_UNUSED(Data);
        states.append(State);
        readyAt = testing_support::nowMs();
    }
    Q_INVOKABLE void Closed(QVariant Data, int State) {
        Q_UNUSED(Data);
        closed.append(State);
    }
    QList<int> states;
    QList<int> closed;
    qint64 readyAt = 0;
};

class TunnelEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QStringLiteral(RELAY_HOST_PATH).isEmpty()) return;
        s_relay = new ChildProgram;
        s_relay->start(QStringLiteral(RELAY_HOST_PATH),
                       {QStringLiteral("--address"), kRelay, QStringLiteral("--port"),
                        QString::number(CTMngr2::kRelayPort)});
        s_relayUp = !s_relay->waitForLine(QStringLiteral("LISTENING"), kRealStartMs).isEmpty();
    }
    static void TearDownTestSuite() {
        delete s_relay;
        s_relay = nullptr;
    }

    void SetUp() override {
        if (!s_relayUp) GTEST_SKIP() << "the relay program is not available";
        m_speed.emplace(kSpeed);
        Brumel::Types::SetLogObserver([this](const QString& line) { m_log.append(line); });
        m_manager = std::make_unique<CTMngr2>();
        m_manager->SetListenIp(kSelf);
        m_key = m_manager->GetRandomKey();
    }

    void TearDown() override {
        m_clients.clear();
        m_peer.stop();
        m_manager.reset();
        Brumel::Types::SetLogObserver({});
        m_speed.reset();
    }

    PeerOptions peerOptions(const QString& id) const {
        PeerOptions o;
        o.listenIp = kPeer;
        o.listenPort = kPeerPort;
        o.id = id;
        o.key = m_key;
        o.encrypted = true;
        o.destIp = kSelf;
        o.destPort = kPeerPort;
        o.speed = kSpeed;
        return o;
    }

    void startPeer(const PeerOptions& o) {
        ASSERT_TRUE(m_peer.start(QStringLiteral(TUNNEL_PEER_PATH), o.ToArguments()));
        ASSERT_FALSE(m_peer.waitForLine(QStringLiteral("STARTED"), kRealStartMs).isEmpty());
    }

    void startSelf(int mode, const QString& server) {
        m_manager->SetCnxMode(mode);
        m_manager->SetServerData(server, CTMngr2::kRelayPort);
        m_manager->Start(kSelf, kPeerPort);
    }

    int openIncoming(const QString& id) {
        return m_manager->OpenIncomingTunnel(id, m_key, 0, &m_catcher, QStringLiteral("Ready"), 0, true, QString(),
                                             kPeer, true, kPeerPort);
    }

    bool waitReady() {
        return testing_support::waitUntil([this] { return !m_catcher.states.isEmpty(); }, kNominalWaitMs);
    }

    void connectClients(int port, int bytes, int count = kClients) {
        for (int i = 0; i < count; ++i) {
            auto c = std::make_unique<StreamClient>(100 + i, bytes);
            c->connectTo(QHostAddress(kSelf), quint16(port));
            m_clients.push_back(std::move(c));
        }
    }

    bool allFinished() const {
        for (const auto& c : m_clients)
            if (!c->finished()) return false;
        return true;
    }

    void expectStreamsWhole() {
        ASSERT_TRUE(testing_support::waitUntil([this] { return allFinished(); }, kNominalWaitMs));
        for (size_t i = 0; i < m_clients.size(); ++i) EXPECT_TRUE(m_clients[i]->matches()) << "client " << i;
    }

    bool logged(const QString& text) const {
        for (const QString& l : m_log)
            if (l.contains(text)) return true;
        return false;
    }

    static inline ChildProgram* s_relay = nullptr;
    static inline bool s_relayUp = false;

    std::optional<platform::ClockSpeedScope> m_speed;
    std::unique_ptr<CTMngr2> m_manager;
    QByteArray m_key;
    Catcher m_catcher;
    ChildProgram m_peer;
    std::vector<std::unique_ptr<StreamClient>> m_clients;
    QStringList m_log;
};

TEST_F(TunnelEndToEnd, DirectPathCarriesThreeConnectionsBothWays) {
    // The peer accepts (and keeps a relay candidate that carries its opening);
    // this side may only connect directly.
    PeerOptions peer = peerOptions(QStringLiteral("e2e-direct"));
    peer.mode = CTMngr2::kModeAccept | CTMngr2::kModeRelay;
    peer.server = kRelay;
    startPeer(peer);
    startSelf(CTMngr2::kModeDirect, QStringLiteral("Error"));

    const int port = openIncoming(QStringLiteral("e2e-direct"));
    ASSERT_TRUE(waitReady());
    EXPECT_GT(port, 0);
    EXPECT_EQ(m_catcher.states, QList<int>{port});
    EXPECT_TRUE(logged(QStringLiteral("Connected selected - 1")));

    connectClients(port, kStreamBytes);
    expectStreamsWhole();
    EXPECT_EQ(m_peer.waitForLine(QStringLiteral("READY"), kRealStartMs), QStringLiteral("READY 0"));
    EXPECT_EQ(m_manager->GetTunnelNCnxs(QStringLiteral("e2e-direct")), kClients);
}

TEST_F(TunnelEndToEnd, AcceptedPathCarriesThreeConnectionsBothWays) {
    // The peer connects to this side's listener before this side opens the id.
    PeerOptions peer = peerOptions(QStringLiteral("e2e-accepted"));
    peer.mode = CTMngr2::kModeDirect;
    startSelf(CTMngr2::kModeAccept, QStringLiteral("Error"));
    startPeer(peer);
    ASSERT_TRUE(testing_support::waitUntil(
        [this] { return m_manager->GetTunnelNCnxs(QStringLiteral("e2e-accepted")) == 0; }, kNominalWaitMs));

    const int port = openIncoming(QStringLiteral("e2e-accepted"));
    // Already connected: called back within the open call, with the chosen port.
    ASSERT_EQ(m_catcher.states, QList<int>{port});
    EXPECT_GT(port, 0);
    EXPECT_TRUE(logged(QStringLiteral("Accepted Selected - 4")));

    // The peer follows the path on which the first connection arrives.
    testing_support::runFor(CTMngr2::kTickMs * 10);
    EXPECT_FALSE(m_peer.sawLine(QStringLiteral("READY")));
    connectClients(port, kStreamBytes);
    expectStreamsWhole();
    EXPECT_EQ(m_peer.waitForLine(QStringLiteral("READY"), kRealStartMs), QStringLiteral("READY 0"));
}

TEST_F(TunnelEndToEnd, RelayedPathIsTakenAfterItsWaitAndCarriesThreeConnections) {
    PeerOptions peer = peerOptions(QStringLiteral("e2e-relayed"));
    peer.mode = CTMngr2::kModeRelay;
    peer.server = kRelay;
    startPeer(peer);
    startSelf(CTMngr2::kModeRelay, kRelay);

    const qint64 opened = testing_support::nowMs();
    const int port = openIncoming(QStringLiteral("e2e-relayed"));
    ASSERT_TRUE(waitReady());
    EXPECT_EQ(m_catcher.states, QList<int>{port});
    EXPECT_GT(m_catcher.readyAt - opened, CTMngr2::kRelayHoldMs);
    EXPECT_TRUE(logged(QStringLiteral("Server Selected - 2")));

    connectClients(port, kStreamBytes);
    expectStreamsWhole();
    EXPECT_EQ(m_peer.waitForLine(QStringLiteral("READY"), kRealStartMs), QStringLiteral("READY 0"));
}

TEST_F(TunnelEndToEnd, SendingSideServesThroughTheTunnelThePeerChose) {
    // This side serves (echo), opens first and follows; the peer is the responsible
    // receiving side with its clients and connects directly to this side.
    startSelf(CTMngr2::kModeAccept | CTMngr2::kModeRelay, kRelay);
    EchoServer echo;
    m_manager->OpenOutgoingTunnel(QStringLiteral("e2e-serve"), m_key, echo.port(), &m_catcher,
                                  QStringLiteral("Ready"), QString(), true, QStringLiteral("Closed"), kPeer, false,
                                  kPeerPort);
    PeerOptions peer = peerOptions(QStringLiteral("e2e-serve"));
    peer.role = QStringLiteral("in");
    peer.mode = CTMngr2::kModeDirect;
    peer.resp = true;
    peer.clients = kClients;
    peer.bytes = kStreamBytes;
    startPeer(peer);

    EXPECT_EQ(m_peer.waitForLine(QStringLiteral("RESULT"), kRealStartMs * 3),
              QStringLiteral("RESULT OK ") + QString::number(kClients * kStreamBytes));
    ASSERT_TRUE(waitReady());
    EXPECT_EQ(m_catcher.states, QList<int>{0});
    EXPECT_TRUE(logged(QStringLiteral("Accepted selected - 2")));
    EXPECT_EQ(echo.connections(), kClients);
}

TEST_F(TunnelEndToEnd, SlowLocalReaderPausesAndResumesThePeer) {
    PeerOptions peer = peerOptions(QStringLiteral("e2e-pause"));
    peer.mode = CTMngr2::kModeAccept | CTMngr2::kModeRelay;
    peer.server = kRelay;
    startPeer(peer);
    startSelf(CTMngr2::kModeDirect, QStringLiteral("Error"));
    const int port = openIncoming(QStringLiteral("e2e-pause"));
    ASSERT_TRUE(waitReady());

    auto slow = std::make_unique<StreamClient>(7, kPausedStreamBytes);
    slow->setPaused(true);
    slow->connectTo(QHostAddress(kSelf), quint16(port));
    StreamClient* slowClient = slow.get();
    m_clients.push_back(std::move(slow));
    connectClients(port, kStreamBytes, 1);

    // Keep this side's socket to the slow client small, so that the echo backs up
    // here within the stream: the local write would block and the peer is paused.
    ASSERT_TRUE(testing_support::waitUntil(
        [this] { return m_manager->GetTunnelNCnxs(QStringLiteral("e2e-pause")) >= 1; }, kNominalWaitMs));
    const auto tunnel = Brumel::TunnelGlobals::instance().ConnectedCnxs->Item(QStringLiteral("e2e-pause"));
    ASSERT_TRUE(tunnel);
    const auto local = tunnel->ActiveCnxs.Item(1);
    ASSERT_TRUE(local);
    const int small = kSmallSendBuffer;
    Wirelet::intsetsockopt(local->SocketHnd, kSolSocket, kSoSndBuf, reinterpret_cast<const char*>(&small),
                           sizeof(small));
    ASSERT_TRUE(testing_support::waitUntil([this] { return logged(QStringLiteral("Sent: 55")); }, kNominalWaitMs));
    EXPECT_FALSE(slowClient->finished());
    slowClient->setPaused(false);
    expectStreamsWhole();
    EXPECT_TRUE(logged(QStringLiteral("Sent: 56")));
}

}  // namespace

#include "TunnelEndToEnd_test.moc"
