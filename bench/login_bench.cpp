// Login time and packet round trips over TCP between the transport's VoSecurity and
// the local server program, at the real clock (the reader's own read intervals) and
// with the clock sped up (what is left: computation and loopback round trips).
// Also the server's own work for one login, in-process. Beside each figure, in the
// same run: the login's poll floor (one pre-login read interval and one login read
// interval of the reader), the reader's ceiling (one frame every two read ticks),
// and the client's key agreement alone; cpu_ms_per_s is this process's CPU time per
// second of waiting for the server.
#include "platform/Clock.h"
#include "platform/Keyforge.h"
#include "platform/Paths.h"
#include "server/accounts/Accounts.h"
#include "server/commands/CommandPacketHeader.h"
#include "server/core/ServerKeys.h"
#include "server/gateway/ClientSession.h"
#include "server/gateway/LoginExchange.h"
#include "transport/LoginCodec.h"
#include "transport/TCPLoginPacketMan.h"
#include "transport/TCPPacketMan.h"
#include "transport/TcpFrame.h"
#include "transport/VoSecurity.h"

#include "BenchKit.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int kStartTimeoutMs = 30000;
constexpr int kEventTimeoutMs = 60000;  // real time
constexpr int kBatch = 10;              // packets a round-trip iteration
const QString kAddress = QStringLiteral("127.0.0.195");
const QString kUser = QStringLiteral("bench");
const QString kPass = QStringLiteral("bench password");

bool pumpUntil(const std::function<bool()>& done) { return bench_kit::pumpUntil(done, kEventTimeoutMs); }

// The server program on a system-chosen port, for the length of one benchmark.
class BenchServer {
public:
    explicit BenchServer(double speed) {
        m_process.setProgram(QStringLiteral(NETSERVER_PATH));
        m_process.setArguments({QStringLiteral("--address"), kAddress, QStringLiteral("--tcp-port"), QStringLiteral("0"),
                                QStringLiteral("--data"), m_dir.filePath(QStringLiteral("data")),
                                QStringLiteral("--key-folder"), keyFolder(), QStringLiteral("--clock-speed"),
                                QString::number(speed), QStringLiteral("--user"), kUser + QLatin1Char(':') + kPass,
                                QStringLiteral("--echo-commands"), QStringLiteral("--exit-on-stdin-close")});
        m_process.start();
        QByteArray out;
        QDeadlineTimer deadline(kStartTimeoutMs);
        while (!out.contains("ready ") && !deadline.hasExpired() && m_process.waitForReadyRead(kStartTimeoutMs))
            out += m_process.readAllStandardOutput();
        const auto m = QRegularExpression(QStringLiteral("ready tcp=[^ ]*:(\\d+)")).match(QString::fromUtf8(out));
        if (m.hasMatch()) m_port = m.captured(1).toInt();
    }
    ~BenchServer() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kStartTimeoutMs)) m_process.kill();
    }
    int port() const { return m_port; }
    QString keyFolder() const { return m_dir.filePath(QStringLiteral("keys")); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// One VoSecurity aimed at the server, with counters of what it raised.
struct BenchClient {
    std::unique_ptr<Pelorin::VoSecurity> v;
    int loginOK = 0;
    int failed = 0;
    int echoes = 0;

    explicit BenchClient(const BenchServer& server) {
        platform::setLibraryFolder(server.keyFolder());
        v = std::make_unique<Pelorin::VoSecurity>();
        v->setTCPSERVER(kAddress);
        v->setTCPPORT(server.port());
        v->setTCPBACKUPSERVER(QString());
        QObject::connect(v.get(), &Pelorin::VoSecurity::LoginOK, v.get(), [this](qint32, quint32, QString) { ++loginOK; });
        QObject::connect(v.get(), &Pelorin::VoSecurity::LoginFailed, v.get(), [this] { ++failed; });
        QObject::connect(v.get(), &Pelorin::VoSecurity::LoginCmd, v.get(), [this](QByteArray) { ++failed; });
        QObject::connect(v.get(), &Pelorin::VoSecurity::PacketReceived, v.get(), [this](const QByteArray& p) {
            if (netserver::CommandPacketHeader::commandOf(p) != netserver::ClientSession::kKeepAliveAnswerCommand) ++echoes;
        });
    }
    bool login() {
        v->Login5(kUser, kPass, kAddress, QString(), 1, 2);
        return pumpUntil([this] { return loginOK + failed > 0; }) && loginOK == 1;
    }
};

std::string clockLabel(int64_t speed) { return "clock x" + std::to_string(speed); }

void BM_LoginOverTcp(benchmark::State& state) {
    const double speed = double(state.range(0));
    platform::ClockSpeedScope clock(speed);
    BenchServer server(speed);
    if (server.port() == 0) return state.SkipWithError("the server did not start");
    bench_kit::waits().reset();
    qint64 loginNs = 0;
    for (auto _ : state) {
        BenchClient client(server);
        QElapsedTimer t;
        t.start();
        if (!client.login()) return state.SkipWithError("login failed");
        loginNs += t.nsecsElapsed();
        state.PauseTiming();
        client.v->PostLogout();
        client.v.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // The replies are read on the reader's ticks: one pre-login and one login interval at least.
    const double floorMs =
        (Pelorin::TCPLoginPacketMan::kPreLoginReadMs + Pelorin::TCPLoginPacketMan::kLoginReadMs) / speed;
    const double loginMs = double(loginNs) / 1e6 / double(state.iterations());
    state.counters["poll_floor_ms"] = floorMs;
    state.counters["over_floor"] = loginMs / floorMs;
    bench_kit::reportWaitCpu(state);
    state.SetLabel(clockLabel(state.range(0)) + "; floor: pre-login read " +
                   std::to_string(Pelorin::TCPLoginPacketMan::kPreLoginReadMs) + " ms + login read " +
                   std::to_string(Pelorin::TCPLoginPacketMan::kLoginReadMs) + " ms");
}
BENCHMARK(BM_LoginOverTcp)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoginOverTcp)->Arg(100)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EchoRoundTripsOverTcp(benchmark::State& state) {
    const double speed = double(state.range(0));
    platform::ClockSpeedScope clock(speed);
    BenchServer server(speed);
    if (server.port() == 0) return state.SkipWithError("the server did not start");
    BenchClient client(server);
    if (!client.login()) return state.SkipWithError("login failed");
    const QByteArray packet = netserver::CommandPacketHeader::build(netserver::Accounts::kFirstUserId, 1040,
                                                                    QByteArray(100, 'm'));
    bench_kit::waits().reset();
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        const int target = client.echoes + kBatch;
        for (int i = 0; i < kBatch; ++i) client.v->SendPacket(packet);
        if (!pumpUntil([&] { return client.echoes >= target; })) return state.SkipWithError("echoes missing");
    }
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    state.SetItemsProcessed(state.iterations() * kBatch);
    // The reader takes a frame's length on one tick and its payload on the next.
    const double ceiling = 1000.0 / (2.0 * Pelorin::TCPPacketMan::kReadMs) * speed;
    state.counters["ceiling_per_s"] = ceiling;
    state.counters["of_ceiling"] = double(state.iterations()) * kBatch / seconds / ceiling;
    bench_kit::reportWaitCpu(state);
    state.SetLabel(clockLabel(state.range(0)) + ", packets of 106 bytes; ceiling: one frame per 2 reads of " +
                   std::to_string(Pelorin::TCPPacketMan::kReadMs) + " ms");
    client.v->PostLogout();
}
BENCHMARK(BM_EchoRoundTripsOverTcp)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EchoRoundTripsOverTcp)->Arg(100)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU seconds of one key agreement as the client computes it (its key pair and the
// shared secret), measured over a short run.
double keyAgreementSeconds() {
    QByteArray priv(Keyforge::kKeyBytes, '\0'), pub(Keyforge::kKeyBytes, '\0'), peer(Keyforge::kKeyBytes, '\0'),
        secret(Keyforge::kKeyBytes, '\0');
    auto* p = reinterpret_cast<quint8*>(priv.data());
    Keyforge::GetRandomPrivateKey(p);
    Keyforge::ComputeSendKey(reinterpret_cast<quint8*>(peer.data()), p);
    return bench_kit::cpuSecondsPerCall([&] {
        Keyforge::GetRandomPrivateKey(p);
        Keyforge::ComputeSendKey(reinterpret_cast<quint8*>(pub.data()), p);
        benchmark::DoNotOptimize(Keyforge::GetSecretKey(reinterpret_cast<quint8*>(secret.data()),
                                                        reinterpret_cast<const quint8*>(peer.constData()), p));
    });
}

// The server's own work for one login: key agreement, login block, password hash, reply.
void BM_ServerLoginExchange(benchmark::State& state) {
    QTemporaryDir dir;
    netserver::ServerKeys keys;
    netserver::Accounts accounts(netserver::Accounts::defaultPath(dir.path()));
    if (!keys.loadOrCreate(dir.path(), nullptr) || !accounts.load(nullptr) ||
        !accounts.setUser(kUser, kPass, nullptr))
        return state.SkipWithError("no keys or accounts");
    netserver::LoginPolicy policy;
    netserver::LoginExchange exchange(keys, accounts, policy);
    netserver::LoginContext context;
    context.expectedPort = 77;

    QByteArray priv(Keyforge::kKeyBytes, '\0'), pub(Keyforge::kKeyBytes, '\0'), session(Keyforge::kKeyBytes, '\0');
    Keyforge::GetRandomPrivateKey(reinterpret_cast<quint8*>(priv.data()));
    Keyforge::ComputeSendKey(reinterpret_cast<quint8*>(pub.data()), reinterpret_cast<const quint8*>(priv.constData()));
    Keyforge::GetSecretKey(reinterpret_cast<quint8*>(session.data()),
                           reinterpret_cast<const quint8*>(keys.publicKey().constData()),
                           reinterpret_cast<const quint8*>(priv.constData()));
    const QByteArray frame = Pelorin::TcpFrame::loginFrameData(
        0, QString(),
        Pelorin::LoginCodec::loginPacket(1, pub, Pelorin::LoginCodec::loginBlock(77, kUser, kPass), 1,
                                         QStringLiteral("1"), std::nullopt, session));
    const double start = bench_kit::threadCpuSeconds();
    for (auto _ : state) {
        const netserver::LoginOutcome o = exchange.handle(frame, context);
        if (o.action != netserver::LoginOutcome::Action::Accept) return state.SkipWithError("not accepted");
        benchmark::DoNotOptimize(o.sealedReply.data());
    }
    const double perLogin = (bench_kit::threadCpuSeconds() - start) / double(state.iterations());
    static const double agreement = keyAgreementSeconds();
    state.counters["key_agreement_ms"] = agreement * 1000.0;
    state.counters["over_key_agreement"] = perLogin / agreement;
    state.SetLabel("baseline: the client's key pair and shared secret, same run");
}
BENCHMARK(BM_ServerLoginExchange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_kit::main(argc, argv); }
