// Login time and packet round trips over TCP between the transport's VoSecurity and
// the local server program, at the real clock (the specified reader timings) and
// with the clock sped up (what is left: computation and loopback round trips).
// Also the server's own work for one login, in-process.
#include "platform/Clock.h"
#include "platform/Keyforge.h"
#include "platform/Paths.h"
#include "server/accounts/Accounts.h"
#include "server/commands/CommandPacketHeader.h"
#include "server/core/ServerKeys.h"
#include "server/gateway/ClientSession.h"
#include "server/gateway/LoginExchange.h"
#include "transport/LoginCodec.h"
#include "transport/TcpFrame.h"
#include "transport/VoSecurity.h"

#include "BenchKit.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <memory>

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

void BM_LoginOverTcp(benchmark::State& state) {
    platform::ClockSpeedScope speed(double(state.range(0)));
    BenchServer server(double(state.range(0)));
    if (server.port() == 0) return state.SkipWithError("the server did not start");
    for (auto _ : state) {
        BenchClient client(server);
        if (!client.login()) return state.SkipWithError("login failed");
        state.PauseTiming();
        client.v->PostLogout();
        client.v.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel("clock x" + std::to_string(state.range(0)));
}
BENCHMARK(BM_LoginOverTcp)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoginOverTcp)->Arg(100)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EchoRoundTripsOverTcp(benchmark::State& state) {
    platform::ClockSpeedScope speed(double(state.range(0)));
    BenchServer server(double(state.range(0)));
    if (server.port() == 0) return state.SkipWithError("the server did not start");
    BenchClient client(server);
    if (!client.login()) return state.SkipWithError("login failed");
    const QByteArray packet = netserver::CommandPacketHeader::build(netserver::Accounts::kFirstUserId, 1040,
                                                                    QByteArray(100, 'm'));
    for (auto _ : state) {
        const int target = client.echoes + kBatch;
        for (int i = 0; i < kBatch; ++i) client.v->SendPacket(packet);
        if (!pumpUntil([&] { return client.echoes >= target; })) return state.SkipWithError("echoes missing");
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel("clock x" + std::to_string(state.range(0)) + ", packets of 106 bytes");
    client.v->PostLogout();
}
BENCHMARK(BM_EchoRoundTripsOverTcp)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EchoRoundTripsOverTcp)->Arg(100)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    for (auto _ : state) {
        const netserver::LoginOutcome o = exchange.handle(frame, context);
        if (o.action != netserver::LoginOutcome::Action::Accept) return state.SkipWithError("not accepted");
        benchmark::DoNotOptimize(o.sealedReply.data());
    }
}
BENCHMARK(BM_ServerLoginExchange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_kit::main(argc, argv); }
