// The server's epoll event loop, run on a thread of its own: timers, socket
// notifiers (also on a descriptor epoll cannot watch), events posted from another
// thread, and an end asked for from a handler.
#include "support/TestSupport.h"
#include "server/loop/EpollEventDispatcher.h"
#include "LoopThread.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <utility>

namespace {

struct Seen {
    int repeats = 0;
    int restarts = 0;
    bool zeroTimer = false;
    QByteArray readFromSocket;
    int fileActivations = 0;
    std::atomic<bool> ready{false};
    std::atomic<bool> posted{false};
    bool timedOut = false;
};

}  // namespace

TEST(EpollEventLoop, TimersNotifiersAndPostedEventsAllRun) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const QString filePath = testing_support::freshFolder(QStringLiteral("event-loop")) + QStringLiteral("/file");
    QFile file(filePath);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    Seen seen;
    QObject* receiver = nullptr;  // lives on the thread; events are posted to it from here

    QThread* thread = QThread::create([&] {
        QEventLoop loop;
        QObject context;
        receiver = &context;
        QTimer limit;  // for a failure only
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&] {
            seen.timedOut = true;
            loop.quit();
        });
        limit.start(testing_support::kFailureLimitRealMs);

        QTimer::singleShot(0, &context, [&] { seen.zeroTimer = true; });
        QTimer repeat;
        QObject::connect(&repeat, &QTimer::timeout, [&] {
            ++seen.repeats;
            // Stopped and started again from its own handler: it goes on.
            if (seen.repeats == 2) {
                repeat.stop();
                repeat.start(5);
                ++seen.restarts;
            }
            if (seen.repeats == 5) repeat.stop();
        });
        repeat.start(5);

        QSocketNotifier socket(pair[1], QSocketNotifier::Read);
        QObject::connect(&socket, &QSocketNotifier::activated, [&] {
            char buffer[16];
            const ssize_t n = ::read(pair[1], buffer, sizeof buffer);
            if (n > 0) seen.readFromSocket.append(buffer, int(n));
        });
        // A regular file: epoll refuses it, poll() would call it readable every time.
        QSocketNotifier fileNotifier(int(file.handle()), QSocketNotifier::Read);
        QObject::connect(&fileNotifier, &QSocketNotifier::activated, [&] {
            if (++seen.fileActivations == 3) fileNotifier.setEnabled(false);
        });
        // Once an event posted from the other thread came: ends when everything was seen.
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (seen.repeats == 5 && seen.readFromSocket == "hello" && seen.fileActivations == 3) loop.quit();
        });
        QObject::connect(&context, &QObject::objectNameChanged, [&] {
            seen.posted = true;
            check.start(10);
        });
        seen.ready = true;
        loop.exec();
        receiver = nullptr;
    });
    thread->setEventDispatcher(new netserver::EpollEventDispatcher);
    thread->start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return seen.ready.load(); }, testing_support::kFailureLimitRealMs));
    ASSERT_EQ(::write(pair[0], "hello", 5), 5);
    // The loop sleeps on epoll (no timer is due for long): an event posted from this
    // thread must wake it.
    QThread::msleep(100);
    QMetaObject::invokeMethod(receiver, [&] { receiver->setObjectName(QStringLiteral("posted")); });
    ASSERT_TRUE(thread->wait(testing_support::kFailureLimitRealMs + 5000));
    delete thread;
    ::close(pair[0]);
    ::close(pair[1]);

    EXPECT_FALSE(seen.timedOut);
    EXPECT_TRUE(seen.posted.load());
    EXPECT_TRUE(seen.zeroTimer);
    EXPECT_EQ(seen.repeats, 5);
    EXPECT_EQ(seen.restarts, 1);
    EXPECT_EQ(seen.readFromSocket, QByteArray("hello"));
    EXPECT_EQ(seen.fileActivations, 3);
}

// What a descriptor waits for may change several times within one turn (a socket
// write switches its write notifier on, and off once the bytes are out); the loop
// waits on the last state. A number closed and given to a new descriptor is watched
// anew.
TEST(EpollEventLoop, NotifierChangesTakeTheirLastStateBeforeTheWait) {
    int first[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, first), 0);
    int writesWhileOff = 0, writesWhileOn = 0;
    int reusedNumber = -1;
    QByteArray readAfterReuse;
    bool timedOut = false;
    int second[2] = {-1, -1};
    const int firstNumber = first[1];

    const bool ended = server_tests::runOnLoopThread(true, [&](QEventLoop& loop) {
        auto* reading = new QSocketNotifier(first[1], QSocketNotifier::Read);
        auto* writing = new QSocketNotifier(first[1], QSocketNotifier::Write);
        writing->setEnabled(false);
        bool on = false;
        QObject::connect(writing, &QSocketNotifier::activated, [&] {
            ++(on ? writesWhileOn : writesWhileOff);
            writing->setEnabled(false);
        });
        QSocketNotifier* reused = nullptr;
        // Turn 1: on and off again at once; the socket is writable all along.
        QTimer::singleShot(0, [&] {
            writing->setEnabled(true);
            writing->setEnabled(false);
            // Turn 2, a few waits later: on, and left on until it fires.
            QTimer::singleShot(20, [&] {
                on = true;
                writing->setEnabled(true);
                QTimer::singleShot(20, [&] {
                    // The descriptor closes; a new one is given its number.
                    delete writing;
                    delete reading;
                    ::close(first[1]);
                    first[1] = -1;
                    int pair[2];
                    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return loop.quit();
                    if (pair[0] == firstNumber) std::swap(pair[0], pair[1]);
                    if (pair[1] != firstNumber) {
                        ::dup2(pair[1], firstNumber);
                        ::close(pair[1]);
                        pair[1] = firstNumber;
                    }
                    second[0] = pair[0];
                    second[1] = pair[1];
                    reusedNumber = second[1];
                    reused = new QSocketNotifier(second[1], QSocketNotifier::Read);
                    QObject::connect(reused, &QSocketNotifier::activated, [&] {
                        char buffer[16];
                        const ssize_t n = ::read(second[1], buffer, sizeof buffer);
                        if (n > 0) readAfterReuse.append(buffer, int(n));
                        loop.quit();
                    });
                    [[maybe_unused]] const ssize_t n = ::write(second[0], "again", 5);
                });
            });
        });
        loop.exec();
        delete reused;
    }, &timedOut);
    ASSERT_TRUE(ended);
    for (const int fd : {first[0], first[1], second[0], second[1]})
        if (fd >= 0) ::close(fd);

    EXPECT_FALSE(timedOut);
    EXPECT_EQ(writesWhileOff, 0);
    EXPECT_EQ(writesWhileOn, 1);
    EXPECT_EQ(reusedNumber, firstNumber);
    EXPECT_EQ(readAfterReuse, QByteArray("again"));
}
