// Contacts made for senders the user has not listed, on every network: a bound
// per network, the longest unheard stranger leaving first, listed contacts kept,
// and Jabber senders without a user part never made contacts.
#include "PublicNetworkFixture.h"

#include "sdk/gateway/StrangerContacts.h"

#include <functional>

namespace {

using namespace session_test;

constexpr qsizetype kBound = StrangerContacts::kMaxPerNetwork;

class StrangersThroughManager : public PublicNetworkFixture {
protected:
    qsizetype contactsOf(IMNetworkType network) const {
        qsizetype n = 0;
        for (const std::shared_ptr<IMContact>& c : app->AllContactsStore()->Contacts()) n += c->NetworkType() == network;
        return n;
    }
    bool known(const QString& name, IMNetworkType network) const {
        return bool(app->AllContactsStore()->Item2(name, network));
    }
};

struct StrangerEvent {
    const char* what;
    IMNetworkType network;
    const char* suffix;  // the network's form of a user name
    std::function<void(IMIntegrationManager&, const QString&)> hear;
};

TEST_F(StrangersThroughManager, EachNetworkKeepsItsNewestStrangersAndEveryListedContact) {
    const QList<StrangerEvent> cases = {
        {"AOL/ICQ message", IMNetworkTypeAOLICQ, "",
         [](IMIntegrationManager& m, const QString& u) { m.AOL_IMReceived(u, QStringLiteral("hi"), false); }},
        {"MSN message", IMNetworkTypeMSN, "@example.org",
         [](IMIntegrationManager& m, const QString& u) { m.MSN_MSNIMReceived(u, QStringLiteral("hi")); }},
        {"MSN authorization request", IMNetworkTypeMSN, "@example.org",
         [](IMIntegrationManager& m, const QString& u) { m.MSN_AuthorizationRequest(u); }},
        {"MSN reverse-list entry", IMNetworkTypeMSN, "@example.org",
         [](IMIntegrationManager& m, const QString& u) { m.MSN_MSNAddToAL(u, u); }},
        {"Yahoo message", IMNetworkTypeYHO, "",
         [](IMIntegrationManager& m, const QString& u) { m.YHO_YHOIMReceived(u, QStringLiteral("hi"), false); }},
        {"Yahoo add request", IMNetworkTypeYHO, "",
         [](IMIntegrationManager& m, const QString& u) { m.YHO_AddRequest(u, QString(), 7); }},
        {"Jabber message", IMNetworkTypeJabber, "@example.org",
         [](IMIntegrationManager& m, const QString& u) { m.JAB_MessageReceived(u, QStringLiteral("hi")); }},
        {"Jabber subscription request", IMNetworkTypeJabber, "@example.org",
         [](IMIntegrationManager& m, const QString& u) { m.JAB_SubscriptionRequest(u); }},
    };
    for (const StrangerEvent& c : cases) {
        SCOPED_TRACE(c.what);
        const auto name = [&](int i) { return QString(QStringLiteral("s%1").arg(i) + QLatin1String(c.suffix)); };
        // Requests wait for the application (nothing is granted, so nothing gets listed by itself).
        account(c.network, QStringLiteral("me") + QLatin1String(c.suffix), true);
        manager->CreateManager(c.network, QStringLiteral("me") + QLatin1String(c.suffix), QStringLiteral("pw"));
        ASSERT_EQ(contactsOf(c.network), 0);
        events.clear();

        const int heard = int(kBound) + 50;
        for (int i = 0; i < heard; ++i) {
            c.hear(*manager, name(i));
            if (i == 0) {  // the user lists the first two: one in MyContacts, one in a group
                app->MyContactsStore()->Add(app->AllContactsStore()->ItemInterface(name(0), c.network), c.network);
            } else if (i == 1) {
                app->AddContactToGroupLocal(app->AllContactsStore()->Item2(name(1), c.network), QString());
            } else if (i == 100) {
                c.hear(*manager, name(2));  // heard again: the newest now
            }
        }
        EXPECT_EQ(contactsOf(c.network), kBound + 2);  // the strangers' bound and the two listed
        // Left: the oldest unlisted strangers, s3 to s(heard - kBound), s2 having been heard again.
        const int oldestKept = heard - int(kBound) + 1;
        for (int i : {0, 1, 2, oldestKept, heard - 1}) EXPECT_TRUE(known(name(i), c.network)) << i;
        for (int i : {3, oldestKept - 1}) EXPECT_FALSE(known(name(i), c.network)) << i;
        EXPECT_TRUE(mine(name(0), c.network));

        // A stranger that left is made again when it is heard from again.
        c.hear(*manager, name(3));
        EXPECT_TRUE(known(name(3), c.network));
        EXPECT_EQ(contactsOf(c.network), kBound + 2);

        manager->TerminateManager(c.network);
        EXPECT_EQ(contactsOf(c.network), 0);
    }
}

TEST_F(StrangersThroughManager, MessagesAndRequestsStillReachTheApplication) {
    account(IMNetworkTypeYHO, QStringLiteral("me"), true);
    manager->CreateManager(IMNetworkTypeYHO, QStringLiteral("me"), QStringLiteral("pw"));
    events.clear();
    for (int i = 0; i <= kBound; ++i) manager->YHO_YHOIMReceived(QStringLiteral("s%1").arg(i), QStringLiteral("hi"), false);
    manager->YHO_AddRequest(QStringLiteral("s0"), QString(), 9);  // left the list, asks now
    EXPECT_EQ(events.count(QStringLiteral("Msg:s0:hi")), 1);
    EXPECT_EQ(events.count(QStringLiteral("Msg:s%1:hi").arg(kBound)), 1);
    EXPECT_EQ(events.last(), QStringLiteral("Auth:s0"));
    EXPECT_EQ(events.size(), kBound + 2);
}

TEST_F(StrangersThroughManager, JabberSendersWithoutAUserPartAreNoContacts) {
    account(IMNetworkTypeJabber, QStringLiteral("me@example.org"), true);
    manager->CreateManager(IMNetworkTypeJabber, QStringLiteral("me@example.org"), QStringLiteral("pw"));
    events.clear();
    manager->JAB_MessageReceived(QStringLiteral("example.org"), QStringLiteral("Welcome"));
    manager->JAB_SubscriptionRequest(QStringLiteral("example.org"));
    EXPECT_EQ(contactsOf(IMNetworkTypeJabber), 0);
    EXPECT_TRUE(events.isEmpty()) << events.join(QLatin1Char(' ')).toStdString();

    // One on the user's own list (a service) is a contact like any other.
    manager->JAB_ContactArrived2(QStringLiteral("service.example.org"), QStringLiteral("Service"), QString());
    events.clear();
    manager->JAB_MessageReceived(QStringLiteral("service.example.org"), QStringLiteral("ready"));
    EXPECT_EQ(events, QStringList{QStringLiteral("Msg:service.example.org:ready")});
}

}  // namespace
