// One transfer object with the tunnel left out: the sending side answers a local
// client directly at its HTTP port, the receiving side fetches from a local server
// as if the tunnel had become ready. Times are nominal (fast clock); a timer never
// fires early, so "not before" bounds hold on any machine.
#include "HttpTestKit.h"

#include "filetransfer/CFileTransfer.h"
#include "filetransfer/Types.h"
#include "filetransfer/XferGlobals.h"
#include "filetransfer/Xferhub.h"

#include "platform/Clock.h"
#include "platform/HttpDownload.h"
#include "platform/HttpFileServer.h"
#include "platform/Util.h"
#include "support/LoopLag.h"
#include "support/TestSupport.h"
#include "tunnels/CTMngr2.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using transfer_test::EventRecorder;
using transfer_test::RawHttpClient;
using xferhub::CFileTransfer;

namespace {

// The local address every server and client in these tests binds to; SetUp also makes it the
// library's local IP, so the transfers take it as their own address.
const QString kSelf = QStringLiteral("127.0.0.94");
const QString kPeer = QStringLiteral("127.0.0.98");  // nothing listens there
// Used twice: as the hub's own listening port in SetUp and as the peer port handed to every
// SendFile and RcvFile.
constexpr int kPeerPort = 9213;
// Nothing here waits on a tunnel, and the transfer's ending timers are waited out on
// purpose; the one limit that must not run out has a test of its own speed.
constexpr double kSpeed = 20;
// Slack for lower bounds. At speed 20, one real millisecond is 20 nominal ones, so 21 covers a
// clock reading that lags by one grain; bounds read as "at least X - kGrainMs".
constexpr int kGrainMs = int(kSpeed) + 1;  // one real millisecond of the clock, in nominal time
constexpr int kWaitMs = 1200000;  // a limit for failures only: one real minute
// 1048576 + 5 = 1048581 bytes, so the body ends in a partial chunk for any power-of-two buffer
// size.
constexpr int kFileBytes = 1024 * 1024 + 5;
// Long enough for any timer of a transfer to have run: its whole ending and clean-up.
constexpr int kPastTheEndMs = CFileTransfer::kServedTailMs + CFileTransfer::kDoneDelayMs + CFileTransfer::kCleanUpMs;
constexpr int kSettleMs = 1000;      // lets a request that should not happen arrive
constexpr int kNeverReadyMs = 30000; // a tunnel that never comes, watched this long

// A library log line with the nominal time it was seen, so tests can measure the delay between a
// log line and an event.
struct LogLine {
    qint64 at;
    QString text;
};

// Each test gets a fresh fixture: a fast clock, kSelf as the local IP, a recorded log, an empty
// folder, and a hub started on kSelf with a fresh key.
class CFileTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Nominal time runs 20 times faster for the whole test. It is held in an optional so that
        // TearDown can end it after the other settings are restored.
        m_speed.emplace(kSpeed);
        Nodrix::Util::SetLocalIPOverride(Nodrix::Util::TextToIP(kSelf));
        // Every library log line is kept with its nominal time. Any line reported under a
        // different application name fails the test.
        xferhub::Types::SetLogObserver([this](const QString& app, const QString& text) {
            EXPECT_EQ(app, QStringLiteral("Fanlow"));
            log.append({testing_support::nowMs(), text});
        });
        folder = testing_support::freshFolder(QStringLiteral("cfiletransfer"));
        // The last argument is the path set. WebRelayTunnels passes kAllPaths (255) there; these
        // tests give 0.
        hub.Init(kSelf, kPeerPort, QStringLiteral("Error"), Brumel::CTMngr2::kRelayPort, 0);
        // The same key goes to every transfer the test starts.
        key = hub.GetRandomKey();
    }
    // Undoes SetUp in reverse. The observer goes first, so no late line reaches the log of a
    // finished fixture, and the clock speed is restored last.
    void TearDown() override {
        xferhub::Types::SetLogObserver({});
        xferhub::ReleaseTunnelManager();
        Nodrix::Util::SetLocalIPOverride(std::nullopt);
        m_speed.reset();
    }

    // When the last body byte of the transfer's server went out, or a moment before.
    void watchLastByte(CFileTransfer& t) {
        // The sending transfer's own HTTP server is its child object. An ASSERT inside a void
        // helper leaves only the helper, so the test itself carries on after a failure here.
        auto* server = t.findChild<platform::HttpFileServer*>();
        ASSERT_NE(server, nullptr);
        transfer_test::WatchLastByteSent(server, &lastByteAt);
    }
    // Calls the ready callback as the tunnel would, towards a local server at `port`.
    void readyAt(CFileTransfer& t, int port) {
        // The local port is set before the ready call, since the fetch goes to it. The client
        // object exists only after InReady, so it is looked up afterwards.
        t.setIPort(port);
        t.InReady(QVariant(), port);
        auto* client = t.findChild<platform::HttpDownload*>();
        ASSERT_NE(client, nullptr);
        transfer_test::WatchClientDone(client, &clientDoneAt);
    }
    // The nominal time of the first line whose whole text equals text, or -1 if there is none;
    // partial matches do not count.
    qint64 loggedAt(const QString& text) const {
        for (const LogLine& l : log)
            if (l.text == text) return l.at;
        return -1;
    }
    int countLogged(const QString& text) const {
        int n = 0;
        for (const LogLine& l : log) n += l.text == text ? 1 : 0;
        return n;
    }
    // A sender asked for a small file by a client that has stopped reading: all of
    // it fits in the connection's buffers, so Done comes while the client is connected.
    struct StalledReader {
        std::shared_ptr<CFileTransfer> t;
        std::unique_ptr<EventRecorder> events;
        std::unique_ptr<RawHttpClient> client;
    };
    // Returns the transfer, its recorder and the client together, so all three live as long as the
    // caller keeps the result.
    StalledReader serveToAStalledReader(const QString& id) {
        const QString path = folder + QLatin1Char('/') + id + QStringLiteral(".bin");
        transfer_test::WritePatternFile(path, 20, 16 * 1024);
        StalledReader r;
        r.t = hub.SendFile(path, kPeer, kPeerPort, id, key);
        // The recorder is attached before the GET is sent, so no event can come before it is
        // listening.
        r.events = std::make_unique<EventRecorder>(r.t.get());
        r.client = std::make_unique<RawHttpClient>(kSelf);
        // Reading is paused before connecting, so the client takes no byte at any point.
        r.client->pauseReading();
        EXPECT_TRUE(r.client->connectTo(QHostAddress(kSelf), quint16(r.t->Port()), kWaitMs));
        r.client->send("GET / HTTP/1.1\r\n\r\n");
        return r;
    }
    // An HTTP server on kSelf at a port the system picks (0). fill sets each response, and each
    // request counts in localRequests. readyAt points a receiving transfer here.
    std::unique_ptr<platform::HttpFileServer> localServer(const std::function<void(platform::HttpServerRequest&)>& fill) {
        auto server = std::make_unique<platform::HttpFileServer>();
        server->setLocalAddress(QHostAddress(kSelf));
        server->setLocalPort(0);
        platform::HttpFileServer* s = server.get();
        // The raw pointer s stays valid as long as the returned server lives, and the connection
        // dies with it.
        QObject::connect(s, &platform::HttpFileServer::RequestDone, [s, fill, this](int user, int index) {
            ++localRequests;
            fill(*s->Request(user, index));
            s->SendResponse(user);
        });
        server->Listen();
        return server;
    }

    // Empty before SetUp and after TearDown.
    std::optional<platform::ClockSpeedScope> m_speed;
    // Collects the texts of the library's dialogs; most tests expect none.
    testing_support::DialogRecorder dialogs;
    xferhub::Xferhub hub;
    QString folder;
    QByteArray key;
    QList<LogLine> log;
    // Both stay -1 until the watcher set by watchLastByte or readyAt records a time.
    qint64 lastByteAt = -1;
    qint64 clientDoneAt = -1;
    int localRequests = 0;
};

// Rounding is to the nearest value, with halves going to the even one: 1/8 is 12.5 → 12, 3/8 is
// 37.5 → 38, 1/200 is 0.5 → 0, 3/200 is 1.5 → 2, 199/200 is 99.5 → 100.
TEST(CFileTransferPercent, RoundsHalvesToEvenAndNeverOverflows) {
    const struct {
        qint64 position, total;
        int percent;
    } cases[] = {
        {1, 8, 12},  {3, 8, 38},  {5, 8, 62},  {7, 8, 88},  {1, 200, 0},  {3, 200, 2},
        {30000000, 60000000, 50}, {0, 10, 0}, {10, 10, 100}, {199, 200, 100},
        {qint64(3) << 31, qint64(6) << 31, 50},                      // past 32 bits
        {qint64(1) << 55, (qint64(1) << 56) + 1, 50},                 // Position * 100 stays in 64 bits
        {(qint64(1) << 62) - 1, qint64(1) << 62, 100},
    };
    // In the last case, (2^62 - 1) × 100 does not fit in 64 bits, yet 100 is expected. Percent
    // therefore has to reach its result without that product.
    for (const auto& c : cases)
        EXPECT_EQ(CFileTransfer::Percent(c.position, c.total), c.percent) << c.position << " of " << c.total;
}

TEST_F(CFileTransferTest, SenderServesTheFileAndIsDoneSixSecondsAfterTheLastByte) {
    // The space in the name shows up unquoted in the content-disposition header checked below.
    const QString path = folder + QStringLiteral("/my holiday photo.bin");
    const QByteArray data = transfer_test::WritePatternFile(path, 11, kFileBytes);
    auto t = hub.SendFile(path, kPeer, kPeerPort, QStringLiteral("send-1"), key);
    ASSERT_NE(t, nullptr);
    EventRecorder events(t.get());
    watchLastByte(*t);
    // The server's port is picked at or above kFirstPortBase; a later test fills that range.
    EXPECT_GE(t->Port(), CFileTransfer::kFirstPortBase);
    EXPECT_TRUE(t->bEncode());
    EXPECT_EQ(t->TunnelId(), QStringLiteral("send-1"));
    EXPECT_GE(loggedAt(QStringLiteral("DoStart...")), 0);
    EXPECT_GE(loggedAt(QStringLiteral("Start Fanlow: ") + QString::number(t->Port())), 0);

    RawHttpClient client(kSelf);
    ASSERT_TRUE(client.connectTo(QHostAddress(kSelf), quint16(t->Port()), kWaitMs));
    client.send("GET /some/other/path HTTP/1.1\r\n\r\n");  // any path gets the file
    // The client counts only body bytes, so it waits until the whole file has arrived past the
    // head.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return RawHttpClient::BodyOf(client.received()).size() >= kFileBytes; }, kWaitMs));
    const QByteArray response = client.received();
    EXPECT_TRUE(RawHttpClient::HeadOf(response).startsWith("HTTP/1.1 200 OK"));
    EXPECT_EQ(RawHttpClient::HeaderOf(response, "Content-type"), "application/x-msdownload");
    EXPECT_EQ(RawHttpClient::HeaderOf(response, "content-disposition"), "attachment; filename=my holiday photo.bin");
    EXPECT_EQ(RawHttpClient::HeaderOf(response, "expires"), "0");
    EXPECT_TRUE(RawHttpClient::BodyOf(response) == data);

    ASSERT_TRUE(testing_support::waitUntil([&] { return events.any(); }, kWaitMs));
    ASSERT_GE(lastByteAt, 0);
    EXPECT_EQ(events.done, 1);
    EXPECT_TRUE(events.errors.isEmpty());
    // Done comes no earlier than the served tail plus the done delay after the last byte went out,
    // less one grain.
    EXPECT_GE(events.doneAt - lastByteAt, CFileTransfer::kServedTailMs + CFileTransfer::kDoneDelayMs - kGrainMs);
    EXPECT_EQ(t->Prcnt(), 100);
    EXPECT_EQ(t->Progress(), kFileBytes);

    // Once the receiver has left, the clean-up closes the tunnel five seconds after
    // Done and takes the server down.
    client.abort();
    ASSERT_TRUE(testing_support::waitUntil([&] { return loggedAt(QStringLiteral("End File Transfer")) >= 0; }, kWaitMs));
    // The tunnel is closed only a full clean-up delay after Done.
    EXPECT_GE(loggedAt(QStringLiteral("End File Transfer")) - events.doneAt, CFileTransfer::kCleanUpMs - kGrainMs);
    EXPECT_FALSE(t->findChild<platform::HttpFileServer*>()->IsListening());
    // This outlasts every ending timer, which shows that Done is not raised a second time.
    testing_support::runFor(kPastTheEndMs);
    EXPECT_EQ(events.done, 1);
    EXPECT_TRUE(dialogs.texts().isEmpty());
}

// Here the server itself closes after the body, because of Connection: close. Done must still come
// once, after the same delays.
TEST_F(CFileTransferTest, SenderWhoseReceiverLeftAfterTheLastByteIsDoneOnce) {
    const QString path = folder + QStringLiteral("/f.bin");
    transfer_test::WritePatternFile(path, 12, kFileBytes);
    auto t = hub.SendFile(path, kPeer, kPeerPort, QStringLiteral("send-2"), key);
    EventRecorder events(t.get());
    watchLastByte(*t);
    RawHttpClient client(kSelf);
    ASSERT_TRUE(client.connectTo(QHostAddress(kSelf), quint16(t->Port()), kWaitMs));
    client.send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(client.waitClosed(kWaitMs));
    ASSERT_TRUE(testing_support::waitUntil([&] { return events.any(); }, kWaitMs));
    EXPECT_GE(events.doneAt - lastByteAt, CFileTransfer::kServedTailMs + CFileTransfer::kDoneDelayMs - kGrainMs);
    testing_support::runFor(kPastTheEndMs);
    EXPECT_EQ(events.done, 1);
    EXPECT_TRUE(events.errors.isEmpty());
}

TEST_F(CFileTransferTest, SenderKeepsTheTunnelWhileItsReceiverIsStillReading) {
    // Done comes long before a slow receiver has read the file, but the clean-up
    // must not cut the rest off: the limit of that wait outlasts a stall here.
    platform::ClockSpeedScope safe(testing_support::fastestSpeedFor(CFileTransfer::kClientWaitLimitMs));
    StalledReader reader = serveToAStalledReader(QStringLiteral("send-slow"));
    const auto& t = reader.t;
    const EventRecorder& events = *reader.events;
    RawHttpClient& client = *reader.client;
    ASSERT_TRUE(testing_support::waitUntil([&] { return events.any(); }, kWaitMs));
    EXPECT_EQ(events.done, 1);
    // The clean-up falls due kCleanUpMs after Done. Twice that has passed with the client still
    // connected, yet no End line appears.
    testing_support::runFor(CFileTransfer::kCleanUpMs * 2);
    EXPECT_EQ(countLogged(QStringLiteral("End File Transfer")), 0);
    EXPECT_TRUE(t->findChild<platform::HttpFileServer*>()->IsListening());

    // Once the client leaves, the clean-up that was waiting closes the tunnel exactly once.
    client.abort();
    ASSERT_TRUE(testing_support::waitUntil([&] { return countLogged(QStringLiteral("End File Transfer")) == 1; },
                                           kWaitMs));
    EXPECT_FALSE(t->findChild<platform::HttpFileServer*>()->IsListening());
    EXPECT_EQ(events.done, 1);
}

TEST_F(CFileTransferTest, SenderWaitsForAReceiverThatNeverLeavesOnlyUpToItsLimit) {
    // Measures the loop's stalls so they can be added to the upper bound below.
    testing_support::LoopLag lag;  // room in the upper bound for a loaded machine's stalls
    StalledReader reader = serveToAStalledReader(QStringLiteral("send-held"));
    const auto& t = reader.t;
    const EventRecorder& events = *reader.events;
    ASSERT_TRUE(testing_support::waitUntil([&] { return events.done == 1; }, kWaitMs));
    // The clean-up is due kCleanUpMs after Done; from then on it waits at most the limit.
    const qint64 cleanUpDue = events.doneAt + CFileTransfer::kCleanUpMs;
    ASSERT_TRUE(testing_support::waitUntil([&] { return loggedAt(QStringLiteral("End File Transfer")) >= 0; },
                                           kWaitMs));
    const qint64 closedAt = loggedAt(QStringLiteral("End File Transfer"));
    // The close falls 60000 after the clean-up is due, at the earliest. The upper bound adds one
    // more clean-up delay, 50 grains (1050), and the measured lag.
    EXPECT_GE(closedAt - cleanUpDue, 60000 - kGrainMs);
    EXPECT_LE(closedAt - cleanUpDue, 60000 + CFileTransfer::kCleanUpMs + kGrainMs * 50 + lag.nominalMs());
    // The close for a reader that never leaves is logged once, with its own text.
    EXPECT_EQ(countLogged(QStringLiteral("Receiver still connected, closing")), 1);
    EXPECT_FALSE(t->findChild<platform::HttpFileServer*>()->IsListening());
    EXPECT_EQ(events.done, 1);
    EXPECT_TRUE(events.errors.isEmpty());
}

// The file vanishes after SendFile but before the GET, so the server finds nothing to send.
TEST_F(CFileTransferTest, SenderWhoseFileWasDeletedAnswers404AndEndsWithAnError) {
    const QString path = folder + QStringLiteral("/gone.bin");
    transfer_test::WritePatternFile(path, 13, 1000);
    auto t = hub.SendFile(path, kPeer, kPeerPort, QStringLiteral("send-3"), key);
    EventRecorder events(t.get());
    watchLastByte(*t);
    ASSERT_TRUE(QFile::remove(path));
    RawHttpClient client(kSelf);
    ASSERT_TRUE(client.connectTo(QHostAddress(kSelf), quint16(t->Port()), kWaitMs));
    client.send("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(client.waitClosed(kWaitMs));
    EXPECT_TRUE(RawHttpClient::HeadOf(client.received()).startsWith("HTTP/1.1 404 Not Found"));
    EXPECT_EQ(RawHttpClient::BodyOf(client.received()),
              "<HTML>The file has been deleted or does not exists!</HTML>");
    ASSERT_TRUE(testing_support::waitUntil([&] { return events.any(); }, kWaitMs));
    EXPECT_EQ(events.errors, QList<int>{404});
    EXPECT_EQ(events.done, 0);
    // An error waits only for the served tail, with no done delay, unlike Done.
    EXPECT_GE(events.errorAt - lastByteAt, CFileTransfer::kServedTailMs - kGrainMs);
    EXPECT_EQ(t->Prcnt(), 0);
    testing_support::runFor(kPastTheEndMs);
    EXPECT_EQ(events.done, 0);
    EXPECT_EQ(events.errors.size(), 1);
}

TEST_F(CFileTransferTest, APortInUseMovesTheServerToTheNextFreePort) {
    // Every port the first try can pick is taken.
    std::vector<std::unique_ptr<QTcpServer>> taken;
    // Every port of the first range is occupied on all IPv4 addresses. A port already busy
    // elsewhere fails to listen here but is taken all the same. The vector keeps the listeners
    // until the test ends.
    for (int port = CFileTransfer::kFirstPortBase; port < CFileTransfer::kFirstPortBase + CFileTransfer::kPortSpan;
         ++port) {
        auto s = std::make_unique<QTcpServer>();
        s->listen(QHostAddress::AnyIPv4, quint16(port));
        taken.push_back(std::move(s));
    }
    const QString path = folder + QStringLiteral("/p.bin");
    const QByteArray data = transfer_test::WritePatternFile(path, 14, 2000);
    auto t = hub.SendFile(path, kPeer, kPeerPort, QStringLiteral("send-4"), key);
    // With the whole span busy, the server moves to the first port past the span that it can get.
    EXPECT_GE(t->Port(), CFileTransfer::kFirstPortBase + CFileTransfer::kPortSpan);
    EXPECT_GE(loggedAt(QStringLiteral("Start Fanlow: ") + QString::number(t->Port())), 0);
    RawHttpClient client(kSelf);
    ASSERT_TRUE(client.connectTo(QHostAddress(kSelf), quint16(t->Port()), kWaitMs));
    client.send("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(client.waitClosed(kWaitMs));
    EXPECT_TRUE(RawHttpClient::BodyOf(client.received()) == data);
}

TEST_F(CFileTransferTest, ACancelledOfferNeverStartsSendingLater) {
    const QString path = folder + QStringLiteral("/c.bin");
    transfer_test::WritePatternFile(path, 15, 2000);
    auto t = hub.SendFile(path, kPeer, kPeerPort, QStringLiteral("send-5"), key);
    EventRecorder events(t.get());
    auto* server = t->findChild<platform::HttpFileServer*>();
    ASSERT_TRUE(server->IsListening());
    // Cancel stops the listener at once. The calls that follow each refuse with a dialog and
    // restart nothing.
    t->Cancel();
    EXPECT_FALSE(server->IsListening());
    EXPECT_FALSE(t->Start(key));
    t->DoStart();
    t->SendFile(path, kPeer, kPeerPort, key, QStringLiteral("send-5"));
    EXPECT_FALSE(server->IsListening());
    for (platform::HttpFileServer* s : t->findChildren<platform::HttpFileServer*>()) EXPECT_FALSE(s->IsListening());
    const QStringList texts = dialogs.texts();
    // Start and DoStart both report as "CFileTransfer.Start(", which makes two of those texts plus
    // one from SendFile.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("CFileTransfer.Start(")));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("CFileTransfer.Start(")));
    EXPECT_TRUE(texts[2].startsWith(QStringLiteral("CFileTransfer.SendFile(")));
    for (const QString& text : texts) EXPECT_TRUE(text.endsWith(QStringLiteral("The transfer has been cancelled")));
    testing_support::runFor(kPastTheEndMs);
    EXPECT_FALSE(events.any());
    // The cancel's own close is the only End line, even after every timer has run.
    EXPECT_EQ(countLogged(QStringLiteral("End File Transfer")), 1);
}

// Start and SendFile on a transfer that is already sending refuse with a dialog each. The port and
// the file served stay as they were.
TEST_F(CFileTransferTest, ASecondStartOfASendingTransferChangesNothing) {
    const QString path = folder + QStringLiteral("/twice.bin");
    const QByteArray data = transfer_test::WritePatternFile(path, 16, 3000);
    auto t = hub.SendFile(path, kPeer, kPeerPort, QStringLiteral("send-6"), key);
    const int port = t->Port();
    EXPECT_FALSE(t->Start(key));
    t->SendFile(path, kPeer, kPeerPort, key, QStringLiteral("send-6"));
    EXPECT_EQ(t->Port(), port);
    EXPECT_EQ(dialogs.texts().size(), 2);
    RawHttpClient client(kSelf);
    ASSERT_TRUE(client.connectTo(QHostAddress(kSelf), quint16(port), kWaitMs));
    client.send("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(client.waitClosed(kWaitMs));
    EXPECT_TRUE(RawHttpClient::BodyOf(client.received()) == data);
}

TEST_F(CFileTransferTest, ReceiverWritesTheFileAndIsDoneTwoSecondsAfterItsClient) {
    const QString source = folder + QStringLiteral("/source.bin");
    const QByteArray data = transfer_test::WritePatternFile(source, 17, kFileBytes);
    auto server = localServer([source](platform::HttpServerRequest& r) { r.SetResponseFile(source); });
    const QString target = folder + QStringLiteral("/target.bin");
    auto t = hub.RcvFile(target, kFileBytes, kPeer, kPeerPort, QStringLiteral("rcv-1"), key);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->FileName(), target);
    EXPECT_EQ(t->Size(), kFileBytes);
    EXPECT_EQ(t->TunnelId(), QStringLiteral("rcv-1"));
    // The incoming side has a local port before the ready call; WebRelayTunnels::receive treats 0
    // here as a failure to open.
    EXPECT_GT(t->iPort(), 0);
    EventRecorder events(t.get());
    readyAt(*t, server->LocalPort());
    t->InReady(QVariant(), 0);  // a repeated ready call fetches nothing more

    ASSERT_TRUE(testing_support::waitUntil([&] { return events.any(); }, kWaitMs));
    ASSERT_GE(clientDoneAt, 0);
    EXPECT_EQ(events.done, 1);
    // The receiver's Done comes the fetched tail plus the done delay after its client finished.
    EXPECT_GE(events.doneAt - clientDoneAt, CFileTransfer::kFetchedTailMs + CFileTransfer::kDoneDelayMs - kGrainMs);
    // One request in all, which shows the repeated ready call fetched nothing more.
    EXPECT_EQ(localRequests, 1);
    EXPECT_TRUE(transfer_test::ReadWholeFile(target) == data);
    EXPECT_EQ(t->Prcnt(), 100);
    EXPECT_EQ(t->Progress(), kFileBytes);
    EXPECT_EQ(t->findChild<platform::HttpDownload*>(), nullptr);  // released after the end

    ASSERT_TRUE(testing_support::waitUntil([&] { return loggedAt(QStringLiteral("End File Transfer")) >= 0; }, kWaitMs));
    EXPECT_GE(loggedAt(QStringLiteral("End File Transfer")) - events.doneAt, CFileTransfer::kCleanUpMs - kGrainMs);
    EXPECT_TRUE(dialogs.texts().isEmpty());

    // The file is free again for a later transfer.
    EXPECT_NE(hub.RcvFile(target, kFileBytes, kPeer, kPeerPort, QStringLiteral("rcv-1-again"), key), nullptr);
}

// The sender's not-found page must not overwrite a file that already sits at the target.
TEST_F(CFileTransferTest, ReceiverGivenTheNotFoundPageEndsWithAnErrorAndKeepsTheFile) {
    auto server = localServer([](platform::HttpServerRequest& r) {
        r.StatusCode = 404;
        r.ResponseText = QStringLiteral("<HTML>The file has been deleted or does not exists!</HTML>");
    });
    const QString target = folder + QStringLiteral("/existing.txt");
    transfer_test::WriteWholeFile(target, "precious");
    auto t = hub.RcvFile(target, 10, kPeer, kPeerPort, QStringLiteral("rcv-2"), key);
    EventRecorder events(t.get());
    readyAt(*t, server->LocalPort());
    ASSERT_TRUE(testing_support::waitUntil([&] { return events.any(); }, kWaitMs));
    EXPECT_EQ(events.errors, QList<int>{404});
    EXPECT_GE(events.errorAt - clientDoneAt, CFileTransfer::kFetchedTailMs - kGrainMs);
    // The test expects 100 here even though the transfer ended in an error.
    EXPECT_EQ(t->Prcnt(), 100);
    EXPECT_EQ(transfer_test::ReadWholeFile(target), "precious");
    testing_support::runFor(kPastTheEndMs);
    EXPECT_EQ(events.done, 0);
    EXPECT_EQ(events.errors.size(), 1);
}

TEST_F(CFileTransferTest, ReceiverStopsAndFailsWhenTheSenderServesMoreThanOffered) {
    const QString source = folder + QStringLiteral("/longer.bin");
    transfer_test::WritePatternFile(source, 21, kFileBytes);
    auto server = localServer([source](platform::HttpServerRequest& r) { r.SetResponseFile(source); });
    // Each offered size is smaller than the body of kFileBytes, from 0 up to one byte short.
    const qint64 offered[] = {0, 1000, kFileBytes - 1};
    for (const qint64 size : offered) {
        SCOPED_TRACE(size);
        // Each case takes its own target and id, since a file or an id can be received by only one
        // transfer at a time.
        const QString target = folder + QStringLiteral("/shorter-") + QString::number(size) + QStringLiteral(".bin");
        auto t = hub.RcvFile(target, size, kPeer, kPeerPort, QStringLiteral("rcv-long-") + QString::number(size), key);
        EventRecorder events(t.get());
        readyAt(*t, server->LocalPort());
        ASSERT_TRUE(testing_support::waitUntil([&] { return events.any(); }, kWaitMs));
        EXPECT_EQ(events.errors, QList<int>{platform::HttpDownload::kErrorBodyTooLong});
        EXPECT_EQ(events.done, 0);
        // Neither the file written nor the progress goes past the offered size.
        EXPECT_LE(QFile(target).size(), size);
        EXPECT_LE(t->Progress(), size);
    }
}

TEST_F(CFileTransferTest, ReceiverWithoutAKnownSizeTakesTheWholeBody) {
    const QString source = folder + QStringLiteral("/unsized.bin");
    const QByteArray data = transfer_test::WritePatternFile(source, 23, kFileBytes);
    auto server = localServer([source](platform::HttpServerRequest& r) { r.SetResponseFile(source); });
    // No size, and a size past 31 bits as a 32-bit field shows it.
    for (const qint64 size : {CFileTransfer::kSizeUnknown, qint64(qint32(quint32(3) << 30))}) {
        SCOPED_TRACE(size);
        // -size makes the names differ; for the second case it gives 1073741824.
        const QString target = folder + QStringLiteral("/unsized-") + QString::number(-size) + QStringLiteral(".bin");
        auto t = hub.RcvFile(target, size, kPeer, kPeerPort, QStringLiteral("rcv-unsized-") + QString::number(-size), key);
        EventRecorder events(t.get());
        readyAt(*t, server->LocalPort());
        ASSERT_TRUE(testing_support::waitUntil([&] { return events.any(); }, kWaitMs));
        EXPECT_EQ(events.done, 1);
        EXPECT_TRUE(transfer_test::ReadWholeFile(target) == data);
    }
}

TEST_F(CFileTransferTest, ReceiverWhoseRequestFindsNoListenerEndsWithTheClientsError) {
    // The ready callback also comes when no path can be tried: the request fails.
    const QString target = folder + QStringLiteral("/never.bin");
    auto t = hub.RcvFile(target, 10, kPeer, kPeerPort, QStringLiteral("rcv-3"), key);
    EventRecorder events(t.get());
    // With no local port, the client's request finds nothing to connect to. The error it ends with
    // is non-zero, and no file gets created.
    t->setIPort(0);
    t->InReady(QVariant(), 9);
    ASSERT_TRUE(testing_support::waitUntil([&] { return events.any(); }, kWaitMs));
    ASSERT_EQ(events.errors.size(), 1);
    EXPECT_NE(events.errors[0], 0);
    EXPECT_FALSE(QFile::exists(target));
}

// A claim on a file path or on an id blocks any second RcvFile until the first transfer ends.
TEST_F(CFileTransferTest, OneFileOrOneIdIsReceivedByOneTransferAtATime) {
    const QString target = folder + QStringLiteral("/one.bin");
    auto first = hub.RcvFile(target, 10, kPeer, kPeerPort, QStringLiteral("rcv-4"), key);
    ASSERT_NE(first, nullptr);
    const struct {
        QString file;
        QString id;
    } clashes[] = {
        {target, QStringLiteral("rcv-4b")},
        {folder + QStringLiteral("/./one.bin"), QStringLiteral("rcv-4c")},
        {folder + QStringLiteral("/other.bin"), QStringLiteral("rcv-4")},
    };
    for (const auto& c : clashes) {
        dialogs.clear();
        EXPECT_EQ(hub.RcvFile(c.file, 10, kPeer, kPeerPort, c.id, key), nullptr) << c.file.toStdString();
        ASSERT_EQ(dialogs.texts().size(), 1);
        EXPECT_TRUE(dialogs.texts()[0].startsWith(QStringLiteral("Xferhub.RcvFile(")));
        EXPECT_TRUE(dialogs.texts()[0].endsWith(QStringLiteral("The file is already being received")));
    }
    // The same object cannot be started twice either.
    dialogs.clear();
    // A second Receive on a running object is refused with a dialog and keeps the first target.
    first->Receive(folder + QStringLiteral("/elsewhere.bin"), 10, kPeer, kPeerPort, QStringLiteral("rcv-4d"), key);
    EXPECT_EQ(first->FileName(), target);
    EXPECT_EQ(dialogs.texts().size(), 1);

    first->Cancel();
    // Cancel releases both the target and the id.
    EXPECT_NE(hub.RcvFile(target, 10, kPeer, kPeerPort, QStringLiteral("rcv-4"), key), nullptr);
}

// Without a ready call, the transfer raises no event and closes nothing, at least for
// kNeverReadyMs.
TEST_F(CFileTransferTest, ATransferWhoseTunnelNeverBecomesReadyStaysSilent) {
    auto t = hub.RcvFile(folder + QStringLiteral("/quiet.bin"), 10, kPeer, kPeerPort, QStringLiteral("rcv-5"), key);
    EventRecorder events(t.get());
    testing_support::runFor(kNeverReadyMs);
    EXPECT_FALSE(events.any());
    EXPECT_EQ(countLogged(QStringLiteral("End File Transfer")), 0);
}

TEST_F(CFileTransferTest, CancelStopsEverythingAndRaisesNothing) {
    const QString source = folder + QStringLiteral("/source.bin");
    // 16 MiB keeps the fetch running long enough for the case that cancels midway.
    constexpr qint64 kSourceBytes = 16 * 1024 * 1024;
    transfer_test::WritePatternFile(source, 18, kSourceBytes);
    auto server = localServer([source](platform::HttpServerRequest& r) { r.SetResponseFile(source); });
    struct Case {
        const char* name;
        bool ready;         // the fetch ran
        bool midway;        // some of the body arrived before the cancel
        bool waitForEnd;    // its client finished before the cancel
    } cases[] = {{"before ready", false, false, false},
                 {"while fetching", true, true, false},
                 {"after the client finished", true, false, true}};
    int n = 0;
    for (const Case& c : cases) {
        // The fixture lasts across the loop, so each case resets its own log and client time.
        log.clear();
        clientDoneAt = -1;
        const QString id = QStringLiteral("rcv-6-") + QString::number(++n);
        auto t = hub.RcvFile(folder + QStringLiteral("/cancel-") + id, kSourceBytes, kPeer, kPeerPort, id, key);
        EventRecorder events(t.get());
        if (c.ready) readyAt(*t, server->LocalPort());
        if (c.midway) {
            ASSERT_TRUE(testing_support::waitUntil([&] { return t->Progress() > 0; }, kWaitMs));
        }
        if (c.waitForEnd) {
            ASSERT_TRUE(testing_support::waitUntil([&] { return clientDoneAt >= 0; }, kWaitMs));
        }
        const int requestsBefore = localRequests;
        t->Cancel();
        // Cancel stops every client right away, without waiting for a timer.
        for (platform::HttpDownload* d : t->findChildren<platform::HttpDownload*>()) {
            EXPECT_FALSE(d->Busy()) << c.name;
        }
        testing_support::runFor(kPastTheEndMs);
        EXPECT_FALSE(events.any()) << c.name;
        EXPECT_EQ(countLogged(QStringLiteral("End File Transfer")), 1) << c.name;
        // A late ready call after the cancel starts nothing.
        const qsizetype clients = t->findChildren<platform::HttpDownload*>().size();
        // The ready call is made after the cancel; neither a new client nor a new request may
        // follow it.
        t->InReady(QVariant(), 0);
        EXPECT_EQ(t->findChildren<platform::HttpDownload*>().size(), clients) << c.name;
        testing_support::runFor(kSettleMs);
        EXPECT_EQ(localRequests, requestsBefore) << c.name;
    }
    EXPECT_TRUE(dialogs.texts().isEmpty());
}

// Each CleanUp restarts its timer. The second call, made at half the delay, moves the close to
// kCleanUpMs after itself.
TEST_F(CFileTransferTest, EveryCleanUpPushesTheClosingFurther) {
    auto t = hub.RcvFile(folder + QStringLiteral("/cu.bin"), 10, kPeer, kPeerPort, QStringLiteral("rcv-7"), key);
    t->CleanUp();
    testing_support::runFor(CFileTransfer::kCleanUpMs / 2);
    ASSERT_EQ(countLogged(QStringLiteral("End File Transfer")), 0);
    const qint64 second = testing_support::nowMs();
    t->CleanUp();
    ASSERT_TRUE(testing_support::waitUntil([&] { return loggedAt(QStringLiteral("End File Transfer")) >= 0; }, kWaitMs));
    EXPECT_GE(loggedAt(QStringLiteral("End File Transfer")) - second, CFileTransfer::kCleanUpMs - kGrainMs);
    // A clean-up after the tick closes a second time, finding nothing left.
    t->CleanUp();
    ASSERT_TRUE(testing_support::waitUntil([&] { return countLogged(QStringLiteral("End File Transfer")) == 2; },
                                           kWaitMs));
    EXPECT_TRUE(dialogs.texts().isEmpty());
}

// An empty id is logged with empty text after "TunnelId: ", and no End line follows.
TEST_F(CFileTransferTest, ACleanUpWithoutTunnelIdLogsTheEmptyId) {
    auto t = hub.RcvFile(folder + QStringLiteral("/noid.bin"), 10, kPeer, kPeerPort, QString(), key);
    t->CleanUp();
    ASSERT_TRUE(testing_support::waitUntil([&] { return loggedAt(QStringLiteral("TunnelId: ")) >= 0; }, kWaitMs));
    EXPECT_EQ(countLogged(QStringLiteral("End File Transfer")), 0);
}

TEST_F(CFileTransferTest, TheHolderMayLetGoInsideDone) {
    const QString source = folder + QStringLiteral("/source.bin");
    transfer_test::WritePatternFile(source, 19, 5000);
    auto server = localServer([source](platform::HttpServerRequest& r) { r.SetResponseFile(source); });
    auto t = hub.RcvFile(folder + QStringLiteral("/letgo.bin"), 5000, kPeer, kPeerPort, QStringLiteral("rcv-8"), key);
    // watch lets the test reach the object while t still holds it, and shows when the object has
    // been deleted after the reset inside the handler.
    QPointer<CFileTransfer> watch(t.get());
    bool done = false;
    QObject::connect(t.get(), &CFileTransfer::Done, [&] {
        done = true;
        t.reset();  // the last reference goes inside the event
    });
    readyAt(*watch, server->LocalPort());
    ASSERT_TRUE(testing_support::waitUntil([&] { return done; }, kWaitMs));
    // The object must be deleted after its last reference went inside Done, without crashing.
    ASSERT_TRUE(testing_support::waitUntil([&] { return watch.isNull(); }, kWaitMs));
    EXPECT_TRUE(dialogs.texts().isEmpty());
}

}  // namespace
