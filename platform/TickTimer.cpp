#include "TickTimer.h"

#include "Clock.h"

namespace Tickwell {

TickTimer::TickTimer(QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TickTimer::onTimeout);
}

void TickTimer::setInterval(int milliseconds) { m_interval = milliseconds < 0 ? 0 : milliseconds; }

void TickTimer::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (enabled)
        arm();
    else
        m_timer.stop();
}

void TickTimer::arm() {
    // A zero interval never ticks, as a stopped timer.
    if (m_interval > 0)
        m_timer.start(platform::Clock::realInterval(m_interval));
    else
        m_timer.stop();
}

void TickTimer::onTimeout() {
    if (!m_enabled) return;
    const int interval = m_interval;
    // Re-arm first: a handler that disables the timer stops it, one that
    // re-enables it starts a fresh period, and a handler that destroys the
    // timer is not followed by anything touching it.
    arm();
    emit Timer(interval);
}

}  // namespace Tickwell
