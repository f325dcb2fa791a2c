#pragma once
// Waits in real time, whatever the clock's speed: for tests that freeze the clock and
// drive the managers' timers themselves. Header-only.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace testing_support {

// Runs the event loop until the predicate holds or realMs pass; gives its last value.
inline bool waitReal(const std::function<bool()>& predicate, int realMs = 20000) {
    const QDeadlineTimer deadline(realMs);
    while (!predicate()) {
        if (deadline.hasExpired()) return predicate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

// Lets what is already on its way arrive.
inline void settleReal(int realMs = 100) {
    waitReal([] { return false; }, realMs);
}

}  // namespace testing_support
