#pragma once
// Nominal times of the shared clock for the timing tests. Each measurement starts at a
// clock read made before the code's own read and ends at one made after the code's
// decision, so the nominal time the test names is a lower bound (less the clock's
// grain of a real millisecond or two); the upper bound leaves room for a loaded machine
// and never depends on its speed. Header-only.
#include "platform/Clock.h"
#include "support/LoopLag.h"

#include <gtest/gtest.h>

#include <cmath>

namespace testing_support {

// The difference of two tick counts, across their wrap.
inline qint32 ticksBetween(qint32 from, qint32 to) {
    return qint32(quint32(to) - quint32(from));
}

// What a late timer or a busy event loop may add: a quarter of the interval, a fixed
// share of real time, and as long as the event loop was seen late (a loaded two-CPU
// machine stalls a process for a second and more) with the simulated pauses when a
// LoopLag watches the test, all in nominal milliseconds at the current speed.
constexpr qint64 kStallRealMs = 1500;
inline qint64 loadAllowance(qint64 nominalMs) {
    const qint64 lateMs = LoopLag::current() ? LoopLag::current()->nominalMs() : 0;
    return nominalMs / 4 + qint64(std::ceil(double(kStallRealMs) * platform::Clock::speed())) + lateMs;
}

// The clock counts whole real milliseconds, each worth `speed` nominal ones.
inline qint64 clockGrain() {
    return qint64(std::ceil(2 * platform::Clock::speed()));
}

// measured lies in [nominal, nominal + allowance], or from `low` for intervals with a
// random part, within the clock's grain.
inline ::testing::AssertionResult lasted(qint64 measured, qint64 low, qint64 high) {
    const qint64 from = low - clockGrain();
    const qint64 to = high + loadAllowance(high);
    if (measured >= from && measured <= to) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << measured << " nominal ms, expected " << low << " to " << high
                                         << " (accepted " << from << " to " << to << ")";
}
inline ::testing::AssertionResult lasted(qint64 measured, qint64 nominal) {
    return lasted(measured, nominal, nominal);
}

}  // namespace testing_support
