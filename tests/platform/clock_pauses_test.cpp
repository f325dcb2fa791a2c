// The test mode of simulated pauses: where the clock pauses, what the running timers
// make of a pause, and the budgets that keep time-outs from running out.
#include "platform/Clock.h"
#include "platform/TickTimer.h"
#include "support/LoopLag.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using platform::Clock;
using Tickwell::TickTimer;
using testing_support::nowMs;
using testing_support::waitUntil;

namespace {

constexpr double kSpeed = 10;
constexpr int kPauseRealMs = 50;  // every pause lasts this long here: 500 nominal ms
constexpr qint64 kPauseMs = qint64(kPauseRealMs * kSpeed);
constexpr int kGrainMs = 2 * int(kSpeed);  // the clock counts whole real milliseconds

// Turns the mode on with fixed lengths for the scope, and back as it was.
class PauseScope {
public:
    explicit PauseScope(int placeBudgetRealMs = 1000, int threadBudgetRealMs = 2000)
        : m_was(Clock::simulatingPauses()), m_previous(Clock::pauseSettings()) {
        Clock::simulatePauses({7, kPauseRealMs, kPauseRealMs, 5000, placeBudgetRealMs, threadBudgetRealMs});
    }
    ~PauseScope() {
        if (m_was)
            Clock::simulatePauses(m_previous);
        else
            Clock::stopSimulatingPauses();
    }

private:
    bool m_was;
    Clock::Pauses m_previous;
};

// How many pauses a step made.
int pausesOf(const std::function<void()>& step) {
    const int before = Clock::pauseCount();
    step();
    return Clock::pauseCount() - before;
}

}  // namespace

TEST(ClockPauses, AReadingAfterTheCodeStartedATimerComesAfterAPauseThatTheTimerSeesToo) {
    platform::ClockSpeedScope fast(kSpeed);
    PauseScope pauses;
    testing_support::LoopLag lag;
    TickTimer timer;
    timer.setInterval(2000);
    qint64 tickAt = -1;
    QObject::connect(&timer, &TickTimer::Timer, [&](int) {
        tickAt = nowMs();
        timer.setEnabled(false);
    });
    nowMs();  // the thread's readings so far are done with
    const qint64 pausedBefore = Clock::pausedMs();
    timer.setEnabled(true);
    const qint64 started = timer.periodStartMs();
    const qint64 seen = nowMs();
    EXPECT_GE(seen - started, kPauseMs);
    EXPECT_EQ(Clock::pausedMs() - pausedBefore, kPauseMs);
    EXPECT_GE(lag.nominalMs(), kPauseMs);  // an upper bound takes the pause as lag

    ASSERT_TRUE(waitUntil([&] { return tickAt >= 0; }));
    // The timer keeps its interval from its own start (late by no more than the loop and
    // a turn's grace, far less than the pause), so from the late reading the span falls
    // short by the pause.
    const qint64 lateMs = qint64(std::ceil(double(lag.realMs() + testing_support::LoopLag::kGraceRealMs) * kSpeed));
    EXPECT_GE(tickAt - started, 2000 - kGrainMs);
    EXPECT_LT(tickAt - started - lateMs, 2000 + kPauseMs);
    EXPECT_LT(tickAt - seen - lateMs, 2000);
}

TEST(ClockPauses, NoPauseWithoutATimerTheCodeStartedThatStillRuns) {
    platform::ClockSpeedScope fast(kSpeed);
    PauseScope pauses;
    TickTimer timer;
    timer.setInterval(100);
    int ticks = 0;
    std::function<void()> inTick;  // what the handler does besides counting
    QObject::connect(&timer, &TickTimer::Timer, [&](int) {
        ++ticks;
        if (inTick) inTick();
    });
    const auto tick = [&] {
        const int from = ticks;
        ASSERT_TRUE(waitUntil([&] { return ticks > from; }));
    };
    nowMs();
    struct Case {
        const char* what;
        std::function<void()> step;
        int pauses;
    };
    const Case cases[] = {
        {"a reading after the test's own", [] { nowMs(); }, 0},
        {"a timer started and stopped before the reading",
         [&] {
             timer.setEnabled(true);
             timer.setEnabled(false);
             nowMs();
         },
         0},
        {"a timer started and still running",
         [&] {
             timer.setEnabled(true);
             nowMs();
         },
         1},
        {"the timer's own next periods",
         [&] {
             tick();
             tick();
             nowMs();
         },
         0},
        {"the timer enabled again by its own tick",
         [&] {
             inTick = [&] { timer.setEnabled(true); };
             tick();
             tick();
             nowMs();
         },
         0},
        {"the timer stopped and started again by its own tick",
         [&] {
             inTick = [&] {
                 timer.setEnabled(false);  // as a handler that disables its timer first and enables it when done
                 timer.setEnabled(true);
             };
             tick();
             nowMs();
         },
         1},
        {"the timer started with another interval by its own tick",
         [&] {
             inTick = [&] {
                 timer.setInterval(timer.Interval() == 100 ? 120 : 100);
                 timer.setEnabled(true);
             };
             tick();
             nowMs();
         },
         1},
        {"the timer started again by the code",
         [&] {
             inTick = nullptr;
             timer.setEnabled(true);
             nowMs();
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pausesOf(c.step), c.pauses);
    }
}

// A period that the code starts in the tick that ends the one a pause shortened: the
// reading after that tick is both the end of the shortened span and a late start of the
// new period. It pauses too, at most half as long, so both spans fall short.
TEST(ClockPauses, TheReadingThatEndsAShortenedSpanPausesAtMostHalfAsLong) {
    platform::ClockSpeedScope fast(kSpeed);
    PauseScope pauses;
    testing_support::LoopLag lag;
    TickTimer timer;
    timer.setInterval(2000);
    QList<qint64> readAt;   // the test's late reading after each start, and the last tick's
    QList<qint64> pauseAt;  // the pause each of those readings made
    const auto read = [&] {
        const qint64 before = Clock::pausedMs();
        readAt << nowMs();
        pauseAt << Clock::pausedMs() - before;
    };
    QObject::connect(&timer, &TickTimer::Timer, [&](int) {
        timer.setEnabled(false);
        if (readAt.size() < 3) {
            timer.setInterval(timer.Interval() * 2);
            timer.setEnabled(true);
        }
        read();
    });
    nowMs();
    timer.setEnabled(true);
    const qint64 firstStart = timer.periodStartMs();
    read();
    ASSERT_TRUE(waitUntil([&] { return readAt.size() == 4; }));
    EXPECT_EQ(pauseAt, (QList<qint64>{kPauseMs, kPauseMs / 2, kPauseMs / 4, 0}));
    const qint64 lateMs = qint64(std::ceil(double(lag.realMs() + testing_support::LoopLag::kGraceRealMs) * kSpeed));
    qint64 interval = 2000;
    for (int i = 0; i < 3; ++i, interval *= 2) {
        SCOPED_TRACE(i);
        // From the late reading to the one after the tick: short by half its pause at least.
        EXPECT_LE(readAt[i + 1] - readAt[i] - lateMs, interval - pauseAt[i] / 2 + kGrainMs);
    }
    // The readings together still come no sooner than the periods after the first start.
    EXPECT_GE(readAt[3] - firstStart, 2000 + 4000 + 8000 - kGrainMs);
}

// A periodic timer's tick after its first ends a span from a late start only where the
// test reads while that tick is handled, as when it counts the periods; a reading after
// several ticks, elsewhere, ends no such span and pauses in full.
TEST(ClockPauses, APeriodicTimersLaterTickEndsASpanOnlyWhereTheTestReadsInIt) {
    platform::ClockSpeedScope fast(kSpeed);
    PauseScope pauses;
    TickTimer periodic;
    periodic.setInterval(2000);
    TickTimer other;
    other.setInterval(60000);
    const auto pauseOfReading = [] {
        const qint64 before = Clock::pausedMs();
        nowMs();
        return Clock::pausedMs() - before;
    };
    int ticks = 0;
    bool readInThirdTick = false;
    qint64 pauseInThirdTick = -1;
    QObject::connect(&periodic, &TickTimer::Timer, [&](int) {
        if (++ticks != 3 || !readInThirdTick) return;
        other.setEnabled(true);
        pauseInThirdTick = pauseOfReading();
    });
    nowMs();
    readInThirdTick = true;
    periodic.setEnabled(true);
    EXPECT_EQ(pauseOfReading(), kPauseMs);
    ASSERT_TRUE(waitUntil([&] { return ticks >= 3; }));
    EXPECT_EQ(pauseInThirdTick, kPauseMs / 2);

    readInThirdTick = false;
    ticks = 0;
    periodic.setEnabled(true);  // a fresh start by the code
    EXPECT_EQ(pauseOfReading(), kPauseMs);
    ASSERT_TRUE(waitUntil([&] { return ticks >= 3; }));
    other.setEnabled(true);
    EXPECT_EQ(pauseOfReading(), kPauseMs);
}

TEST(ClockPauses, APlaceAndAThreadPauseNoMoreThanTheirBudgets) {
    platform::ClockSpeedScope fast(kSpeed);
    PauseScope pauses(2 * kPauseRealMs, 3 * kPauseRealMs);
    TickTimer timer;
    timer.setInterval(60000);
    nowMs();
    const auto startThenRead = [&](const std::function<void()>& read) {
        return pausesOf([&] {
            timer.setEnabled(true);
            read();
        });
    };
    const int overBudget = Clock::pausesOverBudget();
    // One place: two pauses fit its budget, the third does not.
    int atOnePlace = 0;
    for (int i = 0; i < 3; ++i) atOnePlace += startThenRead([] { nowMs(); });
    EXPECT_EQ(atOnePlace, 2);
    // Another place has a budget of its own, but the thread's is spent after one more.
    EXPECT_EQ(startThenRead([] { nowMs(); }), 1);
    EXPECT_EQ(startThenRead([] { nowMs(); }), 0);
    EXPECT_EQ(Clock::pausesOverBudget() - overBudget, 2);
}

TEST(ClockPauses, ATimeOutTheCodeStartedGivesUpAtMostAThirdOfItsFirstPeriod) {
    platform::ClockSpeedScope fast(kSpeed);
    PauseScope pauses;
    TickTimer timeOut;
    timeOut.setInterval(1200);  // 120 real ms: 40 of them may go to pauses
    TickTimer poll;
    poll.setInterval(100);  // shorter than a second: a poll, which may come due at once
    TickTimer other;
    other.setInterval(60000);
    int ticks = 0;
    QObject::connect(&timeOut, &TickTimer::Timer, [&](int) { ++ticks; });
    nowMs();
    const qint64 pausedBefore = Clock::pausedMs();
    poll.setEnabled(true);
    timeOut.setEnabled(true);
    nowMs();
    EXPECT_EQ(Clock::pausedMs() - pausedBefore, 400);
    // Nothing is left to give up: a reading after another start makes no pause.
    const int overBudget = Clock::pausesOverBudget();
    EXPECT_EQ(pausesOf([&] {
                  other.setEnabled(true);
                  nowMs();
              }),
              0);
    EXPECT_EQ(Clock::pausesOverBudget() - overBudget, 1);
    // Its own next periods may give up anything.
    ASSERT_TRUE(waitUntil([&] { return ticks >= 1; }));
    EXPECT_EQ(pausesOf([&] {
                  other.setEnabled(true);
                  nowMs();
              }),
              1);
}
