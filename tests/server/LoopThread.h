#pragma once
// Runs a piece of event-loop code on a thread of its own, with the server's epoll loop
// or with Qt's own, and waits for it: the tests of the loop and of what runs on it.
#include "support/TestSupport.h"
#include "server/loop/EpollEventDispatcher.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <functional>

namespace server_tests {

// body gets an event loop with a time limit (for a failure only) and quits it when
// done; *timedOut tells whether the limit ended it. False when the thread did not end.
inline bool runOnLoopThread(bool epoll, const std::function<void(QEventLoop&)>& body, bool* timedOut) {
    *timedOut = false;
    QThread* thread = QThread::create([&] {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&] {
            *timedOut = true;
            loop.quit();
        });
        limit.start(testing_support::kFailureLimitRealMs);
        body(loop);
    });
    if (epoll) thread->setEventDispatcher(new netserver::EpollEventDispatcher);
    thread->start();
    const bool ended = thread->wait(testing_support::kFailureLimitRealMs + 5000);
    delete thread;
    return ended;
}

}  // namespace server_tests
