// Throughput of one tunnel over each path, at the library's own timing (100 ms
// manager tick, at most 4096 payload bytes per local connection and tick, a 10 ms
// pause after every frame sent), for growing payloads. This process is the
// receiving side; the far side (an echo server behind its tunnel) and the relay
// are this program started again with --peer / --relay. A client sends the
// payload through the tunnel and reads the echo; the figure counts both ways.
#include "TunnelPeerApp.h"
#include "TunnelTestKit.h"

#include "tunnels/CTMngr2.h"
#include "tunnels/EncDec.h"

#include "platform/Clock.h"

#include "BenchKit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QThread>

#ifdef HAVE_TUNNEL_RELAY
#include "server/relay/TunnelRelay.h"
#endif

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace tunnel_test;
using Brumel::CTMngr2;

namespace {

using bench_kit::pump;

const QString kSelf = QStringLiteral("127.0.0.81");
const QString kPeer = QStringLiteral("127.0.0.82");
const QString kRelay = QStringLiteral("127.0.0.83");
constexpr int kPeerPort = 9213;
constexpr int kStartMs = 30000;
constexpr int kReadyMs = 60000;
constexpr int kTransferMs = 600000;
constexpr int kRelayStartMs = 200;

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
    if (path == kAccepted && !pump([&] { return manager.GetTunnelNCnxs(id) == 0; }, kReadyMs)) return -1;
    manager.OpenIncomingTunnel(id, key, 0, &catcher, QStringLiteral("Ready"), 0, true, QString(), kPeer, true,
                               kPeerPort);
    if (!pump([&] { return catcher.port >= 0; }, kReadyMs)) return -1;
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
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < clients; ++i) {
            streams.push_back(std::make_unique<StreamClient>(i + 1, bytes));
            streams.back()->connectTo(QHostAddress(kSelf), quint16(port));
        }
        const bool done = pump(
            [&] {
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
        state.counters["tunnel_KiB_per_s"] = double(2LL * bytes * clients) / 1024.0 / seconds;
        state.counters["per_connection_KiB_per_s"] = double(2LL * bytes) / 1024.0 / seconds;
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

// The cipher framing of one full data frame, to set its cost beside the tick.
void BM_EncDecFrame(benchmark::State& state) {
    const QByteArray key(128, 'k');
    const QByteArray payload(int(state.range(0)), 'p');
    for (auto _ : state) {
        const QByteArray block = Brumel::EncDec::Enc(payload, key);
        benchmark::DoNotOptimize(Brumel::EncDec::Dec(block, key));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * payload.size());
}
BENCHMARK(BM_EncDecFrame)->Arg(4096);

int runPeer(const QStringList& args) {
    const PeerOptions options = PeerOptions::Parse(bench_kit::peerArguments(args));
    TunnelPeerApp peer(options);
    peer.start();
    return QCoreApplication::exec();
}

int runRelay() {
#ifdef HAVE_TUNNEL_RELAY
    TunnelRelay relay;
    if (!relay.listen(QHostAddress(kRelay), CTMngr2::kRelayPort)) return 1;
    return QCoreApplication::exec();
#else
    return 1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && args[1] == QLatin1String("--peer")) return runPeer(args);
    if (args.size() > 1 && args[1] == QLatin1String("--relay")) return runRelay();

    ChildProgram relay;
    relay.start(app.applicationFilePath(), {QStringLiteral("--relay")});
    QThread::msleep(kRelayStartMs);  // the relay listens long before the first relayed tunnel needs it

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "tunnel_bench.moc"
