#pragma once
// How late this thread's event loop has run since the object was made: room for an
// upper bound on a span of nominal time, which a loaded machine stretches by as long
// as it leaves the process unscheduled. A timer asks for a turn every few real
// milliseconds; each turn that comes later than a small grace adds its delay, and so
// does the turn still to come. A timer of the code under test that is late for its
// own reasons gets no room from it, and neither does a simulated pause (the test mode of
// support/PauseMode.h) since the object was made. The newest live object is the current one.
// Header-only.
#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cmath>
#include <utility>

namespace testing_support {

class LoopLag {
public:
    static constexpr int kPeriodRealMs = 10;
    static constexpr int kGraceRealMs = 10;  // the jitter of a turn, not a stall

    LoopLag() : m_previous(std::exchange(current(), this)), m_pausedAtStart(platform::Clock::pausedMs()) {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kPeriodRealMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_lateMs += overdue();
            m_sinceTurn.restart();
        });
        m_sinceTurn.start();
        m_timer.start();
    }
    ~LoopLag() { current() = m_previous; }
    LoopLag(const LoopLag&) = delete;
    LoopLag& operator=(const LoopLag&) = delete;

    // The delay seen so far, in real milliseconds.
    qint64 realMs() const { return m_lateMs + overdue(); }
    // The same in nominal milliseconds at the clock's speed now, with the simulated pauses.
    qint64 nominalMs() const {
        return qint64(std::ceil(double(realMs()) * platform::Clock::speed())) + platform::Clock::pausedMs() -
               m_pausedAtStart;
    }

    // The newest live one, or none.
    static LoopLag*& current() {
        static LoopLag* newest = nullptr;
        return newest;
    }

private:
    qint64 overdue() const {
        const qint64 late = m_sinceTurn.elapsed() - kPeriodRealMs;
        return late > kGraceRealMs ? late : 0;
    }

    LoopLag* m_previous;
    qint64 m_pausedAtStart;
    QTimer m_timer;
    QElapsedTimer m_sinceTurn;
    qint64 m_lateMs = 0;
};

}  // namespace testing_support
