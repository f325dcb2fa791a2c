// Throughput of one tunnel over each path, at the library's own timing (100 ms
// manager tick, at most 4096 payload bytes per local connection and tick, a 10 ms
// pause after every frame sent), for growing payloads. This process is the
// receiving side; the far side (an echo server behind its tunnel) and the relay
// are this program started again with --peer / --relay. A client sends the
// payload through the tunnel and reads the echo; the figure counts both ways.
// Counters: tunnel_KiB_per_s and per_connection_KiB_per_s, from the connect to the
// last echoed byte; ceiling_KiB_per_s, what the tunnel's rules let one tunnel carry
// both ways (TunnelCeiling.h: one data frame per tunnel, way and 110 ms tick, shared
// by its connections) and per_connection_ceiling_KiB_per_s; flow_KiB_per_s, the
// echoed bytes a second from the first to the last, and of_ceiling, its share of
// what one way of the tunnel carries (half the ceiling);
// whole_of_ceiling, the share reached from the connect; cpu_ms_per_s, this
// process's CPU time per second of the echo. The cipher framing of one frame is set
// beside openssl's own speed at the same cipher and beside the tick.
#include "TunnelPeerApp.h"
#include "TunnelTestKit.h"

#include "tunnels/CTMngr2.h"
#include "tunnels/EncDec.h"

#include "platform/Clock.h"

#include "BenchKit.h"
#include "OpenSslBaseline.h"
#include "TunnelCeiling.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>

#include "server/relay/TunnelRelay.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace tunnel_test;
using Brumel::CTMngr2;

namespace {

using bench_kit::pumpUntil;

const QString kSelf = QStringLiteral("127.0.0.200");
const QString kPeer = QStringLiteral("127.0.0.201");
const QString kRelay = QStringLiteral("127.0.0.202");
constexpr int kPeerPort = 9213;
constexpr int kStartMs = 30000;
constexpr int kReadyMs = 60000;
constexpr int kTransferMs = 120000;  // real; a limit for failures only

enum Path { kDirect = 0, kAccepted = 1, kRelayed = 2 };

class Catcher : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void Ready(QVariant Data, int State) {
        Q_UNUSED(Data);
        port = State;
    }
    int port = -1;
};

// Sets up one tunnel on a path; gives the local port of the receiving side.
int openTunnel(Path path, CTMngr2& manager, Catcher& catcher, ChildProgram& peer, const QByteArray& key,
               const QString& id) {
    PeerOptions o;
    o.listenIp = kPeer;
    o.listenPort = kPeerPort;
    o.id = id;
    o.key = key;
    o.encrypted = true;
    o.destIp = kSelf;
    o.destPort = kPeerPort;
    int selfMode = 0;
    QString selfServer = QStringLiteral("Error");
    switch (path) {
    case kDirect:
        o.mode = CTMngr2::kModeAccept | CTMngr2::kModeRelay;
        o.server = kRelay;
        selfMode = CTMngr2::kModeDirect;
        break;
    case kAccepted:
        o.mode = CTMngr2::kModeDirect;
        selfMode = CTMngr2::kModeAccept;
        break;
    case kRelayed:
        o.mode = CTMngr2::kModeRelay;
        o.server = kRelay;
        selfMode = CTMngr2::kModeRelay;
        selfServer = kRelay;
        break;
    }
    manager.SetListenIp(kSelf);
    manager.SetCnxMode(selfMode);
    manager.SetServerData(selfServer, CTMngr2::kRelayPort);
    manager.Start(kSelf, kPeerPort);
    QStringList args{QStringLiteral("--peer")};
    args += o.ToArguments();
    if (!peer.start(QCoreApplication::applicationFilePath(), args)) return -1;
    if (peer.waitForLine(QStringLiteral("STARTED"), kStartMs).isEmpty()) return -1;
    if (path == kAccepted && !pumpUntil([&] { return manager.GetTunnelNCnxs(id) == 0; }, kReadyMs)) return -1;
    manager.OpenIncomingTunnel(id, key, 0, &catcher, QStringLiteral("Ready"), 0, true, QString(), kPeer, true,
                               kPeerPort);
    if (!pumpUntil([&] { return catcher.port >= 0; }, kReadyMs)) return -1;
    return catcher.port;
}

void BM_TunnelEcho(benchmark::State& state) {
    const Path path = Path(state.range(0));
    const int bytes = int(state.range(1));
    const int clients = int(state.range(2));
    static int run = 0;
    for (auto _ : state) {
        CTMngr2 manager;
        Catcher catcher;
        ChildProgram peer;
        const QString id = QStringLiteral("bench-%1").arg(++run);
        const int port = openTunnel(path, manager, catcher, peer, manager.GetRandomKey(), id);
        if (port <= 0) {
            state.SkipWithError("the tunnel did not become ready");
            return;
        }
        std::vector<std::unique_ptr<StreamClient>> streams;
        const auto received = [&] {
            qint64 n = 0;
            for (const auto& s : streams) n += s->receivedBytes();
            return n;
        };
        bench_kit::waits().reset();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < clients; ++i) {
            streams.push_back(std::make_unique<StreamClient>(i + 1, bytes));
            streams.back()->connectTo(QHostAddress(kSelf), quint16(port));
        }
        qint64 firstNs = -1, bytesAtFirst = 0;  // the first echoed bytes, once they came back
        const bool done = pumpUntil(
            [&] {
                if (firstNs < 0 && received() > 0) {
                    firstNs = t.nsecsElapsed();
                    bytesAtFirst = received();
                }
                for (const auto& s : streams)
                    if (!s->finished()) return false;
                return true;
            },
            kTransferMs);
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        for (const auto& s : streams) {
            if (!done || !s->matches()) {
                state.SkipWithError("the echo did not come back whole");
                return;
            }
        }
        state.SetIterationTime(seconds);
        const double total = double(2LL * bytes * clients);  // both ways, every connection
        state.counters["tunnel_KiB_per_s"] = total / 1024.0 / seconds;
        state.counters["per_connection_KiB_per_s"] = double(2LL * bytes) / 1024.0 / seconds;
        // One tunnel, both ways, shared by its connections.
        const double ceiling = 2.0 * bench_kit::kTunnelCeilingBytesPerSecond;
        state.counters["ceiling_KiB_per_s"] = ceiling / 1024.0;
        state.counters["per_connection_ceiling_KiB_per_s"] = ceiling / clients / 1024.0;
        state.counters["whole_of_ceiling"] = total / seconds / ceiling;
        // While the data flows: the echoed bytes from the first to the last, one way.
        // The far side takes in one frame a tick and echoes it the tick after, so the
        // echo's way gets one frame per far tick (on short runs the first and last
        // frames, outside the flow or not, weigh more than a tick's worth).
        const double flowCeiling = bench_kit::kTunnelCeilingBytesPerSecond;
        const double flowSeconds = double(t.nsecsElapsed() - firstNs) / 1e9;
        if (firstNs >= 0 && flowSeconds > 0) {
            const double flow = double(received() - bytesAtFirst) / flowSeconds;
            state.counters["flow_KiB_per_s"] = flow / 1024.0;
            state.counters["of_ceiling"] = flow / flowCeiling;
        }
        bench_kit::reportWaitCpu(state);
        state.SetLabel(bench_kit::tunnelCeilingLabel() + (clients > 1 ? ", shared by the connections" : "") +
                       "; of_ceiling: the echo's way from its first byte to its last, against one way; "
                       "whole_of_ceiling: both ways from the connect (the first frame waits for a tick on each side "
                       "and for the echo's turn)");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * bytes * clients);
}

void TunnelArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"path", "bytes", "clients"});
    for (int path : {kDirect, kAccepted, kRelayed})
        for (int bytes : {16 * 1024, 64 * 1024, 256 * 1024}) b->Args({path, bytes, 1});
    b->Args({kDirect, 64 * 1024, 3});
}
BENCHMARK(BM_TunnelEcho)->Apply(TunnelArgs)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The cipher framing of one full data frame, beside openssl's own speed at the
// same cipher over the same enciphered block (once each way) and beside the tick.
void BM_EncDecFrame(benchmark::State& state) {
    const QByteArray key(128, 'k');
    const QByteArray payload(int(state.range(0)), 'p');
    const double start = bench_kit::threadCpuSeconds();
    for (auto _ : state) {
        const QByteArray block = Brumel::EncDec::Enc(payload, key);
        benchmark::DoNotOptimize(Brumel::EncDec::Dec(block, key));
    }
    const double perFrame = (bench_kit::threadCpuSeconds() - start) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * payload.size());
    state.counters["frame_share_of_tick"] = perFrame * 1000.0 / CTMngr2::kTickMs;
    const int block = Brumel::EncDec::BlockSize(int(payload.size()));
    const double encrypt = bench_kit::opensslCipherBytesPerSecond(block, true);
    const double decrypt = bench_kit::opensslCipherBytesPerSecond(block, false);
    if (encrypt <= 0 || decrypt <= 0 || perFrame <= 0) {
        state.SetLabel("no openssl baseline: BF-CBC unavailable");
        return;
    }
    const double opensslPerFrame = block / encrypt + block / decrypt;
    state.counters["openssl_MiB_per_s"] = payload.size() / opensslPerFrame / (1024.0 * 1024.0);
    state.counters["openssl_over_this"] = perFrame / opensslPerFrame;
    state.SetLabel("baseline: openssl BF-CBC on the " + std::to_string(block) + "-byte block, each way; tick " +
                   std::to_string(CTMngr2::kTickMs) + " ms");
}
BENCHMARK(BM_EncDecFrame)->Arg(4096);

int runPeer(const QStringList& args) {
    const PeerOptions options = PeerOptions::Parse(bench_kit::peerArguments(args));
    TunnelPeerApp peer(options);
    peer.start();
    return QCoreApplication::exec();
}

int runRelay() {
    TunnelRelay relay;
    if (!relay.listen(QHostAddress(kRelay), CTMngr2::kRelayPort)) return 1;
    std::printf("RELAY READY\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && args[1] == QLatin1String("--peer")) return runPeer(args);
    if (args.size() > 1 && args[1] == QLatin1String("--relay")) return runRelay();

    ChildProgram relay;
    if (!relay.start(app.applicationFilePath(), {QStringLiteral("--relay")}) ||
        relay.waitForLine(QStringLiteral("RELAY READY"), kStartMs).isEmpty())
        std::fprintf(stderr, "The relay did not start on %s:%d: the relayed tunnels will fail.\n",
                     qPrintable(kRelay), CTMngr2::kRelayPort);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "tunnel_bench.moc"
