// The settings store's file read and written at three sizes and two shapes, each beside
// a plain read of the same file's bytes in the same run: over_plain_read says how many
// times a plain read of the file the store's read or write takes. Both grow in
// proportion to the file: the per-byte figures stay flat from one size to the next.
//   values/N: one key holding N values;  keys/N: N keys, each two levels deep
//   deep: one chain of keys as deep as the store allows
#include "platform/RegFile.h"

#include "BenchKit.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

using platform::RegFile;
using platform::RegNode;

const QString kRoot = QStringLiteral("HKEY_CURRENT_USER");

enum Shape { kValues, kKeys, kDeep };

RegNode makeTree(Shape shape, int count) {
    RegNode top;
    RegNode& software = top.addChild(QStringLiteral("Software"));
    if (shape == kValues) {
        for (int i = 0; i < count; ++i)
            software.values.push_back(
                {QStringLiteral("Value%1").arg(i), {platform::kRegSz, QStringLiteral("text number %1").arg(i)}});
    } else if (shape == kKeys) {
        for (int i = 0; i < count; ++i) {
            RegNode& key = software.addChild(QStringLiteral("Key%1").arg(i)).addChild(QStringLiteral("Sub"));
            key.values.push_back({QStringLiteral("N"), {platform::kRegDword, quint32(i)}});
        }
    } else {
        RegNode* node = &software;
        for (int i = 1; i < RegFile::kMaxDepth; ++i) node = &node->addChild(QStringLiteral("Level%1").arg(i));
        node->values.push_back({QStringLiteral("Bottom"), {platform::kRegSz, QStringLiteral("here")}});
    }
    return top;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The file of the shape on disk, and the CPU time of a plain read of it.
struct StoredFile {
    QTemporaryDir dir;
    QString path;
    qint64 size = 0;
    double plainReadSeconds = 0;
    StoredFile(Shape shape, int count) : path(dir.filePath(QStringLiteral("store.reg"))) {
        const QByteArray bytes = RegFile::write(makeTree(shape, count), kRoot);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
        file.close();
        size = bytes.size();
        plainReadSeconds = bench_kit::cpuSecondsPerCall([&] { benchmark::DoNotOptimize(readAll(path)); });
    }
};

void report(benchmark::State& state, const StoredFile& file, double start) {
    const double perCall = (bench_kit::threadCpuSeconds() - start) / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * file.size);
    state.counters["file_kb"] = double(file.size) / 1024.0;
    state.counters["over_plain_read"] = perCall / file.plainReadSeconds;
    state.counters["ns_per_byte"] = 1e9 * perCall / double(file.size);
    state.SetLabel("baseline: the file's bytes read plainly");
}

void BM_ReadStore(benchmark::State& state) {
    const StoredFile file(Shape(state.range(0)), int(state.range(1)));
    const double start = bench_kit::threadCpuSeconds();
    for (auto _ : state) {
        RegNode top;
        QString reason;
        if (!RegFile::read(readAll(file.path), kRoot, top, reason)) state.SkipWithError("the file did not read");
        benchmark::DoNotOptimize(top.children.size());
    }
    report(state, file, start);
}

void BM_WriteStore(benchmark::State& state) {
    const StoredFile file(Shape(state.range(0)), int(state.range(1)));
    RegNode top;
    QString reason;
    RegFile::read(readAll(file.path), kRoot, top, reason);
    const QString target = file.dir.filePath(QStringLiteral("written.reg"));
    const double start = bench_kit::threadCpuSeconds();
    for (auto _ : state) {
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(RegFile::write(top, kRoot)) < 0 || !out.commit())
            state.SkipWithError("the file did not write");
    }
    report(state, file, start);
}

void shapes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"shape", "count"});
    for (const int count : {2'500, 10'000, 20'000}) b->Args({kValues, count});
    for (const int count : {2'500, 10'000}) b->Args({kKeys, count});
    b->Args({kDeep, RegFile::kMaxDepth});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ReadStore)->Apply(shapes);
BENCHMARK(BM_WriteStore)->Apply(shapes);

}  // namespace

BENCHMARK_MAIN();
