// The non-blocking socket: chosen ports, peeking, bounded reads, closes seen by
// the peek probe, and a pending queue that keeps the byte stream whole.
#include "tunnels/CSocket.h"
#include "tunnels/CTunnel2.h"
#include "tunnels/TunnelWire.h"

#include "platform/Clock.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>

using namespace Brumel;

namespace {

const QString kAddress = QStringLiteral("127.0.0.88");
constexpr int kSolSocket = 0xFFFF, kSoSndBuf = 0x1001;
constexpr int kSmallBuffer = 4096;
constexpr int kLargeBuffer = 1024 * 1024;
constexpr int kBigPacket = 1024 * 1024;
constexpr int kWaitRounds = 20000;
constexpr useconds_t kPollPauseUs = 100;

void setBuffer(Wirelet::SOCKET s, int option, int bytes) {
    Wirelet::intsetsockopt(s, kSolSocket, option, reinterpret_cast<const char*>(&bytes), sizeof(bytes));
}

// Reads whatever has arrived (non-blocking).
QByteArray drainArrived(CSocket& s) {
    QByteArray out;
    const int n = s.GetAvailableData();
    if (n < 1) return out;
    out.resize(n);
    int err = 0;
    out.truncate(s.ReceiveBytes(n, err, out, 0));
    return out;
}

// A connected pair of library sockets on loopback.
struct Pair {
    CSocket listener;
    CSocket client;
    std::shared_ptr<CSocket> server;

    explicit Pair(int receiveBuffer = 0) {
        listener.setLocalIp(kAddress);
        listener.setLocalPort(0);
        if (receiveBuffer > 0) listener.SetReceiveBuffer(receiveBuffer);
        EXPECT_EQ(listener.Listen(5), 0);
        client.setRemoteIp(kAddress);
        client.setRemotePort(listener.LocalPort());
        client.Connect();
        for (int i = 0; i < kWaitRounds && !server; ++i) {
            if (listener.Accept2(server) == Wirelet::kInvalidSocket) usleep(kPollPauseUs);
        }
        EXPECT_TRUE(server);
        for (int i = 0; i < kWaitRounds && !client.IsWriteable(); ++i) usleep(kPollPauseUs);
    }

    void send(const QByteArray& bytes) {
        int err = 0;
        ASSERT_EQ(client.Send(bytes, err), bytes.size());
    }

    // Waits until the server side holds at least n bytes.
    void waitFor(int n) {
        for (int i = 0; i < kWaitRounds && server->GetAvailableData() < n; ++i) usleep(kPollPauseUs);
    }
};

TEST(CSocket, ListenOnPortZeroLeavesTheChosenPortReadable) {
    Pair p;
    EXPECT_GT(p.listener.LocalPort(), 0);
    EXPECT_EQ(p.server->RemoteIp(), p.client.LocalIp().isEmpty() ? kAddress : p.server->RemoteIp());
    EXPECT_NE(p.server->SocketHnd, Wirelet::kInvalidSocket);
}

TEST(CSocket, PortsAbove32767StayPositive) {
    CSocket s;
    for (int port : {0, 80, 9212, 32767, 32768, 40000, 65535}) {
        s.setLocalPort(port);
        s.setRemotePort(port);
        EXPECT_EQ(s.LocalPort(), port);
        EXPECT_EQ(s.RemotePort(), port);
    }
}

TEST(CSocket, Accept2WithNothingPendingLeavesItsTargetAlone) {
    CSocket listener;
    listener.setLocalIp(kAddress);
    listener.setLocalPort(0);
    ASSERT_EQ(listener.Listen(5), 0);
    auto before = std::make_shared<CSocket>();
    std::shared_ptr<CSocket> target = before;
    EXPECT_EQ(listener.Accept2(target), Wirelet::kInvalidSocket);
    EXPECT_EQ(target, before);
}

TEST(CSocket, PeekForMoreThanWaitsTakesNothing) {
    Pair p;
    p.send("abc");
    p.waitFor(3);
    int err = 0;
    bool ok = true;
    EXPECT_TRUE(p.server->ReceiveBytesPeek(5, err, ok).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_EQ(p.server->ReceiveBytesPeek(3, err, ok), QByteArrayLiteral("abc"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(p.server->GetAvailableData(), 3);
    EXPECT_EQ(drainArrived(*p.server), QByteArrayLiteral("abc"));
}

TEST(CSocket, ALocalConnectionReadAFrameATimeAlwaysHasAFullFrameWaiting) {
    // A tunnel reads a local connection one data frame a tick. The sender has filled
    // the connection; on loopback its window reopens only when a whole segment
    // (about 64 KiB) is free, so the receive buffer must hold more than that or a
    // read finds less than a frame waiting. Without a wait of its own the reader
    // takes only what has come: each read must still get a full frame.
    Pair p(CTunnel2::kLocalReceiveBufferBytes);
    ASSERT_TRUE(p.server);
    setBuffer(p.client.SocketHnd, kSoSndBuf, kLargeBuffer);
    const QByteArray chunk(64 * 1024, 'f');
    qint64 queued = 0;
    while (queued < 2 * kBigPacket) {
        const ssize_t sent = ::send(p.client.SocketHnd, chunk.constData(), size_t(chunk.size()), MSG_DONTWAIT);
        if (sent <= 0) break;
        queued += sent;
    }
    const int frame = TunnelWire::kMaxLocalRead;
    ASSERT_GT(queued, 4 * CTunnel2::kLocalReceiveBufferBytes / 3);
    p.waitFor(frame);
    QByteArray buffer(frame, '\0');
    for (qint64 read = 0; read + 2 * frame <= queued; read += frame) {
        // What has come stays: the stack moves what the window allows, which on a loaded
        // machine may take a while; a frame that never comes waits out the failure limit.
        const QDeadlineTimer limit(testing_support::kFailureLimitRealMs);
        while (p.server->GetAvailableData() < frame && !limit.hasExpired()) usleep(kPollPauseUs);
        ASSERT_GE(p.server->GetAvailableData(), frame) << "after " << read << " of " << queued << " bytes";
        int err = 0;
        ASSERT_EQ(p.server->ReceiveBytes(frame, err, buffer, 0), frame);
    }
}

TEST(CSocket, ReceiveBytesNeverWaitsForEver) {
    platform::ClockSpeedScope fast(100);
    Pair p;
    p.send("abc");
    p.waitFor(3);
    QByteArray buffer(10, '\0');
    int err = 0;
    EXPECT_EQ(p.server->ReceiveBytes(10, err, buffer, 0), 3);
    EXPECT_EQ(err, Wirelet::WSAEWOULDBLOCK);
    EXPECT_EQ(buffer.left(3), QByteArrayLiteral("abc"));
}

TEST(CSocket, ReceiveBytesReportsThePeersClose) {
    Pair p;
    p.send("ab");
    p.client.CloseSocket();
    p.waitFor(2);
    QByteArray buffer(5, '\0');
    int err = 0;
    EXPECT_EQ(p.server->ReceiveBytes(5, err, buffer, 0), 2);
    EXPECT_EQ(err, CSocket::kClosedByPeer);
}

TEST(CSocket, ReceiveBytesStaysInsideTheBuffer) {
    Pair p;
    p.send("abcdef");
    p.waitFor(6);
    QByteArray buffer(4, '\0');
    int err = 0;
    EXPECT_EQ(p.server->ReceiveBytes(3, err, buffer, 2), 0);
    EXPECT_EQ(err, Wirelet::WSAEINVAL);
    EXPECT_EQ(p.server->GetAvailableData(), 6);
}

TEST(CSocket, IsClosedSeesOrderlyCloseOnlyAfterTheLastByte) {
    Pair p;
    int err = 0;
    EXPECT_FALSE(p.server->IsClosed(err));  // open and idle
    p.send("xy");
    p.client.CloseSocket();
    p.waitFor(2);
    EXPECT_FALSE(p.server->IsClosed(err));  // bytes still to read
    EXPECT_EQ(drainArrived(*p.server), QByteArrayLiteral("xy"));
    EXPECT_TRUE(p.server->IsClosed(err));
}

TEST(CSocket, IsClosedSeesAReset) {
    Pair p;
    const ::linger hard{1, 0};
    ::setsockopt(p.client.SocketHnd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    p.client.CloseSocket();
    int err = 0;
    bool closed = false;
    for (int i = 0; i < kWaitRounds && !closed; ++i) {
        closed = p.server->IsClosed(err);
        if (!closed) usleep(kPollPauseUs);
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(p.server->lError, Wirelet::WSAECONNRESET);
}

class BlockedPair : public ::testing::Test {
protected:
    // The server side sends; the client does not read until told.
    void SetUp() override {
        setBuffer(p.server->SocketHnd, kSoSndBuf, kSmallBuffer);
    }
    // Reads on the client side while draining the server side's queue (with
    // ordinary buffers again, so that it goes quickly).
    QByteArray readAllWhileDraining(int expected) {
        setBuffer(p.server->SocketHnd, kSoSndBuf, kLargeBuffer);
        QByteArray got;
        for (int i = 0; i < kWaitRounds && got.size() < expected; ++i) {
            p.server->SendPendingPackets();
            got += drainArrived(p.client);
            if (got.size() < expected) usleep(kPollPauseUs);
        }
        return got;
    }
    Pair p;
};

TEST_F(BlockedPair, AShortSendQueuesItsRest) {
    const QByteArray big(kBigPacket, 'b');
    int err = 0;
    const int sent = p.server->Send(big, err);
    ASSERT_GT(sent, 0);
    ASSERT_LT(sent, big.size());
    EXPECT_EQ(err, Wirelet::WSAEWOULDBLOCK);
    ASSERT_EQ(p.server->GetPendingPacketCount(), 1);
    EXPECT_EQ(p.server->GetPendingPacket(), big.mid(sent));
    EXPECT_EQ(readAllWhileDraining(int(big.size())), big);
    EXPECT_FALSE(p.server->HasPendingPackets());
}

TEST_F(BlockedPair, DrainStopsAtTheFirstPacketThatWouldBlockAndKeepsTheOrder) {
    const QByteArray a(100, 'a'), b(kBigPacket, 'b'), c(100, 'c');
    p.server->AddPendingPacket(a);
    p.server->AddPendingPacket(b);
    p.server->AddPendingPacket(c);
    EXPECT_EQ(p.server->SendPendingPackets(), 2);
    EXPECT_TRUE(b.endsWith(p.server->GetPendingPacket()));  // the next drain goes on with the second
    EXPECT_EQ(readAllWhileDraining(int(a.size() + b.size() + c.size())), a + b + c);
    EXPECT_EQ(p.server->GetPendingPacketCount(), 0);
    EXPECT_FALSE(p.server->bKilled);
}

TEST(CSocket, HardErrorWhileDrainingDropsTheQueue) {
    Pair p;
    const ::linger hard{1, 0};
    ::setsockopt(p.client.SocketHnd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    p.client.CloseSocket();
    int err = 0;
    for (int i = 0; i < kWaitRounds && !p.server->IsClosed(err); ++i) usleep(kPollPauseUs);
    p.server->AddPendingPacket("one");
    p.server->AddPendingPacket("two");
    EXPECT_EQ(p.server->SendPendingPackets(), 0);
    EXPECT_FALSE(p.server->HasPendingPackets());
    EXPECT_TRUE(p.server->bKilled);
    EXPECT_EQ(p.server->lError, Wirelet::WSAECONNRESET);
}

TEST(CSocket, CloseSocketForgetsHandleAndQueue) {
    Pair p;
    p.server->AddPendingPacket("queued");
    p.server->CloseSocket();
    EXPECT_EQ(p.server->SocketHnd, Wirelet::kInvalidSocket);
    EXPECT_FALSE(p.server->HasPendingPackets());
    EXPECT_EQ(p.server->GetAvailableData(), 0);
    EXPECT_TRUE(p.server->LocalIp().isEmpty());
}

}  // namespace
