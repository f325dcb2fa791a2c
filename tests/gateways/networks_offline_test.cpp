// The AOL/ICQ, MSN and Yahoo components without a server: calls that need the
// connection, arguments refused, the settings of a network, and events that a
// call causes coming from the next Poll.
#include "SignalRecorder.h"
#include "platform/Error.h"
#include "platform/Registry.h"
#include "platform/gateways/Gatebramble.h"
#include "platform/gateways/Gatemorrow.h"
#include "platform/gateways/Gatequill.h"
#include "platform/gateways/ServerSettings.h"

#include <gtest/gtest.h>

#include <QThread>

#include <functional>

using namespace gateways;
using gateway_tests::SignalRecorder;

namespace {

// Every test flips the switch of the one shared registry instance on and TearDown flips it back
// off, so a test that left it on would change where later tests in the same binary store things.
class NetworksOffline : public ::testing::Test {
protected:
    void SetUp() override { platform::Registry::instance().setInMemory(true); }
    void TearDown() override { platform::Registry::instance().setInMemory(false); }
};

// Runs the call and returns the description of a thrown platform::Error, or "no failure" when
// nothing is thrown; any other exception type leaves the function and fails the test through
// gtest. For example, aol->SetIdle(-1) yields "Invalid idle time".
QString failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const platform::Error& e) {
        return e.description();
    }
    return QStringLiteral("no failure");
}

// None of the three components has called Login. The first list must each report "Not connected",
// and the second list must each return without throwing.
TEST_F(NetworksOffline, CallsNeedingTheConnectionFail) {
    const auto aol = Gatequill::create();
    const auto msn = Gatemorrow::create();
    const auto yho = Gatebramble::create();
    const QString bob = QStringLiteral("bob");
    // A list of std::function lets calls with different components and signatures share one loop,
    // with one expectation checked per call.
    for (const auto& call : std::initializer_list<std::function<void()>>{
             [&] { aol->SendIM(bob, QStringLiteral("hi")); },
             [&] { aol->SendICQMessage(QStringLiteral("123"), QStringLiteral("hi")); },
             [&] { aol->SendTyping(bob, 1); },
             [&] { aol->AddBuddy(bob, {}, bob); },
             [&] { aol->RequestICQInfo(QStringLiteral("123")); },
             [&] { msn->SendMessage(bob, {}); },
             [&] { msn->AddToForwardList(bob); },
             [&] { msn->AllowUser(bob, 1); },
             [&] { yho->SendMessage(bob, QStringLiteral("hi")); },
             [&] { yho->AddBuddy(bob, {}); },
             [&] { yho->RequestExtraInfo(bob); },
         })
        EXPECT_EQ(failureOf(call), QStringLiteral("Not connected"));
    // The own presence is kept until the list has arrived; a sign-off without a connection is quiet.
    for (const auto& call : std::initializer_list<std::function<void()>>{
             [&] { aol->SetIdle(300); }, [&] { aol->SetICQStatus(17); }, [&] { aol->GoInvisible(); },
             [&] { aol->SetAwayMessage(QStringLiteral("I'm Busy")); }, [&] { msn->SetState(3); },
             [&] { yho->SetState(2); }, [&] { aol->Logout(); }, [&] { msn->Logout(); }, [&] { yho->Logout(); },
             // Buddies that are not on the list: nothing to do.
             [&] { aol->RemoveBuddy(bob, QStringLiteral("Friends")); }, [&] { yho->MoveBuddy(bob, {}, QStringLiteral("X")); },
             [&] { msn->RemoveUserFromGroup(bob, 4); }, [&] { msn->RemoveGroup(4); },
             [&] { yho->AnswerAddRequest(bob, 1, 1); }})
        EXPECT_EQ(failureOf(call), QStringLiteral("no failure"));
}

// These checks run without a server, so they come before any connection check. Otherwise they
// would report "Not connected" like the calls in the test above.
TEST_F(NetworksOffline, BadArgumentsAreRefused) {
    const auto aol = Gatequill::create();
    const auto msn = Gatemorrow::create();
    const auto yho = Gatebramble::create();
    EXPECT_EQ(failureOf([&] { aol->SetPermitMode(2); }), QStringLiteral("Invalid permit mode"));
    EXPECT_EQ(failureOf([&] { aol->SetIdle(-1); }), QStringLiteral("Invalid idle time"));
    // A name of blanks only counts as invalid.
    EXPECT_EQ(failureOf([&] { aol->Login(QStringLiteral("  "), QStringLiteral("pw")); }), QStringLiteral("Invalid user name"));
    // A 300-character name is refused; where the length limit lies below that is not fixed here.
    EXPECT_EQ(failureOf([&] { yho->Login(QString(300, QLatin1Char('y')), QStringLiteral("pw")); }),
              QStringLiteral("Invalid user name"));
    EXPECT_EQ(failureOf([&] { msn->AddGroup(QStringLiteral(" ")); }), QStringLiteral("Invalid group name"));
    // Group 9 was never created on this unconnected component, and the group lookup fails before
    // the connection is checked.
    EXPECT_EQ(failureOf([&] { msn->AddUserToGroup(QStringLiteral("bob"), 9); }), QStringLiteral("Unknown group"));
    EXPECT_EQ(failureOf([&] { yho->RenameGroup(QStringLiteral("a"), {}); }), QStringLiteral("Invalid group name"));
    // The id has the "sender/offer" form that file offers carry, but no such offer was ever
    // received.
    EXPECT_EQ(failureOf([&] { aol->DeclineFile(QStringLiteral("x/f1")); }), QStringLiteral("Unknown file offer"));
    EXPECT_EQ(failureOf([&] { msn->DeclineFile({}); }), QStringLiteral("Unknown file offer"));
    // Mode 5 is accepted and read back with no connection, while mode 2 was refused above.
    aol->SetPermitMode(5);
    EXPECT_EQ(aol->GetPermitMode(), 5);
}

// MSN's AddToForwardList with a blank name does not throw. The error is queued instead and reaches
// listeners only when Poll runs, and only once.
TEST_F(NetworksOffline, CallCausedEventsComeFromTheNextPoll) {
    const auto msn = Gatemorrow::create();
    SignalRecorder log(*msn);
    msn->AddToForwardList(QStringLiteral("  "));
    // The call itself emits nothing, synchronously or otherwise.
    EXPECT_TRUE(log.events.isEmpty());
    msn->Poll();
    EXPECT_EQ(log.events, QStringList{QStringLiteral("MSNError(205:Invalid user name)")});
    // A second Poll must not deliver the queued error again.
    msn->Poll();
    EXPECT_EQ(log.events.size(), 1);
}

TEST_F(NetworksOffline, ASignOnThatCannotStartIsReportedInTheNetworksForm) {
    // Nothing listens on this address: AOL and Yahoo lose the connection, MSN reports 20004.
    for (const char* component : {"Gatequill", "Gatemorrow", "Gatebramble"})
        ServerSettings::store(QString::fromLatin1(component), {QStringLiteral("127.0.12.9"), 5222, {}, {}, {}});
    // The settings are stored before the components are created and before Login, in the order
    // address, port, CA file, domain and fault.
    const auto aol = Gatequill::create();
    const auto msn = Gatemorrow::create();
    const auto yho = Gatebramble::create();
    SignalRecorder aolLog(*aol), msnLog(*msn), yhoLog(*yho);
    aol->Login(QStringLiteral("alice"), QStringLiteral("pw"));
    msn->Login(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    yho->Login(QStringLiteral("yuki"), QStringLiteral("pw"));
    // This waits at most 2000 rounds of 5 ms each, about 10 s, and stops once every log holds an
    // event. The components are polled every round because the failure only surfaces through Poll.
    for (int i = 0; i < 2000 && (aolLog.events.isEmpty() || msnLog.events.isEmpty() || yhoLog.events.isEmpty()); ++i) {
        aol->Poll();
        msn->Poll();
        yho->Poll();
        QThread::msleep(5);
    }
    EXPECT_EQ(aolLog.events, QStringList{QStringLiteral("LostConnection()")});
    ASSERT_EQ(msnLog.events.size(), 1);
    // Only the start of the MSN error text is fixed; the rest goes into the failure message.
    EXPECT_TRUE(msnLog.events.first().startsWith(QStringLiteral("MSNError(20004:Connection"))) << msnLog.all().toStdString();
    EXPECT_EQ(yhoLog.events, QStringList{QStringLiteral("YHOLostConnection()")});
}

// The fields are address, port, CA file, domain and login fault. The domain "MSN.Test" loads
// lowercased as "msn.test", while the fault loads exactly as stored.
TEST_F(NetworksOffline, SettingsKeepTheDomainAndTheTestSwitch) {
    ServerSettings::store(QStringLiteral("Gatemorrow"),
                          {QStringLiteral("h"), 1, {}, QStringLiteral("MSN.Test"), QStringLiteral("NoPassport")});
    const ServerSettings loaded = ServerSettings::load(QStringLiteral("Gatemorrow"));
    EXPECT_EQ(loaded.domain, QStringLiteral("msn.test"));
    EXPECT_EQ(loaded.loginFault, QStringLiteral("NoPassport"));
    EXPECT_TRUE(ServerSettings::load(QStringLiteral("Gatebramble")).domain.isEmpty());
}

}  // namespace
