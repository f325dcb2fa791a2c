// The HTTP transport through real proxies started by the tests on loopback: a SOCKS 5
// proxy with user and password (microsocks) and an HTTP "firewall" proxy (tinyproxy).
// A missing proxy program fails the test: scripts/setup.sh installs both.
#include "ScriptedHttpGateway.h"
#include "TransportFixture.h"

#include "platform/HttpClient.h"
#include "transport/ManagerFactory.h"
#include "transport/PLoginPacketMan.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>

using namespace testing_support;

namespace {

// The login's reply time-out is the shortest that must not run out (a request's lasts
// longer): at this speed it outlasts a stall.
constexpr double kFast = fastestSpeedFor(Pelorin::PLoginPacketMan::kTimeOutMs);
// Limit for conditions that must come true; waitUntil gives up after it.
constexpr int kWait = kUntilFailureLimit;  // for what must happen
// Also the limit on waiting for each probe to connect in start().
constexpr int kStartMs = 10000;  // real time a proxy gets to listen
const QString kSocksAddress = QStringLiteral("127.0.1.57");
constexpr quint16 kSocksPort = 21080;
const QString kFirewallAddress = QStringLiteral("127.0.1.58");
constexpr quint16 kFirewallPort = 28888;
const QString kGatewayAddress = QStringLiteral("127.0.1.59");
const QString kProxyUser = QStringLiteral("proxyuser");
const QString kProxyPassword = QStringLiteral("proxy-s3cret");

// A proxy program run for one test and ended (by its own process) afterwards.
class ProxyProcess {
public:
    // Ends the proxy politely first, then kills it if it is still running after 3 seconds.
    ~ProxyProcess() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    ::testing::AssertionResult start(const QString& program, const QStringList& arguments, const QString& address,
                                     quint16 port) {
        // The program is looked up on the PATH; a missing one fails the test with a message
        // instead of skipping it.
        const QString path = QStandardPaths::findExecutable(program);
        if (path.isEmpty())
            return ::testing::AssertionFailure()
                   << program.toStdString() << " is not installed; scripts/setup.sh installs it";
        m_process.setProgram(path);
        m_process.setArguments(arguments);
        // Merged output, so the failure message below shows everything the proxy printed.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(kStartMs))
            return ::testing::AssertionFailure() << program.toStdString() << " did not start";
        // A started process may not be listening yet: the port is probed with short connects until
        // one succeeds, the process exits, or 10 seconds pass.
        const QDeadlineTimer deadline(kStartMs);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(address, port);
            if (probe.waitForConnected(200)) return ::testing::AssertionSuccess();
            QThread::msleep(50);
        }
        return ::testing::AssertionFailure() << program.toStdString() << " is not listening on "
                                             << address.toStdString() << ":" << port << ": "
                                             << m_process.readAll().toStdString();
    }

private:
    QProcess m_process;
};

class HttpProxy : public TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        Pelorin::ManagerFactory::restoreDefaults();
        ASSERT_TRUE(gateway.listen(kGatewayAddress));
        // The gateway is reached on its own listening port whatever port the transport would
        // otherwise use.
        platform::HttpClient::SetPortOverride(gateway.server.port());
        makeFacade(QStringLiteral("127.0.0.1"));
        facade->setHTTPSERVER(kGatewayAddress);
    }
    void TearDown() override {
        // The proxy password must never show up in any trace, checked after every test, including
        // failed ones.
        for (const QString& t : events.traces) EXPECT_FALSE(t.contains(kProxyPassword)) << t.toStdString();
        TransportFixture::TearDown();
        platform::HttpClient::SetPortOverride(std::nullopt);
        auto& s = Pelorin::TransportSettings::instance();
        // The proxy settings are a process-wide singleton, cleared so later tests connect
        // directly.
        for (QString* text : {&s.PROXYSERVER, &s.PROXYPORT, &s.PROXYLOGON, &s.PROXYPWD}) text->clear();
    }

    void useProxy(const QString& address, quint16 port, const QString& user, const QString& password) {
        facade->setPROXYSERVER(address);
        facade->setPROXYPORT(port);
        facade->setPROXYLOGON(user);
        facade->setPROXYPWD(password);
    }
    bool logOn() {
        // Returns whether the login could be started; its outcome arrives later as loginOK or
        // loginFailed.
        return facade->Login4(QStringLiteral("dave"), kPassword, 0x0500000A, QString(), 77, 1);
    }
    // A session through the proxy: the login, then one packet each way.
    void runSession() {
        ASSERT_TRUE(logOn());
        // Waits for either outcome; the count check then prints all traces when the login did not
        // succeed.
        ASSERT_TRUE(waitUntil([this] { return !events.loginOK.isEmpty() || events.loginFailed > 0; }, kWait));
        ASSERT_EQ(events.loginOK.size(), 1) << events.traces.join(QStringLiteral("\n")).toStdString();
        facade->SendPacket("up through the proxy");
        // Both directions at once: the gateway queues a packet for the client while the client's
        // packet is on its way up.
        gateway.queueForClient("down through the proxy");
        ASSERT_TRUE(waitUntil([this] { return !gateway.envelopes.isEmpty() && !events.packets.isEmpty(); }, kWait));
        EXPECT_EQ(gateway.packets(), QList<QByteArray>{"up through the proxy"});
        EXPECT_EQ(events.packets, QList<QByteArray>{"down through the proxy"});
    }

    // The clock runs at kFast for the whole test, so the time-outs stay long enough for proxy
    // stalls.
    platform::ClockSpeedScope m_faster{kFast};
    ScriptedHttpGateway gateway{keys};
};

}  // namespace

TEST_F(HttpProxy, Socks5WithUserAndPassword) {
    ProxyProcess proxy;
    // microsocks listens on the SOCKS address and port and requires this user and password.
    ASSERT_TRUE(proxy.start(QStringLiteral("microsocks"),
                            {QStringLiteral("-i"), kSocksAddress, QStringLiteral("-p"), QString::number(kSocksPort),
                             QStringLiteral("-u"), kProxyUser, QStringLiteral("-P"), kProxyPassword},
                            kSocksAddress, kSocksPort));
    useProxy(kSocksAddress, kSocksPort, kProxyUser, kProxyPassword);
    runSession();
    EXPECT_TRUE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("PPM: Using Socks 5 mode"))));
}

TEST_F(HttpProxy, Socks5RefusesAWrongPassword) {
    ProxyProcess proxy;
    ASSERT_TRUE(proxy.start(QStringLiteral("microsocks"),
                            {QStringLiteral("-i"), kSocksAddress, QStringLiteral("-p"), QString::number(kSocksPort),
                             QStringLiteral("-u"), kProxyUser, QStringLiteral("-P"), kProxyPassword},
                            kSocksAddress, kSocksPort));
    useProxy(kSocksAddress, kSocksPort, kProxyUser, QStringLiteral("not-the-password"));
    // The login can start, but the proxy refuses the password, so the gateway never sees a
    // request.
    ASSERT_TRUE(logOn());
    ASSERT_TRUE(waitUntil([this] { return events.loginFailed > 0; }, kWait));
    EXPECT_TRUE(events.loginOK.isEmpty());
    EXPECT_TRUE(gateway.server.requests.isEmpty());
}

TEST_F(HttpProxy, FirewallProxy) {
    // A fresh folder holds the generated configuration for this run.
    const QString folder = freshFolder(QStringLiteral("transport/HttpProxy.FirewallProxy.tinyproxy"));
    const QString config = QDir(folder).filePath(QStringLiteral("tinyproxy.conf"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Listen on the firewall address and port, accept loopback clients only and log just errors.
    file.write("Port " + QByteArray::number(kFirewallPort) + "\nListen " + kFirewallAddress.toLatin1() +
               "\nTimeout 30\nMaxClients 20\nAllow 127.0.0.0/8\nLogLevel Error\n");
    file.close();
    ProxyProcess proxy;
    // -d keeps tinyproxy in the foreground, so ProxyProcess can end it after the test.
    ASSERT_TRUE(proxy.start(QStringLiteral("tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), config},
                            kFirewallAddress, kFirewallPort));
    // No user or password: the firewall proxy needs none.
    useProxy(kFirewallAddress, kFirewallPort, QString(), QString());
    runSession();
    EXPECT_TRUE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("PPM: Using Firewall mode"))));
    EXPECT_FALSE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("PPM: Using Socks 5 mode"))));
    // The gateway was reached through the proxy, which names itself on the way.
    ASSERT_FALSE(gateway.server.requests.isEmpty());
    // The proxy adds a Via header to the request it forwards.
    EXPECT_FALSE(gateway.server.requests.last().header("Via").isEmpty());
}
