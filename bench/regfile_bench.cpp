// The settings store's file read and written at three sizes and two shapes, each beside
// a plain read of the same file's bytes in the same run: over_plain_read says how many
// times a plain read of the file the store's read or write takes. Both grow in
// proportion to the file: the per-byte figures stay flat from one size to the next.
//   values/N: one key holding N values;  keys/N: N keys, each two levels deep
//   deep: one chain of keys as deep as the store allows
// BM_ReadAndSaveDeep reads a file of chains of keys with 255-character names, each
// chain one key line with a value at its bottom, and saves what it read: 2 MB as chains
// 16 to 128 deep (128 is as long as a path may be), then 256 KB to 8 MB of the deepest.
// written_per_read (bytes written for each byte read) stays 1 whatever the depth, and
// ns_per_read_byte flat as the file grows.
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

// `chains` key lines, each `depth` names of 255 characters, the first telling the chains apart.
QByteArray deepChains(int depth, int chains) {
    QByteArray text = "Windows Registry Editor Version 5.00\n\n";
    const QByteArray name(RegFile::kMaxNameLength, 'n');
    for (int c = 0; c < chains; ++c) {
        text += "[HKEY_CURRENT_USER\\" + QByteArray::number(c).leftJustified(RegFile::kMaxNameLength, 'c');
        for (int level = 1; level < depth; ++level) text += '\\' + name;
        text += "]\n\"Bottom\"=\"here\"\n\n";
    }
    return text;
}

void BM_ReadAndSaveDeep(benchmark::State& state) {
    const QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("store.reg"));
    const QString target = dir.filePath(QStringLiteral("written.reg"));
    qint64 readBytes = 0;
    {
        QFile file(source);
        if (file.open(QIODevice::WriteOnly)) readBytes = file.write(deepChains(int(state.range(0)), int(state.range(1))));
    }
    qint64 writtenBytes = 0;
    const double start = bench_kit::threadCpuSeconds();
    for (auto _ : state) {
        RegNode top;
        QString reason;
        if (!RegFile::read(readAll(source), kRoot, top, reason)) state.SkipWithError("the file did not read");
        const QByteArray bytes = RegFile::write(top, kRoot);
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) < 0 || !out.commit())
            state.SkipWithError("the file did not write");
        writtenBytes = bytes.size();
    }
    const double perCall = (bench_kit::threadCpuSeconds() - start) / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * readBytes);
    state.counters["read_kb"] = double(readBytes) / 1024.0;
    state.counters["written_kb"] = double(writtenBytes) / 1024.0;
    state.counters["written_per_read"] = double(writtenBytes) / double(readBytes);
    state.counters["ns_per_read_byte"] = 1e9 * perCall / double(readBytes);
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
BENCHMARK(BM_ReadAndSaveDeep)
    ->ArgNames({"depth", "chains"})
    ->Args({16, 512})
    ->Args({32, 256})
    ->Args({64, 128})
    ->Args({128, 64})
    ->Args({128, 8})
    ->Args({128, 256})
    ->MinTime(2.0)  // the first rounds of the largest file are slower: its memory is fresh
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
