#include "Clock.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <iterator>
#include <random>
#include <unordered_map>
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
// the pause): a span from that late reading to the timer's tick falls short by the pause.
struct Shortened {
    Clock::PauseListener* timer;
    double realMs;
    int ticks = 0;  // since the pause
};

struct ThreadPauses {
    std::vector<Clock::PauseListener*> started;  // timers the code started since the test's last reading
    std::vector<Shortened> shortened;            // one per timer, until the reading after its tick
    std::vector<Clock::PauseListener*> ticking;  // timers whose tick is being handled, innermost last
    std::mt19937_64 random{g_pauses.seed + 0x9e3779b97f4a7c15ULL * ++g_threads};
    PauseBudget thread;
    std::unordered_map<quint64, PauseBudget> places;
    std::vector<Clock::PauseListener*> listeners;
};

ThreadPauses& threadPauses() {
    thread_local ThreadPauses t;
    return t;
}

// The longest pause the reading may make: half of any pause that shortened a period
// whose timer has ticked since, when this reading may end a span from that pause's late
// reading to the tick: it is the first reading after the timer's one tick, or it is made
// while the tick is handled. That span then still falls short by half the pause at least.
// A periodic timer's later ticks read elsewhere end nothing. Timers that ticked are done with.
double endCap(ThreadPauses& t) {
    double cap = HUGE_VAL;
    std::erase_if(t.shortened, [&](const Shortened& s) {
        if (s.ticks == 0) return false;
        if (s.ticks == 1 || std::find(t.ticking.begin(), t.ticking.end(), s.timer) != t.ticking.end())
            cap = std::min(cap, s.realMs / 2);
        return true;
    });
    return cap;
}

// The pause before a test's reading, when a timer the code started since the test's
// last reading still runs.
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
    for (Clock::PauseListener* l : running) {
        std::erase_if(t.shortened, [l](const Shortened& s) { return s.timer == l; });
        t.shortened.push_back({l, realMs});
    }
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
    std::erase_if(t.shortened, [listener](const Shortened& s) { return s.timer == listener; });
}

void Clock::noteTickBegins(PauseListener* timer) {
    ThreadPauses& t = threadPauses();
    t.ticking.push_back(timer);
    for (Shortened& s : t.shortened)
        if (s.timer == timer) ++s.ticks;
}

void Clock::noteTickEnds(PauseListener* timer) {
    std::vector<PauseListener*>& ticking = threadPauses().ticking;
    const auto last = std::find(ticking.rbegin(), ticking.rend(), timer);
    if (last != ticking.rend()) ticking.erase(std::next(last).base());
}

void Clock::noteTimerStarted(PauseListener* timer) {
    std::vector<PauseListener*>& s = threadPauses().started;
    if (std::find(s.begin(), s.end(), timer) == s.end()) s.push_back(timer);
}

}  // namespace platform
