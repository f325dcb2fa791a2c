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

    // --- Simulated pauses (a test mode, off unless a test program turns it on) ---
    // The process acts as if the machine paused it after the code started a timer and
    // before the test next read the clock: when a test reads the clock while a timer
    // the code started (not a timer's own next period) since the test's previous
    // reading on that thread still runs, the clock first moves forward by a random real
    // duration (times the speed), and the thread's running timers come due that much
    // sooner. A span a test measures from a reading taken after the code started its
    // timer then falls short every time, while the end of a span, read after the
    // timer's tick, moves only by a pause of its own: the reading after the tick of a
    // timer whose period a pause shortened pauses at most half as long as that pause, so
    // a span from the late reading to the tick still falls short. So that time-outs that
    // must not run out still do not, a timer of a second or more that the code started
    // gives up at most a third of its first period to pauses, and each place in the test
    // that reads the clock, and the thread as a whole, pause no more than a budget within
    // any window of real time.
    struct Pauses {
        quint64 seed = 0;
        int minRealMs = 0;
        int maxRealMs = 0;
        int windowRealMs = 0;
        int placeBudgetRealMs = 0;   // pausing before one place's readings, per window
        int threadBudgetRealMs = 0;  // pausing on one thread, per window
    };
    // Turns the mode on (again) with these settings; the calling thread starts afresh.
    static void simulatePauses(const Pauses& pauses);
    static void stopSimulatingPauses();
    static bool simulatingPauses();
    static Pauses pauseSettings();
    // A reading by a test or by a test's peer program; `place` tells the places in the
    // test's code apart (see above).
    static qint64 testElapsedMs(quint64 place);
    // Nominal milliseconds the simulated pauses have added so far, and how many were
    // made or left out for a budget.
    static qint64 pausedMs();
    static int pauseCount();
    static int pausesOverBudget();

    // A timer that keeps its deadline in real time: told of a simulated pause on the
    // thread that registered it.
    class PauseListener {
    public:
        virtual void clockPaused(qint64 realNs) = 0;
        virtual bool running() const = 0;
        // How much longer a pause may be, in real ns, before it takes more of the
        // timer's time than it may give up.
        virtual qint64 pauseRoomRealNs() const = 0;

    protected:
        ~PauseListener() = default;
    };
    static void addPauseListener(PauseListener* listener);
    static void removePauseListener(PauseListener* listener);
    // The code started the timer (a fresh period, not its own next one).
    static void noteTimerStarted(PauseListener* timer);
    // The timer's period ran out: its tick is handled between these two calls.
    static void noteTickBegins(PauseListener* timer);
    static void noteTickEnds(PauseListener* timer);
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
