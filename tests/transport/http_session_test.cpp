// The facade logged on over HTTP (connection mode 1) against scripted HTTP gateways
// on loopback: the login exchange, packets both ways through the polls, the switch
// to the backup gateway, failed logins and a server that lost the session. The clock
// runs fast; the checks hold whatever the machine's speed.
#include "NominalTime.h"
#include "ScriptedHttpGateway.h"
#include "TransportFixture.h"

#include "platform/HttpClient.h"
#include "support/TestClock.h"
#include "transport/ManagerFactory.h"
#include "transport/PLoginPacketMan.h"

using namespace testing_support;
using Response = ScriptedHttpServer::Response;

namespace {

// The login's reply time-out is the shortest that must not run out (a request's lasts
// longer): at this speed it outlasts a stall, and the simulated pauses (5 to 10 nominal
// seconds each at speed 100) leave the exchange with a backup gateway time enough.
constexpr double kFast = fastestSpeedFor(Pelorin::PLoginPacketMan::kTimeOutMs);
constexpr int kWait = kUntilFailureLimit;  // for what must happen
constexpr double kQuietSpeed = 100;        // while nothing runs that must not run out
const QString kMain = QStringLiteral("127.0.1.54");
const QString kBackup = QStringLiteral("127.0.1.55");

class HttpSession : public TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        Pelorin::ManagerFactory::restoreDefaults();
        auto& s = Pelorin::TransportSettings::instance();
        for (QString* text : {&s.PROXYLOGON, &s.PROXYPWD}) text->clear();
        // The backup answers on the main gateway's port, since every request goes to one port.
        bool listening = false;
        for (int attempt = 0; attempt < 10 && !listening; ++attempt) {
            main.server.close();
            listening = main.listen(kMain) && backup.listen(kBackup, main.server.port());
        }
        ASSERT_TRUE(listening);
        platform::HttpClient::SetPortOverride(main.server.port());
        makeFacade(QStringLiteral("127.0.0.1"));
        facade->setHTTPSERVER(kMain);
    }
    void TearDown() override {
        TransportFixture::TearDown();
        platform::HttpClient::SetPortOverride(std::nullopt);
    }

    bool logOn() {
        return facade->Login4(QStringLiteral("carol"), kPassword, 0x0500000A, QStringLiteral("backup.test"), 77, 1);
    }

    platform::ClockSpeedScope m_faster{kFast};
    LoopLag m_lag;  // room in the upper bounds for a loaded machine's stalls
    ScriptedHttpGateway main{keys};
    ScriptedHttpGateway backup{keys};
};

}  // namespace

TEST_F(HttpSession, LoginThenPacketsBothWaysThroughThePolls) {
    ASSERT_TRUE(logOn());
    ASSERT_TRUE(waitUntil([this] { return !events.loginOK.isEmpty(); }, kWait));
    EXPECT_EQ(main.commands.mid(0, 4), (QList<int>{0, 1, 2, 2}));  // one "not ready" in between
    EXPECT_EQ(main.loginRequest.sessionId, 555);
    EXPECT_EQ(main.loginRequest.targetIP, 0x0500000Au);
    EXPECT_EQ(main.loginRequest.backupDomain, QStringLiteral("backup.test"));
    EXPECT_EQ(main.login.block.nick, QStringLiteral("carol"));
    EXPECT_EQ(main.login.block.dataPort, 9000);  // the port of the pre-login reply
    EXPECT_EQ(events.loginOK[0].userId, 4242);
    EXPECT_TRUE(events.hasTrace(QStringLiteral("PLPM: Login reply")));

    const QList<QByteArray> up{"first", "second", QByteArray(500, 's')};
    for (const QByteArray& p : up) facade->SendPacket(p);
    ASSERT_TRUE(waitUntil([&] { return main.envelopes.size() == up.size(); }, kWait));
    EXPECT_EQ(main.packets(), up);
    const qint32 first = Pelorin::PacketEnvelope::initialCounter(main.sessionKey);
    for (int i = 0; i < up.size(); ++i) EXPECT_EQ(main.envelopes[i].counter, first + i);
    EXPECT_TRUE(main.packetsPerPost.contains(int(up.size())));  // queued together, posted together

    const QList<QByteArray> down{"hello", "contacts"};
    for (const QByteArray& p : down) main.queueForClient(p);
    ASSERT_TRUE(waitUntil([&] { return events.packets.size() == down.size(); }, kWait));
    EXPECT_EQ(events.packets, down);

    const int posts = int(main.server.requests.size());
    facade->PostLogout();
    ASSERT_TRUE(waitUntil([&] { return main.server.requests.size() > posts; }, kWait));
    EXPECT_EQ(main.server.requests.last().header("Connection").toLower(), "close");
    EXPECT_EQ(main.commands.last(), 100);
    EXPECT_EQ(events.lost, 0);
}

TEST_F(HttpSession, AnHtmlAnswerSwitchesToTheBackupGateway) {
    main.answerInstead = [](const Pelorin::HttpBody::Request&) {
        return std::optional<Response>(Response::ok("<html><body>Welcome to the hotel network</body></html>"));
    };
    facade->setHTTPBACKUPSERVER(kBackup);
    ASSERT_TRUE(logOn());
    ASSERT_TRUE(waitUntil([this] { return !events.loginOK.isEmpty(); }, kWait));
    EXPECT_EQ(main.commands, QList<int>{0});
    EXPECT_TRUE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("PLPM: Server is not a HTTP Proxy"))));
    // The data manager goes on with the gateway the login used.
    facade->SendPacket("via the backup");
    ASSERT_TRUE(waitUntil([&] { return backup.envelopes.size() == 1; }, kWait));
    EXPECT_EQ(backup.packets(), QList<QByteArray>{"via the backup"});
    EXPECT_EQ(main.commands, QList<int>{0});
}

TEST_F(HttpSession, UselessAnswersWithoutBackupFailTheLogin) {
    const Response answers[] = {
        Response::withStatus(500, "Internal Server Error"),
        Response::ok("this is not Base64"),
        Response::ok("<html></html>"),
    };
    for (const Response& answer : answers) {
        SCOPED_TRACE(answer.body.toStdString());
        main.answerInstead = [answer](const Pelorin::HttpBody::Request&) { return std::optional<Response>(answer); };
        const int before = events.loginFailed;
        ASSERT_TRUE(logOn());
        ASSERT_TRUE(waitUntil([&] { return events.loginFailed > before; }, kWait));
        {
            platform::ClockSpeedScope faster(kQuietSpeed);
            runFor(60000);  // nothing follows a failed login
        }
        EXPECT_EQ(events.loginFailed, before + 1);
        EXPECT_TRUE(events.hasTrace(QStringLiteral("PLPM Login Failed")));
        EXPECT_TRUE(events.loginOK.isEmpty());
    }
}

TEST_F(HttpSession, AServerWithoutTheSessionEndsIt) {
    ASSERT_TRUE(logOn());
    ASSERT_TRUE(waitUntil([this] { return !events.loginOK.isEmpty(); }, kWait));
    main.noSession = true;
    ASSERT_TRUE(waitUntil([this] { return events.lost > 0; }, kWait));
    const int posts = int(main.server.requests.size());
    {
        platform::ClockSpeedScope faster(kQuietSpeed);
        runFor(60000);
    }
    EXPECT_EQ(events.lost, 1);
    EXPECT_EQ(main.server.requests.size(), posts);  // no more polls
}

// The pace of the exchange and of the polls, measured at the gateway against the
// times they must keep.
TEST_F(HttpSession, TheExchangeAndThePollsKeepTheirPace) {
    ASSERT_TRUE(logOn());
    ASSERT_TRUE(waitUntil([this] { return !events.loginOK.isEmpty(); }, kWait));
    ASSERT_EQ(main.commands, (QList<int>{0, 1, 2, 2}));
    const QList<qint64>& at = main.times;
    EXPECT_TRUE(lasted(at[1] - at[0], 500, 3000));  // a random pause before the login post
    EXPECT_TRUE(lasted(at[2] - at[1], 2000));       // then a get-info post every 2 s
    EXPECT_TRUE(lasted(at[3] - at[2], 2000));
    // The first poll 3 s after the login; then the reply is picked up after half a
    // second and the next poll follows 5 to 10 s later, until the fourth exchange in a
    // row without packets, after which the poll waits 20 s.
    ASSERT_TRUE(waitUntil([&] { return main.commands.size() >= 9; }, kWait));
    EXPECT_EQ(main.commands.mid(4), QList<int>(5, 100));
    EXPECT_TRUE(lasted(at[4] - at[3], 3000));
    for (int i = 5; i <= 7; ++i) EXPECT_TRUE(lasted(at[i] - at[i - 1], 500 + 5000, 500 + 10000)) << i;
    EXPECT_TRUE(lasted(at[8] - at[7], 500 + 20000));
    // A packet during the idle wait brings the poll within 2 s.
    ASSERT_TRUE(waitUntil([&] { return testing_support::nowMs() - at[8] >= 3000; }, kWait));
    const qint64 sentAt = testing_support::nowMs();
    facade->SendPacket("wake up");
    ASSERT_TRUE(waitUntil([&] { return main.commands.size() >= 10; }, kWait));
    EXPECT_TRUE(lasted(at[9] - sentAt, 2000));
    EXPECT_EQ(main.packets(), QList<QByteArray>{"wake up"});
}

TEST_F(HttpSession, AHangingGatewayGivesWayAfterFortySecondsAndFailedPollsAreRetried) {
    main.answerInstead = [](const Pelorin::HttpBody::Request&) {
        Response hold;
        hold.hold = true;
        return std::optional<Response>(hold);
    };
    backup.answerInstead = [](const Pelorin::HttpBody::Request& r) -> std::optional<Response> {
        if (r.cmd == 100) return Response::withStatus(500, "Internal Server Error");
        return std::nullopt;
    };
    facade->setHTTPBACKUPSERVER(kBackup);
    std::optional<qint64> lostAt;
    QObject::connect(facade.get(), &Pelorin::VoSecurity::LostConnection,
                     [&lostAt] { lostAt = testing_support::nowMs(); });
    const qint64 calledAt = testing_support::nowMs();
    ASSERT_TRUE(logOn());
    ASSERT_TRUE(waitUntil([this] { return !events.loginOK.isEmpty(); }, kWait));
    // The pre-login request to the main gateway was still running when its time ran out.
    EXPECT_EQ(main.commands, QList<int>{0});
    ASSERT_FALSE(backup.times.isEmpty());
    EXPECT_TRUE(lasted(backup.times[0] - calledAt, 40000));

    // Five failed polls a second apart; half a second after the last the connection is lost.
    ASSERT_TRUE(waitUntil([&] { return lostAt.has_value(); }, kWait));
    QList<qint64> polls;
    for (int i = 0; i < backup.commands.size(); ++i)
        if (backup.commands[i] == 100) polls << backup.times[i];
    ASSERT_EQ(polls.size(), 5);
    for (int i = 1; i < polls.size(); ++i) EXPECT_TRUE(lasted(polls[i] - polls[i - 1], 1000)) << i;
    EXPECT_TRUE(lasted(*lostAt - polls.last(), 500));
}
