#include "TickTimer.h"

#include "Clock.h"

#include <QPointer>

#include <chrono>
#include <limits>
#include <thread>

namespace Tickwell {
namespace {

// The event loop wakes a timer up to about a millisecond after it is due (its waits
// are whole milliseconds, rounded up), and a period that ends late on every tick
// adds up. So a period of kEarlyMs or more is set that much early and its last part
// is slept to the period's end.
constexpr int kEarlyMs = 2;

// The shortest period that simulated pauses treat as a time-out.
constexpr int kTimeOutMs = 1000;

}  // namespace

TickTimer::TickTimer(QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TickTimer::onTimeout);
}

TickTimer::~TickTimer() {
    if (m_hearsPauses) platform::Clock::removePauseListener(this);
}

void TickTimer::setInterval(int milliseconds) { m_interval = milliseconds < 0 ? 0 : milliseconds; }

void TickTimer::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (enabled) {
        // Enabled again by its own tick, neither stopped there nor given another interval:
        // the same rhythm goes on. Stopped and started again, or started with another
        // interval, it is a period the code started.
        arm(!m_ticking || m_stoppedInTick || m_interval != m_tickInterval);
    } else {
        if (m_ticking) m_stoppedInTick = true;
        m_timer.stop();
    }
}

void TickTimer::arm(bool byTheCode) {
    // A zero interval never ticks, as a stopped timer.
    if (m_interval <= 0) {
        m_timer.stop();
        return;
    }
    m_periodStartMs = platform::Clock::elapsedMs();
    m_startedByTheCode = byTheCode;
    m_pausedNs = 0;
    if (platform::Clock::simulatingPauses()) {
        if (!m_hearsPauses) platform::Clock::addPauseListener(this);
        m_hearsPauses = true;
        if (byTheCode) platform::Clock::noteTimerStarted(this);
    }
    const int real = platform::Clock::realInterval(m_interval);
    m_due.setRemainingTime(real, Qt::PreciseTimer);
    startFor(real);
}

void TickTimer::startFor(qint64 realMs) {
    m_timer.start(int(realMs > 5 * kEarlyMs ? realMs - kEarlyMs : realMs));
}

// A period of a second or more that the code started may be a time-out that must not
// run out: it gives up at most a third of its length to simulated pauses. Shorter
// periods are polls and ticks, and the timer's own next periods may come due at once,
// as after a real pause.
qint64 TickTimer::pauseRoomRealNs() const {
    if (!running() || !m_startedByTheCode || m_interval < kTimeOutMs) return std::numeric_limits<qint64>::max();
    return qMax<qint64>(0, qint64(platform::Clock::realInterval(m_interval)) * 1000000 / 3 - m_pausedNs);
}

void TickTimer::clockPaused(qint64 realNs) {
    if (!running()) return;
    m_pausedNs += realNs;
    m_due = QDeadlineTimer::addNSecs(m_due, -realNs);
    startFor(qMax<qint64>(0, m_due.remainingTime()));
}

void TickTimer::onTimeout() {
    if (!m_enabled) return;
    // The rest of a period that was set early (a few milliseconds at most).
    if (const qint64 left = m_due.remainingTimeNSecs(); left > 0)
        std::this_thread::sleep_for(std::chrono::nanoseconds(left));
    const int interval = m_interval;
    // Re-arm first: a handler that disables the timer stops it, one that
    // re-enables it starts a fresh period, and a handler that destroys the
    // timer is not followed by anything touching it.
    arm(false);
    m_ticking = true;
    m_stoppedInTick = false;
    m_tickInterval = interval;
    const QPointer<TickTimer> alive(this);
    const bool hearsPauses = m_hearsPauses;
    if (hearsPauses) platform::Clock::noteTickBegins(this);
    emit Timer(interval);
    if (hearsPauses) platform::Clock::noteTickEnds(this);
    if (alive) m_ticking = false;
}

}  // namespace Tickwell
