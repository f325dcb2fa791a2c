// Packet buffer throughput: a typical packet written and read, and variant values,
// each beside Qt's QDataStream doing the same in the same run: qt_over_this says how
// many times faster QDataStream is (below 1: slower).
#include "platform/Util.h"

#include "BenchKit.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDataStream>

namespace {

// Both the packet buffer and the QDataStream buffer get this size, so neither needs to grow inside
// a timed loop; the block alone takes 128 of its 512 bytes.
constexpr int kPacketCapacity = 512;
constexpr int kBlockSize = 128;

// Function-local statics are built once, on first use, so the timed loops never construct the text
// or the block.
const QString& sampleText() {
    static const QString text = QStringLiteral("user.name@example");
    return text;
}

const QByteArray& sampleBlock() {
    // The block is filled with one repeated byte value, so every run writes the same content.
    static const QByteArray block(kBlockSize, char(0x5A));
    return block;
}

// [32-bit user][16-bit command][32-bit counter][text][16-bit length][block]
void writePacket(Nodrix::Util& u, QByteArray& buf) {
    // Reset comes first so each packet starts over; the first field goes at 0 and each later one
    // passes -1, the same pattern BM_ReadPacket uses to take them back.
    u.Reset();
    u.PutInt32(buf, 0, 123456);
    u.PutInt16(buf, -1, 1041);
    u.PutInt32(buf, -1, 77);
    u.PutString(buf, -1, sampleText());
    // The block's length goes before the block so the reader can learn n before it takes the
    // bytes.
    u.PutInt16(buf, -1, qint16(sampleBlock().size()));
    u.PutBytes(buf, sampleBlock(), -1);
}

// The same fields through QDataStream, little-endian, over a buffer of the same size.
struct QtStream {
    // The QBuffer works over this preallocated array, so writes overwrite existing bytes and need
    // no new allocation.
    QByteArray bytes{kPacketCapacity, '\0'};
    QBuffer buffer{&bytes};
    QDataStream stream{&buffer};
    QtStream() {
        // ReadWrite lets the same object serve both write() and read().
        buffer.open(QIODevice::ReadWrite);
        // QDataStream defaults to big-endian.
        stream.setByteOrder(QDataStream::LittleEndian);
    }
    void write() {
        // Seeking to 0 makes each call overwrite the same bytes instead of appending after the
        // previous packet.
        buffer.seek(0);
        const QByteArray text = sampleText().toUtf8();
        stream << qint32(123456) << qint16(1041) << qint32(77);
        stream.writeRawData(text.constData(), int(text.size()) + 1);  // with its terminating zero
        stream << qint16(sampleBlock().size());
        stream.writeRawData(sampleBlock().constData(), int(sampleBlock().size()));
    }
    void read() {
        buffer.seek(0);
        qint32 a = 0, c = 0;
        qint16 b = 0, n = 0;
        stream >> a >> b >> c;
        // QDataStream has no reader for the zero-terminated text, so this finds the zero that
        // write() put after it and takes the text straight from the array.
        const qsizetype zero = bytes.indexOf('\0', buffer.pos());
        const QString text = QString::fromUtf8(bytes.constData() + buffer.pos(), zero - buffer.pos());
        // Skipping one byte past the zero puts the stream back on the length field.
        buffer.seek(zero + 1);
        stream >> n;
        QByteArray block(n, Qt::Uninitialized);
        stream.readRawData(block.data(), n);
        benchmark::DoNotOptimize(a + b + c);
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(block);
    }
};

// Sets qt_over_this from this benchmark's CPU time since start and the baseline's per call.
void withQtBaseline(benchmark::State& state, double start, const std::function<void()>& baseline) {
    // Thread CPU time over the loop, divided by the iterations: for example, 0.2 s over 1,000,000
    // iterations gives 200 ns per call; against a 100 ns baseline, qt_over_this is 2.
    const double perCall = (bench_kit::threadCpuSeconds() - start) / double(state.iterations());
    state.counters["qt_over_this"] = perCall / bench_kit::cpuSecondsPerCall(baseline);
    state.SetLabel("baseline: QDataStream, same fields");
}

void BM_WritePacket(benchmark::State& state) {
    Nodrix::Util u;
    QByteArray buf(kPacketCapacity, '\0');
    // Taken after setup, so building the buffer is not counted.
    const double start = bench_kit::threadCpuSeconds();
    for (auto _ : state) {
        writePacket(u, buf);
        benchmark::DoNotOptimize(buf.constData());
    }
    // The packet has the same length on every pass, so the length after the last pass times the
    // iterations gives the total bytes.
    state.SetBytesProcessed(state.iterations() * u.WriteLength());
    // The baseline object is built and timed after the loop, so none of its cost reaches perCall.
    QtStream qt;
    withQtBaseline(state, start, [&] { qt.write(); });
}
BENCHMARK(BM_WritePacket);

void BM_ReadPacket(benchmark::State& state) {
    Nodrix::Util u;
    QByteArray buf(kPacketCapacity, '\0');
    // The packet is written once, before timing, so the loop measures only reads.
    writePacket(u, buf);
    const int length = u.WriteLength();
    const double start = bench_kit::threadCpuSeconds();
    for (auto _ : state) {
        // Reset each pass so the reads start again from the first field.
        u.Reset();
        benchmark::DoNotOptimize(u.GetInt32(buf, 0));
        benchmark::DoNotOptimize(u.GetInt16(buf, -1));
        benchmark::DoNotOptimize(u.GetInt32(buf, -1));
        benchmark::DoNotOptimize(u.GetString(buf, -1));
        // The length read here sets how many bytes GetBytes takes, the same order in which the
        // packet was written.
        const int n = u.GetInt16(buf, -1);
        benchmark::DoNotOptimize(u.GetBytes(buf, -1, n));
    }
    state.SetBytesProcessed(state.iterations() * length);
    QtStream qt;
    // read() needs a packet in the buffer first.
    qt.write();
    withQtBaseline(state, start, [&] { qt.read(); });
}
BENCHMARK(BM_ReadPacket);

void BM_VariantRoundTrip(benchmark::State& state) {
    // Five values, one each of int, string, bool, double and qint16.
    const QVariant values[] = {QVariant(42), QVariant(QStringLiteral("setting value")), QVariant(true),
                               QVariant(3.25), QVariant::fromValue(qint16(7))};
    Nodrix::Util u;
    QByteArray buf(kPacketCapacity, '\0');
    const double start = bench_kit::threadCpuSeconds();
    for (auto _ : state) {
        u.Reset();
        // Writes and reads share pos, which is set back to 0 between them, so the reads start
        // where the first value was put.
        int pos = 0;
        for (const QVariant& v : values)
            u.PutVariant(buf, pos, v);
        pos = 0;
        for (size_t i = 0; i < std::size(values); ++i)
            benchmark::DoNotOptimize(u.GetVariant(buf, pos));
    }
    // Items rather than bytes: the values take different sizes.
    state.SetItemsProcessed(state.iterations() * int64_t(std::size(values)));
    QtStream qt;
    // The baseline both writes and reads all five values in one call, the same work as one pass of
    // the loop.
    withQtBaseline(state, start, [&] {
        qt.buffer.seek(0);
        for (const QVariant& v : values) qt.stream << v;
        qt.buffer.seek(0);
        for (size_t i = 0; i < std::size(values); ++i) {
            QVariant back;
            qt.stream >> back;
            benchmark::DoNotOptimize(back);
        }
    });
}
BENCHMARK(BM_VariantRoundTrip);

}  // namespace

BENCHMARK_MAIN();
