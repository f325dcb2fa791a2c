// The Jabber component without a server: argument checks, failures of calls
// that need the connection, settings, and failures reported from Poll only.
#include "EventLog.h"
#include "platform/Error.h"
#include "platform/Registry.h"
#include "platform/gateways/Gatefennel.h"
#include "platform/gateways/ServerSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace gateways;
using gateway_tests::EventLog;

namespace {

constexpr int kWaitMs = 20000;  // an upper bound only
const char* const kNoServer = "127.0.10.9";  // nothing listens here
// Not the standard port: a server listening there on every address would answer.
constexpr quint16 kNoServerPort = 25222;

class GatefennelOffline : public ::testing::Test {
protected:
    void SetUp() override { platform::Registry::instance().setInMemory(true); }
    void TearDown() override { platform::Registry::instance().setInMemory(false); }
};

template <typename Call>
platform::Error failureOf(Call call) {
    try {
        call();
    } catch (const platform::Error& e) {
        return e;
    }
    ADD_FAILURE() << "no failure";
    return platform::Error(0, {});
}

// With no server configured, SendMessage, SendTyping, Subscribe and RemoveContact are each
// expected to throw "Not connected". SetPresence and Disconnect are expected not to throw.
TEST_F(GatefennelOffline, CallsNeedingTheConnectionFailWithTheirTrail) {
    const auto jab = Gatefennel::create();
    const platform::Error send = failureOf([&] { jab->SendMessage(QStringLiteral("bob@x.test"), QStringLiteral("hi")); });
    EXPECT_EQ(send.description(), QStringLiteral("Not connected"));
    // The error's source is its trail, and this check needs only that the trail ends with the
    // component's category; the whole trail is printed if the check fails.
    EXPECT_TRUE(send.source().endsWith(QStringLiteral("Gateways"))) << send.source().toStdString();
    for (const auto& call : std::initializer_list<std::function<void()>>{
             [&] { jab->SendTyping(QStringLiteral("bob@x.test"), 0); },
             [&] { jab->Subscribe(QStringLiteral("bob@x.test")); },
             [&] { jab->RemoveContact(QStringLiteral("bob@x.test")); },
         })
        EXPECT_EQ(failureOf(call).description(), QStringLiteral("Not connected"));
    // Kept until the contact list arrives, so no failure before the connection.
    EXPECT_NO_THROW(jab->SetPresence(4));
    // Disconnect is expected to succeed even though Connect was never called.
    EXPECT_NO_THROW(jab->Disconnect());
}

// Each argument below is expected to be refused on the spot, by description or by trail, before
// any connection is tried.
TEST_F(GatefennelOffline, BadArgumentsAreRefused) {
    const auto jab = Gatefennel::create();
    // Codes 7 and 0 are refused here, while code 4 is accepted in the test above.
    EXPECT_EQ(failureOf([&] { jab->SetPresence(7); }).description(), QStringLiteral("Invalid presence code"));
    EXPECT_EQ(failureOf([&] { jab->SetPresence(0); }).description(), QStringLiteral("Invalid presence code"));
    EXPECT_EQ(failureOf([&] { jab->SetSubscriptionMode(2); }).description(),
              QStringLiteral("Invalid subscription mode"));
    // The empty name, a name with no '@', an empty part before the '@' and a name with a blank are
    // each expected to give "Invalid user name"; the failing name is printed with the failure.
    for (const char* user : {"", "nodomain.test", "@x.test", "a b@x.test"})
        EXPECT_EQ(failureOf([&] { jab->Connect(QString::fromLatin1(user), QStringLiteral("pw"), {}, 1, 0); })
                      .description(),
                  QStringLiteral("Invalid user name"))
            << user;
    // The fifth argument is 70000 here where the other calls pass 0; only the trail prefix of the
    // resulting error is checked, not its description.
    EXPECT_TRUE(failureOf([&] { jab->Connect(QStringLiteral("a@x.test"), {}, {}, 1, 70000); })
                    .source()
                    .startsWith(QStringLiteral("Gatefennel.Connect(")));
    // A recipient with no user or domain part, only "/res", is refused as a user name.
    EXPECT_EQ(failureOf([&] { jab->SendMessage(QStringLiteral("/res"), QStringLiteral("x")); }).description(),
              QStringLiteral("Invalid user name"));
}

// Settings are stored per component name; storing a default-constructed value brings the empty
// host and port 0 back.
TEST_F(GatefennelOffline, SettingsRoundTrip) {
    EXPECT_EQ(ServerSettings::load(QStringLiteral("Gatefennel")).host, QString());
    ServerSettings::store(QStringLiteral("Gatefennel"), {QStringLiteral("127.0.10.1"), 5299, QStringLiteral("/tmp/ca.pem")});
    ServerSettings read = ServerSettings::load(QStringLiteral("Gatefennel"));
    EXPECT_EQ(read.host, QStringLiteral("127.0.10.1"));
    EXPECT_EQ(read.port, 5299);
    EXPECT_EQ(read.caFile, QStringLiteral("/tmp/ca.pem"));
    // The Gatequill settings stay unset after Gatefennel's are stored, so each component has its
    // own settings.
    EXPECT_EQ(ServerSettings::load(QStringLiteral("Gatequill")).port, 0);  // per component
    ServerSettings::store(QStringLiteral("Gatefennel"), {});
    read = ServerSettings::load(QStringLiteral("Gatefennel"));
    EXPECT_EQ(read.host, QString());
    EXPECT_EQ(read.port, 0);
}

// The server address points at a loopback port with no listener, so the connection fails locally
// and the test waits at most kWaitMs for that.
TEST_F(GatefennelOffline, AnUnreachableServerIsReportedFromPollOnly) {
    ServerSettings::store(QStringLiteral("Gatefennel"), {QString::fromLatin1(kNoServer), kNoServerPort, {}});
    const auto jab = Gatefennel::create();
    EventLog log(*jab);
    jab->Connect(QStringLiteral("alice@fennel.test"), QStringLiteral("pw"), {}, 1, 0);
    // No event is expected from Connect itself, even though the connection cannot succeed.
    EXPECT_TRUE(log.events.isEmpty());  // Connect only starts
    // Poll is called on each check, because the failure is expected to show up only through Poll.
    ASSERT_TRUE(testing_support::waitUntil([&] { jab->Poll(); return !log.events.isEmpty(); }, kWaitMs));
    EXPECT_EQ(log.events, QStringList{QStringLiteral("Disconnection()")});
    EXPECT_FALSE(log.lastError.isEmpty());
    // After the first Disconnection, the loop runs for 50 ms and Poll is called again; the log
    // must still hold one event, so the failure is reported just once.
    testing_support::runFor(50);
    jab->Poll();
    EXPECT_EQ(log.events.size(), 1);  // once
}

// The handler drops the last shared_ptr while Poll is still emitting; the object must stay alive
// through the handler and be gone once Poll has returned.
TEST_F(GatefennelOffline, ReleasedByItsOwnHandlerItIsDeletedAfterPollReturns) {
    ServerSettings::store(QStringLiteral("Gatefennel"), {QString::fromLatin1(kNoServer), kNoServerPort, {}});
    std::shared_ptr<Gatefennel> holder = Gatefennel::create();
    const std::weak_ptr<Gatefennel> watch = holder;
    Gatefennel* raw = holder.get();
    bool aliveInHandler = false;
    QObject::connect(raw, &Gatefennel::Disconnection, [&] {
        holder.reset();  // as the manager releases its gateway
        // This is recorded inside the handler, right after the reset, to prove deletion is
        // deferred past the emit.
        aliveInHandler = !watch.expired();
    });
    raw->Connect(QStringLiteral("alice@fennel.test"), QStringLiteral("pw"), {}, 1, 0);
    // Once the handler has reset holder, the condition is true and the loop stops, so raw is not
    // polled after that point.
    ASSERT_TRUE(testing_support::waitUntil([&] { raw->Poll(); return !holder; }, kWaitMs));
    EXPECT_TRUE(aliveInHandler);
    EXPECT_TRUE(watch.expired());
}

}  // namespace
