#pragma once
// One clock for every timer and tick count of the toolkit. Tests may run it faster:
// at speed 100 a 15000 ms interval passes in 150 ms of real time while every
// interval and every tick difference keeps its nominal value.
#include <QtGlobal>

namespace platform {

class Clock {
public:
    // Milliseconds since an arbitrary start, in a signed 32-bit value that wraps
    // like the system's tick counter; elapsed times are differences of two reads.
    static qint32 tickCount();
    // The same clock as a 64-bit value that never wraps.
    static qint64 elapsedMs();

    // How many nominal milliseconds pass per real millisecond (1 by default).
    static void setSpeed(double factor);
    static double speed();

    // The real duration, in milliseconds, of a nominal interval (at least 1 ms
    // for a positive interval).
    static int realInterval(int nominalMs);

    // Blocks the thread for a nominal number of milliseconds.
    static void sleep(int nominalMs);
};

// Sets the clock speed for the lifetime of a scope (for tests).
class ClockSpeedScope {
public:
    explicit ClockSpeedScope(double factor) : m_previous(Clock::speed()) { Clock::setSpeed(factor); }
    ~ClockSpeedScope() { Clock::setSpeed(m_previous); }
    ClockSpeedScope(const ClockSpeedScope&) = delete;
    ClockSpeedScope& operator=(const ClockSpeedScope&) = delete;

private:
    double m_previous;
};

}  // namespace platform
