// The local server program under many sessions: it logs N sessions on (4, 100,
// 1,000, 5,000; each login makes a new account), then routes messages between pairs
// of them, one in flight at a time, each to a different pair in turn. Per population:
// the server's CPU per routed message, and against a second server with 4 sessions
// taken in the same run (over_4_sessions), routed messages per second, the server's
// memory per session (what the sessions added since the population before cost
// each), and the time of a new account's login (wall and server CPU) as the
// accounts grow. Last, the wake-ups a second of the server left idle with its 5,000
// sessions, taken when the login deadlines of the last logins would fall due (a
// deadline left running after a logon used to wake it then). The
// server's CPU, memory and wake-ups are read from /proc; the sessions are scripted clients
// built from the transport's codecs, each with its own cipher, spread over several
// source addresses so the ports of one address do not run short.
#include "platform/Keyforge.h"
#include "sdk/codec/CommandNumbers.h"
#include "sdk/codec/CreateData.h"
#include "sdk/codec/MessageParams.h"
#include "server/commands/CommandPacketHeader.h"
#include "server/gateway/TcpGateway.h"
#include "server/loop/EpollEventDispatcher.h"
#include "transport/ByteLayout.h"
#include "transport/LoginCodec.h"
#include "transport/PacketEnvelope.h"
#include "transport/TcpFrame.h"
#include "transport/TcpFrameReader.h"

#include "BenchKit.h"

#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Pelorin::LoginCodec;
using Pelorin::PacketEnvelope;
using Pelorin::TcpFrame;

constexpr int kWaitMs = 30000;           // real time, a limit for failures only
constexpr int kSessionsPerSource = 1000;  // client ports taken from one source address
constexpr int kLoginSample = 50;          // the last logins of a population give its login time
constexpr int kMessages = 10000;          // routed messages a population
const QString kServerAddress = QStringLiteral("127.0.19.1");
const QString kPassword = QStringLiteral("capacity");

QString sourceAddress(int session) { return QStringLiteral("127.0.19.%1").arg(10 + session / kSessionsPerSource); }

// Where the processes run: this process and both servers on the one CPU it runs on.
// With one message in flight they take turns anyway, and both servers' costs are
// taken on the same core under the same load from elsewhere. --split-cpus puts the
// scripted sessions on another CPU than the servers (both servers still share
// theirs); each message then also pays for waking a process on another CPU (about
// 25 us of the server's CPU a message on the virtual machine it was tried on), which
// adds the same to both costs and pulls their ratio towards 1 without the server
// doing any less.
cpu_set_t g_serverCpus;

void placeProcesses(bool splitCpus) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    CPU_ZERO(&g_serverCpus);
    const int serverCpu = sched_getcpu();
    if (serverCpu < 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        std::fprintf(stderr, "server_capacity_bench: CPU placement unknown; processes are not pinned\n");
        CPU_ZERO(&g_serverCpus);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &g_serverCpus);
        return;
    }
    CPU_SET(serverCpu, &g_serverCpus);
    int clientCpu = -1;
    for (int i = 1; i < CPU_SETSIZE && clientCpu < 0 && splitCpus; ++i) {
        const int cpu = (serverCpu + i) % CPU_SETSIZE;
        if (CPU_ISSET(cpu, &allowed)) clientCpu = cpu;
    }
    cpu_set_t own;
    CPU_ZERO(&own);
    CPU_SET(clientCpu < 0 ? serverCpu : clientCpu, &own);
    sched_setaffinity(0, sizeof own, &own);
    if (clientCpu >= 0)
        std::fprintf(stderr, "server_capacity_bench: servers on CPU %d, sessions on CPU %d\n", serverCpu, clientCpu);
    else
        std::fprintf(stderr, "server_capacity_bench: servers and sessions share CPU %d (%s)\n", serverCpu,
                     splitCpus ? "--split-cpus asked for, but only one CPU is available" : "the default");
}

// The server program with its output in a file (nobody has to read a pipe while the
// sessions wait on their sockets).
class CapacityServer {
public:
    CapacityServer() {
        const QString out = m_dir.filePath(QStringLiteral("server.out"));
        m_process.setProgram(QStringLiteral(NETSERVER_PATH));
        m_process.setArguments({QStringLiteral("--address"), kServerAddress, QStringLiteral("--tcp-port"),
                                QStringLiteral("0"), QStringLiteral("--data"), m_dir.filePath(QStringLiteral("data")),
                                QStringLiteral("--key-folder"), m_dir.filePath(QStringLiteral("keys")),
                                QStringLiteral("--exit-on-stdin-close")});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(out);
        // Async-signal-safe: it runs in the child between fork and exec.
        m_process.setChildProcessModifier([] { sched_setaffinity(0, sizeof g_serverCpus, &g_serverCpus); });
        m_process.start();
        if (!m_process.waitForStarted(kWaitMs)) return;
        const QRegularExpression ready(QStringLiteral("ready tcp=[^ ]*:(\\d+)"));
        QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            QFile f(out);
            const auto m = f.open(QIODevice::ReadOnly) ? ready.match(QString::fromUtf8(f.readAll()))
                                                       : QRegularExpressionMatch();
            if (m.hasMatch()) {
                m_port = quint16(m.captured(1).toUInt());
                break;
            }
            QThread::msleep(20);
        }
        QFile key(m_dir.filePath(QStringLiteral("keys/net.dll")));
        if (key.open(QIODevice::ReadOnly)) m_publicKey = QByteArray::fromHex(key.readLine().trimmed());
    }
    ~CapacityServer() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kWaitMs)) m_process.kill();
    }
    quint16 port() const { return m_port; }
    const QByteArray& publicKey() const { return m_publicKey; }

    // CPU seconds the server has used (scheduler time, nanosecond resolution).
    double cpuSeconds() const {
        QFile f(QStringLiteral("/proc/%1/schedstat").arg(m_process.processId()));
        if (!f.open(QIODevice::ReadOnly)) return 0;
        return f.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    // Times any of its threads went to sleep (each a wake-up once it runs again).
    qint64 wakeUps() const {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(m_process.processId()));
        qint64 total = 0;
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f(tasks.filePath(task + QStringLiteral("/status")));
            if (!f.open(QIODevice::ReadOnly)) continue;
            for (const QByteArray& line : f.readAll().split('\n'))
                if (line.startsWith("voluntary_ctxt_switches:")) total += line.mid(24).trimmed().toLongLong();
        }
        return total;
    }
    // Resident memory in KiB.
    double residentKb() const {
        QFile f(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!f.open(QIODevice::ReadOnly)) return 0;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble();
        return 0;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QByteArray m_publicKey;
};

// One logged-on user: its socket, its own cipher and its counters. Every wait blocks
// on this socket alone; what it is not waiting for is read and passed over.
class Session {
public:
    bool logOn(const CapacityServer& server, int index) {
        m_socket.bind(QHostAddress(sourceAddress(index)));
        m_socket.connectToHost(QHostAddress(kServerAddress), server.port());
        if (!m_socket.waitForConnected(kWaitMs)) return false;
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        write(TcpFrame::clientFrame(TcpFrame::TcpCmdPreLogin, {}));
        const auto token = nextFrame();
        if (!token || token->length < 2) return false;

        QByteArray privateKey(Keyforge::kKeyBytes, '\0'), publicKey(Keyforge::kKeyBytes, '\0');
        QByteArray sessionKey(Keyforge::kKeyBytes, '\0');
        auto* priv = reinterpret_cast<quint8*>(privateKey.data());
        Keyforge::GetRandomPrivateKey(priv);
        Keyforge::ComputeSendKey(reinterpret_cast<quint8*>(publicKey.data()), priv);
        if (!Keyforge::GetSecretKey(reinterpret_cast<quint8*>(sessionKey.data()),
                                    reinterpret_cast<const quint8*>(server.publicKey().constData()), priv))
            return false;
        m_cipher.setKey(sessionKey);
        m_sendCounter = m_receiveCounter = PacketEnvelope::initialCounter(sessionKey);
        const QString name = QStringLiteral("cap%1").arg(index);
        const QByteArray block =
            LoginCodec::loginBlock(quint16(Pelorin::ByteLayout::readInt16(token->payload, 0)), name, kPassword);
        const QByteArray account = CreateData::newAccount(QStringLiteral("Cap"), QString::number(index), name,
                                                          QString(), false);
        write(TcpFrame::clientFrame(
            TcpFrame::TcpCmdLogin,
            TcpFrame::loginFrameData(0, QString(),
                                     LoginCodec::loginPacket(7, publicKey, block, 1, QStringLiteral("1"), account,
                                                             sessionKey))));
        const auto reply = nextFrame();
        if (!reply || reply->length <= 0) return false;
        const Pelorin::LoginReply r = LoginCodec::parseLoginReply(LoginCodec::openReply(reply->payload, sessionKey));
        m_userId = r.userId;
        return r.code == LoginCodec::kReplyAccepted;
    }

    void send(const QByteArray& commandPacket) {
        write(TcpFrame::clientFrame(TcpFrame::TcpCmdData, PacketEnvelope::seal(commandPacket, m_sendCounter, m_cipher)));
        m_sendCounter = PacketEnvelope::nextCounter(m_sendCounter);
    }

    // Reads packets until one of the command comes.
    bool waitFor(qint16 command) {
        for (;;) {
            const auto frame = nextFrame();
            if (!frame) return false;
            if (frame->length <= 0) continue;
            const PacketEnvelope::Opened opened = PacketEnvelope::open(frame->payload, m_cipher);
            if (opened.counter != m_receiveCounter || !opened.lengthValid) return false;
            m_receiveCounter = PacketEnvelope::nextCounter(m_receiveCounter);
            if (netserver::CommandPacketHeader::commandOf(opened.packet) == command) return true;
        }
    }

    qint32 userId() const { return m_userId; }

private:
    void write(const QByteArray& bytes) {
        m_socket.write(bytes);
        while (m_socket.bytesToWrite() > 0 && m_socket.waitForBytesWritten(kWaitMs)) {
        }
    }
    std::optional<Pelorin::TcpFrameReader::Frame> nextFrame() {
        QDeadlineTimer deadline(kWaitMs);
        while (m_frames.isEmpty()) {
            if (m_socket.bytesAvailable() == 0 &&
                (deadline.hasExpired() || !m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))))
                return std::nullopt;
            m_frames += m_reader.feed(m_socket.readAll());
        }
        return m_frames.takeFirst();
    }

    QTcpSocket m_socket;
    Pelorin::TcpFrameReader m_reader;
    QList<Pelorin::TcpFrameReader::Frame> m_frames;
    Keyforge::Cipher m_cipher;
    qint32 m_sendCounter = 0;
    qint32 m_receiveCounter = 0;
    qint32 m_userId = 0;
};

// A server and the sessions logged on to it, which only grow.
struct Fleet {
    CapacityServer server;
    std::vector<std::unique_ptr<Session>> sessions;
    int nextPair = 0;
    QElapsedTimer lastGrowth;  // started when the last grow() began
    double loginWallMs = 0;    // of the logins timed by grow()
    double loginServerCpu = 0;
    int loginsTimed = 0;

    // New accounts log on until there are n sessions; the last `timed` logins are timed.
    bool grow(int n, int timed) {
        loginWallMs = loginServerCpu = 0;
        loginsTimed = 0;
        lastGrowth.start();
        QElapsedTimer wall;
        while (int(sessions.size()) < n) {
            const int index = int(sessions.size());
            const bool timing = n - index <= timed;
            const double cpuBefore = timing ? server.cpuSeconds() : 0;
            wall.start();
            auto session = std::make_unique<Session>();
            if (!session->logOn(server, index)) return false;
            if (timing) {
                loginWallMs += double(wall.nsecsElapsed()) / 1e6;
                loginServerCpu += server.cpuSeconds() - cpuBefore;
                ++loginsTimed;
            }
            sessions.push_back(std::move(session));
        }
        return true;
    }

    // One message from a session to its pair, waited for; the next call takes the next pair.
    bool route() {
        Session& from = *sessions[size_t(2 * nextPair)];
        Session& to = *sessions[size_t(2 * nextPair + 1)];
        nextPair = (nextPair + 1) % int(sessions.size() / 2);
        OutgoingMessage m;
        m.destinationId = to.userId();
        m.channel = QStringLiteral("SDK");
        m.kind = 1;
        m.body = QByteArray(40, 'm');
        from.send(netserver::CommandPacketHeader::build(from.userId(), SessionCommands::CmdSendMsg, m.buildToId()));
        return to.waitFor(SessionCommands::CmdMsgReceived);
    }
};

// One growing server for every population, and beside it a server that keeps 4
// sessions: messages to it are interleaved with the others in bursts, so that both
// costs are taken under the same load of the machine.
struct Population {
    Fleet grown;
    Fleet four;
    double residentKb = grown.server.residentKb();  // at the last population
};

// Made on first use and ended with the application, while sockets and processes can still close.
Population& population() {
    static Population* p = nullptr;
    if (!p) {
        p = new Population;
        qAddPostRoutine([] {
            delete p;
            p = nullptr;
        });
    }
    return *p;
}

void BM_ServerCapacity(benchmark::State& state) {
    constexpr int kBurst = 200;  // messages on one server before turning to the other
    Population& p = population();
    const int n = int(state.range(0));
    if (p.grown.server.port() == 0 || p.four.server.port() == 0) return state.SkipWithError("a server did not start");
    const int grownFrom = int(p.grown.sessions.size());
    if (grownFrom >= n) return state.SkipWithError("populations must grow");
    if (!p.four.grow(4, 0) || !p.grown.grow(n, kLoginSample)) return state.SkipWithError("a login failed");

    const double grownCpuBefore = p.grown.server.cpuSeconds(), fourCpuBefore = p.four.server.cpuSeconds();
    QElapsedTimer wall;
    qint64 grownNs = 0;
    int fourMessages = 0;
    int inBurst = 0;
    for (auto _ : state) {
        wall.start();
        if (!p.grown.route()) return state.SkipWithError("a message did not arrive");
        grownNs += wall.nsecsElapsed();
        if (++inBurst < kBurst) continue;
        inBurst = 0;
        for (int i = 0; i < kBurst; ++i, ++fourMessages)
            if (!p.four.route()) return state.SkipWithError("a message did not arrive");
    }
    const double serverUs = (p.grown.server.cpuSeconds() - grownCpuBefore) * 1e6 / double(state.iterations());
    const double fourUs = (p.four.server.cpuSeconds() - fourCpuBefore) * 1e6 / double(qMax(1, fourMessages));

    state.counters["server_us_per_msg"] = serverUs;
    state.counters["at_4_sessions_us"] = fourUs;
    state.counters["over_4_sessions"] = serverUs / fourUs;
    state.counters["msgs_per_s"] = double(state.iterations()) / (double(grownNs) / 1e9);
    // What the sessions added since the population before cost each (for the first: since the start).
    const double resident = p.grown.server.residentKb();
    state.counters["kb_per_session"] = (resident - p.residentKb) / double(n - grownFrom);
    p.residentKb = resident;
    if (p.grown.loginsTimed > 0) {
        state.counters["new_login_ms"] = p.grown.loginWallMs / p.grown.loginsTimed;
        state.counters["new_login_server_ms"] = p.grown.loginServerCpu * 1e3 / p.grown.loginsTimed;
    }
    state.SetLabel(std::to_string(n) + " sessions and accounts; goal: over_4_sessions <= 1.4");
}
BENCHMARK(BM_ServerCapacity)
    ->Arg(4)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(kMessages)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The grown server left idle: how often it wakes a second over kIdleWindowS, taken
// from the time the login deadlines of its last logins would fall due until after
// the last of them could have.
void BM_IdleServer(benchmark::State& state) {
    constexpr qint64 kIdleWindowS = 10;
    constexpr qint64 kAfterDeadlineMs = 2000;
    Population& p = population();
    const int n = int(state.range(0));
    if (int(p.grown.sessions.size()) != n) return state.SkipWithError("run after the population of that size");
    const qint64 from = netserver::TcpGateway::kLoginStepTimeoutMs + kAfterDeadlineMs;
    const qint64 waitMs = from - p.grown.lastGrowth.elapsed();
    if (waitMs > 0) QThread::msleep(quint64(waitMs));
    qint64 wakeUps = 0;
    for (auto _ : state) {
        const qint64 before = p.grown.server.wakeUps();
        QThread::sleep(quint64(kIdleWindowS));
        wakeUps = p.grown.server.wakeUps() - before;
    }
    state.counters["wakeups_per_s"] = double(wakeUps) / double(kIdleWindowS);
    state.SetLabel(std::to_string(n) + " idle sessions, " + std::to_string(from / 1000) +
                   " s after their logins began; goal: 0 wake-ups a second");
}
BENCHMARK(BM_IdleServer)->Arg(5000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Room for every session's socket in this process and in the server it starts.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
    raiseDescriptorLimit();
    bool splitCpus = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--split-cpus") == 0)
            splitCpus = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    placeProcesses(splitCpus);
    // The server's own loop here too: the default one goes through every socket's
    // notifier whenever one of them is switched on or off.
    QCoreApplication::setEventDispatcher(new netserver::EpollEventDispatcher);
    return bench_kit::main(argc, argv);
}
