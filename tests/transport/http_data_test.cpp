// The HTTP data manager against a scripted HTTP responder on loopback. The clock is
// frozen and each test fires the manager's two timers itself after checking how they
// were set, so the pacing is checked exactly; the requests are real.
#include "RealTimeWait.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestSupport.h"

#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/TickTimer.h"
#include "transport/HttpBody.h"
#include "transport/HttpPayload.h"
#include "transport/PPacketMan.h"
#include "transport/TransportSettings.h"

#include <gtest/gtest.h>

using namespace testing_support;
using Pelorin::HttpBody;
using Pelorin::HttpPayload;
using Pelorin::PPacketMan;
using Response = ScriptedHttpServer::Response;

namespace {

const QString kGateway = QStringLiteral("127.0.1.51");
constexpr qint32 kSession = 7;

class HttpData : public ::testing::Test {
protected:
    void SetUp() override {
        auto& s = Pelorin::TransportSettings::instance();
        // The proxy fields live in a process-wide settings singleton, so they are cleared before
        // each test; a value left over by the firewall test would otherwise route every later post
        // through that proxy.
        for (QString* text : {&s.PROXYSERVER, &s.PROXYPORT, &s.PROXYLOGON, &s.PROXYPWD}) text->clear();
        ASSERT_TRUE(server.listen(kGateway));
        // From here on every post goes to the responder's port, whatever port the gateway address
        // would normally use.
        platform::HttpClient::SetPortOverride(server.port());
        // Each request is answered with the next scripted reply, so a test queues replies in the
        // order its posts will go out.
        server.respond = [this](const ScriptedHttpServer::Request&) { return nextReply(); };
        ppm = std::make_unique<PPacketMan>();
        // The two timers are found by object name; the tests drive them by emitting Timer by hand,
        // since the frozen clock never lets them run out.
        myTimer = ppm->findChild<Tickwell::TickTimer*>(QStringLiteral("myTimer"));
        timer2 = ppm->findChild<Tickwell::TickTimer*>(QStringLiteral("timer2"));
        ASSERT_TRUE(myTimer && timer2);
        QObject::connect(ppm.get(), &PPacketMan::DebugString, [this](const QString& s) { traces << s; });
        QObject::connect(ppm.get(), &PPacketMan::PacketReceived, [this](const QByteArray& p) { packets << p; });
        QObject::connect(ppm.get(), &PPacketMan::LostConnection, [this] { ++lost; });
        ppm->setCURRENTHTTP(kGateway);
    }
    void TearDown() override {
        // The manager is destroyed before the port override is removed, so any post it makes while
        // going away still targets the responder.
        ppm.reset();
        platform::HttpClient::SetPortOverride(std::nullopt);
    }

    Response nextReply() {
        // With an empty script the reply is code 0, which the manager handles as an exchange that
        // brought nothing; tests therefore queue only the replies that matter.
        return replies.isEmpty() ? Response::ok(HttpBody::replyText(HttpPayload::codeReply(0))) : replies.takeFirst();
    }
    static Response packetsReply(const QList<QByteArray>& list) {
        return Response::ok(HttpBody::replyText(HttpPayload::dataReply(list)));
    }

    void start() {
        // Every test starts here: the session id comes from this call, and the first poll must be
        // armed at 3 seconds.
        ppm->PreLogin2(kSession, 0, 0, 0);
        ASSERT_TRUE(myTimer->Enabled());
        ASSERT_EQ(myTimer->Interval(), 3000);
    }
    // The poll tick: one request, waited for until its Done has set the next timer.
    void poll() {
        ASSERT_TRUE(myTimer->Enabled());
        // The count is taken before the tick, so the wait below sees this tick's request and not
        // an earlier one.
        const int before = int(server.requests.size());
        emit myTimer->Timer(myTimer->Interval());
        // The request is real loopback traffic, so it is waited for in real time even though the
        // manager's clock stands still.
        ASSERT_TRUE(waitReal([&] { return server.requests.size() > before; }));
        // The request's completion arms timer2 to pick the reply up, or myTimer for a retry;
        // waiting for either keeps the next step from finding both timers off.
        ASSERT_TRUE(waitReal([&] { return timer2->Enabled() || myTimer->Enabled(); }));
    }
    // The pick-up tick, half a second after a reply.
    void pickUp() {
        ASSERT_TRUE(timer2->Enabled());
        ASSERT_EQ(timer2->Interval(), 500);
        // Firing timer2 hands the stored reply to the manager, which delivers its packets and arms
        // the next poll.
        emit timer2->Timer(timer2->Interval());
    }
    void exchange() {
        poll();
        pickUp();
    }
    HttpBody::Request lastRequest() const { return HttpBody::parseBody(server.requests.last().body); }
    // Both bounds are inclusive: any interval from 5000 to 10000 counts as the quick pace.
    bool quickPoll() const {
        // 5 seconds and a random part of up to 5 more.
        return myTimer->Enabled() && myTimer->Interval() >= 5000 && myTimer->Interval() <= 10000;
    }

    // At a thousandth of real speed even a one-second interval would take over 16 real minutes, so
    // only the hand-fired ticks ever move the manager on.
    platform::ClockSpeedScope frozen{0.001};
    DialogRecorder dialogs;
    ScriptedHttpServer server;
    // Consumed front first by nextReply, one reply per request.
    QList<Response> replies;
    std::unique_ptr<PPacketMan> ppm;
    Tickwell::TickTimer* myTimer = nullptr;
    Tickwell::TickTimer* timer2 = nullptr;
    QStringList traces;
    QList<QByteArray> packets;
    int lost = 0;
};

}  // namespace

// The first poll posts an empty data request; its trace text and the post body are checked byte
// for byte.
TEST_F(HttpData, FirstPollThreeSecondsAfterTheLogin) {
    start();
    EXPECT_TRUE(traces.contains(QStringLiteral("Id: 7")));
    poll();
    const QString body = QStringLiteral("data=100:BwAAAAAA\r\n");  // [7][0 packets]
    EXPECT_EQ(server.requests.last().body, body.toLatin1());
    EXPECT_EQ(server.requests.last().method, "POST");
    EXPECT_TRUE(traces.contains(QStringLiteral("# paquetes S: 0")));
    EXPECT_TRUE(traces.contains(QStringLiteral("Data Posted: ") + body));
    EXPECT_TRUE(traces.contains(QStringLiteral("Using Basic HTTP mode")));
    EXPECT_FALSE(myTimer->Enabled());  // nothing more until the reply is picked up
}

// SendPacket2 and SendPacket both feed one queue; a single poll empties it into one command-100
// post in the order sent.
TEST_F(HttpData, QueuedPacketsGoOutInOnePostInOrder) {
    start();
    const QByteArray a(10, 'a'), b(20, 'b');
    ppm->SendPacket2(99, a);
    ppm->SendPacket(b);
    poll();
    const HttpBody::Request r = lastRequest();
    EXPECT_EQ(r.cmd, 100);
    // 30 bytes of packet data plus the 10 bytes that dataRequest adds around them for these two
    // packets.
    EXPECT_EQ(r.payload.size(), 40);
    EXPECT_EQ(r.payload, HttpPayload::dataRequest(kSession, {a, b}));
    EXPECT_EQ(ppm->queued(), 0);
}

TEST_F(HttpData, RepliesDeliverInOrderAndSetThePace) {
    start();
    replies << packetsReply({"one", "two"});
    exchange();
    EXPECT_EQ(packets, (QList<QByteArray>{"one", "two"}));
    // A reply that delivered packets makes the next poll quick: 5 seconds plus up to 5 more.
    EXPECT_TRUE(quickPoll());
    // Empty exchanges: three quick polls, then the idle pace.
    const bool expectQuick[] = {true, true, true, false, false};
    for (bool quick : expectQuick) {
        exchange();
        EXPECT_EQ(quickPoll(), quick);
        if (!quick) {
            EXPECT_EQ(myTimer->Interval(), 20000);
        }
    }
    // A packet queued during the idle wait brings the poll to 2 seconds.
    ppm->SendPacket("wake up");
    EXPECT_TRUE(myTimer->Enabled());
    EXPECT_EQ(myTimer->Interval(), 2000);
    exchange();  // it went out, so the empty reply is no idle exchange
    EXPECT_TRUE(quickPoll());
    EXPECT_EQ(HttpPayload::parseDataRequest(lastRequest().payload).packets, QList<QByteArray>{"wake up"});
    // The received size is that of the raw reply text, here an empty code-0 reply.
    EXPECT_TRUE(traces.contains(QStringLiteral("Data received - ") +
                                QString::number(HttpBody::replyText(HttpPayload::codeReply(0)).size()) +
                                QStringLiteral(" bytes")));
}

TEST_F(HttpData, RepliesThatCannotBeReadAskForAResync) {
    start();
    struct Case {
        const char* name;
        QByteArray body;
    } cases[] = {
        {"not Base64", "hello, world!"},
        {"a packet shorter than its length", HttpBody::replyText(QByteArray::fromHex("640002000300616263050064"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This packet goes out with the first post; the reply to that post is the unreadable one.
        ppm->SendPacket("waiting");
        replies << Response::ok(c.body);
        exchange();
        EXPECT_TRUE(packets.isEmpty());
        // An unreadable reply still leaves the quick pace and delivers nothing.
        EXPECT_TRUE(quickPoll());
        // The next post carries only the session id; the queue waits for the one after.
        ppm->SendPacket("later");
        exchange();
        // Command 101 is the resync post; its payload is the session id alone.
        EXPECT_EQ(lastRequest().cmd, 101);
        EXPECT_EQ(lastRequest().payload.toHex(), "07000000");
        EXPECT_EQ(ppm->queued(), 1);
        exchange();
        EXPECT_EQ(lastRequest().cmd, 100);
        EXPECT_EQ(HttpPayload::parseDataRequest(lastRequest().payload).packets, (QList<QByteArray>{"later"}));
    }
    // Neither kind of unreadable reply is taken as a lost connection.
    EXPECT_EQ(lost, 0);
}

TEST_F(HttpData, NoSessionOnTheServerDropsTheConnection) {
    start();
    // At pick-up a no-session code ends the session: LostConnection fires once and both timers
    // stay off, so nothing more is posted.
    replies << Response::ok(HttpBody::replyText(HttpPayload::codeReply(HttpPayload::kReplyNoSession)));
    exchange();
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(myTimer->Enabled());
    EXPECT_FALSE(timer2->Enabled());
}

TEST_F(HttpData, FiveFailuresInARowEndTheConnectionWithoutLosingPackets) {
    start();
    // From here on every request fails with status 500.
    server.respond = [](const ScriptedHttpServer::Request&) {
        return Response::withStatus(500, "Internal Server Error");
    };
    ppm->SendPacket("precious");
    // Failures 1 to 4 each arm a retry after one second and trace their running count.
    for (int i = 1; i <= 4; ++i) {
        poll();
        EXPECT_TRUE(myTimer->Enabled());
        EXPECT_EQ(myTimer->Interval(), 1000);
        EXPECT_TRUE(traces.contains(QStringLiteral("Retrying (%1) due to error: 500 - Internal Server Error").arg(i)));
    }
    // The fifth failure is traced as an error and arms no retry; the connection is only reported
    // lost at the next pick-up tick.
    poll();
    EXPECT_TRUE(traces.contains(QStringLiteral("Error: 500 - Internal Server Error")));
    EXPECT_FALSE(myTimer->Enabled());
    pickUp();
    EXPECT_EQ(lost, 1);
    // The pick-up after the failure runs on an empty reply, which these two traces show.
    EXPECT_TRUE(traces.contains(QStringLiteral("Len: 0 - 0")));
    EXPECT_TRUE(traces.contains(QStringLiteral("Content: 0")));
    // Every retry carried the packet of the failed request again.
    ASSERT_EQ(server.requests.size(), 5);
    for (const auto& request : server.requests)
        EXPECT_EQ(HttpPayload::parseDataRequest(HttpBody::parseBody(request.body).payload).packets,
                  QList<QByteArray>{"precious"});
    // Failed: nothing is posted any more, not even at the end.
    ppm.reset();
    settleReal();
    EXPECT_EQ(server.requests.size(), 5);
}

TEST_F(HttpData, ABigQueueIsSplitOverPosts) {
    start();
    const QByteArray big(30000, 'q');
    // Each packet is 30001 bytes, the last byte telling them apart.
    for (int i = 0; i < 4; ++i) ppm->SendPacket(big + char('0' + i));
    exchange();
    // The first post takes three of the four packets, about 90 KB, and leaves the fourth queued.
    EXPECT_EQ(HttpPayload::parseDataRequest(lastRequest().payload).packets.size(), 3);
    EXPECT_EQ(ppm->queued(), 1);
    exchange();
    EXPECT_EQ(HttpPayload::parseDataRequest(lastRequest().payload).packets, QList<QByteArray>{big + '3'});
    EXPECT_EQ(lost, 0);
}

TEST_F(HttpData, LogoutPostsTheQueueAndIgnoresTheReply) {
    start();
    exchange();
    // Kept to show that PostLogout swaps in a new client for its last post.
    platform::HttpClient* before = ppm->client();
    ppm->SendPacket("bye");
    // This reply answers the logout post: it must be traced but its packets never delivered.
    replies << packetsReply({"too late"});
    ppm->PostLogout();
    EXPECT_TRUE(traces.contains(QStringLiteral("PostLogout")));
    EXPECT_NE(ppm->client(), before);  // a new client for the last post
    EXPECT_TRUE(ppm->client()->LogoutFlag());
    EXPECT_EQ(ppm->client()->LogoutValue(), 0);
    EXPECT_FALSE(myTimer->Enabled());
    // The logout post is real traffic; wait for it to arrive and for its completion to arm timer2.
    ASSERT_TRUE(waitReal([&] { return server.requests.size() == 2 && timer2->Enabled(); }));
    // The last post asks the server to close the connection after it.
    EXPECT_EQ(server.requests.last().header("Connection").toLower(), "close");
    EXPECT_EQ(HttpPayload::parseDataRequest(lastRequest().payload).packets, QList<QByteArray>{"bye"});
    pickUp();
    EXPECT_TRUE(traces.contains(QString::fromLatin1(HttpBody::replyText(HttpPayload::dataReply({"too late"})))));
    EXPECT_TRUE(packets.isEmpty());
    EXPECT_FALSE(myTimer->Enabled());
    // After the logout nothing more is posted, also when the manager goes.
    ppm.reset();
    settleReal();
    EXPECT_EQ(server.requests.size(), 2);
}

TEST_F(HttpData, ReleaseStillPostsWhatIsQueued) {
    start();
    ppm->SendPacket("last words");
    // release() still posts the queue; the manager is then deleted by the event loop.
    ppm->release();
    ASSERT_TRUE(waitReal([&] { return server.requests.size() == 1; }));
    EXPECT_EQ(HttpPayload::parseDataRequest(lastRequest().payload).packets, QList<QByteArray>{"last words"});
    ppm.release();  // deleted by the event loop
    settleReal();
}

TEST_F(HttpData, FirewallProxyIsSetBeforeEveryPost) {
    auto& s = Pelorin::TransportSettings::instance();
    // The proxy is the responder itself, so posts still arrive there, sent to the proxy address.
    s.PROXYSERVER = QStringLiteral("127.0.1.51");
    s.PROXYPORT = QString::number(server.port());
    start();
    exchange();
    exchange();
    EXPECT_EQ(ppm->client()->ProxyType(), platform::HttpClient::kProxyFirewall);
    EXPECT_EQ(ppm->client()->ProxyHost(), QStringLiteral("127.0.1.51"));
    // Two posts give two traces: the proxy mode is applied before each post, not once per session.
    EXPECT_EQ(traces.count(QStringLiteral("Using Firewall mode")), 2);
    // The responder stands in for the proxy: the request names the gateway in full.
    EXPECT_TRUE(server.requests.last().target.startsWith("http://127.0.1.51"));
}

TEST_F(HttpData, APostThatCannotStartCountsAsAFailedRequest) {
    // A host name that cannot be parsed makes each post fail before anything is sent.
    ppm->setCURRENTHTTP(QStringLiteral("bad host/name"));
    start();
    ppm->SendPacket("kept");
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(myTimer->Enabled()) << i;  // never left without a timer
        emit myTimer->Timer(myTimer->Interval());
    }
    // All five attempts trace the same post error, with status 0 since no HTTP exchange took
    // place.
    EXPECT_EQ(traces.filter(QStringLiteral("PPacketMan.PostData - 3 - Invalid server address - Status: 0")).size(), 5);
    // A post that cannot start is traced with error 10050 and retried like an HTTP failure.
    EXPECT_TRUE(traces.contains(QStringLiteral("Retrying (4) due to error: 10050 - The request could not be posted")));
    EXPECT_FALSE(myTimer->Enabled());
    pickUp();
    EXPECT_EQ(lost, 1);
    // Nothing ever reached the responder, so the packet is still queued.
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_EQ(ppm->queued(), 1);
}
