#include "sdk/model/Crc32.h"

#include <benchmark/benchmark.h>

namespace {

void BM_Crc32ShortName(benchmark::State& state) {
    const QString name = QStringLiteral("AOL_alice");
    for (auto _ : state) benchmark::DoNotOptimize(Crc32::Compute(name, -1));
}
BENCHMARK(BM_Crc32ShortName);

void BM_Crc32OneKiB(benchmark::State& state) {
    QString text;
    for (int i = 0; i < 1024; ++i) text += QChar(char16_t('a' + i % 26));
    for (auto _ : state) benchmark::DoNotOptimize(Crc32::Compute(text, -1));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_Crc32OneKiB);

}  // namespace

BENCHMARK_MAIN();
