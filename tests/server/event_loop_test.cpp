// The server's epoll event loop, run on a thread of its own: timers, socket
// notifiers (also on a descriptor epoll cannot watch), events posted from another
// thread, and an end asked for from a handler.
#include "support/TestSupport.h"
#include "server/loop/EpollEventDispatcher.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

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
