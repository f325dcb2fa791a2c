// One file transfer between two SDK sessions through the local server program, at
// the real clock: this process is the sending user's session, the receiving user's
// session is this program started again with --peer. Timed from the offer to the
// receiver's FileTransferCompleted (the offer and the acceptance travel through the
// server, the tunnel's paths race, the file moves, and the receiving side ends two
// seconds after its download). Beside it, in the same run: the ceiling of the
// tunnel's rules, and a plain HTTP download over loopback (curl from an independent static
// server, see HttpBaseline.h).
// Counters: session_KiB_per_s (offer to completion) and whole_of_ceiling,
// data_KiB_per_s (the receiver's first to last byte) and of_ceiling, the shares of
// ceiling_KiB_per_s (the tunnel's rules, TunnelCeiling.h),
// http_KiB_per_s and http_over_session (how many times faster the plain download
// is), cpu_ms_per_s (the sending process's CPU time per second of the transfer).
#include "SessionEventLines.h"
#include "SessionFtPeerApp.h"

#include "filetransfer/XferGlobals.h"
#include "platform/Paths.h"
#include "platform/Util.h"
#include "sdk/model/IMContact.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/WinInet.h"
#include "sdk/session/IMApp.h"
#include "sdk/session/IMFileTransfer.h"
#include "sdk/session/SessionTransport.h"

#include "BenchKit.h"
#include "HttpBaseline.h"
#include "TunnelCeiling.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

using session_ft_test::SessionEventLines;
using session_ft_test::SessionPeerOptions;

namespace {

using bench_kit::pumpUntil;
using bench_kit::sameFile;

const QString kServer = QStringLiteral("127.0.0.236");
const QString kSender = QStringLiteral("127.0.0.237");
const QString kReceiver = QStringLiteral("127.0.0.238");
const QString kPass = QStringLiteral("bench");
constexpr int kRelayPort = 9212;
constexpr int kStartMs = 30000;      // real; a program's start-up or a logon
constexpr int kTransferMs = 600000;  // real; a limit for failures only

// A program whose standard output is read line by line and whose standard input
// takes commands.
class LineProgram {
public:
    ~LineProgram() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kStartMs)) m_process.kill();
        m_process.waitForFinished(kStartMs);
    }
    bool start(const QString& program, const QStringList& arguments) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
        return m_process.waitForStarted(kStartMs);
    }
    void send(const QString& line) { m_process.write((line + QLatin1Char('\n')).toUtf8()); }
    // The first line starting with the prefix, once it came; empty on time-out.
    QString waitForLine(const QString& prefix, int realMs) {
        QString found;
        pumpUntil(
            [&] {
                found = lineStartingWith(prefix);
                return !found.isEmpty() || m_process.state() == QProcess::NotRunning;
            },
            realMs);
        return found;
    }
    QStringList lines() {
        read();
        return m_lines;
    }

private:
    QString lineStartingWith(const QString& prefix) {
        read();
        for (const QString& l : std::as_const(m_lines))
            if (l.startsWith(prefix)) return l;
        return {};
    }
    void read() {
        m_partial += m_process.readAllStandardOutput();
        qsizetype newline = 0;
        while ((newline = m_partial.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_partial.left(newline)).trimmed();
            m_partial.remove(0, newline + 1);
        }
    }

    QProcess m_process;
    QByteArray m_partial;
    QStringList m_lines;
};

QByteArray writeSource(const QString& path, int bytes) {
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator random(1);
    for (char& c : data) c = char(random.bounded(256));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(data);
    return data;
}

struct SessionTiming {
    double seconds = -1;      // offer to the receiver's completion
    double dataSeconds = -1;  // the receiver's first to last byte
};

// The sending user's session in this process, the receiving user's in the peer.
SessionTiming sessionTransfer(const QString& dataFolder, const QString& source, const QString& target) {
    SessionTiming timing;
    LineProgram server;
    const QString keys = dataFolder + QStringLiteral("/keys");
    if (!server.start(
            QStringLiteral(NETSERVER_PATH),
            {QStringLiteral("--address"), kServer, QStringLiteral("--data"), dataFolder + QStringLiteral("/data"),
             QStringLiteral("--key-folder"), keys, QStringLiteral("--user"), QStringLiteral("alice:") + kPass,
             QStringLiteral("--user"), QStringLiteral("bob:") + kPass, QStringLiteral("--setting"),
             QStringLiteral("*:FUNC=0x1C1"), QStringLiteral("--contact"), QStringLiteral("alice:bob"),
             QStringLiteral("--contact"), QStringLiteral("bob:alice"), QStringLiteral("--relay-port"),
             QString::number(kRelayPort), QStringLiteral("--exit-on-stdin-close")}) ||
        server.waitForLine(QStringLiteral("ready "), kStartMs).isEmpty())
        return timing;

    WinInetOverrideScope online(true);
    platform::setLibraryFolder(keys);
    Nodrix::Util::SetLocalIPOverride(Nodrix::Util::TextToIP(kSender));
    QStringList lines;
    {
        std::shared_ptr<IMApp> app = IMApp::create();
        app->GetServer().SetNetPath(keys);
        app->setServerAddress(kServer);
        SessionEventLines events(*app, [&](const QString& line) { lines << line; });
        app->Connect(QStringLiteral("alice"), kPass, IMUserStatusOnline);

        SessionPeerOptions o;
        o.server = kServer;
        o.address = kReceiver;
        o.user = QStringLiteral("bob");
        o.password = kPass;
        o.keyFolder = keys;
        LineProgram peer;
        QStringList args{QStringLiteral("--peer")};
        args += o.ToArguments();
        const bool ready =
            peer.start(QCoreApplication::applicationFilePath(), args) &&
            !peer.waitForLine(QStringLiteral("ContactListCompleted"), kStartMs).isEmpty() &&
            pumpUntil([&] { return !lines.filter(QStringLiteral("ContactListCompleted")).isEmpty(); }, kStartMs);
        std::shared_ptr<IMFileTransfer> offer;
        if (ready) {
            bench_kit::waits().reset();  // the CPU figure covers the transfer only
            QElapsedTimer t;
            t.start();
            offer = app->AllContacts()->Item(QStringLiteral("bob"))->SendFile(source);
            const QString received =
                peer.waitForLine(QStringLiteral("FileTransferRequestReceived alice ") + offer->ID(), kStartMs);
            if (!received.isEmpty()) {
                peer.send(QStringLiteral("accept ") + offer->ID() + QLatin1Char(' ') + target);
                if (!peer.waitForLine(QStringLiteral("FileTransferCompleted alice ") + offer->ID(), kTransferMs)
                         .isEmpty())
                    timing.seconds = double(t.nsecsElapsed()) / 1e9;
            }
            // The receiver's clock runs at the real speed: its progress times are real milliseconds.
            const QStringList progress =
                peer.lines().filter(QStringLiteral("Progress ") + offer->ID() + QLatin1Char(' '));
            if (progress.size() >= 2) {
                const qint64 ms =
                    SessionEventLines::timeOf(progress.last()) - SessionEventLines::timeOf(progress.first());
                if (ms > 0) timing.dataSeconds = double(ms) / 1000.0;
            }
        }
        offer.reset();
        app.reset();
    }
    xferhub::ReleaseTunnelManager();
    Nodrix::Util::SetLocalIPOverride(std::nullopt);
    platform::setLibraryFolder(QString());
    return timing;
}

void BM_SessionTransferVersusHttp(benchmark::State& state) {
    const int bytes = int(state.range(0));
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("source.bin"));
    const QByteArray data = writeSource(source, bytes);
    const bench_kit::HttpBaseline http = bench_kit::measureHttpBaseline(kSender);
    for (auto _ : state) {
        const QString viaSession = folder.filePath(QStringLiteral("via-session.bin"));
        const SessionTiming session = sessionTransfer(folder.filePath(QStringLiteral("server")), source, viaSession);
        if (session.seconds <= 0 || !sameFile(viaSession, data)) {
            state.SkipWithError("the session transfer did not deliver the file");
            break;
        }
        state.SetIterationTime(session.seconds);
        const double speed = double(bytes) / session.seconds;
        state.counters["session_KiB_per_s"] = speed / 1024.0;
        const double ceiling = bench_kit::kTunnelCeilingBytesPerSecond;
        if (session.dataSeconds > 0) {
            const double dataSpeed = double(bytes) / session.dataSeconds;
            state.counters["data_KiB_per_s"] = dataSpeed / 1024.0;
            state.counters["of_ceiling"] = dataSpeed / ceiling;
        }
        state.counters["ceiling_KiB_per_s"] = ceiling / 1024.0;
        state.counters["whole_of_ceiling"] = speed / ceiling;
        state.SetLabel(bench_kit::tunnelCeilingLabel() +
                       "; of_ceiling from the receiver's first byte to its last, whole_of_ceiling from the offer "
                       "(the offer and acceptance through the server, the path race, and the receiver's completion "
                       "about two seconds after its download); " +
                       bench_kit::reportHttpBaseline(state, http, speed, "http_over_session"));
        bench_kit::reportWaitCpu(state);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_SessionTransferVersusHttp)
    ->ArgName("bytes")
    ->Arg(2 * 1024 * 1024)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int runPeer(const QStringList& args) {
    session_ft_test::SessionFtPeerApp peer(SessionPeerOptions::Parse(args));
    peer.start();
    return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) { return bench_kit::main(argc, argv, runPeer); }
