#pragma once
// Interval timer on the Qt event loop, ticking on the thread that created it.
// Intervals are nominal milliseconds of platform::Clock, so tests can run them faster.
#include "Clock.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

namespace Tickwell {

class TickTimer : public QObject, private platform::Clock::PauseListener {
    Q_OBJECT
    Q_PROPERTY(int Interval READ Interval WRITE setInterval)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)

public:
    explicit TickTimer(QObject* parent = nullptr);
    ~TickTimer() override;

    int Interval() const { return m_interval; }
    // Takes effect from the next period.
    void setInterval(int milliseconds);

    bool Enabled() const { return m_enabled; }
    // True starts a fresh period of Interval; False stops further ticks.
    void setEnabled(bool enabled);

    // When the period under way began (the clock read as it was armed), in nominal ms.
    qint64 periodStartMs() const { return m_periodStartMs; }

signals:
    // Raised once a period while enabled; carries the interval in force.
    void Timer(int Milliseconds);

private:
    void onTimeout();
    // byTheCode: a period the code started, not the timer's own next one.
    void arm(bool byTheCode);
    void startFor(qint64 realMs);
    // A simulated pause (a test mode): the period under way ends that much sooner.
    void clockPaused(qint64 realNs) override;
    bool running() const override { return m_enabled && m_timer.isActive(); }
    qint64 pauseRoomRealNs() const override;

    QTimer m_timer;
    QDeadlineTimer m_due;  // the end of the period under way
    int m_interval = 0;
    bool m_enabled = false;
    bool m_hearsPauses = false;
    bool m_ticking = false;  // its Timer signal is being handled
    bool m_stoppedInTick = false;  // the handler under way disabled it
    int m_tickInterval = 0;        // the interval of the tick being handled
    bool m_startedByTheCode = false;  // the period under way is one the code started
    qint64 m_pausedNs = 0;            // real time the period under way gave up to pauses
    qint64 m_periodStartMs = 0;
};

}  // namespace Tickwell
