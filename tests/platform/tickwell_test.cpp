/*
 * Checks that TickTimer raises its Timer signal once per interval, passing that interval as the
 * argument. It also checks that a timer starts disabled, stops when disabled (even from inside its
 * own handler), takes a new interval from the next period on, and never ends a period early. A
 * last test checks the clock's tick count under a sped-up clock. Each test opens a ClockSpeedScope
 * before creating the timer, so long intervals pass quickly in real time, and the waitUntil and
 * runFor helpers let the signals arrive while the test waits.
 */
#include "platform/Clock.h"
#include "platform/TickTimer.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using Tickwell::TickTimer;
using testing_support::waitUntil;

TEST(TickTimer, TicksWithItsIntervalAndStops) {
    platform::ClockSpeedScope fast(100);
    TickTimer timer;
    QList<int> ticks;
    QObject::connect(&timer, &TickTimer::Timer, [&](int ms) { ticks.append(ms); });
    timer.setInterval(15000);
    EXPECT_FALSE(timer.Enabled());
    const qint64 start = testing_support::nowMs();
    timer.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return ticks.size() >= 2; }));
    // Two ticks of 15000 ms need at least 30000 ms on the same clock that nowMs reads.
    EXPECT_GE(testing_support::nowMs() - start, 30000);
    EXPECT_EQ(ticks.first(), 15000);
    timer.setEnabled(false);
    const auto seen = ticks.size();
    // More than two further intervals pass, and a disabled timer must add no ticks in that span.
    testing_support::runFor(40000);
    EXPECT_EQ(ticks.size(), seen);
}

TEST(TickTimer, NewTimerDoesNotTickAndIntervalChangeAppliesNextPeriod) {
    platform::ClockSpeedScope fast(50);
    TickTimer timer;
    QList<int> ticks;
    QObject::connect(&timer, &TickTimer::Timer, [&](int ms) {
        ticks.append(ms);
        timer.setInterval(200);
    });
    timer.setInterval(100);
    // A new timer that has an interval but was never enabled stays silent for ten of its periods.
    testing_support::runFor(1000);
    EXPECT_TRUE(ticks.isEmpty());
    timer.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return ticks.size() >= 2; }));
    EXPECT_EQ(ticks[0], 100);
    // The first period ran with 100, and the handler's setInterval(200) took effect only for the
    // period after it.
    EXPECT_EQ(ticks[1], 200);
}

TEST(TickTimer, HandlerThatDisablesItsTimerGetsNoFurtherTicks) {
    platform::ClockSpeedScope fast(20);
    TickTimer timer;
    int ticks = 0;
    QObject::connect(&timer, &TickTimer::Timer, [&](int) {
        ++ticks;
        // Disabling inside the handler must cancel the period that would follow, so exactly one
        // tick is counted even after a further 1000 ms.
        timer.setEnabled(false);
    });
    timer.setInterval(100);
    timer.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return ticks > 0; }));
    testing_support::runFor(1000);
    EXPECT_EQ(ticks, 1);
}

TEST(TickTimer, APeriodNeverEndsBeforeItsInterval) {
    // Periods long enough to be set early and finished by a short sleep, and one
    // too short for that; each tick comes no sooner than its interval after the
    // timer was (re-)enabled, as a handler that re-enables it at its end expects.
    struct Case {
        double speed;
        int interval;
    };
    for (const Case c : {Case{1, 100}, Case{10, 300}, Case{100, 100}}) {
        SCOPED_TRACE(c.interval / c.speed);
        platform::ClockSpeedScope scope(c.speed);
        TickTimer timer;
        QElapsedTimer real;
        QList<qint64> periodsNs;
        QObject::connect(&timer, &TickTimer::Timer, [&](int) {
            periodsNs.append(real.nsecsElapsed());
            timer.setEnabled(false);
            // Restarting the real-time stopwatch before re-enabling makes each recorded span start
            // where the new period starts.
            real.restart();
            timer.setEnabled(true);
        });
        timer.setInterval(c.interval);
        real.start();
        timer.setEnabled(true);
        ASSERT_TRUE(waitUntil([&] { return periodsNs.size() >= 3; }));
        timer.setEnabled(false);
        // The bound is the real-time length of the interval in milliseconds, scaled by 1000000 to
        // match nsecsElapsed.
        const qint64 intervalNs = qint64(platform::Clock::realInterval(c.interval)) * 1000000;
        for (qint64 ns : std::as_const(periodsNs)) EXPECT_GE(ns, intervalNs);
    }
}

TEST(Clock, TickCountAdvancesAtTheClockSpeed) {
    const qint32 before = testing_support::nowTicks();
    {
        platform::ClockSpeedScope fast(1000);
        platform::Clock::sleep(20000);  // 20 ms of real time
    }
    // Casting the difference to qint32 keeps the check right if the tick count wraps between the
    // two readings.
    EXPECT_GE(qint32(testing_support::nowTicks() - before), 20000);
}
