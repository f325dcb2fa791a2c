#pragma once
// What the benchmark programs share: waiting for something to happen on the event
// loop without spinning (so that the CPU taken during a wait is the libraries'
// own), the process CPU time taken around those waits, and a main that either runs
// the benchmarks or, when the program was started as a helper process of its own
// benchmark ("--peer ..."), that helper.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <ctime>
#include <functional>

namespace bench_kit {

// CPU seconds used so far by every thread of this process.
inline double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU seconds used so far by the calling thread (what Google Benchmark's rates use).
inline double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU seconds one call of work takes, over a fifth of a second of calls: how the
// benchmarks measure a baseline in the same run.
inline double cpuSecondsPerCall(const std::function<void()>& work) {
    constexpr double kMeasureSeconds = 0.2;
    constexpr long long kLargestBatch = 1LL << 20;
    const double start = threadCpuSeconds();
    long long calls = 0;
    long long batch = 1;  // calls between two looks at the clock, which costs more than short work
    double spent = 0;
    while (spent < kMeasureSeconds) {
        for (long long i = 0; i < batch; ++i) work();
        calls += batch;
        batch = qMin(batch * 2, kLargestBatch);
        spent = threadCpuSeconds() - start;
    }
    return spent / double(calls);
}

// The real and the process CPU time spent inside pumpUntil since the last reset.
struct WaitMeter {
    double realSeconds = 0;
    double cpuSeconds = 0;
    void reset() { realSeconds = cpuSeconds = 0; }
    // Milliseconds of CPU per second of waiting; -1 before any wait.
    double cpuMsPerSecond() const { return realSeconds > 0 ? 1000.0 * cpuSeconds / realSeconds : -1; }
};

inline WaitMeter& waits() {
    static WaitMeter meter;
    return meter;
}

// Handles events until done() holds, blocked while none come; false after realMs.
// done() is looked at after every batch of events, and at least once a second.
inline bool pumpUntil(const std::function<bool()>& done, int realMs) {
    constexpr qint64 kLongestSleepMs = 1000;
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer real;
    real.start();
    const QDeadlineTimer deadline(realMs);
    QTimer wake;  // the blocking wait below returns on it at the latest
    wake.setSingleShot(true);
    bool ok = true;
    while (!done()) {
        const qint64 left = deadline.remainingTime();
        if (left == 0) {
            ok = false;
            break;
        }
        if (!wake.isActive()) wake.start(int(qMin(left, kLongestSleepMs)));
        // Without a time limit: the overload that takes one never blocks.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    waits().realSeconds += double(real.nsecsElapsed()) / 1e9;
    waits().cpuSeconds += processCpuSeconds() - cpuBefore;
    return ok;
}

// Handles events for realMs, blocked while none come: what an idle process costs.
inline void idle(int realMs) {
    pumpUntil([] { return false; }, realMs);
}

// Sets cpu_ms_per_s: the process CPU time per second spent in the waits since
// waits() was reset.
inline void reportWaitCpu(benchmark::State& state) {
    if (waits().realSeconds > 0) state.counters["cpu_ms_per_s"] = waits().cpuMsPerSecond();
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
