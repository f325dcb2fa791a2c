// The facade's choice of transport and its UDP and HTTP branches, driven through
// stand-in managers registered with the factory; its settings and name lookups.
#include "TransportFixture.h"

#include "platform/Wirelet.h"
#include "transport/HostSolver.h"
#include "transport/ManagerFactory.h"
#include "transport/SharedSocket.h"

using namespace testing_support;
using Pelorin::LoginCodec;
using Pelorin::TransportKind;

namespace {

struct Calls {
    QStringList log;
    QList<QByteArray> loginPackets;
    QList<QByteArray> envelopes;
    qint32 firewall = -1;
    int lTimeOut = -1;
    int retryEvery = -1;
    int thePort = -1;
    QString currentHttp;
};

// Stands in for the login manager. It logs InitServer and SendLogin, keeps each login packet so a
// test can seal a reply for it, and reports port 4660, session 99 and server "http.test". The
// using declarations make the base signals public so tests can emit them.
class FakeLogin : public Pelorin::LoginManager {
public:
    explicit FakeLogin(Calls& calls) : m_calls(calls) {}
    void setLTimeOut(int v) override { m_calls.lTimeOut = v; }
    void setRetryEvery(int v) override { m_calls.retryEvery = v; }
    void InitServer() override { m_calls.log << QStringLiteral("InitServer"); }
    int Port() const override { return 4660; }
    bool SendLogin(const QByteArray& data, quint32, const QString&) override {
        m_calls.log << QStringLiteral("SendLogin");
        m_calls.loginPackets << data;
        return true;
    }
    qint32 IdSesion() const override { return 99; }
    QString CURRENTHTTP() const override { return QStringLiteral("http.test"); }
    using LoginManager::LoginFailed;
    using LoginManager::LoginReply;
    using LoginManager::PreLoginReply;

private:
    Calls& m_calls;
};

// Stands in for the data manager. It logs PreLogin calls with their port and keeps every envelope
// sent. Its port reads 777 until setThePort changes it.
class FakeData : public Pelorin::DataManager {
public:
    explicit FakeData(Calls& calls) : m_calls(calls) {}
    void setUDPFirewallTimeout(qint32 ticks) override { m_calls.firewall = ticks; }
    int Port() const override { return m_port; }
    void setThePort(int port) override {
        m_port = port;
        m_calls.thePort = port;
    }
    void setCURRENTHTTP(const QString& server) override { m_calls.currentHttp = server; }
    void PreLogin(quint32, int port, int) override { m_calls.log << QStringLiteral("PreLogin %1").arg(port); }
    void PreLogin2(qint32 id, quint32, int port, int) override {
        m_calls.log << QStringLiteral("PreLogin2 %1 %2").arg(id).arg(port);
    }
    void SendPacket(const QByteArray& p, bool) override { m_calls.envelopes << p; }
    void SendPacket2(qint32, const QByteArray& p, bool) override { m_calls.envelopes << p; }
    void PostLogout() override { m_calls.log << QStringLiteral("PostLogout"); }
    // A fixed 5 lets a test tell a live data manager's count from the 0 the facade gives without
    // one.
    qint32 GetPending() override { return 5; }

private:
    Calls& m_calls;
    int m_port = 777;
};

class FacadeModes : public TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        // The UDP and HTTP kinds both get the fakes, while TCP is left to the factory's defaults.
        for (TransportKind kind : {TransportKind::Udp, TransportKind::Http}) {
            Pelorin::ManagerFactory::setCreators(
                kind,
                [this] {
                    auto* m = new FakeLogin(calls);
                    // Keeps the newest manager for the test to drive. The QPointer turns null once
                    // that manager is deleted.
                    login = m;
                    return m;
                },
                [this] {
                    auto* m = new FakeData(calls);
                    data = m;
                    return m;
                });
        }
    }
    void TearDown() override {
        // Creators are set for the whole process, so they are put back before the shared teardown
        // runs.
        Pelorin::ManagerFactory::restoreDefaults();
        TransportFixture::TearDown();
    }

    // The reply sealed with the session key the server would agree with this login packet.
    QByteArray sealedFor(const QByteArray& loginPacket, const QByteArray& plainReply) const {
        // Seals the reply with the session key that the gateway keys derive from the public key
        // inside the login packet, so the facade takes it as the server's answer.
        return LoginCodec::sealReply(plainReply, keys.sessionKeyFor(LoginCodec::publicKeyOf(loginPacket)));
    }

    Calls calls;
    QPointer<FakeLogin> login;
    QPointer<FakeData> data;
};

}  // namespace

TEST_F(FacadeModes, ConnectionModeChoosesTheTransport) {
    struct Case {
        int connMode;
        bool useProxy, useTCP;  // for Login3 (connMode < 0)
        const char* expected;
    } cases[] = {
        {0, false, false, "UDP"},   {1, false, false, "HTTP"}, {7, false, false, "TCP"},
        {2, false, false, "TCP"},   {-1, true, true, "HTTP"},  {-1, false, true, "TCP"},
    };
    // One facade serves every case. Nothing listens at the address, so a TCP attempt fails at once
    // but still leaves its socket trace.
    auto& v = makeFacade(QStringLiteral("127.0.1.171"));  // nothing listens: TCP fails at once
    v.setHTTPSERVER(QStringLiteral("127.0.1.171"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connMode);
        // Fresh records and a fresh attach, so each case sees only its own calls and events.
        calls = Calls();
        events = FacadeEvents();
        events.attach(&v);
        // Login4 picks by connMode: 0 gives UDP, 1 gives HTTP, and 2 or 7 give TCP. Login3 takes
        // HTTP with a proxy and TCP without one.
        if (c.connMode >= 0)
            v.Login4(QStringLiteral("u"), kPassword, 1, QString(), 1, c.connMode);
        else
            v.Login3(QStringLiteral("u"), kPassword, 1, QString(), 1, c.useProxy, c.useTCP);
        const QString expected = QLatin1String(c.expected);
        if (expected == QLatin1String("UDP")) {
            // UDP sends the login straight away, HTTP only starts its server and waits, and TCP
            // touches neither fake.
            EXPECT_EQ(calls.log, QStringList{QStringLiteral("SendLogin")});  // at once, no pre-login
        } else if (expected == QLatin1String("HTTP")) {
            EXPECT_EQ(calls.log, QStringList{QStringLiteral("InitServer")});
        } else {
            EXPECT_TRUE(calls.log.isEmpty());
            EXPECT_TRUE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("TLPM: Created socket: \\d+"))));
        }
        // Drops every connection to the facade. Without it, the next attach would add a second set
        // and each event would be recorded twice.
        QObject::disconnect(&v, nullptr, nullptr, nullptr);
    }
}

TEST_F(FacadeModes, UdpSettingsReachTheNewManagers) {
    auto& v = makeFacade(QStringLiteral("127.0.1.172"));
    // These are set before any manager exists, so the facade must keep them and hand them to the
    // managers it creates at login.
    v.setFirewallTimeout(33);  // before any login
    v.setLoginTimeOut(12);
    v.setRetryEvery(4);
    // With no data manager the count is 0. The 5 after login comes from FakeData.
    EXPECT_EQ(v.GetPending(), 0);
    ASSERT_TRUE(v.Login4(QStringLiteral("bob"), kPassword, 1, QString(), 1, 0));
    EXPECT_EQ(calls.firewall, 33);
    EXPECT_EQ(calls.lTimeOut, 12);
    EXPECT_EQ(calls.retryEvery, 4);
    EXPECT_EQ(v.GetPending(), 5);
    v.setFirewallTimeout(44);  // a live data manager hears it at once
    EXPECT_EQ(calls.firewall, 44);
    // The login packet announces the data manager's port.
    ASSERT_EQ(calls.loginPackets.size(), 1);
    // Reading the packet needs the session key agreed from its own public key. The data port must
    // be 777, the fake's starting port.
    const QByteArray session = keys.sessionKeyFor(LoginCodec::publicKeyOf(calls.loginPackets[0]));
    EXPECT_EQ(LoginCodec::parseLoginPacket(calls.loginPackets[0], session).block.dataPort, 777);
    // A second UDP login traces both sockets.
    ASSERT_TRUE(v.Login4(QStringLiteral("bob"), kPassword, 1, QString(), 1, 0));
    EXPECT_TRUE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("Retry\\. Old Socket: 777"))));
    EXPECT_TRUE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("New Socket: 777"))));
}

TEST_F(FacadeModes, UdpFailureAfterAnAcceptedReplyLogsOutFirst) {
    auto& v = makeFacade(QStringLiteral("127.0.1.173"));
    ASSERT_TRUE(v.Login4(QStringLiteral("bob"), kPassword, 1, QString(), 1, 0));
    // The 300 in the accepted reply reappears as the port of the data manager's PreLogin.
    emit login->LoginReply(sealedFor(calls.loginPackets[0], LoginCodec::acceptReply(5, 1, 300, 301, 2)));
    ASSERT_EQ(events.loginOK.size(), 1);
    QStringList seen;
    // Snapshots the log when LoginFailed reaches an outside listener, which proves PostLogout ran
    // before the event rather than after.
    QObject::connect(&v, &Pelorin::VoSecurity::LoginFailed, [&] { seen = calls.log; });
    emit login->LoginFailed();
    EXPECT_EQ(events.loginFailed, 1);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("SendLogin"), QStringLiteral("PreLogin 300"), QStringLiteral("PostLogout")}));
}

TEST_F(FacadeModes, HttpExchange) {
    auto& v = makeFacade(QStringLiteral("127.0.1.174"));
    v.setHTTPSERVER(QStringLiteral("127.0.1.174"));
    ASSERT_TRUE(v.Login4(QStringLiteral("carol"), kPassword, 1, QString(), 1, 1));
    // The pre-login reply makes the facade give the data manager the login manager's port, 4660,
    // and then send the login packet.
    emit login->PreLoginReply();
    EXPECT_EQ(calls.thePort, 4660);
    ASSERT_EQ(calls.loginPackets.size(), 1);
    // After an accepted HTTP reply, the data manager gets the login manager's server and PreLogin2
    // with session 99 and port 300.
    emit login->LoginReply(sealedFor(calls.loginPackets[0], LoginCodec::acceptReply(5, 1, 300, 301, 2)));
    EXPECT_EQ(calls.currentHttp, QStringLiteral("http.test"));
    EXPECT_TRUE(calls.log.contains(QStringLiteral("PreLogin2 99 300")));
    EXPECT_TRUE(events.hasTrace(QStringLiteral("PLPM: Login reply")));
    // In HTTP mode the facade answers 0 without taking FakeData's 5.
    EXPECT_EQ(v.GetPending(), 0);
    v.SendPacket("hello");
    EXPECT_EQ(calls.envelopes.size(), 1);
    // After the login manager gave up, logout leaves the data manager alone.
    emit login->LoginFailed();
    EXPECT_TRUE(events.hasTrace(QStringLiteral("PLPM Login Failed")));
    v.PostLogout();
    EXPECT_FALSE(calls.log.contains(QStringLiteral("PostLogout")));
}

TEST_F(FacadeModes, UnresolvableServerNameEndsTheAttempt) {
    auto& v = makeFacade(QStringLiteral("127.0.1.177"));
    v.setHTTPSERVER(QStringLiteral("no-such-host.invalid"));
    // The attempt had started: the result is True and the failure comes as LoginFailed.
    EXPECT_TRUE(v.Login3(QStringLiteral("erin"), kPassword, 1, QString(), 1, true));
    EXPECT_EQ(events.loginFailed, 1);
    EXPECT_TRUE(calls.log.isEmpty());  // no pre-login
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Error en: VoSecurity.Login3(5), 0 - 0 - ")});
}

TEST_F(FacadeModes, ManagerEventsAreRelayed) {
    auto& v = makeFacade(QStringLiteral("127.0.1.175"));
    v.setHTTPSERVER(QStringLiteral("127.0.1.175"));
    ASSERT_TRUE(v.Login4(QStringLiteral("dan"), kPassword, 1, QString(), 1, 1));
    // Each manager's traces are prefixed by their source, PLPM for login and PPM for data, and
    // then timed by the facade.
    emit login->DebugString(QStringLiteral("hi"));
    emit data->DebugString(QStringLiteral("ho"));
    emit data->PacketError();
    emit data->LostConnection();
    EXPECT_TRUE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("PLPM: hi"))));
    EXPECT_TRUE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("PPM: ho"))));
    EXPECT_EQ(events.proxyPacketError, 1);
    EXPECT_EQ(events.lost, 1);
    // A lost connection leaves exactly one trace of its own.
    EXPECT_EQ(events.traces.filter(QStringLiteral("Security: LostConnection Event")).size(), 1);
    // An envelope that is not whole blocks is reported, nothing raised.
    emit data->PacketReceived(QByteArray(5, 'x'));
    EXPECT_TRUE(events.packets.isEmpty());
    ASSERT_FALSE(dialogs.texts().isEmpty());
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("Error en: VoSecurity.PM_PacketReceived(2), 0 - 0 - "));
    // A released manager is heard no more.
    QPointer<FakeLogin> old = login;
    // The second login replaces both managers. The old one is still alive but must be
    // disconnected.
    ASSERT_TRUE(v.Login4(QStringLiteral("dan"), kPassword, 1, QString(), 1, 1));
    ASSERT_TRUE(old);
    const int traces = int(events.traces.size());
    emit old->DebugString(QStringLiteral("stale"));
    EXPECT_EQ(events.traces.size(), traces);
}

TEST_F(FacadeModes, Settings) {
    auto& v = makeFacade(QStringLiteral("127.0.1.176"));
    // An unset proxy port reads as 0.
    EXPECT_EQ(v.PROXYPORT(), 0);
    v.setPROXYPORT(8080);
    // The port is kept as text in the shared settings.
    EXPECT_EQ(Pelorin::TransportSettings::instance().PROXYPORT, QStringLiteral("8080"));
    EXPECT_EQ(v.PROXYPORT(), 8080);
    // An empty backup name keeps the last lookup.
    v.setTCPBACKUPSERVER(QStringLiteral("127.0.1.9"));
    v.setTCPBACKUPSERVER(QString());
    const auto& solver = Pelorin::TransportSettings::instance().TcpBackupSolver;
    ASSERT_TRUE(solver);
    EXPECT_TRUE(solver->isSolved());
    EXPECT_EQ(solver->lIP(), 0x0901007F);
    // Settings are shared by every facade.
    Pelorin::VoSecurity other;
    // A new facade reads the TCP server set through the first one.
    EXPECT_EQ(other.TCPSERVER(), QStringLiteral("127.0.1.176"));
    v.SetLang(3);
    EXPECT_EQ(Pelorin::TransportSettings::instance().LanguageValue, 3);
}

// A dotted address is solved at once. A name is looked up later: lIP is 0 while the lookup is
// pending, -1 after it fails, and 0x0100007F for localhost.
TEST(HostSolver, DottedAtOnceNamesLater) {
    Pelorin::HostSolver solver;
    solver.Solve(QStringLiteral("10.0.0.7"));
    EXPECT_TRUE(solver.isSolved());
    EXPECT_EQ(solver.lIP(), 0x0700000A);
    solver.Solve(QStringLiteral("no-such-host.invalid"));
    EXPECT_FALSE(solver.isSolved());
    EXPECT_EQ(solver.lIP(), 0);
    ASSERT_TRUE(waitUntil([&] { return solver.isSolved(); }, kWaitMs));
    EXPECT_EQ(solver.lIP(), -1);
    solver.Solve(QStringLiteral("localhost"));
    ASSERT_TRUE(waitUntil([&] { return solver.isSolved(); }, kWaitMs));
    EXPECT_EQ(solver.lIP(), 0x0100007F);
}

TEST(SharedSocket, ClosedExactlyOnce) {
    const Wirelet::SOCKET s = Wirelet::intsocket(2, 1, 6);
    ASSERT_NE(s, Wirelet::kInvalidSocket);
    auto shared = std::make_shared<Pelorin::SharedSocket>(s);
    shared->close(true);
    EXPECT_FALSE(shared->isOpen());
    // The system may hand the same number to the next socket: a second close must
    // not reach it.
    const Wirelet::SOCKET next = Wirelet::intsocket(2, 1, 6);
    ASSERT_NE(next, Wirelet::kInvalidSocket);
    shared->close(false);
    unsigned long waiting = 0;
    // A zero result on the new socket shows it is still open, so the second close did not reach
    // it.
    EXPECT_EQ(Wirelet::intioctlsocket(next, Wirelet::kFIONREAD, &waiting), 0);
    Wirelet::intclosesocket(next);
    // A socket built from the invalid value never counts as open.
    EXPECT_FALSE(Pelorin::SharedSocket(Wirelet::kInvalidSocket).isOpen());
}
