#pragma once
// What the benchmark programs share: running the event loop until something has
// happened, and a main that either runs the benchmarks or, when the program was
// started as a helper process of its own benchmark ("--peer ..."), that helper.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <functional>

namespace bench_kit {

// Handles events until done() holds, sleeping while none come; false after realMs.
inline bool pumpUntil(const std::function<bool()>& done, int realMs) {
    QDeadlineTimer deadline(realMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(deadline.remainingTime()));
    }
    return true;
}

// Polls done() between short rounds of events, for transfers that advance on
// timers of other processes; false after realMs.
inline bool pump(const std::function<bool()>& done, int realMs) {
    constexpr int kRoundMs = 5;
    constexpr int kPollPauseUs = 200;
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > realMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, kRoundMs);
        QThread::usleep(kPollPauseUs);
    }
    return true;
}

// The arguments of a helper process without the "--peer" marker.
inline QStringList peerArguments(const QStringList& args) {
    QStringList out = args;
    out.removeAt(1);
    return out;
}

// Runs the benchmarks; with "--peer" as the first argument, runs peer (given the
// arguments without the marker) instead.
inline int main(int argc, char** argv, const std::function<int(const QStringList&)>& peer = {}) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (peer && args.size() > 1 && args[1] == QLatin1String("--peer")) return peer(peerArguments(args));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_kit
