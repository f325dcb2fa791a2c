// Packet buffer throughput: a typical packet written and read, and variant values.
#include "platform/Util.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kPacketCapacity = 512;
constexpr int kBlockSize = 128;

const QString& sampleText() {
    static const QString text = QStringLiteral("user.name@example");
    return text;
}

const QByteArray& sampleBlock() {
    static const QByteArray block(kBlockSize, char(0x5A));
    return block;
}

// [32-bit user][16-bit command][32-bit counter][text][16-bit length][block]
void writePacket(Nodrix::Util& u, QByteArray& buf) {
    u.Reset();
    u.PutInt32(buf, 0, 123456);
    u.PutInt16(buf, -1, 1041);
    u.PutInt32(buf, -1, 77);
    u.PutString(buf, -1, sampleText());
    u.PutInt16(buf, -1, qint16(sampleBlock().size()));
    u.PutBytes(buf, sampleBlock(), -1);
}

void BM_WritePacket(benchmark::State& state) {
    Nodrix::Util u;
    QByteArray buf(kPacketCapacity, '\0');
    for (auto _ : state) {
        writePacket(u, buf);
        benchmark::DoNotOptimize(buf.constData());
    }
    state.SetBytesProcessed(state.iterations() * u.WriteLength());
}
BENCHMARK(BM_WritePacket);

void BM_ReadPacket(benchmark::State& state) {
    Nodrix::Util u;
    QByteArray buf(kPacketCapacity, '\0');
    writePacket(u, buf);
    const int length = u.WriteLength();
    for (auto _ : state) {
        u.Reset();
        benchmark::DoNotOptimize(u.GetInt32(buf, 0));
        benchmark::DoNotOptimize(u.GetInt16(buf, -1));
        benchmark::DoNotOptimize(u.GetInt32(buf, -1));
        benchmark::DoNotOptimize(u.GetString(buf, -1));
        const int n = u.GetInt16(buf, -1);
        benchmark::DoNotOptimize(u.GetBytes(buf, -1, n));
    }
    state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(BM_ReadPacket);

void BM_VariantRoundTrip(benchmark::State& state) {
    const QVariant values[] = {QVariant(42), QVariant(QStringLiteral("setting value")), QVariant(true),
                               QVariant(3.25), QVariant::fromValue(qint16(7))};
    Nodrix::Util u;
    QByteArray buf(kPacketCapacity, '\0');
    for (auto _ : state) {
        u.Reset();
        int pos = 0;
        for (const QVariant& v : values)
            u.PutVariant(buf, pos, v);
        pos = 0;
        for (size_t i = 0; i < std::size(values); ++i)
            benchmark::DoNotOptimize(u.GetVariant(buf, pos));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(std::size(values)));
}
BENCHMARK(BM_VariantRoundTrip);

}  // namespace

BENCHMARK_MAIN();
