#include "Clock.h"

#include <QElapsedTimer>
#include <QThread>
#include <cmath>

namespace platform {
namespace {

struct ClockState {
    QElapsedTimer real;
    qint64 realAtChange = 0;     // real ms when the speed last changed
    double nominalAtChange = 0;  // nominal ms at that moment
    double speed = 1.0;

    ClockState() { real.start(); }

    double nominalNow() const {
        return nominalAtChange + double(real.elapsed() - realAtChange) * speed;
    }
};

ClockState& state() {
    static ClockState s;
    return s;
}

}  // namespace

qint64 Clock::elapsedMs() { return qint64(state().nominalNow()); }

qint32 Clock::tickCount() { return qint32(quint32(quint64(elapsedMs()))); }

void Clock::setSpeed(double factor) {
    if (!(factor > 0)) factor = 1.0;
    ClockState& s = state();
    s.nominalAtChange = s.nominalNow();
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

}  // namespace platform
