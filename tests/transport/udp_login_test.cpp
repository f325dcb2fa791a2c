// The UDP login manager against scripted peers on port 9210 of loopback addresses.
// The clock is frozen and the tests drive the ticks, so the tick numbers are exact.
#include "ScriptedUdpServer.h"
#include "support/TestSupport.h"

#include "platform/Clock.h"
#include "platform/TickTimer.h"
#include "transport/VoLoginPacketMan.h"

#include <gtest/gtest.h>

using namespace testing_support;
using Pelorin::UdpDatagram;
using Pelorin::VoLoginPacketMan;

namespace {

// The login and backup peers bind the login port, where the manager sends; the stranger may use
// any port.
const QString kLoginServer = QStringLiteral("127.0.1.43");
const QString kBackupServer = QStringLiteral("127.0.1.44");
const QString kStranger = QStringLiteral("127.0.1.45");
// The login packet goes out unchanged, so the peers' payloads are compared with it byte for byte.
const QByteArray kPacket = QByteArray("login packet bytes");

class UdpLogin : public ::testing::Test {
protected:
    // Each trace is stored together with the manager's elapsed count at the moment it was emitted,
    // so elapsedAt can say when each event happened.
    void SetUp() override {
        ASSERT_TRUE(loginPeer.bind(UdpDatagram::kLoginPort));
        lpm = std::make_unique<VoLoginPacketMan>();
        timer = lpm->findChild<Tickwell::TickTimer*>(QStringLiteral("Timer"));
        ASSERT_NE(timer, nullptr);
        QObject::connect(lpm.get(), &VoLoginPacketMan::DebugString, [this](const QString& s) {
            traces << s;
            tracedAt << lpm->Elapsed();
        });
        QObject::connect(lpm.get(), &VoLoginPacketMan::LoginFailed, [this] { failedAt << lpm->Elapsed(); });
        QObject::connect(lpm.get(), &VoLoginPacketMan::LoginReply, [this](const QByteArray& d) { replies << d; });
    }

    void tick() { emit timer->Timer(VoLoginPacketMan::kTickMs); }
    // Ticks while the timer runs, at most n times.
    void tickWhileRunning(int n) {
        // Stopping once the timer is off keeps extra ticks from running after a failure or a
        // reply.
        for (int i = 0; i < n && timer->Enabled(); ++i) tick();
    }
    // traces and tracedAt grow together, so index i of one matches index i of the other.
    QList<qint32> elapsedAt(const QString& text) const {
        QList<qint32> out;
        for (int i = 0; i < traces.size(); ++i)
            if (traces[i].startsWith(text)) out << tracedAt[i];
        return out;
    }

    platform::ClockSpeedScope frozen{0.001};
    DialogRecorder dialogs;
    UdpPeer loginPeer{kLoginServer};
    std::unique_ptr<VoLoginPacketMan> lpm;
    Tickwell::TickTimer* timer = nullptr;
    QStringList traces;
    QList<qint32> tracedAt;
    QList<qint32> failedAt;
    QList<QByteArray> replies;
};

}  // namespace

TEST_F(UdpLogin, FirstSendGoesOutAtOnce) {
    EXPECT_EQ(lpm->LTimeOut(), 40);
    EXPECT_EQ(lpm->RetryEvery(), 10);
    EXPECT_TRUE(lpm->SendLogin(kPacket, loginPeer.ip(), QString()));
    // The first send goes out without waiting for a tick and already counts as elapsed 1.
    EXPECT_EQ(lpm->Elapsed(), 1);
    EXPECT_TRUE(timer->Enabled());
    EXPECT_EQ(timer->Interval(), 1000);
    ASSERT_TRUE(waitReal([&] { return !loginPeer.received.isEmpty(); }));
    settleReal();
    EXPECT_EQ(loginPeer.payloads(), QList<QByteArray>{kPacket});
}

TEST_F(UdpLogin, ResendsBackupLookupAndTimeOut) {
    UdpPeer backupPeer(kBackupServer);
    ASSERT_TRUE(backupPeer.bind(UdpDatagram::kLoginPort));
    ASSERT_TRUE(lpm->SendLogin(kPacket, loginPeer.ip(), kBackupServer));
    // Ticking past 20 starts the backup lookup. The test then waits in real time for the
    // resolution before ticking on, so the resend at 30 goes to the backup address.
    for (int i = 0; i < 25 && timer->Enabled(); ++i) tick();
    // The lookup started at 20 answers after that tick's resend, which still went to the first address.
    ASSERT_TRUE(waitReal([&] { return lpm->LoginAddress() == backupPeer.ip(); }));
    tickWhileRunning(100);
    EXPECT_EQ(elapsedAt(QStringLiteral("Retrying")), (QList<qint32>{10, 20, 30}));
    EXPECT_EQ(elapsedAt(QStringLiteral("Solving backup: 127.0.1.44")), QList<qint32>{20});
    EXPECT_TRUE(traces.contains(QStringLiteral("Host resolved: 127.0.1.44(127.0.1.44)")));
    // The failure comes at 40, the LTimeOut value, and it stops the timer.
    EXPECT_EQ(failedAt, QList<qint32>{40});
    EXPECT_FALSE(timer->Enabled());
    ASSERT_TRUE(waitReal([&] { return loginPeer.received.size() == 3 && backupPeer.received.size() == 1; }));
    settleReal();
    EXPECT_EQ(loginPeer.received.size(), 3);  // the first send, 10 and 20
    EXPECT_EQ(backupPeer.payloads(), QList<QByteArray>{kPacket});  // 30
}

TEST_F(UdpLogin, TimeOutAndRetrySettings) {
    // failedAt equals lTimeOut except at 0, where the elapsed count is already 1 after the first
    // send, so the first tick fails. Retries fall on the multiples of retryEvery below lTimeOut,
    // and a retryEvery of 0 or less gives none.
    struct Case {
        int lTimeOut, retryEvery;
        QList<qint32> retries;
        qint32 failedAt;
    } cases[] = {
        {0, 10, {}, 1},                 // the first tick fails
        {39, 10, {10, 20, 30}, 39},     // the facade's default
        {5, 2, {2, 4}, 5},
        {6, 0, {}, 6},                  // no resends rather than a division by zero
        {6, -3, {}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lTimeOut);
        // A new manager per case restarts the elapsed count and the timer. The old manager is
        // destroyed when the pointer is reassigned, so the signal connections are made again for
        // the new object.
        lpm = std::make_unique<VoLoginPacketMan>();
        timer = lpm->findChild<Tickwell::TickTimer*>(QStringLiteral("Timer"));
        QObject::connect(lpm.get(), &VoLoginPacketMan::DebugString, [this](const QString& s) {
            traces << s;
            tracedAt << lpm->Elapsed();
        });
        QObject::connect(lpm.get(), &VoLoginPacketMan::LoginFailed, [this] { failedAt << lpm->Elapsed(); });
        traces.clear();
        tracedAt.clear();
        failedAt.clear();
        lpm->setLTimeOut(c.lTimeOut);
        lpm->setRetryEvery(c.retryEvery);
        // An empty backup name means no lookup is ever started.
        ASSERT_TRUE(lpm->SendLogin(kPacket, loginPeer.ip(), QString()));
        tickWhileRunning(100);
        EXPECT_EQ(elapsedAt(QStringLiteral("Retrying")), c.retries);
        EXPECT_EQ(failedAt, QList<qint32>{c.failedAt});
        EXPECT_TRUE(elapsedAt(QStringLiteral("Solving backup")).isEmpty());  // no backup domain
    }
}

TEST_F(UdpLogin, FailedBackupLookupFailsOnce) {
    ASSERT_TRUE(lpm->SendLogin(kPacket, loginPeer.ip(), QStringLiteral("backup.test")));
    // The lookup's answer is fed in directly. The name "error" with address 0 is a failed lookup,
    // and it fails the login at once.
    lpm->HostResolved(QStringLiteral("error"), 0);
    EXPECT_TRUE(traces.contains(QStringLiteral("Host resolved: error(0.0.0.0)")));
    EXPECT_EQ(failedAt.size(), 1);
    // The attempt is over: the timer stops, so the time-out cannot fail it a second time.
    EXPECT_FALSE(timer->Enabled());
    // A second failed answer after the attempt has ended fails nothing more.
    lpm->HostResolved(QStringLiteral("error"), 0);
    EXPECT_EQ(failedAt.size(), 1);
}

TEST_F(UdpLogin, ReplyComesOnlyFromTheLoginAddressAndOnlyOnce) {
    UdpPeer stranger(kStranger);
    ASSERT_TRUE(stranger.bind());
    ASSERT_TRUE(lpm->SendLogin(kPacket, loginPeer.ip(), QStringLiteral("backup.test")));
    ASSERT_TRUE(waitReal([&] { return !loginPeer.received.isEmpty(); }));
    // The peer sees the manager's own address and port as the sender of the login, and both the
    // stranger and the server reply there.
    const Datagram login = loginPeer.received.first();
    ASSERT_TRUE(stranger.sendTo(login.from, login.fromPort, "not the server"));
    settleReal();
    // A reply from a sender other than the login address is ignored, and the attempt goes on.
    EXPECT_TRUE(replies.isEmpty());
    EXPECT_TRUE(timer->Enabled());

    const QByteArray reply = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    ASSERT_TRUE(loginPeer.sendTo(login.from, login.fromPort, reply));
    ASSERT_TRUE(waitReal([&] { return !replies.isEmpty(); }));
    EXPECT_EQ(replies, QList<QByteArray>{reply});  // whole, first byte included
    // The reply ends the attempt and stops the timer.
    EXPECT_FALSE(timer->Enabled());
    // A second copy (the answer to a resend) and a late failed lookup change nothing.
    ASSERT_TRUE(loginPeer.sendTo(login.from, login.fromPort, reply));
    settleReal();
    lpm->HostResolved(QStringLiteral("error"), 0);
    EXPECT_EQ(replies.size(), 1);
    EXPECT_TRUE(failedAt.isEmpty());
}
