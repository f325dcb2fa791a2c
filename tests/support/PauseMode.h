#pragma once
// The test mode of simulated pauses (platform::Clock::simulatePauses), turned on by the
// environment variable TOOLKIT_TEST_PAUSES: "1" with a seed drawn now, or the seed
// itself (a number). TOOLKIT_TEST_PAUSE_MS ("50-100") may set another range of lengths.
// Test programs and the peer programs they start call pausesFromEnvironment() first
// thing; the peers inherit the variables, with the test program's seed. Header-only.
#include "platform/Clock.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace testing_support {

// Longer than any grain a test allows a span (10 real ms at most) with room for a late
// tick on a loaded machine, far shorter than the stall every test survives
// (kStallAllowanceRealMs), and in any 5 real seconds no more than one second before one
// place's readings and two on one thread.
inline constexpr platform::Clock::Pauses kSimulatedPauses{0, 50, 100, 5000, 1000, 2000};

// Turns the mode on when the variable asks for it; gives whether it did.
inline bool pausesFromEnvironment(bool announce) {
    const QString value = qEnvironmentVariable("TOOLKIT_TEST_PAUSES");
    if (value.isEmpty() || value == QLatin1String("0")) return false;
    platform::Clock::Pauses pauses = kSimulatedPauses;
    pauses.seed = value == QLatin1String("1") ? QRandomGenerator::system()->generate64() : value.toULongLong();
    // The peer programs started from here inherit the seed itself, so that the seed this
    // program prints replays them too.
    qputenv("TOOLKIT_TEST_PAUSES", QByteArray::number(pauses.seed));
    const QStringList range = qEnvironmentVariable("TOOLKIT_TEST_PAUSE_MS").split(QLatin1Char('-'));
    if (range.size() == 2 && range[0].toInt() > 0 && range[1].toInt() >= range[0].toInt()) {
        pauses.minRealMs = range[0].toInt();
        pauses.maxRealMs = range[1].toInt();
    }
    platform::Clock::simulatePauses(pauses);
    if (announce)
        std::fprintf(stderr,
                     "Simulated pauses: seed %llu, %d to %d real ms, in any %d ms at most %d per place and %d per "
                     "thread\n",
                     static_cast<unsigned long long>(pauses.seed), pauses.minRealMs, pauses.maxRealMs,
                     pauses.windowRealMs, pauses.placeBudgetRealMs, pauses.threadBudgetRealMs);
    return true;
}

inline void reportPauses() {
    if (!platform::Clock::simulatingPauses()) return;
    std::fprintf(stderr, "Simulated pauses: %d made (%lld nominal ms in all), %d left out for a budget\n",
                 platform::Clock::pauseCount(), static_cast<long long>(platform::Clock::pausedMs()),
                 platform::Clock::pausesOverBudget());
}

}  // namespace testing_support
