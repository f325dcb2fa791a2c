#pragma once
// Shared set-up of the facade tests: a key pair for the scripted gateway, its key
// file in a fresh library folder, an in-memory registry, a recorder of dialogs and
// of every event the facade raises. Header-only, included by the test files.
#include "ScriptedGateway.h"
#include "support/TestSupport.h"

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "transport/TCPPacketMan.h"
#include "transport/TransportSettings.h"
#include "transport/VoSecurity.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <memory>

namespace testing_support {

inline constexpr quint16 kGatewayPort = 22890;
inline constexpr int kWaitMs = kUntilFailureLimit;  // waits for what must happen
// The keep-alive's answer is the shortest time-out that must not run out while a TCP
// session is on (a TCP login's lasts longer): at this speed it outlasts a stall.
inline constexpr double kSessionSafeSpeed = fastestSpeedFor(Pelorin::TCPPacketMan::kKeepAliveAnswerMs);
inline const QString kPassword = QStringLiteral("pa55-word");

struct LoginOKArgs {
    qint32 userId = 0;
    quint32 localIP = 0;
    QString webServer;
};

// Everything a facade raised, in order.
struct FacadeEvents {
    QStringList traces;
    QStringList order;  // event names in the order raised
    QList<LoginOKArgs> loginOK;
    QList<QByteArray> loginCmd;
    QList<QByteArray> packets;
    int loginFailed = 0;
    int lost = 0;
    int proxyPacketError = 0;

    void attach(Pelorin::VoSecurity* v) {
        using V = Pelorin::VoSecurity;
        QObject::connect(v, &V::DebugString, [this](const QString& s) { traces << s; });
        QObject::connect(v, &V::LoginOK, [this](qint32 id, quint32 ip, const QString& web) {
            loginOK.append(LoginOKArgs{id, ip, web});
            order << QStringLiteral("LoginOK");
        });
        QObject::connect(v, &V::LoginCmd, [this](const QByteArray& p) {
            loginCmd.append(p);
            order << QStringLiteral("LoginCmd");
        });
        QObject::connect(v, &V::LoginFailed, [this] {
            ++loginFailed;
            order << QStringLiteral("LoginFailed");
        });
        QObject::connect(v, &V::LostConnection, [this] {
            ++lost;
            order << QStringLiteral("LostConnection");
        });
        QObject::connect(v, &V::PacketReceived, [this](const QByteArray& p) { packets.append(p); });
        QObject::connect(v, &V::ProxyPacketError, [this] { ++proxyPacketError; });
    }

    bool hasTrace(const QString& text) const { return traces.contains(text); }
    bool hasTraceMatching(const QString& pattern) const {
        const QRegularExpression re(QStringLiteral("^") + pattern + QStringLiteral("$"));
        for (const QString& t : traces)
            if (re.match(t).hasMatch()) return true;
        return false;
    }
    int countMatching(const QString& pattern) const {
        const QRegularExpression re(QStringLiteral("^") + pattern + QStringLiteral("$"));
        int n = 0;
        for (const QString& t : traces)
            if (re.match(t).hasMatch()) ++n;
        return n;
    }
    // The timed form of a facade trace: "(seconds) Security: " + text.
    static QString timed(const QString& escapedText) { return QStringLiteral("\\(\\d+\\) Security: ") + escapedText; }
};

class TransportFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Registry::instance().setInMemory(true);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = freshFolder(QStringLiteral("transport/") + QString::fromLatin1(info->test_suite_name()) +
                             QStringLiteral(".") + QString::fromLatin1(info->name()));
        keys.writeKeyFile(folder);
        platform::setLibraryFolder(folder);
        // The settings are module-wide: each test starts from empty ones.
        auto& settings = Pelorin::TransportSettings::instance();
        for (QString* text : {&settings.TCPSERVER, &settings.TCPBACKUPSERVER, &settings.HTTPSERVER,
                              &settings.HTTPBACKUPSERVER, &settings.PROXYSERVER, &settings.PROXYPORT})
            text->clear();
    }

    void TearDown() override {
        facade.reset();
        // The password never reaches a trace.
        for (const QString& t : events.traces) EXPECT_FALSE(t.contains(kPassword)) << t.toStdString();
        runFor(1);  // lets released managers go
        platform::setLibraryFolder(QString());
    }

    // A facade whose TCP gateway is address:kGatewayPort.
    Pelorin::VoSecurity& makeFacade(const QString& address) {
        facade = std::make_unique<Pelorin::VoSecurity>();
        facade->setTCPSERVER(address);
        facade->setTCPPORT(kGatewayPort);
        facade->setTCPBACKUPSERVER(QString());
        events.attach(facade.get());
        return *facade;
    }

    bool loginTcp(quint32 loginIP = 0x0500000A) {
        return facade->Login4(QStringLiteral("alice"), kPassword, loginIP, QStringLiteral("backup.test"), 77, 2);
    }

    bool waitLoginOK() {
        return waitUntil([this] { return !events.loginOK.isEmpty(); }, kWaitMs);
    }

    // Every test runs the clock faster; some go faster still.
    platform::ClockSpeedScope m_fast{kSessionSafeSpeed};
    GatewayKeys keys;
    QString folder;
    DialogRecorder dialogs;
    FacadeEvents events;
    std::unique_ptr<Pelorin::VoSecurity> facade;
};

}  // namespace testing_support
