// The times of the TCP transport measured on the fast clock against the numbers they
// must have: keep-alive, its answer time, reconnection, the resend window, the login
// time-out and the waits for the backup gateway's name. Every bound is nominal time.
#include "NominalTime.h"
#include "TransportFixture.h"

#include "platform/Wirelet.h"
#include "support/TestClock.h"
#include "transport/SharedSocket.h"
#include "transport/TCPPacketMan.h"

using namespace testing_support;
using Pelorin::TCPPacketMan;

namespace {

// The data times survive a stall of 1 s: the keep-alive's answer (20 s) at speed 20. At
// speed 4, which fits a 5 s stall, those two tests would take a minute. The login times
// wait out every time-out on purpose.
constexpr int kFast = 20;

struct Stamped {
    qint32 at = 0;
    QString text;
    qint32 keepAliveSent = 0;  // the manager's outstanding keep-alive when the text came
};

// A data manager started on a connection to a scripted gateway, without a login: the
// gateway frames anything back for a keep-alive and records what arrives.
class TcpDataTimes : public TransportFixture {
protected:
    void start(const QString& address) {
        gateway = std::make_unique<ScriptedGateway>(keys, address, kGatewayPort);
        ASSERT_TRUE(gateway->listen());
        gateway->keepAliveFrame = QByteArray("ka");
        auto& settings = Pelorin::TransportSettings::instance();
        settings.TCPSERVER = address;
        settings.TCPPORT = kGatewayPort;
        const Wirelet::SOCKET s = Wirelet::intsocket(2, 1, 0);
        ASSERT_NE(s, Wirelet::kInvalidSocket);
        Wirelet::sockaddr_in target{};
        target.sin_family = 2;
        target.sin_addr = Nodrix::Util::TextToIP(address);
        target.sin_port = quint16(Nodrix::Util::PortToNet(kGatewayPort));
        ASSERT_EQ(Wirelet::intconnect(s, &target, 16), 0);
        tpm = std::make_unique<TCPPacketMan>();
        tpm->setMTcp(std::make_shared<Pelorin::SharedSocket>(s));
        tpm->setThePort(0x1234);
        QObject::connect(tpm.get(), &TCPPacketMan::DebugString, [this](const QString& text) {
            traces.append(Stamped{testing_support::nowTicks(), text, tpm->KeepAliveSent()});
        });
        QObject::connect(tpm.get(), &TCPPacketMan::LostConnection, [this] { lostAt = testing_support::nowTicks(); });
        startedAt = testing_support::nowTicks();
        tpm->PreLogin2(0, 0, 0, 0);
    }

    void TearDown() override {
        tpm.reset();
        gateway.reset();
        TransportFixture::TearDown();
    }

    // The first trace that starts with the text, after the one given; waits for it.
    const Stamped* awaitTrace(const QString& prefix, int after = -1) {
        const auto find = [&]() -> int {
            for (int i = after + 1; i < traces.size(); ++i)
                if (traces[i].text.startsWith(prefix)) return i;
            return -1;
        };
        if (!waitUntil([&] { return find() >= 0; }, kWaitMs)) return nullptr;
        lastIndex = find();
        return &traces[lastIndex];
    }
    qint32 keepAliveTick(int count) {
        const bool sent = waitUntil([&] { return gateway->last() && gateway->last()->keepAlives >= count; }, kWaitMs);
        EXPECT_TRUE(sent) << count;
        return tpm->LastKeepAlive();
    }

    platform::ClockSpeedScope m_faster{kFast};
    LoopLag m_lag;  // room in the upper bounds for a loaded machine's stalls
    std::unique_ptr<ScriptedGateway> gateway;
    std::unique_ptr<TCPPacketMan> tpm;
    QList<Stamped> traces;
    int lastIndex = -1;
    qint32 startedAt = 0;
    std::optional<qint32> lostAt;
};

}  // namespace

TEST_F(TcpDataTimes, KeepAliveItsAnswerAndTheReconnection) {
    start(QStringLiteral("127.0.1.181"));
    // The first keep-alive goes out on the first reader tick, 100 ms after the start.
    const qint32 first = keepAliveTick(1);
    EXPECT_TRUE(lasted(ticksBetween(startedAt, first), 100));
    const qint32 second = keepAliveTick(2);
    EXPECT_TRUE(lasted(ticksBetween(first, second), 40000));
    // Once the second one is answered, the gateway falls silent.
    ASSERT_TRUE(waitUntil([&] { return tpm->KeepAliveSent() == 0; }, kWaitMs));
    gateway->keepAliveFrame.reset();
    gateway->reconnectAnswer.reset();
    const qint32 third = keepAliveTick(3);
    EXPECT_TRUE(lasted(ticksBetween(second, third), 40000));

    const Stamped* notAnswered = awaitTrace(QStringLiteral("KA Not received: "));
    ASSERT_NE(notAnswered, nullptr);
    EXPECT_EQ(notAnswered->keepAliveSent, third);
    EXPECT_TRUE(lasted(ticksBetween(third, notAnswered->at), 20000));

    const Stamped* trying = awaitTrace(QStringLiteral("Trying to reconnect"), lastIndex);
    ASSERT_NE(trying, nullptr);
    const qint32 tryingAt = trying->at;
    const Stamped* reconnecting = awaitTrace(QStringLiteral("ReConnect to:"), lastIndex);
    ASSERT_NE(reconnecting, nullptr);
    EXPECT_TRUE(lasted(ticksBetween(tryingAt, reconnecting->at), 15000));

    const Stamped* requested = awaitTrace(QStringLiteral("Packet sent: "), lastIndex);
    ASSERT_NE(requested, nullptr);
    const qint32 requestedAt = requested->at;
    const Stamped* timedOut = awaitTrace(QStringLiteral("Reconnection Timeout, Socket: "), lastIndex);
    ASSERT_NE(timedOut, nullptr);
    EXPECT_TRUE(lasted(ticksBetween(requestedAt, timedOut->at), 30000));
    ASSERT_TRUE(lostAt.has_value());
    EXPECT_EQ(gateway->reconnectRequests, 1);
}

TEST_F(TcpDataTimes, PacketsStayForResendingEightySeconds) {
    start(QStringLiteral("127.0.1.182"));
    const qint32 oldSentAt = testing_support::nowTicks();
    tpm->SendPacket("old");
    ASSERT_TRUE(waitUntil([&] { return ticksBetween(oldSentAt, testing_support::nowTicks()) >= 60000; }, kWaitMs));
    tpm->SendPacket("young");

    const Stamped* removed = awaitTrace(QStringLiteral("Remove: "));
    ASSERT_NE(removed, nullptr);
    const QStringList numbers = removed->text.mid(8).split(QStringLiteral(" - "));
    ASSERT_EQ(numbers.size(), 2) << removed->text.toStdString();
    const qint32 expires = numbers[0].toInt();
    // The expiry is set when the packet goes out; it leaves at the first tick after it.
    EXPECT_TRUE(lasted(ticksBetween(oldSentAt, expires), 80000, 80000 + clockGrain()));
    EXPECT_TRUE(lasted(ticksBetween(oldSentAt, removed->at), 80000));
    EXPECT_GE(ticksBetween(expires, numbers[1].toInt()), 0);
    EXPECT_EQ(tpm->pendingCount(), 1);

    // A reconnection now sends again only what went out less than 80 s before.
    gateway->dropConnection();
    ASSERT_NE(awaitTrace(QStringLiteral("Connection Succesfully Reused: 1 pending packets")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return gateway->dataFrames.size() >= 3; }, kWaitMs));
    EXPECT_EQ(gateway->dataFrames, (QList<QByteArray>{"old", "young", "young"}));
    EXPECT_FALSE(lostAt.has_value());
}

namespace {

class TcpLoginTimes : public TransportFixture {
protected:
    // The clock at every LoginFailed and at every trace of the facade.
    void watch() {
        QObject::connect(facade.get(), &Pelorin::VoSecurity::LoginFailed, [this] {
            failedAt << testing_support::nowMs();
        });
        QObject::connect(facade.get(), &Pelorin::VoSecurity::DebugString, [this](const QString& text) {
            if (text.endsWith(QStringLiteral("Waiting to solve..."))) waitsAt << testing_support::nowMs();
        });
    }

    platform::ClockSpeedScope m_faster{kFast};
    LoopLag m_lag;  // room in the upper bounds for a loaded machine's stalls
    QList<qint64> failedAt;
    QList<qint64> waitsAt;
};

}  // namespace

TEST_F(TcpLoginTimes, ASilentGatewayFailsThirtySecondsAfterTheLogin) {
    ScriptedGateway gw(keys, QStringLiteral("127.0.1.183"), kGatewayPort);
    ASSERT_TRUE(gw.listen());
    gw.loginReply = [](const ScriptedGateway::Login&) { return QByteArray(); };
    makeFacade(QStringLiteral("127.0.1.183"));
    watch();
    ASSERT_TRUE(loginTcp());
    ASSERT_TRUE(waitUntil([&] { return !failedAt.isEmpty(); }, kWaitMs));
    ASSERT_EQ(gw.logins.size(), 1);
    // The login goes out on the reader tick that finds the pre-login answer.
    EXPECT_TRUE(lasted(failedAt[0] - gw.preLoginAnsweredAt, 30000, 30000 + 100));
}

TEST_F(TcpLoginTimes, TheBackupNameIsAwaitedTwoFourEightAndSixteenSeconds) {
    auto& v = makeFacade(QStringLiteral("127.0.1.184"));  // nothing listens: the connect is refused
    auto& settings = Pelorin::TransportSettings::instance();
    settings.TCPBACKUPSERVER = QStringLiteral("still.looking.up");
    Pelorin::TransportSettings::release(settings.TcpBackupSolver);  // a lookup that never ends
    watch();
    const qint64 calledAt = testing_support::nowMs();
    ASSERT_TRUE(loginTcp());
    ASSERT_TRUE(waitUntil([&] { return !failedAt.isEmpty(); }, kWaitMs));
    ASSERT_EQ(waitsAt.size(), 4);
    EXPECT_TRUE(lasted(failedAt[0] - calledAt, 2000 + 4000 + 8000 + 16000));
    const qint64 waits[] = {2000, 4000, 8000, 16000};
    const qint64 ends[] = {waitsAt[1], waitsAt[2], waitsAt[3], failedAt[0]};
    qint64 waited = 0;
    for (int i = 0; i < 4; ++i) {
        // Each wait is armed before its trace, so its own trace's reading is no start
        // of a lower bound; the trace of the wait before (or the call) came before it
        // was armed. One after the other, the waits also end no sooner than their sum
        // after the call. Each lasts no longer than its interval and the load.
        waited += waits[i];
        EXPECT_GE(ends[i] - (i == 0 ? calledAt : waitsAt[i - 1]), waits[i] - clockGrain()) << i;
        EXPECT_GE(ends[i] - calledAt, waited - clockGrain()) << i;
        EXPECT_LE(ends[i] - waitsAt[i], waits[i] + loadAllowance(waits[i])) << i;
    }
    Q_UNUSED(v);
}
