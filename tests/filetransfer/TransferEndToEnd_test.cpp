// Two peers of a file transfer on loopback: this process is one side, transfer_peer
// the other, relay_host the relay. The tunnel library's own timing runs on the fast
// clock, in both processes alike. Times are compared as "not before" bounds only.
#include "HttpTestKit.h"
#include "TransferPeerApp.h"
#include "TunnelTestKit.h"

#include "filetransfer/CFileTransfer.h"
#include "filetransfer/Types.h"
#include "filetransfer/XferGlobals.h"
#include "filetransfer/Xferhub.h"

#include "platform/Clock.h"
#include "platform/HttpDownload.h"
#include "platform/HttpFileServer.h"
#include "platform/Util.h"
#include "support/TestSupport.h"
#include "tunnels/CTMngr2.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using transfer_test::EventRecorder;
using transfer_test::TransferOptions;
using tunnel_test::ChildProgram;
using xferhub::CFileTransfer;

namespace {

// Each party has its own loopback address, and SetUp makes kSelf this process's local IP, so the
// two sides of the transfer see distinct addresses.
const QString kSelf = QStringLiteral("127.0.0.91");
const QString kPeer = QStringLiteral("127.0.0.92");
const QString kRelay = QStringLiteral("127.0.0.93");
// Both sides listen on this same port number, which works only because their addresses differ.
constexpr int kPeerPort = 9213;
constexpr int kAllPaths = 255;
// Given to both this side and the peer, so the only path left between them is through the relay.
constexpr int kRelayOnly = Brumel::CTMngr2::kModeRelay;
// Survives a stall of 0.5 s: the tunnel handshake's limit (CTunnel2::kMaxTimeMs, 5 s,
// in both processes) at speed 10. At speed 1, which fits a 5 s stall, these tests take
// eight times as long (three and a half minutes).
constexpr double kSpeed = 10;
// At speed 10 this comes to 11. Each "not before" check subtracts it from its bound, so that clock
// readings taken a real millisecond apart cannot fail the check by rounding.
constexpr int kGrainMs = int(kSpeed) + 1;  // one real millisecond of the clock, in nominal time
constexpr int kRealStartMs = 20000;        // a child program's start-up, in real time
constexpr int kWaitMs = 1800000;           // a limit for failures only: three real minutes
constexpr int kQuietMs = 20000;            // nominal time in which nothing may happen
constexpr int kBigFile = 2 * 1024 * 1024 + 123;
constexpr int kSmallFile = 200 * 1024;

// The nominal time a peer printed on the line "<prefix> <ms> ...".
qint64 timeOf(const QString& line) { return line.section(QLatin1Char(' '), 1, 1).toLongLong(); }

// One relay process serves the whole suite; each test gets a fresh peer process, hub, folder,
// clock scope and log observer.
class TransferEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // An empty relay path leaves s_relayUp false, so every test skips in SetUp instead of
        // failing.
        if (QStringLiteral(RELAY_HOST_PATH).isEmpty()) return;
        s_relay = new ChildProgram;
        s_relay->start(QStringLiteral(RELAY_HOST_PATH),
                       {QStringLiteral("--address"), kRelay, QStringLiteral("--port"),
                        QString::number(Brumel::CTMngr2::kRelayPort)});
        // The relay counts as up only if it prints LISTENING within the real start-up limit.
        s_relayUp = !s_relay->waitForLine(QStringLiteral("LISTENING"), kRealStartMs).isEmpty();
    }
    static void TearDownTestSuite() {
        delete s_relay;
        s_relay = nullptr;
    }

    void SetUp() override {
        if (!s_relayUp) GTEST_SKIP() << "the relay program is not available";
        // The clock scope is entered before anything else is built and left last in TearDown, so
        // all of a test's tunnel timing runs at kSpeed.
        m_speed.emplace(kSpeed);
        Nodrix::Util::SetLocalIPOverride(Nodrix::Util::TextToIP(kSelf));
        // The "End File Transfer" log line marks this side's clean-up; its nominal time is later
        // compared with the time of Done.
        xferhub::Types::SetLogObserver([this](const QString&, const QString& text) {
            if (text == QLatin1String("End File Transfer")) cleanedUpAt = testing_support::nowMs();
        });
        folder = testing_support::freshFolder(QStringLiteral("transfer-e2e"));
    }
    void TearDown() override {
        // The peer is stopped first and the transfer dropped before the tunnel manager is
        // released. Then the process-wide settings from SetUp are undone, ending with the clock
        // speed.
        m_peer.stop();
        transfer.reset();
        xferhub::Types::SetLogObserver({});
        xferhub::ReleaseTunnelManager();
        Nodrix::Util::SetLocalIPOverride(std::nullopt);
        m_speed.reset();
    }

    void initSelf(int mode) {
        // The same relay port and listening port are passed to the peer, so only the addresses set
        // the two sides apart.
        hub.Init(kSelf, kPeerPort, kRelay, Brumel::CTMngr2::kRelayPort, mode);
        key = hub.GetRandomKey();
        // The peer receives this key hex-encoded on its command line; the tests require it to be
        // 128 bytes long.
        ASSERT_EQ(key.size(), 128);
    }
    // The peer mirrors this side: it listens on kPeer at the shared port, aims at kSelf on the
    // same port, and uses the same relay, key and clock speed.
    TransferOptions peerOptions(const QString& role, const QString& file, const QString& id, int mode) const {
        TransferOptions o;
        o.ip = kPeer;
        o.listenPort = kPeerPort;
        o.server = kRelay;
        o.mode = mode;
        o.role = role;
        o.file = file;
        o.id = id;
        o.key = key;
        o.destIp = kSelf;
        o.destPort = kPeerPort;
        o.speed = kSpeed;
        return o;
    }
    void startPeer(const TransferOptions& o) {
        // A fatal failure inside this helper leaves only the helper; the calling test goes on
        // until its own checks fail.
        ASSERT_TRUE(m_peer.start(QStringLiteral(TRANSFER_PEER_PATH), o.ToArguments()));
        ASSERT_FALSE(m_peer.waitForLine(QStringLiteral("STARTED"), kRealStartMs).isEmpty());
    }
    // Waits for the peer's line, running this side meanwhile (nominal time).
    QString peerLine(const QString& prefix, int nominalMs = kWaitMs) {
        QString line;
        // Every pass rescans all lines the peer has printed and keeps the last one that matches.
        // An empty result means the nominal limit ran out.
        testing_support::waitUntil(
            [&] {
                for (const QString& l : m_peer.lines())
                    if (l.startsWith(prefix)) line = l;
                return !line.isEmpty();
            },
            nominalMs);
        return line;
    }
    bool peerSaid(const QString& prefix) {
        for (const QString& l : m_peer.lines())
            if (l.startsWith(prefix)) return true;
        return false;
    }
    // Follows the receiving transfer's HTTP client once it exists.
    void hookClient() {
        // This runs on every pass of a wait. The HTTP client exists only once the receiving
        // transfer has made it, so the lookup is retried until it succeeds and is never hooked
        // twice.
        if (clientHooked || !transfer) return;
        if (auto* client = transfer->findChild<platform::HttpDownload*>()) {
            clientHooked = true;
            transfer_test::WatchClientDone(client, &clientDoneAt);
        }
    }
    void hookServer() {
        // The sending transfer must already own its file server when SendFile returns, so the
        // watch is in place before any byte goes out.
        auto* server = transfer->findChild<platform::HttpFileServer*>();
        ASSERT_NE(server, nullptr);
        transfer_test::WatchLastByteSent(server, &lastByteAt);
    }
    bool tunnelClosed(const QString& id) const {
        Brumel::CTMngr2* manager = xferhub::TunnelManager();
        // A count of -1 is taken as the tunnel being gone; a missing manager counts as not closed.
        return manager && manager->GetTunnelNCnxs(id) == -1;
    }

    // Inline static members shared by all tests of the suite, so the relay is started only once.
    static inline ChildProgram* s_relay = nullptr;
    static inline bool s_relayUp = false;

    // Held as an optional so the speed scope can begin in SetUp and end in TearDown.
    std::optional<platform::ClockSpeedScope> m_speed;
    testing_support::DialogRecorder dialogs;
    xferhub::Xferhub hub;
    QByteArray key;
    QString folder;
    ChildProgram m_peer;
    std::shared_ptr<CFileTransfer> transfer;
    bool clientHooked = false;
    // Each of these moments stays -1 until its event has been seen.
    qint64 clientDoneAt = -1;
    qint64 lastByteAt = -1;
    qint64 cleanedUpAt = -1;
};

TEST_F(TransferEndToEnd, AMultiMegabyteFileArrivesWholeOverTheDirectPath) {
    const QString source = folder + QStringLiteral("/source.bin");
    const QString target = folder + QStringLiteral("/target.bin");
    // The returned bytes are kept to compare with the received file at the end.
    const QByteArray data = transfer_test::WritePatternFile(source, 21, kBigFile);
    const QString id = QStringLiteral("e2e-direct");
    initSelf(kAllPaths);
    // The sender connects to this side's listener before this side accepts the
    // offer, so the ready call comes inside the receiving open itself.
    startPeer(peerOptions(QStringLiteral("send"), source, id, kAllPaths));
    // This side's tunnel for the id must exist with no connections yet before the offer is
    // accepted.
    ASSERT_TRUE(testing_support::waitUntil([&] { return xferhub::TunnelManager()->GetTunnelNCnxs(id) == 0; },
                                           kWaitMs));
    transfer = hub.RcvFile(target, kBigFile, kPeer, kPeerPort, id, key);
    ASSERT_NE(transfer, nullptr);
    EventRecorder events(transfer.get());
    QList<qint64> progress;
    // Each pass hooks the client if it is new and records the progress only when it changed, so
    // the list holds distinct counts in order.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            hookClient();
            if (progress.isEmpty() || progress.last() != transfer->Progress()) progress << transfer->Progress();
            return events.any();
        },
        kWaitMs));

    EXPECT_EQ(events.done, 1);
    EXPECT_TRUE(events.errors.isEmpty()) << "peer said: " << m_peer.lines().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(transfer_test::ReadWholeFile(target) == data);
    EXPECT_GT(progress.size(), 3);  // the count grew as the body came
    EXPECT_EQ(transfer->Progress(), kBigFile);
    EXPECT_EQ(transfer->Prcnt(), 100);
    ASSERT_GE(clientDoneAt, 0);
    // clientDoneAt is never later than the client's real end, so the measured span can only be
    // longer than the true one, and the lower bound stays honest.
    EXPECT_GE(events.doneAt - clientDoneAt, CFileTransfer::kFetchedTailMs + CFileTransfer::kDoneDelayMs - kGrainMs);

    // The sender is done six seconds after its last byte went out, with the whole count.
    const QString done = peerLine(QStringLiteral("DONE "));
    const QString last = peerLine(QStringLiteral("LASTBYTE "));
    ASSERT_FALSE(done.isEmpty());
    ASSERT_FALSE(last.isEmpty());
    EXPECT_GE(timeOf(done) - timeOf(last), CFileTransfer::kServedTailMs + CFileTransfer::kDoneDelayMs - kGrainMs);
    // Everything from the third field onwards is the count and the percentage: 2 * 1048576 + 123 =
    // 2097275, then 100.
    EXPECT_EQ(done.section(QLatin1Char(' '), 2), QString::number(kBigFile) + QStringLiteral(" 100"));
    EXPECT_FALSE(peerSaid(QStringLiteral("ERROR")));

    // Both sides close the tunnel afterwards.
    ASSERT_TRUE(testing_support::waitUntil([&] { return cleanedUpAt >= 0 && tunnelClosed(id); }, kWaitMs));
    // Clean-up may come no sooner than kCleanUpMs after Done, less one grain.
    EXPECT_GE(cleanedUpAt - events.doneAt, CFileTransfer::kCleanUpMs - kGrainMs);
    EXPECT_FALSE(peerLine(QStringLiteral("TUNNEL CLOSED")).isEmpty());
    EXPECT_EQ(events.done, 1);
    // Any dialog text that the recorder caught fails the test and is printed with the failure.
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(TransferEndToEnd, AFileArrivesWholeOverTheRelayedPath) {
    const QString source = folder + QStringLiteral("/source.bin");
    const QString target = folder + QStringLiteral("/relayed.bin");
    const QByteArray data = transfer_test::WritePatternFile(source, 22, kBigFile);
    const QString id = QStringLiteral("e2e-relay");
    initSelf(kRelayOnly);
    // As in a session: the receiver accepts first, then the sender starts serving.
    TransferOptions relayed = peerOptions(QStringLiteral("receive"), target, id, kRelayOnly);
    // The receiving peer must be told the size it should expect.
    relayed.size = kBigFile;
    startPeer(relayed);
    transfer = hub.SendFile(source, kPeer, kPeerPort, id, key);
    ASSERT_NE(transfer, nullptr);
    // Hooked right after SendFile, before the event loop runs, so no TransferProgress signal is
    // missed.
    hookServer();
    EventRecorder events(transfer.get());
    ASSERT_TRUE(testing_support::waitUntil([&] { return events.any(); }, kWaitMs));
    EXPECT_EQ(events.done, 1);
    EXPECT_TRUE(events.errors.isEmpty());
    EXPECT_EQ(transfer->Progress(), kBigFile);
    ASSERT_GE(lastByteAt, 0);
    EXPECT_GE(events.doneAt - lastByteAt, CFileTransfer::kServedTailMs + CFileTransfer::kDoneDelayMs - kGrainMs);

    const QString done = peerLine(QStringLiteral("DONE "));
    const QString clientDone = peerLine(QStringLiteral("CLIENTDONE "));
    ASSERT_FALSE(done.isEmpty()) << "peer said: " << m_peer.lines().join(QLatin1Char('|')).toStdString();
    // The third field of CLIENTDONE is the code the peer's client ended with; 0 is required here.
    EXPECT_EQ(clientDone.section(QLatin1Char(' '), 2), QStringLiteral("0"));
    // Both times come from the peer's own clock, so this side's timing plays no part in this span.
    EXPECT_GE(timeOf(done) - timeOf(clientDone),
              CFileTransfer::kFetchedTailMs + CFileTransfer::kDoneDelayMs - kGrainMs);
    EXPECT_TRUE(transfer_test::ReadWholeFile(target) == data);

    ASSERT_TRUE(testing_support::waitUntil([&] { return cleanedUpAt >= 0 && tunnelClosed(id); }, kWaitMs));
    EXPECT_FALSE(peerLine(QStringLiteral("TUNNEL CLOSED")).isEmpty());
    // After clean-up, the sender's file server must no longer be listening.
    EXPECT_FALSE(transfer->findChild<platform::HttpFileServer*>()->IsListening());
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(TransferEndToEnd, AnOfferCancelledBeforeTheTunnelIsReadyEndsQuietlyOnBothSides) {
    const QString source = folder + QStringLiteral("/source.bin");
    const QString target = folder + QStringLiteral("/never.bin");
    transfer_test::WritePatternFile(source, 23, kSmallFile);
    const QString id = QStringLiteral("e2e-cancel-first");
    initSelf(kAllPaths);
    transfer = hub.RcvFile(target, kSmallFile, kPeer, kPeerPort, id, key);
    EventRecorder events(transfer.get());
    // Cancelled right after RcvFile and before the peer starts, so the tunnel is never ready while
    // the offer is alive.
    transfer->Cancel();
    startPeer(peerOptions(QStringLiteral("send"), source, id, kAllPaths));
    EXPECT_TRUE(testing_support::waitUntil([&] { return cleanedUpAt >= 0; }, kWaitMs));
    // Runs a further stretch of nominal time, so that a late Done, Error or file would still be
    // caught.
    testing_support::runFor(kQuietMs);
    EXPECT_FALSE(events.any());
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(peerSaid(QStringLiteral("LASTBYTE")));
    EXPECT_FALSE(peerSaid(QStringLiteral("DONE")));
    EXPECT_FALSE(peerSaid(QStringLiteral("ERROR")));
}

TEST_F(TransferEndToEnd, AReceiverCancellingMidWayLeavesTheSenderWithoutDone) {
    const QString source = folder + QStringLiteral("/source.bin");
    const QString target = folder + QStringLiteral("/partial.bin");
    transfer_test::WritePatternFile(source, 24, kBigFile);
    const QString id = QStringLiteral("e2e-cancel-midway");
    initSelf(kAllPaths);
    transfer = hub.SendFile(source, kPeer, kPeerPort, id, key);
    EventRecorder events(transfer.get());
    TransferOptions o = peerOptions(QStringLiteral("receive"), target, id, kAllPaths);
    o.size = kBigFile;
    // The peer cancels once it has received at least 64 KiB, well short of the full file.
    o.cancelAfterBytes = 64 * 1024;
    startPeer(o);
    ASSERT_FALSE(peerLine(QStringLiteral("CANCELLED")).isEmpty());
    // The sender's local connection closes with the tunnel's: its clean-up closes the tunnel.
    ASSERT_TRUE(testing_support::waitUntil([&] { return cleanedUpAt >= 0 && tunnelClosed(id); }, kWaitMs));
    testing_support::runFor(kQuietMs);
    EXPECT_FALSE(events.any());
    EXPECT_LT(transfer->Progress(), kBigFile);
    EXPECT_LT(transfer->Prcnt(), 100);
    EXPECT_FALSE(peerSaid(QStringLiteral("DONE")));
    EXPECT_FALSE(peerSaid(QStringLiteral("ERROR")));
    EXPECT_LT(QFile(target).size(), kBigFile);
}

TEST_F(TransferEndToEnd, AFileDeletedAfterTheOfferEndsWithNotFoundOnBothSides) {
    const QString source = folder + QStringLiteral("/deleted.bin");
    const QString target = folder + QStringLiteral("/wanted.bin");
    transfer_test::WritePatternFile(source, 25, kSmallFile);
    const QString id = QStringLiteral("e2e-deleted");
    initSelf(kAllPaths);
    transfer = hub.SendFile(source, kPeer, kPeerPort, id, key);
    EventRecorder events(transfer.get());
    // The file is removed after SendFile has accepted the offer, so the miss shows up only when
    // the peer asks for it.
    ASSERT_TRUE(QFile::remove(source));
    TransferOptions o = peerOptions(QStringLiteral("receive"), target, id, kAllPaths);
    o.size = kSmallFile;
    startPeer(o);
    const QString error = peerLine(QStringLiteral("ERROR "));
    // The third field of the peer's ERROR line is the code.
    EXPECT_EQ(error.section(QLatin1Char(' '), 2), QStringLiteral("404"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return events.any(); }, kWaitMs));
    // This side must report the same 404 exactly once.
    EXPECT_EQ(events.errors, QList<int>{404});
    EXPECT_EQ(events.done, 0);
    EXPECT_FALSE(QFile::exists(target));
    testing_support::runFor(kQuietMs);
    EXPECT_FALSE(peerSaid(QStringLiteral("DONE")));
    EXPECT_EQ(events.done, 0);
}

}  // namespace
