// The server's connection sockets, on the server's epoll loop and on Qt's own loop:
// bytes in order both ways, a write the system cannot take at once, the peer going
// away, a failed write reported later and never from inside write(), and (on the
// epoll loop) a socket deleted by another's handler in the same turn.
#include "support/TestSupport.h"
#include "server/gateway/StreamSocket.h"
#include "server/loop/EpollEventDispatcher.h"
#include "LoopThread.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

using netserver::StreamSocket;

// Runs body on its own thread with the loop asked for; false when the time limit ended it.
bool runOnLoop(bool epoll, const std::function<void(QEventLoop&)>& body) {
    bool timedOut = false;
    return server_tests::runOnLoopThread(epoll, body, &timedOut) && !timedOut;
}

// A connected pair: [0] for the StreamSocket, [1] for the test's end.
struct Pair {
    int fd[2] = {-1, -1};
    Pair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fd); }
    ~Pair() {
        if (fd[1] >= 0) ::close(fd[1]);
    }
    void closePeer() {
        ::close(fd[1]);
        fd[1] = -1;
    }
};

QByteArray pattern(int size, int seed) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = char((i * 7 + seed) & 0xff);
    return bytes;
}

class StreamSocketTest : public ::testing::TestWithParam<bool> {};

}  // namespace

TEST_P(StreamSocketTest, BytesPassInOrderEvenWhenTheSystemCannotTakeThemAtOnce) {
    Pair pair;
    ASSERT_GE(pair.fd[0], 0);
    const QByteArray first = pattern(8 << 20, 1);  // far past a socket's buffers
    const QByteArray second = pattern(1000, 2);
    QByteArray received, echoed;
    qint64 waitingAfterWrite = 0, waitingAtEnd = -1;
    const bool done = runOnLoop(GetParam(), [&](QEventLoop& loop) {
        StreamSocket socket(pair.fd[0]);
        socket.setDataHandler([&](QByteArrayView bytes) { echoed.append(bytes); });
        socket.write(first);
        socket.write(second);  // queued behind what waits
        waitingAfterWrite = socket.bytesToWrite();
        // The test's end reads slowly, a piece a turn, and answers once all came.
        QSocketNotifier peer(pair.fd[1], QSocketNotifier::Read);
        QObject::connect(&peer, &QSocketNotifier::activated, [&] {
            char buffer[16384];
            const ssize_t n = ::read(pair.fd[1], buffer, sizeof buffer);
            if (n > 0) received.append(buffer, qsizetype(n));
            if (received.size() == first.size() + second.size()) {
                peer.setEnabled(false);
                [[maybe_unused]] const ssize_t w = ::write(pair.fd[1], "back", 4);
            }
        });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (echoed == "back") {
                waitingAtEnd = socket.bytesToWrite();
                loop.quit();
            }
        });
        poll.start(5);
        loop.exec();
    });
    ASSERT_TRUE(done);
    EXPECT_GT(waitingAfterWrite, 0);
    EXPECT_EQ(waitingAtEnd, 0);
    ASSERT_EQ(received.size(), first.size() + second.size());
    EXPECT_TRUE(received == first + second);
}

TEST_P(StreamSocketTest, ThePeerClosingIsReportedOnceAfterItsLastBytes) {
    Pair pair;
    ASSERT_EQ(::write(pair.fd[1], "last", 4), 4);
    pair.closePeer();
    QByteArray received;
    int closedCalls = 0;
    bool openAtClose = true;
    const bool done = runOnLoop(GetParam(), [&](QEventLoop& loop) {
        StreamSocket socket(pair.fd[0]);
        socket.setDataHandler([&](QByteArrayView bytes) { received.append(bytes); });
        socket.setClosedHandler([&] {
            ++closedCalls;
            openAtClose = socket.isOpen();
            QTimer::singleShot(50, &loop, &QEventLoop::quit);  // time for a second report, if any
        });
        loop.exec();
    });
    ASSERT_TRUE(done);
    EXPECT_EQ(received, QByteArray("last"));
    EXPECT_EQ(closedCalls, 1);
    EXPECT_FALSE(openAtClose);
}

TEST_P(StreamSocketTest, AFailedWriteIsReportedOnALaterTurnNotFromInsideWrite) {
    Pair pair;
    int closedCalls = 0;
    bool insideWrite = false, reportedInsideWrite = false;
    const bool done = runOnLoop(GetParam(), [&](QEventLoop& loop) {
        StreamSocket socket(pair.fd[0]);
        socket.setDataHandler([](QByteArrayView) {});
        socket.setClosedHandler([&] {
            ++closedCalls;
            reportedInsideWrite = insideWrite;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
        });
        QTimer::singleShot(0, [&] {
            ::shutdown(pair.fd[1], SHUT_RD);  // what is written from now on fails
            insideWrite = true;
            socket.write("into nothing");
            socket.write("and more");
            insideWrite = false;
        });
        loop.exec();
    });
    ASSERT_TRUE(done);
    EXPECT_EQ(closedCalls, 1);
    EXPECT_FALSE(reportedInsideWrite);
}

INSTANTIATE_TEST_SUITE_P(Loops, StreamSocketTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("EpollLoop") : std::string("QtLoop");
                         });

// Two sockets ready in the same turn, each deleting the other from its handler: only
// the first handler runs (the other's event of that turn is dropped, not delivered to
// a deleted object).
TEST(StreamSocketOnEpoll, ASocketDeletedByAnotherHandlerInTheSameTurnHearsNothingMore) {
    Pair a, b;
    ASSERT_EQ(::write(a.fd[1], "x", 1), 1);
    ASSERT_EQ(::write(b.fd[1], "y", 1), 1);
    int handlersRun = 0;
    const bool done = runOnLoop(true, [&](QEventLoop& loop) {
        auto first = std::make_unique<StreamSocket>(a.fd[0]);
        auto second = std::make_unique<StreamSocket>(b.fd[0]);
        first->setDataHandler([&](QByteArrayView) {
            ++handlersRun;
            second.reset();
        });
        second->setDataHandler([&](QByteArrayView) {
            ++handlersRun;
            first.reset();
        });
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    });
    ASSERT_TRUE(done);
    EXPECT_EQ(handlersRun, 1);
}
