#pragma once
// Interval timer on the Qt event loop, ticking on the thread that created it.
// Intervals are nominal milliseconds of platform::Clock, so tests can run them faster.
#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

namespace Tickwell {

class TickTimer : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Interval READ Interval WRITE setInterval)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)

public:
    explicit TickTimer(QObject* parent = nullptr);

    int Interval() const { return m_interval; }
    // Takes effect from the next period.
    void setInterval(int milliseconds);

    bool Enabled() const { return m_enabled; }
    // True starts a fresh period of Interval; False stops further ticks.
    void setEnabled(bool enabled);

signals:
    // Raised once a period while enabled; carries the interval in force.
    void Timer(int Milliseconds);

private:
    void onTimeout();
    void arm();

    QTimer m_timer;
    QDeadlineTimer m_due;  // the end of the period under way
    int m_interval = 0;
    bool m_enabled = false;
};

}  // namespace Tickwell
