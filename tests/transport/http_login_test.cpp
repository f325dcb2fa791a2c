// The HTTP login manager against scripted HTTP responders on loopback (the main
// gateway and a backup on the same port of another address). The clock is frozen;
// each test fires the two timers itself after checking how they were set.
#include "RealTimeWait.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestSupport.h"

#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/TickTimer.h"
#include "transport/HostSolver.h"
#include "transport/HttpBody.h"
#include "transport/HttpPayload.h"
#include "transport/PLoginPacketMan.h"
#include "transport/TransportSettings.h"

#include <gtest/gtest.h>

using namespace testing_support;
using Pelorin::HttpBody;
using Pelorin::HttpPayload;
using Pelorin::PLoginPacketMan;
using Response = ScriptedHttpServer::Response;

namespace {

const QString kMain = QStringLiteral("127.0.1.52");
const QString kBackup = QStringLiteral("127.0.1.53");
// Only its length matters: the login request's trace reports the 48 bytes.
const QByteArray kLoginPacket(48, 'L');

// Wraps a payload in the reply text format as a 200 response.
Response replyOf(const QByteArray& payload) {
    return Response::ok(HttpBody::replyText(payload));
}

class HttpLogin : public ::testing::Test {
protected:
    void SetUp() override {
        auto& s = Pelorin::TransportSettings::instance();
        // The backup host is cleared too, so no test switches gateways unless it sets one with
        // useBackupSolver.
        for (QString* text : {&s.PROXYSERVER, &s.PROXYPORT, &s.PROXYLOGON, &s.PROXYPWD, &s.HTTPBACKUPSERVER}) text->clear();
        s.HTTPSERVER = kMain;
        // Both gateways answer on one port, since every request goes to the same port.
        bool listening = false;
        // The main server takes a free port, then the backup must bind the same port on its own
        // address; if that fails, main is closed and both try again, up to ten times.
        for (int attempt = 0; attempt < 10 && !listening; ++attempt) {
            main.close();
            listening = main.listen(kMain) && backup.listen(kBackup, main.port());
        }
        ASSERT_TRUE(listening);
        // Both gateways are reached on main's port; only the address decides which one answers.
        platform::HttpClient::SetPortOverride(main.port());
        for (ScriptedHttpServer* server : {&main, &backup}) {
            // An empty reply list makes the server hold the request unanswered, which is how the
            // tests get a gateway that never answers.
            server->respond = [this, server](const ScriptedHttpServer::Request&) {
                QList<Response>& list = server == &main ? mainReplies : backupReplies;
                Response hold;
                hold.hold = true;
                return list.isEmpty() ? hold : list.takeFirst();
            };
        }
        makeManager();
    }

    // A fresh manager, and everything recorded so far forgotten.
    void makeManager() {
        // Any previous manager is destroyed here, so each table case starts from a new one.
        lpm = std::make_unique<PLoginPacketMan>();
        main.requests.clear();
        backup.requests.clear();
        mainReplies.clear();
        backupReplies.clear();
        traces.clear();
        failed = 0;
        preLoginReplies = 0;
        loginReplies.clear();
        // The timers are found by object name and fired by hand, since the frozen clock never runs
        // them out.
        timerRequest = lpm->findChild<Tickwell::TickTimer*>(QStringLiteral("TimerRequest"));
        timerTimeout = lpm->findChild<Tickwell::TickTimer*>(QStringLiteral("timerTimeout"));
        ASSERT_TRUE(timerRequest && timerTimeout);
        QObject::connect(lpm.get(), &PLoginPacketMan::DebugString, [this](const QString& s) { traces << s; });
        QObject::connect(lpm.get(), &PLoginPacketMan::LoginFailed, [this] { ++failed; });
        QObject::connect(lpm.get(), &PLoginPacketMan::LoginReply, [this](const QByteArray& d) { loginReplies << d; });
        // Answering PreLoginReply with SendLogin moves the exchange on to the login post during
        // the same timer tick; the target and domain given here are checked later as fields of the
        // login request.
        QObject::connect(lpm.get(), &PLoginPacketMan::PreLoginReply, [this] {
            ++preLoginReplies;
            lpm->SendLogin(kLoginPacket, 0x0500000A, QStringLiteral("backup.test"));
        });
    }
    void TearDown() override {
        lpm.reset();
        platform::HttpClient::SetPortOverride(std::nullopt);
        // The solver is released in TearDown so one made by useBackupSolver does not outlive the
        // test.
        Pelorin::TransportSettings::release(Pelorin::TransportSettings::instance().HttpBackupSolver);
    }

    // Sets the backup host and a fresh solver: a real host is solved at once, while an empty host
    // or "unsolved" leaves the lookup pending.
    void useBackupSolver(const QString& host) {
        auto& s = Pelorin::TransportSettings::instance();
        s.HTTPBACKUPSERVER = host;
        Pelorin::TransportSettings::release(s.HttpBackupSolver);
        s.HttpBackupSolver = new Pelorin::HostSolver();
        if (!host.isEmpty() && host != QLatin1String("unsolved")) s.HttpBackupSolver->Solve(host);
    }

    // Waits for the next request to a server and for its answer to be handled.
    void awaitRequest(ScriptedHttpServer& server, int count) {
        ASSERT_TRUE(waitReal([&] { return server.requests.size() >= count; }));
        // Busy() returning 0 means the client has finished with the request; a signalled failure
        // also ends the wait.
        ASSERT_TRUE(waitReal([&] { return lpm->client()->Busy() == 0 || failed > 0; }));
    }
    void fire(Tickwell::TickTimer* timer) {
        // Firing a timer the manager did not arm is a test error, so each fire checks that first.
        ASSERT_TRUE(timer->Enabled());
        emit timer->Timer(timer->Interval());
    }
    HttpBody::Request request(const ScriptedHttpServer& server, int i) const {
        return HttpBody::parseBody(server.requests.at(i).body);
    }
    // Runs the exchange on the main gateway up to the stage asked for and answers the
    // request of that stage with `answer`.
    void answerAtStage(int stage, const Response& answer) {
        // Every stage before the one asked for gets a successful reply: a pre-login reply for
        // stage 1, then a step reply of 1 for stage 2.
        if (stage >= 1) mainReplies << replyOf(HttpPayload::preLoginReply(77, 9000));
        if (stage >= 2) mainReplies << replyOf(HttpPayload::stepReply(1));
        mainReplies << answer;
        lpm->InitServer();
        // Stage 0 stops here, with its answer already handled.
        awaitRequest(main, 1);
        for (int next = 1; next <= stage; ++next) {
            fire(timerRequest);  // stage 1: PreLoginReply, whose handler posts the login; stage 2: get-info
            awaitRequest(main, next + 1);
        }
    }

    platform::ClockSpeedScope frozen{0.001};
    DialogRecorder dialogs;
    ScriptedHttpServer main;
    ScriptedHttpServer backup;
    QList<Response> mainReplies;
    QList<Response> backupReplies;
    std::unique_ptr<PLoginPacketMan> lpm;
    Tickwell::TickTimer* timerRequest = nullptr;
    Tickwell::TickTimer* timerTimeout = nullptr;
    QStringList traces;
    int failed = 0;
    int preLoginReplies = 0;
    QList<QByteArray> loginReplies;
};

}  // namespace

TEST_F(HttpLogin, ASuccessfulExchange) {
    mainReplies << replyOf(HttpPayload::preLoginReply(77, 9000));
    lpm->InitServer();
    EXPECT_EQ(lpm->CURRENTHTTP(), kMain);
    // The pre-login post is command 000 with an empty payload; it also arms the 40-second reply
    // time-out.
    EXPECT_TRUE(traces.contains(QStringLiteral("Data2 Posted: data=000:\r\n")));
    EXPECT_TRUE(timerTimeout->Enabled());
    EXPECT_EQ(timerTimeout->Interval(), 40000);
    awaitRequest(main, 1);
    EXPECT_EQ(main.requests[0].body, "data=000:\r\n");
    for (const char* t : {"Did it:1", "Id: 77", "Port: 9000"}) EXPECT_TRUE(traces.contains(QLatin1String(t))) << t;
    EXPECT_EQ(lpm->IdSesion(), 77);
    EXPECT_EQ(lpm->Port(), 9000);
    // The reply is stored but PreLoginReply is not emitted yet; that waits for timerRequest.
    EXPECT_EQ(preLoginReplies, 0);
    ASSERT_TRUE(timerRequest->Enabled());
    // The next step comes after a delay of between 0.5 and 3 seconds.
    EXPECT_GE(timerRequest->Interval(), 500);
    EXPECT_LE(timerRequest->Interval(), 3000);

    mainReplies << replyOf(HttpPayload::stepReply(1));
    fire(timerRequest);
    // Firing emits PreLoginReply, whose handler sends the login post.
    EXPECT_EQ(preLoginReplies, 1);
    awaitRequest(main, 2);
    const HttpBody::Request login = request(main, 1);
    EXPECT_EQ(login.cmd, 1);
    const HttpPayload::LoginRequest fields = HttpPayload::parseLoginRequest(login.payload);
    EXPECT_EQ(fields.sessionId, 77);
    EXPECT_EQ(fields.targetIP, 0x0500000Au);
    EXPECT_EQ(fields.backupDomain, QStringLiteral("backup.test"));
    EXPECT_EQ(fields.loginPacket, kLoginPacket);
    // The traced size is one byte less than the payload, followed by the login packet's length.
    EXPECT_TRUE(traces.contains(QStringLiteral("PSize: %1 - 48").arg(login.payload.size() - 1)));

    // Not ready once, then the result.
    const QByteArray result(40, 'R');
    // A step reply of 0 means not ready: the same request is posted again after 2 seconds until a
    // result comes.
    mainReplies << replyOf(HttpPayload::stepReply(0)) << replyOf(HttpPayload::stepReply(1, result));
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(timerRequest->Interval(), 2000);
        fire(timerRequest);
        awaitRequest(main, 3 + i);
        EXPECT_EQ(main.requests.last().body, "data=002:TQAAAAA%3D\r\n");  // [77][0]
    }
    EXPECT_TRUE(traces.contains(QStringLiteral("Sending packet 2")));
    EXPECT_EQ(loginReplies, QList<QByteArray>{result});
    // A result ends the exchange, so neither timer is left running.
    EXPECT_FALSE(timerTimeout->Enabled());
    EXPECT_FALSE(timerRequest->Enabled());
    EXPECT_EQ(failed, 0);
}

// Each case runs the exchange up to its stage and answers that stage's request with the case's
// reply.
TEST_F(HttpLogin, RefusalsByStage) {
    struct Case {
        const char* name;
        int stage;
        QByteArray reply;
        const char* trace;  // nullptr: no trace expected
        int failures;
    } cases[] = {
        {"pre-login refused", 0, HttpPayload::stepReply(0), "Did not do it - 0", 1},
        {"login post refused", 1, HttpPayload::stepReply(2), "Did not do it - 1", 1},
        {"result refused", 2, HttpPayload::stepReply(100), "Did not do it - 100", 1},
        {"result too short", 2, HttpPayload::stepReply(1, "x"), nullptr, 1},
        {"other result code", 2, HttpPayload::stepReply(7, "xyz"), nullptr, 0},
        {"pre-login reply cut short", 0, QByteArray::fromHex("014d00"), nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeManager();
        answerAtStage(c.stage, replyOf(c.reply));
        if (c.trace) {
            EXPECT_TRUE(traces.contains(QLatin1String(c.trace)));
        }
        EXPECT_EQ(failed, c.failures);
        EXPECT_TRUE(loginReplies.isEmpty());
        // Nothing more is asked; a failed exchange is over, so its time-out stops too.
        EXPECT_FALSE(timerRequest->Enabled());
        // Only a case without failure leaves the time-out running.
        EXPECT_EQ(timerTimeout->Enabled(), c.failures == 0);
    }
}

TEST_F(HttpLogin, UselessAnswersSwitchToTheBackupGateway) {
    struct Case {
        const char* name;
        Response answer;
        QString trace;
    } cases[] = {
        {"HTML page", Response::ok("<html><body>proxy</body></html>"), QStringLiteral("Server is not a HTTP Proxy")},
        {"not Base64", Response::ok("not base64!"), QStringLiteral("Decoding failed: 11 bytes")},
        {"error status", Response::withStatus(500, "Internal Server Error"),
         QStringLiteral("HTTP_ERROR: Internal Server Error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeManager();
        // The backup resolves at once here, so the switch can happen at the first time-out tick.
        useBackupSolver(kBackup);
        mainReplies << c.answer;
        backupReplies << replyOf(HttpPayload::preLoginReply(88, 9001));
        lpm->InitServer();
        awaitRequest(main, 1);
        // Each useless answer is traced with its own reason.
        EXPECT_TRUE(traces.contains(c.trace));
        ASSERT_TRUE(timerTimeout->Enabled());
        // After such an answer the time-out is re-armed at 100 ms, so the switch comes at its next
        // tick instead of after 40 seconds.
        EXPECT_EQ(timerTimeout->Interval(), 100);
        fire(timerTimeout);
        EXPECT_TRUE(lpm->usingBackup());
        EXPECT_EQ(lpm->CURRENTHTTP(), kBackup);
        awaitRequest(backup, 1);
        EXPECT_EQ(backup.requests[0].body, "data=000:\r\n");
        EXPECT_EQ(lpm->IdSesion(), 88);  // the exchange starts again there
        // Stage 1 is the state after a successful pre-login reply.
        EXPECT_EQ(lpm->stage(), 1);
        EXPECT_EQ(failed, 0);
    }
}

// A failure on the backup gateway signals LoginFailed once, without the HTTP_ERROR trace the main
// gateway's error gives.
TEST_F(HttpLogin, FailuresOnTheBackupGatewayEndTheLogin) {
    useBackupSolver(kBackup);
    mainReplies << Response::withStatus(503, "Service Unavailable");
    backupReplies << Response::withStatus(500, "Internal Server Error");
    lpm->InitServer();
    awaitRequest(main, 1);
    fire(timerTimeout);
    awaitRequest(backup, 1);
    ASSERT_TRUE(waitReal([&] { return failed > 0; }));
    EXPECT_EQ(failed, 1);
    EXPECT_FALSE(traces.contains(QStringLiteral("HTTP_ERROR: Internal Server Error")));
}

TEST_F(HttpLogin, TimeOutWithoutBackupFails) {
    // The main server holds the request, so only the 40-second time-out can end this exchange.
    lpm->InitServer();  // the gateway never answers
    ASSERT_TRUE(waitReal([&] { return main.requests.size() == 1; }));
    EXPECT_EQ(timerTimeout->Interval(), 40000);
    fire(timerTimeout);
    EXPECT_EQ(failed, 1);
    // With no backup to switch to, the time-out fails the login and cancels the held request.
    EXPECT_EQ(lpm->client()->Busy(), 0);  // the request was cancelled
}

// While the backup lookup is pending, each tick after an error waits twice as long as the last and
// the fifth gives up; after the full 40-second time-out the login fails at the first tick.
TEST_F(HttpLogin, WaitsForTheBackupLookupThenGivesUp) {
    struct Case {
        const char* name;
        int first;  // the time-out's first Milliseconds
        QList<int> waits;
    } cases[] = {
        {"after an error", 100, {200, 400, 800, 1600}},
        {"after the 40-second time-out", 40000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeManager();
        useBackupSolver(QStringLiteral("unsolved"));
        // Only the error case scripts a reply; the other gets a held request.
        if (c.first == 100)
            mainReplies << Response::withStatus(500, "Internal Server Error");
        lpm->InitServer();
        ASSERT_TRUE(waitReal([&] { return main.requests.size() == 1; }));
        // After an error, wait until the reply is handled so the 100 ms time-out is in place.
        if (c.first == 100) awaitRequest(main, 1);
        ASSERT_EQ(timerTimeout->Interval(), c.first);
        QList<int> waits;
        while (failed == 0 && timerTimeout->Enabled()) {
            fire(timerTimeout);
            // Records each re-armed interval; the tick that fails leaves the timer off and adds
            // nothing.
            if (timerTimeout->Enabled()) waits << timerTimeout->Interval();
        }
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(failed, 1);
        // nAlternatePasses counts the waits for the lookup, four or none.
        EXPECT_EQ(lpm->nAlternatePasses(), c.waits.size());
        EXPECT_EQ(traces.count(QStringLiteral("Waiting to solve...")), c.waits.size());
    }
}

TEST_F(HttpLogin, AFailedBackupLookupFails) {
    auto& s = Pelorin::TransportSettings::instance();
    useBackupSolver(QStringLiteral("unsolved"));
    // The solver reports its lookup result before the login starts, so the time-out tick finds
    // nothing to switch to.
    s.HttpBackupSolver->HostResolved(QStringLiteral("error"), 0);
    mainReplies << Response::ok("<html>");
    lpm->InitServer();
    awaitRequest(main, 1);
    fire(timerTimeout);
    EXPECT_EQ(failed, 1);
    // Nothing was ever sent to the backup address.
    EXPECT_TRUE(backup.requests.isEmpty());
}

// A post that cannot start waits longer for the backup lookup: from 2 seconds, doubling each tick,
// four waits before the failure.
TEST_F(HttpLogin, APostThatCannotStartWaitsLongerForTheBackup) {
    Pelorin::TransportSettings::instance().HTTPSERVER = QStringLiteral("bad host/name");
    useBackupSolver(QStringLiteral("unsolved"));
    lpm->InitServer();
    // The post error is traced at once, inside InitServer.
    ASSERT_FALSE(traces.filter(QStringLiteral("(Posting2) Error on line:")).isEmpty());
    QList<int> waits;
    while (failed == 0 && timerTimeout->Enabled()) {
        waits << timerTimeout->Interval();
        fire(timerTimeout);
    }
    EXPECT_EQ(waits, (QList<int>{2000, 4000, 8000, 16000}));
    EXPECT_EQ(failed, 1);
    // No request reached the main server, since none could start.
    EXPECT_TRUE(main.requests.isEmpty());
}
