// End-to-end throughput of one file transfer at the libraries' own timing, beside
// the ceiling of the tunnel's rules (TunnelCeiling.h: one 4096-byte data frame per
// 110 ms tick of the sender) and a plain HTTP download over loopback in the same
// run (curl from an independent static server, see HttpBaseline.h). This process
// is the receiving side; the sending side is this program started again with --peer.
// Counters: transfer_KiB_per_s (offer accepted to file complete) and
// whole_of_ceiling, its share of ceiling_KiB_per_s; flow_KiB_per_s (first body
// bytes to the last) and of_ceiling, its share; http_KiB_per_s and http_over_transfer
// (how many times faster the plain download is), cpu_ms_per_s (this process's CPU
// time per second of waiting for the transfer).
#include "TransferPeerApp.h"
#include "TunnelTestKit.h"

#include "filetransfer/CFileTransfer.h"
#include "filetransfer/XferGlobals.h"
#include "filetransfer/Xferhub.h"

#include "platform/HttpDownload.h"
#include "platform/Util.h"
#include "tunnels/CTMngr2.h"

#include "BenchKit.h"
#include "HttpBaseline.h"
#include "TunnelCeiling.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

using transfer_test::TransferOptions;
using tunnel_test::ChildProgram;

namespace {

using bench_kit::pumpUntil;
using bench_kit::sameFile;

const QString kSelf = QStringLiteral("127.0.0.203");
const QString kPeer = QStringLiteral("127.0.0.204");
constexpr int kPeerPort = 9213;
constexpr int kAllPaths = 255;
constexpr int kStartMs = 30000;
constexpr int kTransferMs = 300000;  // real; a limit for failures only

QString benchFolder() {
    const QString path = QDir::tempPath() + QStringLiteral("/filetransfer-bench-") +
                         QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(path);
    return path;
}

QByteArray writeSource(const QString& path, int bytes) {
    const QByteArray data = tunnel_test::Pattern(1, bytes);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(data);
    return data;
}

struct Timing {
    double seconds = -1;      // the receiver's acceptance to the file being complete
    double flowSeconds = -1;  // the first body bytes to the last
    qint64 flowBytes = 0;     // the body bytes after the first ones
};

// The transfer's timing; seconds -1 on failure.
Timing measureTransfer(const QString& source, const QString& target, qint64 bytes, const QString& id) {
    Nodrix::Util::SetLocalIPOverride(Nodrix::Util::TextToIP(kSelf));
    xferhub::Xferhub hub;
    hub.Init(kSelf, kPeerPort, QStringLiteral("Error"), Brumel::CTMngr2::kRelayPort, kAllPaths);
    TransferOptions o;
    o.ip = kPeer;
    o.listenPort = kPeerPort;
    o.mode = kAllPaths;
    o.role = QStringLiteral("send");
    o.file = source;
    o.id = id;
    o.key = hub.GetRandomKey();
    o.destIp = kSelf;
    o.destPort = kPeerPort;
    ChildProgram peer;
    QStringList args{QStringLiteral("--peer")};
    args += o.ToArguments();
    if (!peer.start(QCoreApplication::applicationFilePath(), args)) return {};
    if (peer.waitForLine(QStringLiteral("STARTED"), kStartMs).isEmpty()) return {};
    // The sender reaches this side's listener first; then the offer is accepted.
    if (!pumpUntil([&] { return xferhub::TunnelManager()->GetTunnelNCnxs(id) == 0; }, kStartMs)) return {};
    bench_kit::waits().reset();  // the CPU figure covers the transfer only
    QElapsedTimer t;
    t.start();
    std::shared_ptr<xferhub::CFileTransfer> transfer = hub.RcvFile(target, bytes, kPeer, kPeerPort, id, o.key);
    if (!transfer) return {};
    bool finished = false;
    int code = -1;
    Timing timing;
    qint64 firstNs = -1, firstPosition = 0, lastPosition = 0;
    const bool ok = pumpUntil(
        [&] {
            if (auto* client = transfer->findChild<platform::HttpDownload*>(); client && code < 0) {
                code = 0;
                QObject::connect(client, &platform::HttpDownload::Progress, client,
                                 [&](int, QString, QString, qint64 position, qint64) {
                                     if (firstNs < 0) {
                                         firstNs = t.nsecsElapsed();
                                         firstPosition = position;
                                     }
                                     lastPosition = position;
                                 });
                QObject::connect(client, &platform::HttpDownload::Done, client,
                                 [&](int, QString, QString, int error, QString) {
                                     code = error;
                                     finished = true;
                                     timing.seconds = double(t.nsecsElapsed()) / 1e9;
                                     if (firstNs >= 0) {
                                         timing.flowSeconds = double(t.nsecsElapsed() - firstNs) / 1e9;
                                         timing.flowBytes = lastPosition - firstPosition;
                                     }
                                 });
            }
            return finished;
        },
        kTransferMs);
    transfer->Cancel();
    transfer.reset();
    xferhub::ReleaseTunnelManager();
    Nodrix::Util::SetLocalIPOverride(std::nullopt);
    if (!ok || code != 0) timing.seconds = -1;
    return timing;
}

void BM_FileTransferVersusHttp(benchmark::State& state) {
    const int bytes = int(state.range(0));
    static int run = 0;
    const QString folder = benchFolder();
    const QString source = folder + QStringLiteral("/source.bin");
    const QByteArray data = writeSource(source, bytes);
    const bench_kit::HttpBaseline http = bench_kit::measureHttpBaseline(kSelf);
    for (auto _ : state) {
        const QString viaTransfer = folder + QStringLiteral("/via-transfer.bin");
        const Timing timing = measureTransfer(source, viaTransfer, bytes, QStringLiteral("bench-%1").arg(++run));
        const double transfer = timing.seconds;
        if (transfer <= 0 || !sameFile(viaTransfer, data)) {
            state.SkipWithError("the transfer did not deliver the file");
            break;
        }
        state.SetIterationTime(transfer);
        const double speed = double(bytes) / transfer;
        state.counters["transfer_KiB_per_s"] = speed / 1024.0;
        const double ceiling = bench_kit::kTunnelCeilingBytesPerSecond;
        state.counters["ceiling_KiB_per_s"] = ceiling / 1024.0;
        state.counters["whole_of_ceiling"] = speed / ceiling;
        if (timing.flowSeconds > 0) {
            const double flow = double(timing.flowBytes) / timing.flowSeconds;
            state.counters["flow_KiB_per_s"] = flow / 1024.0;
            state.counters["of_ceiling"] = flow / ceiling;
        }
        state.SetLabel(bench_kit::tunnelCeilingLabel() +
                       "; of_ceiling from the first body bytes to the last, whole_of_ceiling from the acceptance "
                       "(the request crosses the tunnel first, a tick on each side); " +
                       bench_kit::reportHttpBaseline(state, http, speed, "http_over_transfer"));
    }
    bench_kit::reportWaitCpu(state);
    QDir(folder).removeRecursively();
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_FileTransferVersusHttp)
    ->ArgName("bytes")
    ->Arg(256 * 1024)
    ->Arg(1024 * 1024)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int runPeer(const QStringList& args) {
    transfer_test::TransferPeerApp peer(TransferOptions::Parse(args));
    peer.start();
    return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) { return bench_kit::main(argc, argv, runPeer); }
