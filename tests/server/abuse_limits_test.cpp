// The server's bounds on what peers make it hold, part by part: the login rate
// limit, the resend windows of TCP and UDP sessions, the acceptor's pause, the
// private conversation log and the password given through the environment.
#include "platform/Clock.h"
#include "platform/Keyforge.h"
#include "server/commands/CommandPacketHeader.h"
#include "server/core/ServerOptions.h"
#include "server/gateway/ClientSession.h"
#include "server/gateway/ConnectionAcceptor.h"
#include "server/gateway/LoginRateLimit.h"
#include "server/gateway/UdpSession.h"
#include "server/store/ConversationLog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTcpSocket>

#include <sys/stat.h>

#include <memory>
#include <vector>

using namespace netserver;

namespace {

// Builds a command packet whose two header numbers are the same on every call and whose parameters
// are paramBytes copies of 'p', so only the packet's size varies between the window cases.
QByteArray packet(int paramBytes) {
    return CommandPacketHeader::build(1001, 2040, QByteArray(paramBytes, 'p'));
}

// Sets the process's file mode mask for a scope.
class UmaskScope {
public:
    // umask returns the mask it replaces; keeping it here and restoring it in the destructor ends
    // the change with the scope, also when an ASSERT returns early. Copying is deleted so the old
    // mask is restored exactly once.
    explicit UmaskScope(mode_t mask) : m_previous(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_previous); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_previous;
};

}  // namespace

TEST(LoginRateLimit, BoundsEachSourceAndTheTotalWithinOneSecond) {
    constexpr quint32 a = 1, b = 2, c = 3;
    // The counts start again each nominal second: a run that crossed one is repeated.
    for (;;) {
        // Two per source and three in all, as the expected results show: a, a pass; a's third
        // fails; b passes as the third in all; c and b's second fail because the total is reached.
        // That gives 3 admitted and 3 refused.
        LoginRateLimit limit(2, 3);
        const qint64 second = testing_support::nowMs() / 1000;
        const bool got[] = {limit.admit(a), limit.admit(a), limit.admit(a), limit.admit(b), limit.admit(c),
                            limit.admit(b)};
        // A run that spans two nominal seconds may have had its counts reset partway, so its
        // results cannot be checked; the loop starts again with a fresh limiter.
        if (testing_support::nowMs() / 1000 != second) continue;
        const bool expected[] = {true, true, false /* a's two */, true, false /* three in all */, false};
        for (size_t i = 0; i < std::size(got); ++i) EXPECT_EQ(got[i], expected[i]) << "event " << i;
        EXPECT_EQ(limit.admitted(), 3);
        EXPECT_EQ(limit.refused(), 3);

        // A faster clock lets one nominal second of sleep pass quickly; after it a, refused
        // before, is admitted again.
        platform::ClockSpeedScope fast(100);
        platform::Clock::sleep(1000);
        EXPECT_TRUE(limit.admit(a));  // a new second
        break;
    }
}

TEST(ClientSessionWindow, HoldsAtMostItsCountAndBytesAndKeepsTheNewest) {
    struct Case {
        const char* name;
        int paramBytes;
        int packets;
    };
    // The first case sends three times the envelope bound in small packets, so the count bound is
    // reached first. The second sends 8000-byte packets, three times as many as the byte bound
    // holds, so the byte bound is reached first.
    const Case cases[] = {
        {"many small", 8, 3 * ClientSession::kResendWindowEnvelopes},
        {"large", 8000, 3 * int(ClientSession::kResendWindowBytes / 8000)},
    };
    for (const Case& c : cases) {
        ClientSession session(7, Keyforge::RandomKey(), 1001, QStringLiteral("alice"), GatewayFaults{}, nullptr);
        for (int i = 0; i < c.packets; ++i) session.sendPacket(packet(c.paramBytes));
        EXPECT_LE(session.windowEnvelopes(), ClientSession::kResendWindowEnvelopes) << c.name;
        EXPECT_LE(session.windowBytes(), ClientSession::kResendWindowBytes) << c.name;
        // More than one envelope remains: the bounds are kept by dropping some, not by emptying
        // the window.
        EXPECT_GT(session.windowEnvelopes(), 1) << c.name;
    }
}

TEST(UdpSessionWindow, AClientThatAcknowledgesNothingIsEndedAtTheCap) {
    int sent = 0;
    int expired = 0;
    UdpSession session(Keyforge::RandomKey(), 1001, QStringLiteral("alice"), UdpFaults{}, nullptr,
                       [&](const QByteArray&) { ++sent; });
    QObject::connect(&session, &UdpSession::expired, &session, [&] { ++expired; });
    // Nothing is ever acknowledged: the first kMaxPending packets go out through the send
    // callback, the next one ends the session, and the later ones neither send nor end it again.
    for (int i = 0; i < UdpSession::kMaxPending + 10; ++i) session.sendPacket(packet(8));
    EXPECT_EQ(expired, 1);
    EXPECT_EQ(session.pending(), 0);  // an ended session keeps nothing
    EXPECT_EQ(sent, UdpSession::kMaxPending);
}

TEST(ConversationLogFile, IsPrivateWhateverTheMaskAndTightensAnOlderFile) {
    const QString data = testing_support::freshFolder(QStringLiteral("conversation-log-mode"));
    ConversationLog log(data);
    LogRecord r;
    r.text = QStringLiteral("secret");
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // With a mask of 0 a file created with a permissive mode would stay readable by everyone, so
    // the owner-only result must come from the log setting the mode itself.
    UmaskScope open(0);
    ASSERT_TRUE(log.append(1001, r, QDateTime::currentDateTimeUtc(), nullptr));
    // The User flags report the current user's own access and equal the Owner flags here, so they
    // are masked out before comparing against owner read and write only.
    EXPECT_EQ(QFile::permissions(log.pathOf(1001)) & ~QFile::Permissions(QFile::ReadUser | QFile::WriteUser), ownerOnly);

    QFile older(log.pathOf(1002));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.close();
    // A file that already exists and is readable by group and others must be narrowed to owner
    // only by the next append.
    older.setPermissions(ownerOnly | QFile::ReadGroup | QFile::ReadOther);
    ASSERT_TRUE(log.append(1002, r, QDateTime::currentDateTimeUtc(), nullptr));
    EXPECT_EQ(QFile::permissions(log.pathOf(1002)) & ~QFile::Permissions(QFile::ReadUser | QFile::WriteUser), ownerOnly);
}

TEST(ServerOptionsUserEnv, TakesThePasswordFromTheEnvironment) {
    // The colon and the space in the value show the password is taken whole from the variable;
    // only the option's own argument is split at the colon.
    qputenv("ABUSE_TEST_PASSWORD", "pa:ss word");
    QString error;
    const auto o = parseServerOptions({QStringLiteral("--data"), QStringLiteral("d"), QStringLiteral("--user-env"),
                                       QStringLiteral("demo:ABUSE_TEST_PASSWORD")},
                                      &error);
    // The variable is removed straight after parsing so it cannot leak into other tests; the
    // parsed options already hold its value.
    qunsetenv("ABUSE_TEST_PASSWORD");
    ASSERT_TRUE(o) << error.toStdString();
    ASSERT_EQ(o->users.size(), 1);
    EXPECT_EQ(o->users[0].first, QStringLiteral("demo"));
    EXPECT_EQ(o->users[0].second, QStringLiteral("pa:ss word"));

    // In turn: a variable that is not set, an empty variable name, an empty user name, and no
    // colon at all. Each is refused with an error naming the option.
    const char* bad[] = {"demo:ABUSE_TEST_UNSET", "demo:", ":VAR", "demo"};
    for (const char* value : bad) {
        EXPECT_FALSE(parseServerOptions({QStringLiteral("--data"), QStringLiteral("d"), QStringLiteral("--user-env"),
                                         QString::fromUtf8(value)},
                                        &error))
            << value;
        EXPECT_TRUE(error.startsWith(QStringLiteral("--user-env"))) << error.toStdString();
    }
}

TEST(ConnectionAcceptor, APausedAcceptorLeavesConnectionsWaitingUntilResumed) {
    ConnectionAcceptor acceptor;
    QString error;
    ASSERT_TRUE(acceptor.listen(QHostAddress(QStringLiteral("127.0.16.60")), 0, &error)) << error.toStdString();
    std::vector<std::unique_ptr<QTcpSocket>> taken;
    QObject::connect(&acceptor, &ConnectionAcceptor::accepted, &acceptor,
                     [&](qintptr descriptor) {
                         taken.push_back(std::make_unique<QTcpSocket>());
                         taken.back()->setSocketDescriptor(descriptor);
                     });
    // Paused before the client connects, so any accept during the wait would be a failure of the
    // pause.
    acceptor.setPaused(true);
    QTcpSocket client;
    client.connectToHost(QHostAddress(QStringLiteral("127.0.16.60")), acceptor.port());
    ASSERT_TRUE(client.waitForConnected(testing_support::kFailureLimitRealMs));  // the system's backlog takes it
    // Running the event loop for 200 ms gives the acceptor time to take the connection if the
    // pause did not hold.
    testing_support::runFor(200);
    EXPECT_TRUE(taken.empty());
    acceptor.setPaused(false);
    EXPECT_TRUE(testing_support::waitUntil([&] { return taken.size() == 1; }));
    ASSERT_EQ(taken.size(), 1u);
    // The accepted socket's peer port equals the client's local port, so the one taken is this
    // client's connection and no other.
    EXPECT_EQ(taken.front()->peerPort(), client.localPort());
}
