// Message round trips over Jabber through a private prosody, side by side in one
// run: two SDK sessions (each logged on to the local server program, then to
// Jabber through PublicNetworkConnect) and two plain parties on the same XMPP
// core. One text out, the other side sends it back on receipt; the time until it
// is back. An SDK session reaches its gateway only on the gateway manager's poll
// tick (IMIntegrationManager::kPollMs, 100 ms): a text sent leaves on the
// sender's next tick, and is read on the first tick of the receiver after it
// arrived. The two sessions' timers tick nearly together, so each way takes
// about two ticks and the round trip about four (400 ms), whatever the server and
// the core add below a tick. At the real clock and with the clock sped up tenfold in this process and
// the server program (the pump's 100 ms become 10 real ms): the figure follows the
// pump. The plain parties are polled every millisecond: their figure is the server
// and the core.
// Counters: ms_per_round_trip, round_trips_per_s; pump_ms and pump_bound_ms (four
// ticks), in real milliseconds, beside the sessions' figure.
// One party's flood: a stranger sends a megabyte (five texts of 200 KB, under the
// server's 256 KB stanza limit) to a party polled at the manager's tick, and a
// friend sends a short text one second later; friend_delay_ms is the time until
// that text is in, flood_ms the time until the megabyte is, beside the plain
// round trip (the bar: the friend's text within 2000 ms).
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/gateways/Gatefennel.h"
#include "platform/gateways/ServerSettings.h"
#include "sdk/gateway/IMIntegrationManager.h"
#include "sdk/model/IMContact.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/IMUserProfile.h"
#include "sdk/model/WinInet.h"
#include "sdk/session/IMApp.h"
#include "sdk/session/SessionTransport.h"
#include "support/ProsodyServer.h"

#include "BenchKit.h"
#include "ServerProgram.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <memory>

namespace {

constexpr int kEventTimeoutMs = 60000;  // real time; an upper bound only
constexpr int kPlainPollMs = 1;
constexpr int kRealClock = 1;
constexpr int kFastClock = 10;
constexpr quint16 kProsodyPort = 25222;
const QString kProsodyAddress = QStringLiteral("127.0.18.1");
const QString kServerAddress = QStringLiteral("127.0.18.2");
const QString kDomain = QStringLiteral("bench.test");
const QString kPass = QStringLiteral("bench");
const QString kText = QStringLiteral("How are you? A text of the Jabber benchmark.");

QString jid(const QString& user) { return user + QLatin1Char('@') + kDomain; }

bool pumpUntil(const std::function<bool()>& done) { return bench_kit::pumpUntil(done, kEventTimeoutMs); }

// The server program for the two SDK users' private-network logons.
class NetServer : public bench_kit::ServerProgram {
public:
    explicit NetServer(double speed)
        : ServerProgram(kServerAddress, speed,
                        {QStringLiteral("--user"), QStringLiteral("ann:") + kPass, QStringLiteral("--user"),
                         QStringLiteral("ben:") + kPass, QStringLiteral("--setting"), QStringLiteral("*:FUNC=0x1C1")}) {}
};

// One SDK session on Jabber that can send the benchmark's text back on receipt.
struct JabberSession {
    std::shared_ptr<IMApp> app;
    bool echo = false;
    int texts = 0;  // the text received from the other user
    int listsCompleted = 0, jabberLists = 0, failures = 0, added = 0;

    explicit JabberSession(const NetServer& server) : app(IMApp::create()) {
        app->GetServer().SetNetPath(server.keyFolder());
        app->setServerAddress(kServerAddress);
        IMApp* a = app.get();
        QObject::connect(a, &IMApp::ContactListCompleted, a, [this] { ++listsCompleted; });
        QObject::connect(a, &IMApp::PublicNetworkContactListCompleted, a, [this](IMNetworkType) { ++jabberLists; });
        QObject::connect(a, &IMApp::ConnectionFailed, a, [this](IMErrorCode, const QString&) { ++failures; });
        QObject::connect(a, &IMApp::PublicNetworkConnectionFailed, a,
                         [this](IMNetworkType, IMErrorCode, const QString&) { ++failures; });
        QObject::connect(a, &IMApp::AddContactSuccessful, a, [this](const std::shared_ptr<IMContact>&) { ++added; });
        QObject::connect(a, &IMApp::MessageReceived, a,
                         [this](const std::shared_ptr<IMContact>& c, const QString& text, bool, const QDateTime&) {
                             if (text != kText) return;
                             ++texts;
                             if (echo && c) c->SendMessage(text);
                         });
    }
    // The private network, then Jabber with the stored account.
    bool logOn(const QString& user) {
        app->Connect(user, kPass, IMUserStatusOnline);
        if (!pumpUntil([this] { return listsCompleted + failures > 0; }) || failures) return false;
        app->ConnectedUserProfile()->SetPublicNetworkAccount(IMNetworkTypeJabber, jid(user), kPass, true, false);
        app->PublicNetworkConnect(IMNetworkTypeJabber, IMContactStatusOnline);
        return pumpUntil([this] { return jabberLists + failures > 0; }) && !failures;
    }
    std::shared_ptr<IMContact> contact(const QString& user) {
        return app->AllContacts()->Item(jid(user), IMNetworkTypeJabber);
    }
};

// A plain party on the XMPP core, polled every millisecond (or every pollMs).
struct PlainParty {
    std::shared_ptr<gateways::Gatefennel> jab = gateways::Gatefennel::create();
    QTimer poll;
    bool online = false, echo = false;
    int texts = 0;

    explicit PlainParty(const QString& user, int pollMs = kPlainPollMs) {
        using G = gateways::Gatefennel;
        QObject::connect(jab.get(), &G::ContactListCompleted, jab.get(), [this] { online = true; });
        QObject::connect(jab.get(), &G::MessageReceived, jab.get(), [this](const QString& from, const QString& text) {
            if (text != kText) return;
            ++texts;
            if (echo) jab->SendMessage(from, text);
        });
        QObject::connect(&poll, &QTimer::timeout, &poll, [this] {
            try {
                jab->Poll();
            } catch (const platform::Error&) {
            }
        });
        poll.start(pollMs);
        jab->SetSubscriptionMode(1);
        jab->Connect(jid(user), kPass, {}, 1, 0);
    }
};

// Prosody with the four accounts, reached through the in-memory settings.
struct JabberRig {
    WinInetOverrideScope online{true};
    gateway_tests::ProsodyServer prosody{kProsodyAddress, kDomain,
                                         {{QStringLiteral("ann"), kPass}, {QStringLiteral("ben"), kPass},
                                          {QStringLiteral("cat"), kPass}, {QStringLiteral("dan"), kPass},
                                          {QStringLiteral("eve"), kPass}, {QStringLiteral("fay"), kPass},
                                          {QStringLiteral("gus"), kPass}},
                                         kProsodyPort};
    std::string error;

    JabberRig() {
        platform::Registry::instance().setInMemory(true);
        if (!prosody.start()) {
            error = "prosody did not start: " + prosody.error().toStdString();
            return;
        }
        gateways::ServerSettings::store(QStringLiteral("Gatefennel"),
                                        {prosody.address(), prosody.port(), prosody.caFile()});
    }
    ~JabberRig() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::Registry::instance().setInMemory(false);
    }
};

void report(benchmark::State& state, std::chrono::duration<double, std::milli> total) {
    state.counters["round_trips_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["ms_per_round_trip"] = benchmark::Counter(total.count(), benchmark::Counter::kAvgIterations);
}

// Two SDK sessions: ann's text to ben's Jabber account and back.
void BM_SessionRoundTrip(benchmark::State& state) {
    if (!gateway_tests::ProsodyServer::missingReason().isEmpty()) return state.SkipWithError("prosody is not installed");
    const double speed = double(state.range(0));
    platform::ClockSpeedScope clock(speed);
    JabberRig rig;
    if (!rig.error.empty()) return state.SkipWithError(rig.error.c_str());
    NetServer server(speed);
    if (!server.ready()) return state.SkipWithError("the server did not start");
    platform::setLibraryFolder(server.keyFolder());
    {
        JabberSession ann(server), ben(server);
        if (!ann.logOn(QStringLiteral("ann")) || !ben.logOn(QStringLiteral("ben")))
            return state.SkipWithError("logon failed");
        // Each adds the other; without authorization required both are granted at once.
        ann.app->AddContact(jid(QStringLiteral("ben")), IMNetworkTypeJabber);
        ben.app->AddContact(jid(QStringLiteral("ann")), IMNetworkTypeJabber);
        std::shared_ptr<IMContact> toBen;
        if (!pumpUntil([&] {
                toBen = ann.contact(QStringLiteral("ben"));
                const auto toAnn = ben.contact(QStringLiteral("ann"));
                return toBen && toAnn && toBen->Status() == IMContactStatusOnline &&
                       toAnn->Status() == IMContactStatusOnline;
            }))
            return state.SkipWithError("the sessions do not see each other");
        ben.echo = true;
        std::chrono::duration<double, std::milli> total{0};
        for (auto _ : state) {
            const int back = ann.texts + 1;
            const auto start = std::chrono::steady_clock::now();
            toBen->SendMessage(kText);
            if (!pumpUntil([&] { return ann.texts >= back; })) return state.SkipWithError("the text did not come back");
            total += std::chrono::steady_clock::now() - start;
        }
        report(state, total);
        const double pumpMs = IMIntegrationManager::kPollMs / speed;
        state.counters["pump_ms"] = pumpMs;
        state.counters["pump_bound_ms"] = 4 * pumpMs;
        state.SetLabel("two SDK sessions, clock x" + std::to_string(state.range(0)));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::setLibraryFolder(QString());
}
BENCHMARK(BM_SessionRoundTrip)->Arg(kRealClock)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionRoundTrip)->Arg(kFastClock)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two plain parties on the same core and server.
void BM_PlainRoundTrip(benchmark::State& state) {
    if (!gateway_tests::ProsodyServer::missingReason().isEmpty()) return state.SkipWithError("prosody is not installed");
    JabberRig rig;
    if (!rig.error.empty()) return state.SkipWithError(rig.error.c_str());
    PlainParty cat(QStringLiteral("cat")), dan(QStringLiteral("dan"));
    if (!pumpUntil([&] { return cat.online && dan.online; })) return state.SkipWithError("logon failed");
    dan.echo = true;
    std::chrono::duration<double, std::milli> total{0};
    for (auto _ : state) {
        const int back = cat.texts + 1;
        const auto start = std::chrono::steady_clock::now();
        cat.jab->SendMessage(jid(QStringLiteral("dan")), kText);
        if (!pumpUntil([&] { return cat.texts >= back; })) return state.SkipWithError("the text did not come back");
        total += std::chrono::steady_clock::now() - start;
    }
    report(state, total);
    state.SetLabel("two plain parties polled every millisecond");
}
BENCHMARK(BM_PlainRoundTrip)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

// A stranger's megabyte, then a friend's text a second later, to a party polled
// at the manager's tick.
void BM_FriendAfterFlood(benchmark::State& state) {
    if (!gateway_tests::ProsodyServer::missingReason().isEmpty()) return state.SkipWithError("prosody is not installed");
    constexpr int kPieces = 5;
    constexpr int kFriendAfterMs = 1000;
    const QString piece(200 * 1000, QLatin1Char('x'));
    JabberRig rig;
    if (!rig.error.empty()) return state.SkipWithError(rig.error.c_str());
    PlainParty eve(QStringLiteral("eve"), IMIntegrationManager::kPollMs), fay(QStringLiteral("fay")),
        gus(QStringLiteral("gus"));
    if (!pumpUntil([&] { return eve.online && fay.online && gus.online; })) return state.SkipWithError("logon failed");
    int pieces = 0, hellos = 0;
    QObject::connect(eve.jab.get(), &gateways::Gatefennel::MessageReceived, eve.jab.get(),
                     [&](const QString&, const QString& text) { (text == piece ? pieces : hellos) += 1; });
    std::chrono::duration<double, std::milli> delay{0}, flood{0};
    for (auto _ : state) {
        const int piecesBefore = pieces, hellosBefore = hellos;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPieces; ++i) fay.jab->SendMessage(jid(QStringLiteral("eve")), piece);
        bool floodIn = false;
        QTimer::singleShot(kFriendAfterMs, gus.jab.get(), [&] { gus.jab->SendMessage(jid(QStringLiteral("eve")), kText); });
        if (!pumpUntil([&] {
                if (!floodIn && pieces == piecesBefore + kPieces) {
                    floodIn = true;
                    flood += std::chrono::steady_clock::now() - start;
                }
                return hellos > hellosBefore;
            }))
            return state.SkipWithError("the friend's text did not come");
        delay += std::chrono::steady_clock::now() - start - std::chrono::milliseconds(kFriendAfterMs);
        if (!floodIn && !pumpUntil([&] { return pieces == piecesBefore + kPieces; }))
            return state.SkipWithError("the flood did not come");
        if (!floodIn) flood += std::chrono::steady_clock::now() - start;
    }
    state.counters["friend_delay_ms"] = benchmark::Counter(delay.count(), benchmark::Counter::kAvgIterations);
    state.counters["flood_ms"] = benchmark::Counter(flood.count(), benchmark::Counter::kAvgIterations);
    state.counters["tick_ms"] = IMIntegrationManager::kPollMs;
    state.SetLabel("1 MB from a stranger, a friend's text 1 s later, polled at the manager's tick");
}
BENCHMARK(BM_FriendAfterFlood)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench_kit::main(argc, argv); }
