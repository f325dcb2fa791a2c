// Text messages between two sessions of the SDK through the local server program
// over loopback TCP: the round trip of one message and its automatic
// acknowledgement, and how many messages a second reach the receiver when the
// sender sends a batch at once. Each at the real clock (the figures a user sees)
// and with the clock sped up in both processes (what is left once the tick
// timings of the transport's readers are taken out). Beside each figure, its floor
// or ceiling at the readers' timing: a reader takes a frame's length on one tick and
// its payload on the next, so a round trip (the text read by the receiver, the
// acknowledgement by the sender) takes two read ticks at least, and a reader takes
// one frame every two ticks. Also the CPU an idle logged-on client costs, beside
// what the bench's own idle wait costs in the same run.
// Counters: round_trips_per_s, ms_per_round_trip, floor_ms and over_floor;
// messages_per_s, ceiling_per_s and of_ceiling; cpu_ms_per_s (this process's CPU
// time per second of waiting: both sessions, or the one idle client) and
// harness_cpu_ms_per_s.
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "sdk/model/IMContact.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/WinInet.h"
#include "sdk/session/IMApp.h"
#include "sdk/session/SessionTransport.h"
#include "transport/TCPPacketMan.h"

#include "BenchKit.h"
#include "ServerProgram.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int kEventTimeoutMs = 120000;  // real time; an upper bound only
constexpr int kRealClock = 1;
constexpr int kFastClock = 100;
constexpr int kBatchAtRealClock = 10;    // messages a batch
constexpr int kBatchAtFastClock = 100;
constexpr int kIdleMs = 5000;            // real time an idle client is watched
const QString kAddress = QStringLiteral("127.0.0.196");
const QString kSender = QStringLiteral("alice");
const QString kReceiver = QStringLiteral("bob");
const QString kPass = QStringLiteral("bench");
const QString kText = QStringLiteral("How are you? A text of the messaging benchmark.");

bool pumpUntil(const std::function<bool()>& done) { return bench_kit::pumpUntil(done, kEventTimeoutMs); }

// The server program with the two users listing each other, for the length of one
// benchmark.
class BenchServer : public bench_kit::ServerProgram {
public:
    explicit BenchServer(double speed)
        : ServerProgram(kAddress, speed,
                        {QStringLiteral("--user"), kSender + QLatin1Char(':') + kPass, QStringLiteral("--user"),
                         kReceiver + QLatin1Char(':') + kPass, QStringLiteral("--contact"),
                         kSender + QLatin1Char(':') + kReceiver, QStringLiteral("--contact"),
                         kReceiver + QLatin1Char(':') + kSender}) {}
};

// One session with counts of what it raised.
struct BenchSession {
    std::shared_ptr<IMApp> app;
    int listsCompleted = 0;
    int failures = 0;
    int texts = 0;  // the benchmark's text from the other user
    int acks = 0;

    BenchSession(const BenchServer& server, const QString& from) : app(IMApp::create()) {
        app->GetServer().SetNetPath(server.keyFolder());
        app->setServerAddress(kAddress);
        IMApp* a = app.get();
        QObject::connect(a, &IMApp::ContactListCompleted, a, [this] { ++listsCompleted; });
        QObject::connect(a, &IMApp::ConnectionFailed, a, [this](IMErrorCode, const QString&) { ++failures; });
        QObject::connect(a, &IMApp::ConnectionLost, a, [this](IMErrorCode) { ++failures; });
        QObject::connect(a, &IMApp::MessageReceived, a,
                         [this, from](const std::shared_ptr<IMContact>& c, const QString& text, bool, const QDateTime&) {
                             if (c && c->Username() == from && text == kText) ++texts;
                         });
        QObject::connect(a, &IMApp::MessageAckReceived, a, [this](const std::shared_ptr<IMContact>&) { ++acks; });
    }
    // Logs on and waits until the contact list is complete.
    bool logOn(const QString& user) {
        app->Connect(user, kPass, IMUserStatusOnline);
        return pumpUntil([this] { return listsCompleted + failures > 0; }) && listsCompleted > 0;
    }
};

// The server and both users logged on, at one clock speed.
struct MessagingRig {
    platform::ClockSpeedScope clock;
    WinInetOverrideScope online{true};  // loopback only: the machine's own network state does not matter
    BenchServer server;
    std::unique_ptr<BenchSession> sender;
    std::unique_ptr<BenchSession> receiver;
    std::shared_ptr<IMContact> toReceiver;
    std::string error;

    explicit MessagingRig(double speed) : clock(speed), server(speed) {
        if (!server.ready()) {
            error = "the server did not start";
            return;
        }
        platform::setLibraryFolder(server.keyFolder());
        sender = std::make_unique<BenchSession>(server, kReceiver);
        receiver = std::make_unique<BenchSession>(server, kSender);
        if (!sender->logOn(kSender) || !receiver->logOn(kReceiver)) {
            error = "logon failed";
            return;
        }
        try {
            toReceiver = sender->app->AllContacts()->Item(kReceiver);
        } catch (const platform::Error&) {
        }
        if (!toReceiver) error = "the receiver is not among the sender's contacts";
    }
    ~MessagingRig() {
        toReceiver.reset();
        receiver.reset();
        sender.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::setLibraryFolder(QString());
    }
    MessagingRig(const MessagingRig&) = delete;
    MessagingRig& operator=(const MessagingRig&) = delete;

    bool send() {
        try {
            toReceiver->SendMessage(kText);
            return true;
        } catch (const platform::Error&) {
            return false;
        }
    }
};

std::string clockLabel(int64_t speed) { return "clock x" + std::to_string(speed); }

// The interval of the transport's reader at a clock speed, in real milliseconds.
double readTickMs(int64_t speed) { return double(Pelorin::TCPPacketMan::kReadMs) / double(speed); }

// One text from the sender, the receiver's acknowledgement back: the time between
// SendMessage and MessageAckReceived.
void BM_MessageRoundTrip(benchmark::State& state) {
    MessagingRig rig(double(state.range(0)));
    if (!rig.error.empty()) return state.SkipWithError(rig.error.c_str());
    bench_kit::waits().reset();
    std::chrono::duration<double, std::milli> total{0};
    for (auto _ : state) {
        const int texts = rig.receiver->texts + 1;
        const int acks = rig.sender->acks + 1;
        const auto start = std::chrono::steady_clock::now();
        if (!rig.send()) return state.SkipWithError("the message was not sent");
        if (!pumpUntil([&] { return rig.sender->acks >= acks; }))
            return state.SkipWithError("no acknowledgement came back");
        total += std::chrono::steady_clock::now() - start;
        if (rig.receiver->texts != texts) return state.SkipWithError("the receiver did not get the text once");
    }
    state.counters["round_trips_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["ms_per_round_trip"] = benchmark::Counter(total.count(), benchmark::Counter::kAvgIterations);
    const double floorMs = 2 * readTickMs(state.range(0));
    state.counters["floor_ms"] = floorMs;
    state.counters["over_floor"] = total.count() / double(state.iterations()) / floorMs;
    bench_kit::reportWaitCpu(state);
    state.SetLabel(clockLabel(state.range(0)) + "; floor: 2 read ticks of " +
                   std::to_string(Pelorin::TCPPacketMan::kReadMs) + " ms");
}
BENCHMARK(BM_MessageRoundTrip)->Arg(kRealClock)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MessageRoundTrip)->Arg(kFastClock)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// A batch of texts sent at once: the time until the receiver has every one. The
// acknowledgements of a batch are awaited outside the timing, so each batch
// starts with both readers idle.
void BM_MessagesPerSecond(benchmark::State& state) {
    MessagingRig rig(double(state.range(0)));
    if (!rig.error.empty()) return state.SkipWithError(rig.error.c_str());
    const int batch = int(state.range(1));
    int sent = 0;
    bench_kit::waits().reset();
    std::chrono::duration<double> timed{0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int texts = rig.receiver->texts + batch;
        for (int i = 0; i < batch; ++i, ++sent)
            if (!rig.send()) return state.SkipWithError("a message was not sent");
        if (!pumpUntil([&] { return rig.receiver->texts >= texts; }))
            return state.SkipWithError("the receiver did not get the whole batch");
        timed += std::chrono::steady_clock::now() - start;
        state.PauseTiming();
        const bool acknowledged = pumpUntil([&] { return rig.sender->acks >= sent; });
        state.ResumeTiming();
        if (!acknowledged) return state.SkipWithError("acknowledgements missing");
    }
    state.counters["messages_per_s"] = benchmark::Counter(double(state.iterations()) * batch, benchmark::Counter::kIsRate);
    const double ceiling = 1000.0 / (2 * readTickMs(state.range(0)));
    state.counters["ceiling_per_s"] = ceiling;
    state.counters["of_ceiling"] = double(state.iterations()) * batch / timed.count() / ceiling;
    bench_kit::reportWaitCpu(state);
    state.SetLabel(clockLabel(state.range(0)) + ", batches of " + std::to_string(batch) +
                   "; ceiling: one frame per 2 read ticks");
}
BENCHMARK(BM_MessagesPerSecond)
    ->Args({kRealClock, kBatchAtRealClock})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MessagesPerSecond)
    ->Args({kFastClock, kBatchAtFastClock})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One logged-on client left idle at the real clock: the process CPU time it costs
// per second, beside the same idle wait without a client (the bench's own cost).
void BM_IdleClient(benchmark::State& state) {
    bench_kit::waits().reset();
    bench_kit::idle(kIdleMs / 5);
    const double harness = bench_kit::waits().cpuMsPerSecond();
    platform::ClockSpeedScope clock(kRealClock);
    WinInetOverrideScope online(true);
    BenchServer server(kRealClock);
    if (!server.ready()) return state.SkipWithError("the server did not start");
    platform::setLibraryFolder(server.keyFolder());
    {
        BenchSession client(server, kReceiver);
        if (!client.logOn(kSender)) return state.SkipWithError("logon failed");
        for (auto _ : state) {
            bench_kit::waits().reset();
            bench_kit::idle(kIdleMs);
            if (client.failures > 0) return state.SkipWithError("the connection failed while idle");
        }
        bench_kit::reportWaitCpu(state);
        state.counters["harness_cpu_ms_per_s"] = harness;
        state.SetLabel("one session, " + std::to_string(kIdleMs / 1000) + " s idle; baseline: the same wait without it");
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::setLibraryFolder(QString());
}
BENCHMARK(BM_IdleClient)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench_kit::main(argc, argv); }
