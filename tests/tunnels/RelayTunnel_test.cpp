// The tunnel relay with plain clients on loopback: pairing by id, held bytes,
// unchanged forwarding, closing, refusals and the test switches.
#include "server/relay/TunnelRelay.h"

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every Client connects here, and SetUp fails the test when the relay cannot listen on this
// address and port.
const QHostAddress kRelayAddress(QStringLiteral("127.0.0.85"));
constexpr quint16 kRelayPort = 9212;
constexpr int kWaitMs = 10000;
constexpr int kSettleMs = 50;   // lets the relay read the first client's INIT
constexpr int kQuietMs = 200;   // time in which nothing should arrive

// Builds an opening frame: command byte 10, a two-byte length with the low byte first that counts
// the id plus its zero, then the id and the zero; init("t1") is 6 bytes with length 3.
QByteArray init(const QByteArray& id) {
    QByteArray f;
    f.append(char(10));
    const int n = int(id.size()) + 1;
    f.append(char(n & 0xFF));
    f.append(char(n >> 8));
    f.append(id);
    f.append('\0');
    return f;
}

// Byte i is (i*31 + seed) mod 256, so each direction gets its own seed and any loss, duplication
// or reordering shows in a byte compare.
QByteArray pattern(int n, int seed) {
    QByteArray out(n, '\0');
    for (int i = 0; i < n; ++i) out[i] = char((i * 31 + seed) & 0xFF);
    return out;
}

// A client that keeps everything it receives.
struct Client {
    // received and closed change only from socket signals, so the tests read them only after
    // waitUntil or runFor.
    QTcpSocket socket;
    QByteArray received;
    bool closed = false;

    Client() {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
    }
    // The first bytes go out straight after connecting, so the INIT and whatever follows it can
    // reach the relay in a single read.
    void open(const QByteArray& firstBytes) {
        socket.connectToHost(kRelayAddress, kRelayPort);
        EXPECT_TRUE(socket.waitForConnected(kWaitMs));
        socket.write(firstBytes);
    }
    bool waitBytes(int n) {
        return testing_support::waitUntil([&] { return received.size() >= n; }, kWaitMs);
    }
    bool waitClosed() {
        return testing_support::waitUntil([&] { return closed; }, kWaitMs);
    }
};

class TunnelRelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(relay.listen(kRelayAddress, kRelayPort));
        QObject::connect(&relay, &TunnelRelay::refused,
                         [this](const QString& id, const QString& why) { refusals << id + QLatin1Char(':') + why; });
        QObject::connect(&relay, &TunnelRelay::paired, [this](const QString& id) { pairs << id; });
    }
    TunnelRelay relay;
    QStringList refusals;
    QStringList pairs;
};

TEST_F(TunnelRelayTest, PairsByIdAndForwardsEveryByteUnchanged) {
    Client a, b;
    a.open(init("t1") + "early from a");
    // The pause makes a the waiting side, so "early from a" must be held until b pairs and then
    // delivered to b.
    testing_support::runFor(kSettleMs);
    b.open(init("t1") + "from b");
    // 6 and 12 are the lengths of "from b" and "early from a".
    ASSERT_TRUE(a.waitBytes(6));
    ASSERT_TRUE(b.waitBytes(12));
    EXPECT_EQ(a.received, QByteArrayLiteral("from b"));
    EXPECT_EQ(b.received, QByteArrayLiteral("early from a"));
    EXPECT_EQ(pairs, QStringList{QStringLiteral("t1")});

    // Hundreds of kilobytes each way at once check that forwarding keeps order and content across
    // many reads; mid skips the greeting already received.
    const QByteArray toB = pattern(300000, 1), toA = pattern(200000, 2);
    a.socket.write(toB);
    b.socket.write(toA);
    ASSERT_TRUE(b.waitBytes(12 + 300000));
    ASSERT_TRUE(a.waitBytes(6 + 200000));
    EXPECT_EQ(b.received.mid(12), toB);
    EXPECT_EQ(a.received.mid(6), toA);
}

TEST_F(TunnelRelayTest, OtherIdsAreNotJoined) {
    Client a, b;
    a.open(init("left") + "x");
    b.open(init("right") + "y");
    testing_support::runFor(kQuietMs);
    EXPECT_TRUE(a.received.isEmpty());
    EXPECT_TRUE(b.received.isEmpty());
    EXPECT_TRUE(pairs.isEmpty());
}

TEST_F(TunnelRelayTest, ThirdConnectionForAnIdIsRefused) {
    Client a, b, c;
    a.open(init("t3"));
    b.open(init("t3"));
    // Pairing must be finished first so that c is the third connection for t3 and not one of the
    // pair.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !pairs.isEmpty(); }, kWaitMs));
    c.open(init("t3") + "intruder");
    EXPECT_TRUE(c.waitClosed());
    // Refusals are recorded as "id:reason".
    EXPECT_EQ(refusals, QStringList{QStringLiteral("t3:third connection")});
    a.socket.write("still paired");
    ASSERT_TRUE(b.waitBytes(12));
    EXPECT_EQ(b.received, QByteArrayLiteral("still paired"));
}

TEST_F(TunnelRelayTest, BadOpeningsAreRefused) {
    const QByteArray openings[] = {
        QByteArray("\x36\x01\x00\x10\x27" "x", 6),
        QByteArray("\x0A\x00\x00", 3),
        QByteArray("\x0A\x00\x7F", 3),
        QByteArray("\x0A\x03\x00" "abc", 6),
    };
    for (const QByteArray& opening : openings) {
        Client c;
        c.open(opening);
        EXPECT_TRUE(c.waitClosed()) << opening.toHex().toStdString();
    }
    // Exactly one "bad init" refusal is expected per opening.
    EXPECT_EQ(refusals.filter(QStringLiteral("bad init")).size(), int(std::size(openings)));
}

TEST_F(TunnelRelayTest, ClosingSideDeliversItsLastBytesThenClosesThePartner) {
    Client a, b;
    a.open(init("t4"));
    b.open(init("t4"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !pairs.isEmpty(); }, kWaitMs));
    a.socket.write("bye");
    // "bye" is written before the disconnect, so b must receive it before it sees its own close.
    a.socket.disconnectFromHost();
    ASSERT_TRUE(b.waitClosed());
    EXPECT_EQ(b.received, QByteArrayLiteral("bye"));
}

TEST_F(TunnelRelayTest, UnpairedConnectionIsGivenUpAfterItsLimit) {
    relay.setUnpairedLimitMs(200);
    Client a;
    QElapsedTimer t;
    t.start();
    a.open(init("alone"));
    ASSERT_TRUE(a.waitClosed());
    // The timer starts before connecting, so the elapsed time can only exceed the time the relay
    // waited.
    EXPECT_GE(t.elapsed(), 200);
    EXPECT_EQ(refusals, QStringList{QStringLiteral("alone:unpaired")});
}

TEST_F(TunnelRelayTest, HeldBytesHaveALimit) {
    Client a;
    // 1024 bytes beyond the limit keep the total over kMaxHeldBytes.
    a.open(init("flood") + QByteArray(TunnelRelay::kMaxHeldBytes + 1024, 'f'));
    EXPECT_TRUE(a.waitClosed());
    EXPECT_EQ(refusals, QStringList{QStringLiteral("flood:overflow")});
}

TEST_F(TunnelRelayTest, PairingCanBeDelayed) {
    relay.setPairDelayMs(300);
    Client a, b;
    a.open(init("slow"));
    QElapsedTimer t;
    // Timing starts before b opens, so a getting "late" only after 300 ms shows the pairing itself
    // was delayed.
    t.start();
    b.open(init("slow") + "late");
    ASSERT_TRUE(a.waitBytes(4));
    EXPECT_GE(t.elapsed(), 300);
    EXPECT_EQ(a.received, QByteArrayLiteral("late"));
}

TEST_F(TunnelRelayTest, NeverPairingLeavesBothToTheirLimit) {
    // With pairing switched off, both clients wait out the 300 ms unpaired limit and neither sees
    // the other's byte.
    relay.setNeverPair(true);
    relay.setUnpairedLimitMs(300);
    Client a, b;
    a.open(init("never") + "a");
    b.open(init("never") + "b");
    EXPECT_TRUE(a.waitClosed());
    EXPECT_TRUE(b.waitClosed());
    EXPECT_TRUE(a.received.isEmpty());
    EXPECT_TRUE(b.received.isEmpty());
    EXPECT_TRUE(pairs.isEmpty());
}

}  // namespace
