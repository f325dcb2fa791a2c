#include "Clock.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct ClockState {
    QElapsedTimer real;
    qint64 realAtChange = 0;     // real ms when the speed last changed
    double nominalAtChange = 0;  // nominal ms at that moment, pauses left out
    double speed = 1.0;
    std::atomic<double> paused{0};  // nominal ms added by simulated pauses

    ClockState() { real.start(); }

    double runningNow() const { return nominalAtChange + double(real.elapsed() - realAtChange) * speed; }
    double nominalNow() const { return runningNow() + paused.load(std::memory_order_relaxed); }
};

ClockState& state() {
    static ClockState s;
    return s;
}

// Simulated pauses: the settings are made by the test program's start; the rest is
// per thread, as each thread has its own sequence of readings and its own timers.
std::atomic<bool> g_simulating{false};
Clock::Pauses g_pauses;
std::atomic<int> g_pauseCount{0};
std::atomic<int> g_overBudget{0};
std::atomic<quint64> g_threads{0};

// Pauses made within the window, as (real ms when, real ms long).
class PauseBudget {
public:
    bool allows(qint64 now, double realMs, int budgetRealMs) {
        while (!m_recent.empty() && m_recent.front().first <= now - g_pauses.windowRealMs) {
            m_total -= m_recent.front().second;
            m_recent.pop_front();
        }
        return m_total + realMs <= budgetRealMs;
    }
    void spend(qint64 now, double realMs) {
        m_recent.emplace_back(now, realMs);
        m_total += realMs;
    }

private:
    std::deque<std::pair<qint64, double>> m_recent;
    double m_total = 0;
};

// A period that a pause shortened (its timer had been started since the reading before
// the pause): a span from that late reading to the period's end falls short by the pause.
struct Shortened {
    Clock::PauseListener* timer;
    quint64 period;
    double realMs;
};

struct ThreadPauses {
    std::vector<Clock::PauseListener*> started;  // timers the code started since the test's last reading
    std::vector<Shortened> shortened;            // periods still running that a pause shortened
    double endCapRealMs = HUGE_VAL;  // for the next reading: a shortened period ended (its timer went away)
    std::mt19937_64 random{g_pauses.seed + 0x9e3779b97f4a7c15ULL * ++g_threads};
    PauseBudget thread;
    std::unordered_map<quint64, PauseBudget> places;
    std::vector<Clock::PauseListener*> listeners;
};

ThreadPauses& threadPauses() {
    thread_local ThreadPauses t;
    return t;
}

// The pause before a test's reading, when a timer the code started since the test's
// last reading still runs.
// The longest pause the next reading may make so that no span a pause shortened is made
// up for at its earliest end: the first reading after its period ended. Those periods
// are done with.
double endCap(ThreadPauses& t) {
    double cap = std::exchange(t.endCapRealMs, HUGE_VAL);
    std::erase_if(t.shortened, [&cap](const Shortened& s) {
        if (s.timer->period() == s.period) return false;
        cap = std::min(cap, s.realMs - g_pauses.endMarginRealMs);
        return true;
    });
    return cap;
}

void pauseBeforeTestReading(quint64 place) {
    ThreadPauses& t = threadPauses();
    const double cap = endCap(t);
    std::vector<Clock::PauseListener*> running;
    for (Clock::PauseListener* l : t.started)
        if (l->running()) running.push_back(l);
    t.started.clear();
    if (running.empty()) return;
    std::uniform_real_distribution<double> length(g_pauses.minRealMs, g_pauses.maxRealMs);
    double realMs = std::min(length(t.random), cap);
    // No timer gives up more of its time than it can spare.
    for (const Clock::PauseListener* l : t.listeners) realMs = std::min(realMs, double(l->pauseRoomRealNs()) / 1e6);
    const qint64 now = state().real.elapsed();
    if (realMs < 1) {
        ++g_overBudget;
        return;
    }
    PauseBudget& atPlace = t.places[place];
    if (!atPlace.allows(now, realMs, g_pauses.placeBudgetRealMs) ||
        !t.thread.allows(now, realMs, g_pauses.threadBudgetRealMs)) {
        ++g_overBudget;
        return;
    }
    atPlace.spend(now, realMs);
    t.thread.spend(now, realMs);
    state().paused.fetch_add(realMs * state().speed, std::memory_order_relaxed);
    ++g_pauseCount;
    for (Clock::PauseListener* l : running) t.shortened.push_back({l, l->period(), realMs});
    const qint64 realNs = qint64(realMs * 1e6);
    const std::vector<Clock::PauseListener*> listeners = t.listeners;  // a listener may leave meanwhile
    for (Clock::PauseListener* l : listeners)
        if (std::find(t.listeners.begin(), t.listeners.end(), l) != t.listeners.end()) l->clockPaused(realNs);
}

}  // namespace

qint64 Clock::elapsedMs() { return qint64(state().nominalNow()); }

qint32 Clock::tickCount() { return qint32(quint32(quint64(elapsedMs()))); }

void Clock::setSpeed(double factor) {
    if (!(factor > 0)) factor = 1.0;
    ClockState& s = state();
    s.nominalAtChange = s.runningNow();
    s.realAtChange = s.real.elapsed();
    s.speed = factor;
}

double Clock::speed() { return state().speed; }

int Clock::realInterval(int nominalMs) {
    if (nominalMs <= 0) return 0;
    const double real = std::ceil(double(nominalMs) / state().speed);
    return real < 1.0 ? 1 : int(real);
}

void Clock::sleep(int nominalMs) {
    if (nominalMs > 0) QThread::msleep(ulong(realInterval(nominalMs)));
}

void Clock::simulatePauses(const Pauses& pauses) {
    g_pauses = pauses;
    g_pauses.minRealMs = std::max(0, pauses.minRealMs);
    g_pauses.maxRealMs = std::max(g_pauses.minRealMs, pauses.maxRealMs);
    // The calling thread starts afresh: no budget spent, no timer started yet.
    ThreadPauses& t = threadPauses();
    t.thread = PauseBudget();
    t.places.clear();
    t.started.clear();
    t.shortened.clear();
    t.endCapRealMs = HUGE_VAL;
    g_simulating = true;
}

void Clock::stopSimulatingPauses() { g_simulating = false; }

bool Clock::simulatingPauses() { return g_simulating.load(std::memory_order_relaxed); }

Clock::Pauses Clock::pauseSettings() { return g_pauses; }

qint64 Clock::testElapsedMs(quint64 place) {
    if (simulatingPauses()) pauseBeforeTestReading(place);
    return qint64(state().nominalNow());
}

qint64 Clock::pausedMs() { return qint64(std::ceil(state().paused.load(std::memory_order_relaxed))); }

int Clock::pauseCount() { return g_pauseCount; }

int Clock::pausesOverBudget() { return g_overBudget; }

void Clock::addPauseListener(PauseListener* listener) {
    std::vector<PauseListener*>& l = threadPauses().listeners;
    if (std::find(l.begin(), l.end(), listener) == l.end()) l.push_back(listener);
}

void Clock::removePauseListener(PauseListener* listener) {
    ThreadPauses& t = threadPauses();
    t.listeners.erase(std::remove(t.listeners.begin(), t.listeners.end(), listener), t.listeners.end());
    t.started.erase(std::remove(t.started.begin(), t.started.end(), listener), t.started.end());
    // A shortened period ends with its timer.
    std::erase_if(t.shortened, [&t, listener](const Shortened& s) {
        if (s.timer != listener) return false;
        t.endCapRealMs = std::min(t.endCapRealMs, s.realMs - g_pauses.endMarginRealMs);
        return true;
    });
}

void Clock::noteTimerStarted(PauseListener* timer) {
    std::vector<PauseListener*>& s = threadPauses().started;
    if (std::find(s.begin(), s.end(), timer) == s.end()) s.push_back(timer);
}

}  // namespace platform
