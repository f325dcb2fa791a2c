// One tunnel against a scripted peer that reads and writes the raw wire: the
// handshake and its time limits, the commands, flow control and closing.
#include "RawPeer.h"
#include "TunnelTestKit.h"

#include "tunnels/CSocket.h"
#include "tunnels/CTunnel2.h"
#include "tunnels/EncDec.h"
#include "tunnels/TunnelGlobals.h"
#include "tunnels/TunnelWire.h"
#include "tunnels/Types.h"

#include "platform/Clock.h"
#include "support/TestSupport.h"

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace Brumel;
using namespace Brumel::TunnelWire;
using tunnel_test::RawPeer;

namespace {

// Tests one CTunnel2 at a time, with RawPeer scripts playing the far peer and local servers, and
// reads and writes frames through the TunnelWire helpers. The fixture either accepts a tunnel
// through a CSocket listener (accept, acceptBare, acceptServing) or makes it connect out
// (connectOut), then drives it by hand. PreProcess runs the handshake until it returns nonzero,
// and ProcessTunnel(0) runs each later pass. Results come from return codes, the tunnel's flags
// and connection list, frames read back by readFrame, log lines, and the Closed callback. The
// clock is scaled for the whole test, and waitOutTheHandshakeLimit speeds it further to pass
// kMaxTimeMs on purpose.
const QString kIp = QStringLiteral("127.0.0.89");
constexpr int kRealWaitMs = 5000;   // for bytes that are surely coming
constexpr int kQuietMs = 50;        // for bytes that should not come
// Caps every polling loop in this file, so a tunnel that never reaches the awaited state ends the
// loop instead of hanging the test.
constexpr int kPumpRounds = 2000;
// The handshake's time limit lasts as long as the stall a loaded machine may make.
constexpr double kSpeed = testing_support::fastestSpeedFor(CTunnel2::kMaxTimeMs);
// The clock while a test waits out that limit on purpose.
constexpr double kWaitOutSpeed = 10;
constexpr int kPollPauseMs = 1;

QByteArray frame(quint8 cmd, int id, const QByteArray& payload = {}) { return PacketFrame(cmd, id, payload); }

// Result of readFrame; cmd stays -1 when no whole frame arrived in time, and all other fields keep
// their defaults.
struct Frame {
    int cmd = -1;
    int length = 0;
    int id = 0;
    QByteArray payload;
};

// One frame of commands 50..56 as the tunnel writes it.
Frame readFrame(RawPeer& peer, int realTimeoutMs = kRealWaitMs) {
    Frame f;
    // Nothing is consumed until the whole frame is there, so a caller that timed out can call
    // again and find the frame intact.
    if (!peer.waitFor(kPacketHeaderBytes, realTimeoutMs)) return f;
    const PacketHeader h = ReadHeader(peer.peek(kPacketHeaderBytes));
    // A header with length 0 is still followed by one byte. An OPEN without payload therefore
    // spans kPacketHeaderBytes + 1 bytes, while a DATA frame of 3 bytes spans kPacketHeaderBytes +
    // 3.
    const int total = kPacketHeaderBytes + (h.length == 0 ? 1 : h.length);
    if (!peer.waitFor(total, realTimeoutMs)) return f;  // the whole frame later
    // The header was only peeked, so it is dropped now and the payload read after it.
    peer.read(kPacketHeaderBytes, 0);
    f.cmd = h.command;
    f.length = h.length;
    f.id = h.idCn;
    f.payload = peer.read(total - kPacketHeaderBytes, 0);
    return f;
}

// Target of the tunnel's CF_Close method: each call appends State, which the tests compare with
// connection ids such as 10000.
class Callbacks : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void Closed(QVariant Data, int State) {
        Q_UNUSED(Data);
        closed.append(State);
    }
    QList<int> closed;
};

class CTunnel2Test : public ::testing::Test {
protected:
    void SetUp() override {
        m_speed.emplace(kSpeed);
        // Set before any tunnel is made, so a tunnel that starts listening does so on kIp, where
        // the tests connect to it.
        TunnelGlobals::instance().ListenIp = kIp;
        Types::SetLogObserver([this](const QString& l) { log << l; });
    }
    void TearDown() override {
        // The tunnel is released first, so log lines it makes while closing still reach the live
        // observer.
        tunnel.reset();
        Types::SetLogObserver({});
        m_speed.reset();
    }

    // A tunnel accepted from the scripted peer, with its INIT read.
    void accept(const QString& id = QStringLiteral("t-1")) {
        acceptBare();
        ASSERT_TRUE(tunnel);
        peer.send(InitFrame(id));
        ASSERT_EQ(pumpHandshake(), TunnelCmdInit);
        EXPECT_EQ(tunnel->Id, id);
    }

    // A tunnel accepted from the scripted peer, before any byte of it.
    void acceptBare() {
        CSocket listener;
        listener.setLocalIp(kIp);
        listener.setLocalPort(0);
        // Port 0 lets the system choose the port, which is read back with LocalPort for the peer's
        // connect.
        ASSERT_EQ(listener.Listen(5), 0);
        peer = RawPeer::Connect(kIp, listener.LocalPort());
        ASSERT_TRUE(peer.valid());
        std::shared_ptr<CSocket> s;
        // Accept2 gives kInvalidSocket until the connect has landed, so it is polled with short
        // pauses up to kPumpRounds times.
        for (int i = 0; i < kPumpRounds && listener.Accept2(s) == Wirelet::kInvalidSocket; ++i) platform::Clock::sleep(kPollPauseMs);
        ASSERT_TRUE(s);
        // The accepted socket is wired into a bare tunnel with the Accepted origin, and the Closed
        // method is set as its close callback.
        tunnel = std::make_shared<CTunnel2>();
        tunnel->szOrig = QStringLiteral("Accepted");
        tunnel->ServerCn = s;
        tunnel->CallbackObj = &callbacks;
        tunnel->CF_Close = QStringLiteral("Closed");
    }

    // The tunnel opens towards the scripted peer's listener.
    void connectOut(int port, const QString& id = QStringLiteral("abc")) {
        tunnel = std::make_shared<CTunnel2>();
        tunnel->szOrig = QStringLiteral("Connected");
        tunnel->Id = id;
        tunnel->destIP = kIp;
        tunnel->ServerPort = port;
        // Only starts the connect; the later PreProcess calls complete it and send the INIT.
        tunnel->ConnectToServer();
    }

    // Returns the first nonzero PreProcess result: the command that ended the handshake, or a
    // negative failure. It pauses after each 0 and gives 0 if kPumpRounds pass.
    int pumpHandshake() {
        int r = 0;
        for (int i = 0; i < kPumpRounds && r == 0; ++i) {
            r = tunnel->PreProcess();
            if (r == 0) platform::Clock::sleep(kPollPauseMs);
        }
        return r;
    }

    // One data pass with no forced command; -1 means the tunnel is closed.
    int pass() { return tunnel->ProcessTunnel(0); }

    // Lets the handshake's time limit pass, on a faster clock.
    static void waitOutTheHandshakeLimit() {
        // The faster clock lasts only while this scope lives. Sleeping kMaxTimeMs + 1 puts the
        // limit strictly behind the tunnel.
        platform::ClockSpeedScope fast(kWaitOutSpeed);
        platform::Clock::sleep(CTunnel2::kMaxTimeMs + 1);
    }

    // Passes until the predicate holds; gives the last pass result.
    template <typename Pred>
    int pumpUntil(Pred pred) {
        // The predicate is checked before each pass, so the result is 0 when it already holds;
        // otherwise it is the last pass's result, after at most kPumpRounds passes.
        int r = 0;
        for (int i = 0; i < kPumpRounds && !pred(); ++i) r = pass();
        return r;
    }

    // The peer opens local connection `id`; the tunnel connects it to `local`
    // and answers 52. Gives the tunnel's side of that connection's far end.
    RawPeer openLocal(RawPeer& local, int id) {
        peer.send(frame(TunnelCmdOpen, id));
        RawPeer accepted;
        // Each round passes once and then tries a non-blocking accept on the local server, until
        // the tunnel's connect is taken.
        pumpUntil([&] {
            if (!accepted.valid()) accepted = local.Accept(0);
            return accepted.valid();
        });
        pass();  // completes the local connect
        const Frame f = readFrame(peer);
        EXPECT_EQ(f.cmd, TunnelCmdConnected);
        EXPECT_EQ(f.id, id);
        return accepted;
    }

    // An accepted tunnel whose opens connect to the scripted local server.
    void acceptServing() {
        accept();
        localServer = RawPeer::Listen(QStringLiteral("127.0.0.1"), 0);
        tunnel->PortToConnect = localServer.port();
    }

    int countLogged(const QString& text) const {
        int n = 0;
        for (const QString& l : log) n += l.contains(text) ? 1 : 0;
        return n;
    }
    void waitAvailable(int bytes) {
        // Polls with short pauses until the tunnel's server socket holds at least this many bytes,
        // for at most kPumpRounds rounds.
        for (int i = 0; i < kPumpRounds && tunnel->ServerCn->GetAvailableData() < bytes; ++i)
            platform::Clock::sleep(kPollPauseMs);
    }

    bool logged(const QString& text) const {
        for (const QString& l : log)
            if (l.contains(text)) return true;
        return false;
    }

    std::optional<platform::ClockSpeedScope> m_speed;
    std::shared_ptr<CTunnel2> tunnel;
    RawPeer peer;
    RawPeer localServer;
    Callbacks callbacks;
    QStringList log;
};

TEST_F(CTunnel2Test, ConnectingSideSendsInitAndWaitsForReady) {
    RawPeer listener = RawPeer::Listen(kIp, 0);
    connectOut(listener.port());
    // The connect may still be under way, or the INIT has just been sent; either way the handshake
    // goes on.
    EXPECT_EQ(tunnel->PreProcess(), 0);  // connect under way or INIT just sent
    peer = listener.Accept(kRealWaitMs);
    ASSERT_TRUE(peer.valid());
    for (int i = 0; i < 10; ++i) tunnel->PreProcess();
    // Seven bytes: the INIT frame for connectOut's default id "abc".
    EXPECT_EQ(peer.read(7, kRealWaitMs), QByteArray("\x0A\x04\x00" "abc\x00", 7));
    EXPECT_TRUE(tunnel->bTunnelActive);
    // Active once the INIT is out, but not ready before the peer's READY byte.
    EXPECT_FALSE(tunnel->bTunnelReady);
    peer.send(QByteArray(1, char(TunnelCmdReady)));
    EXPECT_EQ(pumpHandshake(), TunnelCmdReady);
    EXPECT_TRUE(tunnel->bTunnelReady);
}

TEST_F(CTunnel2Test, ReadyFollowedByOpenLeavesTheOpenForTheNextPass) {
    RawPeer listener = RawPeer::Listen(kIp, 0);
    connectOut(listener.port());
    peer = listener.Accept(kRealWaitMs);
    RawPeer local = RawPeer::Listen(kIp, 0);
    tunnel->PortToConnect = local.port();
    for (int i = 0; i < kPumpRounds && !tunnel->bTunnelActive; ++i) tunnel->PreProcess();
    peer.read(7, kRealWaitMs);
    peer.send(QByteArray(1, char(TunnelCmdReady)) + frame(TunnelCmdOpen, 10000));
    // Waits for the READY byte and the OPEN frame together, seven bytes, so one PreProcess sees
    // both.
    for (int i = 0; i < kPumpRounds && tunnel->ServerCn->GetAvailableData() < 7; ++i) platform::Clock::sleep(kPollPauseMs);
    EXPECT_EQ(tunnel->PreProcess(), TunnelCmdReady);
    // The handshake took only the READY byte and left the whole OPEN frame for the data pass.
    EXPECT_EQ(tunnel->ServerCn->GetAvailableData(), kEmptyPacketBytes);
    pass();
    EXPECT_EQ(tunnel->ActiveCnxs.Count(), 1);
}

TEST_F(CTunnel2Test, ConnectingSideTimeLimits) {
    // Each case sees 0 while the time runs, then its result.
    {
        SCOPED_TRACE("connect never completes");
        RawPeer closedPort = RawPeer::Listen(kIp, 0);
        const int port = closedPort.port();
        closedPort.close();
        connectOut(port);
        EXPECT_EQ(tunnel->PreProcess(), 0);
        waitOutTheHandshakeLimit();
        // A connect that never completes gives -3 once the limit has passed and logs that the
        // socket was not writeable. A connected tunnel without READY gives -1.
        EXPECT_EQ(tunnel->PreProcess(), -3);
        EXPECT_TRUE(logged(QStringLiteral("Socket is not writeable: ")));
    }
    {
        SCOPED_TRACE("no ready byte");
        RawPeer listener = RawPeer::Listen(kIp, 0);
        connectOut(listener.port());
        peer = listener.Accept(kRealWaitMs);
        EXPECT_EQ(tunnel->PreProcess(), 0);
        waitOutTheHandshakeLimit();
        EXPECT_EQ(tunnel->PreProcess(), -1);
    }
}

TEST_F(CTunnel2Test, ConnectingSideFailsAtOnceOnAnOpenBeforeReady) {
    RawPeer listener = RawPeer::Listen(kIp, 0);
    connectOut(listener.port());
    peer = listener.Accept(kRealWaitMs);
    peer.send(frame(TunnelCmdOpen, 10000));
    EXPECT_EQ(pumpHandshake(), -1);
    // An OPEN before READY fails at once with -1, without waiting out the time limit.
    EXPECT_TRUE(logged(QStringLiteral("Wrong command...50")));
}

TEST_F(CTunnel2Test, AcceptedSideHandshakeResults) {
    struct Case {
        const char* what;
        QByteArray sent;
        bool waitOut;
        int expected;
    };
    const Case cases[] = {
        {"complete INIT", InitFrame(QStringLiteral("xyz")), false, TunnelCmdInit},
        {"first byte 50", frame(TunnelCmdOpen, 10000), false, -2},
        {"incomplete INIT", QByteArray("\x0A\x08\x00" "ab", 5), true, -1},
        {"nothing at all", QByteArray(), true, -1},
        {"INIT length 0", QByteArray("\x0A\x00\x00\x00", 4), false, -2},
        {"negative INIT length", QByteArray("\x0A\xFB\xFF\x00", 4), false, -2},
        {"INIT longer than any id", QByteArray("\x0A\xD0\x07" "abc", 6), false, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSocket listener;
        listener.setLocalIp(kIp);
        listener.setLocalPort(0);
        ASSERT_EQ(listener.Listen(5), 0);
        peer = RawPeer::Connect(kIp, listener.LocalPort());
        std::shared_ptr<CSocket> s;
        for (int i = 0; i < kPumpRounds && listener.Accept2(s) == Wirelet::kInvalidSocket; ++i) platform::Clock::sleep(kPollPauseMs);
        tunnel = std::make_shared<CTunnel2>();
        tunnel->ServerCn = s;
        peer.send(c.sent);
        // Gives the sent bytes a moment to arrive before the first PreProcess.
        platform::Clock::sleep(kPollPauseMs);
        if (c.waitOut) {
            // Cases that wait out the limit must still see 0 before the limit.
            EXPECT_EQ(tunnel->PreProcess(), 0);
            waitOutTheHandshakeLimit();
        }
        EXPECT_EQ(pumpHandshake(), c.expected);
        // A -2 for a frame that starts as INIT must also close the peer's socket; the OPEN case is
        // checked only for its result.
        if (c.expected == -2 && c.sent.startsWith('\x0A')) {
            EXPECT_TRUE(peer.waitClosed(kRealWaitMs));
        }
    }
}

TEST_F(CTunnel2Test, ForcedPassLeavesAnotherCommandInTheSocket) {
    accept();
    peer.send(frame(TunnelCmdOpen, 10000));
    for (int i = 0; i < kPumpRounds && tunnel->ServerCn->GetAvailableData() < 6; ++i) platform::Clock::sleep(kPollPauseMs);
    // A pass forced to expect READY returns the OPEN command it found instead, and leaves that
    // frame unread.
    EXPECT_EQ(tunnel->ProcessTunnel(TunnelCmdReady), TunnelCmdOpen);
    EXPECT_EQ(tunnel->ServerCn->GetAvailableData(), kEmptyPacketBytes);
}

TEST_F(CTunnel2Test, LocalClientsGetConsecutiveIdsAndAnOpenEach) {
    accept();
    RawPeer probe = RawPeer::Listen(kIp, 0);
    // The probe's port is free once the probe closes, so the tunnel listens on a port known to the
    // test.
    tunnel->ListenPort = probe.port();
    probe.close();
    tunnel->StartTunnel();
    EXPECT_EQ(peer.read(1, kRealWaitMs), QByteArray(1, char(TunnelCmdReady)));
    RawPeer a = RawPeer::Connect(kIp, tunnel->ListenPort);
    RawPeer b = RawPeer::Connect(kIp, tunnel->ListenPort);
    pass();
    // Two empty-payload OPEN frames, six bytes each, carry ids 10000 and 10001 in connect order,
    // so lastCnxId moves on to 10002.
    EXPECT_EQ(peer.read(12, kRealWaitMs), frame(TunnelCmdOpen, 10000) + frame(TunnelCmdOpen, 10001));
    EXPECT_EQ(tunnel->ActiveCnxs.Count(), 2);
    EXPECT_EQ(tunnel->lastCnxId, 10002);
}

TEST_F(CTunnel2Test, OpenOnAnAcceptedTunnelConnectsToLoopback) {
    accept();
    RawPeer local = RawPeer::Listen(QStringLiteral("127.0.0.1"), 0);
    tunnel->PortToConnect = local.port();
    RawPeer far = openLocal(local, 10000);
    EXPECT_TRUE(far.valid());
    EXPECT_TRUE(logged(QStringLiteral("Attempting to: 127.0.0.1:") + QString::number(local.port())));
}

TEST_F(CTunnel2Test, OpenWithoutAPortToConnectRegistersNothing) {
    accept();
    peer.send(frame(TunnelCmdOpen, 10000));
    const int r = pumpUntil([&] { return logged(QStringLiteral("PortToConnect = 0")); });
    EXPECT_GE(r, 0);  // its zero byte follows in the same pass
    EXPECT_EQ(tunnel->ActiveCnxs.Count(), 0);
}

// Three pieces of 1000, 1000 and 1000 bytes plus the header. The first two passes return 0 and
// deliver nothing, and the last returns DATA and delivers the 3000 bytes once.
TEST_F(CTunnel2Test, DataArrivingInPiecesIsDeliveredOnceWhenComplete) {
    accept();
    RawPeer local = RawPeer::Listen(QStringLiteral("127.0.0.1"), 0);
    tunnel->PortToConnect = local.port();
    RawPeer far = openLocal(local, 10000);
    const QByteArray data = QByteArray(3000, 'd');
    const QByteArray wire = frame(TunnelCmdData, 10000, data);
    peer.send(wire.left(1000));
    platform::Clock::sleep(kPollPauseMs);
    EXPECT_EQ(pass(), 0);
    peer.send(wire.mid(1000, 1000));
    platform::Clock::sleep(kPollPauseMs);
    EXPECT_EQ(pass(), 0);
    EXPECT_TRUE(far.readAvailable(kQuietMs).isEmpty());
    peer.send(wire.mid(2000));
    const int r = pumpUntil([&] { return tunnel->ServerCn->GetAvailableData() == 0; });
    EXPECT_EQ(r, TunnelCmdData);
    EXPECT_EQ(far.read(int(data.size()), kRealWaitMs), data);
    EXPECT_TRUE(far.readAvailable(kQuietMs).isEmpty());
}

TEST_F(CTunnel2Test, StrayBytesAndUnknownIdsLeaveTheTunnelUp) {
    accept();
    RawPeer local = RawPeer::Listen(QStringLiteral("127.0.0.1"), 0);
    tunnel->PortToConnect = local.port();
    RawPeer far = openLocal(local, 10000);
    // A zero byte, an unknown command byte 200, and CLOSE, PAUSE and DATA for id 4242 are all
    // skipped or logged without effect. The DATA frame for the open connection 10000 still
    // arrives.
    peer.send(QByteArray(1, '\0') + QByteArray(1, char(200)) + frame(TunnelCmdClose, 4242) +
              frame(TunnelCmdPause, 4242) + frame(TunnelCmdData, 4242, "lost") +
              frame(TunnelCmdData, 10000, "kept"));
    for (int i = 0; i < 20; ++i) EXPECT_GE(pass(), 0) << i;
    EXPECT_EQ(far.read(4, kRealWaitMs), QByteArrayLiteral("kept"));
    EXPECT_TRUE(logged(QStringLiteral("CONEXION: 4242 NO EXISTE!")));
    EXPECT_FALSE(tunnel->bClosed);
}

TEST_F(CTunnel2Test, AnIncompleteFrameEndsThePassAndWaitsInTheSocket) {
    // Each pass looks at the frame once; before, a pass re-read it for its whole 100 ms.
    const QString look = QStringLiteral("ServerCn.GetAvailableData: ");
    const struct {
        const char* what;
        bool initFirst;
        QByteArray whole;
        int sentFirst;
    } cases[] = {
        {"one stray byte of an open", true, frame(TunnelCmdOpen, 10000), 1},
        {"open without its zero byte", true, frame(TunnelCmdOpen, 10000), kPacketHeaderBytes},
        {"data header cut short", true, frame(TunnelCmdData, 10000, "abc"), 4},
        {"INIT cut short", false, InitFrame(QStringLiteral("slow")), 5},
        {"INIT header cut short", false, InitFrame(QStringLiteral("slow")), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.initFirst)
            accept();
        else
            acceptBare();
        peer.send(c.whole.left(c.sentFirst));
        waitAvailable(c.sentFirst);
        log.clear();
        // initFirst cases already passed the handshake and use data passes; the INIT cases are
        // still in it and use PreProcess. Each call looks at the socket exactly once.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(c.initFirst ? pass() : tunnel->PreProcess(), 0);
        EXPECT_EQ(countLogged(look), 3);
        EXPECT_EQ(tunnel->ServerCn->GetAvailableData(), c.sentFirst);  // nothing taken yet

        peer.send(c.whole.mid(c.sentFirst));
        waitAvailable(int(c.whole.size()));
        if (c.initFirst) {
            pumpUntil([&] { return tunnel->ServerCn->GetAvailableData() == 0; });
            // The completed OPEN finds PortToConnect 0, and the completed DATA finds no connection
            // 10000; both only log and the tunnel stays up.
            EXPECT_TRUE(logged(c.whole.at(0) == char(TunnelCmdOpen) ? QStringLiteral("PortToConnect = 0")
                                                                     : QStringLiteral("CONEXION: 10000 NO EXISTE!")));
        } else {
            EXPECT_EQ(tunnel->PreProcess(), TunnelCmdInit);
            EXPECT_EQ(tunnel->Id, QStringLiteral("slow"));
        }
        EXPECT_FALSE(tunnel->bClosed);
    }
}

TEST_F(CTunnel2Test, AnInitOnAnActiveTunnelIsRefusedAndRenamesNothing) {
    {
        SCOPED_TRACE("accepted tunnel");
        accept(QStringLiteral("mine"));
        peer.send(InitFrame(QStringLiteral("theirs")));
        // A second INIT closes the tunnel with -1 and keeps the first id. The accepted case also
        // closes the peer's socket.
        EXPECT_EQ(pumpUntil([&] { return tunnel->bClosed; }), -1);
        EXPECT_EQ(tunnel->Id, QStringLiteral("mine"));
        EXPECT_TRUE(peer.waitClosed(kRealWaitMs));
    }
    {
        SCOPED_TRACE("connected tunnel after its ready byte");
        RawPeer listener = RawPeer::Listen(kIp, 0);
        connectOut(listener.port(), QStringLiteral("mine"));
        peer = listener.Accept(kRealWaitMs);
        ASSERT_TRUE(peer.valid());
        peer.send(QByteArray(1, char(TunnelCmdReady)));
        ASSERT_EQ(pumpHandshake(), TunnelCmdReady);
        peer.send(InitFrame(QStringLiteral("theirs")));
        EXPECT_EQ(pumpUntil([&] { return tunnel->bClosed; }), -1);
        EXPECT_EQ(tunnel->Id, QStringLiteral("mine"));
    }
}

TEST_F(CTunnel2Test, DataQueuedForAPausedConnectionIsCappedByClosingThatConnection) {
    acceptServing();
    RawPeer far = openLocal(localServer, 10000);
    RawPeer other = openLocal(localServer, 10001);
    const auto s = tunnel->ActiveCnxs.Item(QStringLiteral("10000"));
    const int small = 4096;
    Wirelet::intsetsockopt(s->SocketHnd, 0xFFFF, 0x1001, reinterpret_cast<const char*>(&small), sizeof(small));
    far.setReceiveBuffer(small);

    // A peer that ignores the pause: 2 MB for a connection whose reader never reads.
    const QByteArray chunk(4096, 'p');
    // Largest number of bytes the connection held queued at any point.
    qint64 mostQueued = 0;
    // Up to 512 chunks of 4096 bytes, 2 MB in all, stop once the connection is killed.
    for (int i = 0; i < 512 && !s->bKilled; ++i) {
        peer.send(frame(TunnelCmdData, 10000, chunk));
        pumpUntil([&] { return tunnel->ServerCn->GetAvailableData() == 0; });
        mostQueued = qMax(mostQueued, s->PendingBytes());
    }
    EXPECT_TRUE(s->bKilled);
    EXPECT_TRUE(logged(QStringLiteral("Queue limit passed, closing cnx: 10000")));
    // The queue is closed once it passes a limit, which keeps the most queued between 256 KB and
    // 512 KB.
    EXPECT_LE(mostQueued, 512 * 1024);
    EXPECT_GT(mostQueued, 256 * 1024);  // a pause honoured late still gets through
    EXPECT_TRUE(far.waitClosed(kRealWaitMs));
    EXPECT_EQ(callbacks.closed.value(0), 10000);

    // The peer hears of the close; the tunnel and the other connection go on.
    pass();
    QList<int> commands;
    for (Frame f = readFrame(peer, kQuietMs); f.cmd >= 0; f = readFrame(peer, kQuietMs))
        if (f.id == 10000) commands << f.cmd;
    EXPECT_EQ(commands, (QList<int>{TunnelCmdPause, TunnelCmdClose}));
    EXPECT_FALSE(tunnel->bClosed);
    EXPECT_FALSE(tunnel->ActiveCnxs.Exists(QStringLiteral("10000")));
    peer.send(frame(TunnelCmdData, 10001, "still here"));
    pumpUntil([&] { return tunnel->ServerCn->GetAvailableData() == 0; });
    EXPECT_EQ(other.read(10, kRealWaitMs), QByteArrayLiteral("still here"));
}

TEST_F(CTunnel2Test, OpensBeyondTheConnectionLimitAreAnsweredWithAClose) {
    acceptServing();
    for (int id = 10000; id < 10000 + 64; ++id) peer.send(frame(TunnelCmdOpen, id));
    // Sixty-four OPENs fill the tunnel's connection list.
    pumpUntil([&] { return tunnel->ActiveCnxs.Count() == 64; });
    ASSERT_EQ(tunnel->ActiveCnxs.Count(), 64);
    // The sixty-fifth OPEN is answered with CLOSE for its own id. Nothing is added and the tunnel
    // stays up.
    peer.send(frame(TunnelCmdOpen, 20000));
    Frame f;
    pumpUntil([&] {
        f = readFrame(peer, 0);
        return f.cmd == TunnelCmdClose;
    });
    EXPECT_EQ(f.id, 20000);
    EXPECT_EQ(tunnel->ActiveCnxs.Count(), 64);
    EXPECT_FALSE(tunnel->ActiveCnxs.Exists(QStringLiteral("20000")));
    EXPECT_FALSE(tunnel->bClosed);
}

// Each bad DATA length makes the pass return -1 with the tunnel closed, and a further pass still
// gives -1.
TEST_F(CTunnel2Test, PeerLengthsAndIdsThatCannotBeRightCloseTheTunnel) {
    const QByteArray cases[] = {
        QByteArray("\x36\x20\x4E\x10\x27" "x", 6),  // data length 20000
        QByteArray("\x36\xFF\xFF\x10\x27" "x", 6),  // data length -1
        QByteArray("\x36\x00\x00\x10\x27" "x", 6),  // data length 0
    };
    for (const QByteArray& bad : cases) {
        accept();
        peer.send(bad);
        const int r = pumpUntil([&] { return tunnel->bClosed; });
        EXPECT_EQ(r, -1);
        EXPECT_EQ(pass(), -1);
        EXPECT_TRUE(peer.waitClosed(kRealWaitMs));
    }
    {
        SCOPED_TRACE("second open under an id in use");
        accept();
        RawPeer local = RawPeer::Listen(QStringLiteral("127.0.0.1"), 0);
        tunnel->PortToConnect = local.port();
        RawPeer far = openLocal(local, 10000);
        // An OPEN for an id already in use closes the whole tunnel and its local connection.
        peer.send(frame(TunnelCmdOpen, 10000));
        EXPECT_EQ(pumpUntil([&] { return tunnel->bClosed; }), -1);
        EXPECT_TRUE(far.waitClosed(kRealWaitMs));
    }
    {
        SCOPED_TRACE("data that does not decipher");
        accept();
        // Eight bytes that do not decipher under a 128-byte key close the tunnel.
        tunnel->bIsEncrypted = true;
        tunnel->SetKey(QByteArray(128, 'k'));
        peer.send(frame(TunnelCmdData, 10000, QByteArray(8, 'z')));
        EXPECT_EQ(pumpUntil([&] { return tunnel->bClosed; }), -1);
    }
}

TEST_F(CTunnel2Test, EncipheredDataOnTheWireIsPlainForTheLocalConnection) {
    accept();
    const QByteArray key(128, 'q');
    tunnel->bIsEncrypted = true;
    tunnel->SetKey(key);
    RawPeer local = RawPeer::Listen(QStringLiteral("127.0.0.1"), 0);
    tunnel->PortToConnect = local.port();
    RawPeer far = openLocal(local, 10000);
    // The peer sends ciphertext, and the local connection gets the 8 plain bytes.
    peer.send(frame(TunnelCmdData, 10000, EncDec::Enc("to local", key)));
    pumpUntil([&] { return tunnel->ServerCn->GetAvailableData() == 0; });
    EXPECT_EQ(far.read(8, kRealWaitMs), QByteArrayLiteral("to local"));

    const QByteArray sentBack = QByteArray(4096, 'L');
    far.send(sentBack);
    const auto s = tunnel->ActiveCnxs.Item(QStringLiteral("10000"));
    // Waits until all 4096 bytes are readable on the local socket, so one DATA frame can carry
    // them.
    for (int i = 0; i < kPumpRounds && s->GetAvailableData() < 4096; ++i) platform::Clock::sleep(kPollPauseMs);
    Frame f;
    pumpUntil([&] {
        f = readFrame(peer, kQuietMs);
        return f.cmd == TunnelCmdData;
    });
    // 4104 - 4096 = 8 bytes added by enciphering, and deciphering gives back exactly what the
    // local side sent.
    EXPECT_EQ(f.length, 4104);
    EXPECT_EQ(EncDec::Dec(f.payload, key), sentBack);
}

// Pause and resume of the peer alternate, a pause first: one pause each time the local
// connection blocks, one resume each time what waited for it has gone out.
bool pausesAndResumesInTurn(const QList<int>& commands) {
    // For example, {PAUSE, RESUME, PAUSE} passes, while {RESUME} or an empty list fails.
    for (int i = 0; i < commands.size(); ++i)
        if (commands[i] != (i % 2 == 0 ? TunnelCmdPause : TunnelCmdResume)) return false;
    return !commands.isEmpty();
}

TEST_F(CTunnel2Test, BlockedLocalWritePausesThePeerAndResumesItOnceEverythingWentOut) {
    accept();
    RawPeer local = RawPeer::Listen(QStringLiteral("127.0.0.1"), 0);
    tunnel->PortToConnect = local.port();
    RawPeer far = openLocal(local, 10000);
    const auto s = tunnel->ActiveCnxs.Item(QStringLiteral("10000"));
    const int small = 4096;
    Wirelet::intsetsockopt(s->SocketHnd, 0xFFFF, 0x1001, reinterpret_cast<const char*>(&small), sizeof(small));

    QByteArray expected;
    // 100 frames of 4096 bytes, 409600 in all, each chunk a different letter so order is checked
    // too.
    for (int i = 0; i < 100; ++i) {
        const QByteArray chunk(4096, char('a' + i % 26));
        expected += chunk;
        peer.send(frame(TunnelCmdData, 10000, chunk));
    }
    // Stops once all frames are read and the tunnel is not blocked itself, leaving only the local
    // connection blocked.
    pumpUntil([&] { return tunnel->ServerCn->GetAvailableData() == 0 && !tunnel->bTunnelBlocked; });
    EXPECT_TRUE(s->BlockedSend);
    // While nothing reads the local connection, the stack may still move what its small
    // send buffer holds into the reader's, later on a loaded machine: the tunnel then
    // resumes and blocks again. It ends blocked, the peer paused.
    QList<int> commands;
    for (Frame f = readFrame(peer, kQuietMs); f.cmd >= 0; f = readFrame(peer, kQuietMs)) commands << f.cmd;
    EXPECT_TRUE(pausesAndResumesInTurn(commands)) << commands.size();
    // An odd count means the last command was PAUSE.
    EXPECT_EQ(commands.size() % 2, 1);
    const qsizetype pausedAt = commands.size();

    QByteArray got;
    // The local side reads while the tunnel passes, until every byte arrived or kPumpRounds run
    // out.
    for (int i = 0; i < kPumpRounds && got.size() < expected.size(); ++i) {
        got += far.readAvailable(kPollPauseMs);  // bytes may reach it a moment after the pass
        pass();
    }
    EXPECT_EQ(got, expected);
    for (Frame f = readFrame(peer, kQuietMs); f.cmd >= 0; f = readFrame(peer, kQuietMs)) commands << f.cmd;
    EXPECT_TRUE(pausesAndResumesInTurn(commands));
    EXPECT_EQ(commands.size() % 2, 0);  // resumed once everything went out
    EXPECT_GT(commands.size(), pausedAt);
    EXPECT_FALSE(s->BlockedSend);
}

TEST_F(CTunnel2Test, PeersCloseWaitsUntilQueuedDataReachedTheLocalConnection) {
    accept();
    RawPeer local = RawPeer::Listen(QStringLiteral("127.0.0.1"), 0);
    tunnel->PortToConnect = local.port();
    RawPeer far = openLocal(local, 10000);
    const auto s = tunnel->ActiveCnxs.Item(QStringLiteral("10000"));
    const int small = 4096;
    Wirelet::intsetsockopt(s->SocketHnd, 0xFFFF, 0x1001, reinterpret_cast<const char*>(&small), sizeof(small));
    QByteArray expected;
    for (int i = 0; i < 100; ++i) expected += QByteArray(4096, char('A' + i % 26));
    for (int i = 0; i < 100; ++i) peer.send(frame(TunnelCmdData, 10000, expected.mid(i * 4096, 4096)));
    // The CLOSE is queued behind 100 DATA frames the blocked local connection cannot take yet.
    peer.send(frame(TunnelCmdClose, 10000));
    pumpUntil([&] { return tunnel->ServerCn->GetAvailableData() == 0; });
    // After every frame is read, data still waits and the connection is not killed, so the close
    // was deferred.
    ASSERT_TRUE(s->HasPendingPackets());
    EXPECT_FALSE(s->bKilled);

    QByteArray got;
    for (int i = 0; i < kPumpRounds && got.size() < expected.size(); ++i) {
        got += far.readAvailable(kPollPauseMs);  // bytes may reach it a moment after the pass
        pass();
    }
    EXPECT_EQ(got, expected);
    // Once the data is delivered, the deferred close removes the connection and closes the local
    // socket.
    pumpUntil([&] { return tunnel->ActiveCnxs.Count() == 0; });
    EXPECT_TRUE(far.waitClosed(kRealWaitMs));
}

TEST_F(CTunnel2Test, LocalCloseIsAnnouncedAndCalledBackOnce) {
    accept();
    RawPeer local = RawPeer::Listen(QStringLiteral("127.0.0.1"), 0);
    tunnel->PortToConnect = local.port();
    RawPeer far = openLocal(local, 10000);
    far.close();
    // The local side's close is announced to the peer with CLOSE and calls back exactly once with
    // 10000.
    pumpUntil([&] { return tunnel->ActiveCnxs.Count() == 0; });
    const Frame f = readFrame(peer);
    EXPECT_EQ(f.cmd, TunnelCmdClose);
    EXPECT_EQ(f.id, 10000);
    EXPECT_EQ(callbacks.closed, QList<int>{10000});
    // The peer's own 51 for the forgotten id changes nothing.
    peer.send(frame(TunnelCmdClose, 10000));
    for (int i = 0; i < 5; ++i) EXPECT_GE(pass(), 0);
    EXPECT_EQ(callbacks.closed, QList<int>{10000});
}

TEST_F(CTunnel2Test, PeersCloseIsAnsweredAndCalledBackTwice) {
    accept();
    RawPeer local = RawPeer::Listen(QStringLiteral("127.0.0.1"), 0);
    tunnel->PortToConnect = local.port();
    RawPeer far = openLocal(local, 10000);
    // The peer's CLOSE is answered with CLOSE and calls back twice, both times with id 10000.
    peer.send(frame(TunnelCmdClose, 10000));
    pumpUntil([&] { return tunnel->ActiveCnxs.Count() == 0; });
    EXPECT_TRUE(far.waitClosed(kRealWaitMs));
    const Frame f = readFrame(peer);
    EXPECT_EQ(f.cmd, TunnelCmdClose);
    EXPECT_EQ(callbacks.closed, (QList<int>{10000, 10000}));
}

TEST_F(CTunnel2Test, CloseTunnelAnnouncesEveryOpenConnection) {
    accept();
    RawPeer local = RawPeer::Listen(QStringLiteral("127.0.0.1"), 0);
    tunnel->PortToConnect = local.port();
    RawPeer a = openLocal(local, 10000);
    RawPeer b = openLocal(local, 10001);
    RawPeer c = openLocal(local, 10002);
    // CLOSE frames go out in connection order 10000, 10001, 10002. Then the peer and every local
    // socket close, no callback runs, and later passes give -1.
    tunnel->CloseTunnel();
    QList<int> ids;
    for (int i = 0; i < 3; ++i) {
        const Frame f = readFrame(peer);
        EXPECT_EQ(f.cmd, TunnelCmdClose);
        ids << f.id;
    }
    EXPECT_EQ(ids, (QList<int>{10000, 10001, 10002}));
    EXPECT_TRUE(peer.waitClosed(kRealWaitMs));
    for (RawPeer* far : {&a, &b, &c}) EXPECT_TRUE(far->waitClosed(kRealWaitMs));
    EXPECT_TRUE(callbacks.closed.isEmpty());
    EXPECT_EQ(pass(), -1);
}

TEST_F(CTunnel2Test, HardSendErrorClosesTheTunnelWithoutAnnouncements) {
    accept();
    RawPeer local = RawPeer::Listen(QStringLiteral("127.0.0.1"), 0);
    tunnel->PortToConnect = local.port();
    RawPeer far = openLocal(local, 10000);
    peer.reset();
    int err = 0;
    // Waits until the tunnel's socket sees the peer gone, so the next send fails.
    for (int i = 0; i < kPumpRounds && !tunnel->ServerCn->IsClosed(err); ++i) platform::Clock::sleep(kPollPauseMs);
    // The failing send sets both error and closed flags, and the local connection is closed
    // without any announcement.
    tunnel->SendPck(TunnelCmdPause, 10000);
    EXPECT_TRUE(tunnel->bTunnelError);
    EXPECT_TRUE(tunnel->bClosed);
    EXPECT_EQ(pass(), -1);
    EXPECT_TRUE(far.waitClosed(kRealWaitMs));
}

TEST_F(CTunnel2Test, PeersOrderlyCloseEndsTheTunnel) {
    accept();
    peer.close();
    // The peer's orderly close ends the tunnel with -1, and any later pass returns -1 as well.
    EXPECT_EQ(pumpUntil([&] { return tunnel->bClosed; }), -1);
    EXPECT_EQ(pass(), -1);
}

TEST_F(CTunnel2Test, TunnelThatCannotSendQueuesEveryFrameInOrder) {
    accept();
    const int small = 4096;
    Wirelet::intsetsockopt(tunnel->ServerCn->SocketHnd, 0xFFFF, 0x1001, reinterpret_cast<const char*>(&small),
                           sizeof(small));
    RawPeer local = RawPeer::Listen(QStringLiteral("127.0.0.1"), 0);
    tunnel->PortToConnect = local.port();
    RawPeer far = openLocal(local, 10000);
    // 512 KB from the local side keeps the tunnel's socket, set to 4096 bytes here, blocked.
    const QByteArray stream = tunnel_test::Pattern(1, 512 * 1024);
    far.send(stream);
    pumpUntil([&] { return tunnel->bTunnelBlocked; });
    ASSERT_TRUE(tunnel->bTunnelBlocked);
    // A frame made now joins the queue behind every data frame made before it.
    const qint64 dataBefore = tunnel->totalSent;
    tunnel->SendPck(TunnelCmdResume, 10000);
    EXPECT_TRUE(tunnel->ServerCn->HasPendingPackets());

    QByteArray received;
    qint64 dataBeforeResume = -1;
    // Runs until the whole stream arrived and the RESUME was seen, with ten times the usual rounds
    // for 512 KB.
    for (int i = 0; i < kPumpRounds * 10 && (received.size() < stream.size() || dataBeforeResume < 0); ++i) {
        pass();
        // What the tunnel has sent may reach the peer only a moment later: wait a
        // little for the first frame of each round, so a fast loop cannot run out first.
        for (Frame f = readFrame(peer, kPollPauseMs); f.cmd >= 0; f = readFrame(peer, 0)) {
            if (f.cmd == TunnelCmdData) received += f.payload;
            if (f.cmd == TunnelCmdResume) dataBeforeResume = received.size();
        }
    }
    // The RESUME arrives after exactly the data bytes sent before it was made, so queued frames
    // keep their order.
    EXPECT_EQ(dataBeforeResume, dataBefore);
    EXPECT_EQ(received, stream);
}

}  // namespace

#include "CTunnel2_test.moc"
