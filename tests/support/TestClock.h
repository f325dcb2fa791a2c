#pragma once
// The test's readings of the shared clock. Tests and their peer programs read it through
// here, never through platform::Clock::elapsedMs or tickCount (the code's readings), so
// that in the mode of simulated pauses (support/PauseMode.h) the process may pause
// between the code's start of a timer and the test's reading. Each call names its place
// in the test's code, which has a budget of pauses of its own. Header-only.
#include "platform/Clock.h"

#include <source_location>

namespace testing_support {

inline quint64 placeOf(const std::source_location& where) {
    return quint64(quintptr(where.file_name())) * 1000003u + where.line();
}

inline qint64 nowMs(const std::source_location where = std::source_location::current()) {
    return platform::Clock::testElapsedMs(placeOf(where));
}

// The same as a tick count (a signed 32-bit value that wraps, as Clock::tickCount).
inline qint32 nowTicks(const std::source_location where = std::source_location::current()) {
    return qint32(quint32(quint64(nowMs(where))));
}

}  // namespace testing_support
