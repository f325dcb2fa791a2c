// CRC-32 of contact names and longer texts, beside zlib's crc32 over the same UTF-8
// bytes in the same run: zlib_MiB_per_s and zlib_over_this (how many times faster
// zlib is; both include the conversion of the text to UTF-8).
#include "sdk/model/Crc32.h"

#include "BenchKit.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <QByteArray>

namespace {

void withZlibBaseline(benchmark::State& state, const QString& text, double start) {
    const double perCall = (bench_kit::threadCpuSeconds() - start) / double(state.iterations());
    const double zlibPerCall = bench_kit::cpuSecondsPerCall([&] {
        const QByteArray bytes = text.toUtf8();
        benchmark::DoNotOptimize(
            crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
    });
    const double bytes = double(text.toUtf8().size());
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
    state.counters["zlib_MiB_per_s"] = bytes / zlibPerCall / (1024.0 * 1024.0);
    state.counters["zlib_over_this"] = perCall / zlibPerCall;
    state.SetLabel("baseline: zlib crc32 of the same UTF-8 bytes");
}

void BM_Crc32ShortName(benchmark::State& state) {
    const QString name = QStringLiteral("AOL_alice");
    const double start = bench_kit::threadCpuSeconds();
    for (auto _ : state) benchmark::DoNotOptimize(Crc32::Compute(name, -1));
    withZlibBaseline(state, name, start);
}
BENCHMARK(BM_Crc32ShortName);

void BM_Crc32OneKiB(benchmark::State& state) {
    QString text;
    for (int i = 0; i < 1024; ++i) text += QChar(char16_t('a' + i % 26));
    const double start = bench_kit::threadCpuSeconds();
    for (auto _ : state) benchmark::DoNotOptimize(Crc32::Compute(text, -1));
    withZlibBaseline(state, text, start);
}
BENCHMARK(BM_Crc32OneKiB);

}  // namespace

BENCHMARK_MAIN();
