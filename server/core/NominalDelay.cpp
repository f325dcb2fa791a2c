/*
 * Starts a one-shot TickTimer owned by the context, which stops and queues its own deletion before
 * running the function.
 */
#include "server/core/NominalDelay.h"

#include "platform/TickTimer.h"

namespace netserver {

void runAfter(QObject* context, int nominalMs, std::function<void()> fn) {
    auto* timer = new Tickwell::TickTimer(context);
    // A zero or negative delay becomes 1 ms.
    timer->setInterval(qMax(1, nominalMs));
    QObject::connect(timer, &Tickwell::TickTimer::Timer, context, [timer, fn = std::move(fn)](int) {
        timer->setEnabled(false);
        timer->deleteLater();
        fn();
    });
    timer->setEnabled(true);
}

}  // namespace netserver
