// The gateway manager driving scripted gateways: signing networks on and off,
// the poll pump, and each network's side of the local groups.
#include "GatewayFakes.h"
#include "SessionFakes.h"

#include "platform/Registry.h"
#include "sdk/gateway/AolGateway.h"
#include "sdk/gateway/MsnGateway.h"
#include "sdk/gateway/YahooGateway.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/IMGroup.h"
#include "sdk/model/IMGroups.h"

namespace {

using namespace session_test;

// A public-network contact with nothing but a name and a network.
class NamedContact : public IMContactInterface {
public:
    // Stores the name and network as given; no other state is kept, so two NamedContacts with the
    // same name and network describe the same user.
    NamedContact(QString name, IMNetworkType net) : m_name(std::move(name)), m_net(net) {}
    QString Username() const override { return m_name; }
    // Upper-casing makes the display name differ from the username, so a gateway call shows which
    // one was used. For example, the AOL case below expects "AOL.AddBuddy:buddy:People:BUDDY",
    // where the last field is the display name.
    QString DisplayName() const override { return m_name.toUpper(); }
    // XOR with the network keeps one name's IDs apart across networks. The same qHash XORed with
    // two different network values cannot give equal results.
    qint32 ID() const override { return qint32(qHash(m_name)) ^ m_net; }
    IMNetworkType NetworkType() const override { return m_net; }

private:
    QString m_name;
    IMNetworkType m_net;
};

// Each test starts signed on, with the session's integration manager using the scripted gateways.
// Each scripted action is appended to the shared call log, and every AddContactSuccessful signal
// is recorded in events as "AddOk:" plus the username.
class ManagerWithGateways : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        logOn();
        manager = app->IntegrationManager();
        ASSERT_TRUE(manager);
        // Installing the scripted factories before any CreateManager call makes every gateway
        // built from here on a fake whose actions land in calls.
        manager->setGatewayFactories(gw.factories());
        QObject::connect(app.get(), &IMApp::AddContactSuccessful,
                         [this](const std::shared_ptr<IMContact>& c) { events << "AddOk:" + c->Username(); });
    }
    // A contact of that network in AllContacts; gives its facade.
    std::shared_ptr<IMContact> listed(const QString& name, IMNetworkType net) {
        // Adding to AllContacts first is what lets Item2 find the name and network and hand back
        // the application's facade rather than the raw NamedContact.
        app->AllContactsStore()->Add(std::make_shared<NamedContact>(name, net), net);
        return app->AllContactsStore()->Item2(name, net);
    }
    // Membership is asked of the application by network and ID, so it reflects local group state
    // and not any gateway call.
    bool inGroup(const std::shared_ptr<IMContact>& c, const QString& group) {
        return app->IsUserInGroup(c->NetworkType(), c->ID(), group);
    }

    ScriptedGateways gw;
    // A reference into the scripted log, so calls.clear() empties the very list the fakes append
    // to.
    QStringList& calls = gw.log.calls;
    QStringList events;
    std::shared_ptr<IMIntegrationManager> manager;
};

TEST_F(ManagerWithGateways, SigningOnAgainEndsTheOldGatewayFirst) {
    app->AddContactToGroupLocal(listed(QStringLiteral("x@example.org"), IMNetworkTypeJabber), QString());
    EXPECT_TRUE(manager->CreateManager(IMNetworkTypeJabber, QStringLiteral("me@example.org"), QStringLiteral("pw")));
    const std::shared_ptr<FakeJabber> first = gw.jab;
    // Only the connect call appears: the contact placed in the root group beforehand causes no
    // Jabber call at sign-on.
    EXPECT_EQ(calls, QStringList{QStringLiteral("JAB.Connect:me@example.org:pw::1:0")});
    EXPECT_TRUE(manager->Polling());
    // The root group is Jabber's only group.
    ASSERT_TRUE(manager->JABGroups);
    // Although a Jabber contact already sat in the root group before sign-on, the network's group
    // list holds just one entry.
    EXPECT_EQ(manager->JABGroups->Count(), 1);

    calls.clear();
    // Signing the same network on again with a new password must first disconnect the running
    // gateway and only then connect a new one.
    EXPECT_TRUE(manager->CreateManager(IMNetworkTypeJabber, QStringLiteral("me@example.org"), QStringLiteral("pw2")));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("JAB.Disconnect"), QStringLiteral("JAB.Connect:me@example.org:pw2::1:0")}));
    // A fresh fake replaces the first, so the manager now holds a different gateway object.
    EXPECT_NE(gw.jab, first);
    // The new gateway's loss is not taken for the old one's.
    EXPECT_FALSE(manager->bJABClosing);

    // A failed login is not logged out when the network signs on again.
    EXPECT_TRUE(manager->CreateManager(IMNetworkTypeMSN, QStringLiteral("me"), QStringLiteral("pw")));
    // Marks the MSN login as failed, so the next sign-on must skip the logout step and issue only
    // a new login.
    manager->bMSNFailed = true;
    calls.clear();
    EXPECT_TRUE(manager->CreateManager(IMNetworkTypeMSN, QStringLiteral("me"), QStringLiteral("pw")));
    EXPECT_EQ(calls, QStringList{QStringLiteral("MSN.Login:me:pw")});
    EXPECT_TRUE(manager->CreateManager(IMNetworkTypeYHO, QStringLiteral("me"), QStringLiteral("pw")));
    manager->bYHOFailed = true;
    calls.clear();
    EXPECT_TRUE(manager->CreateManager(IMNetworkTypeYHO, QStringLiteral("me"), QStringLiteral("pw")));
    EXPECT_EQ(calls, QStringList{QStringLiteral("YHO.Login:me:pw")});
    // A new sign-on clears the failure flag that the earlier failed login set.
    EXPECT_FALSE(manager->bYHOFailed);
}

TEST_F(ManagerWithGateways, OnlyTheFourPublicNetworksGetAGateway) {
    // Private, SMS and the all-networks value are each refused, with no gateway call made for any
    // of them.
    for (const IMNetworkType n : {IMNetworkTypePrivate, IMNetworkTypeSMS, IMNetworkTypeAll}) {
        EXPECT_FALSE(manager->CreateManager(n, QStringLiteral("me"), QStringLiteral("pw")));
    }
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(manager->AOL || manager->MSN || manager->YHO || manager->JAB);
    // The pump starts anyway, and stops on its first tick with nothing to poll.
    EXPECT_TRUE(testing_support::waitUntil([&] { return !manager->Polling(); }));
}

TEST_F(ManagerWithGateways, MsnLoginNameIsCutAndBlanksBecomeUnderscores) {
    // Three characters plus 127 gives 130, which is longer than the MSN login name may be.
    const QString name = QStringLiteral("a b") + QString(127, QLatin1Char('x'));
    ASSERT_EQ(name.size(), 130);
    manager->CreateManager(IMNetworkTypeMSN, name, QString(200, QLatin1Char('p')));
    // The login name is cut to 128 characters, "a_b" plus 125 x, with the blank turned into an
    // underscore. The 200-character password is also cut to 128.
    EXPECT_EQ(calls, QStringList{"MSN.Login:" + (QStringLiteral("a_b") + QString(125, QLatin1Char('x'))) + ":" +
                                 QString(128, QLatin1Char('p'))});
    // The stored user name keeps all 130 characters as given; only what goes to the gateway is
    // cut.
    EXPECT_EQ(manager->m_szMSNUserName, name);
    // The MSN sign-on also creates the list queue and the MSN group table.
    EXPECT_TRUE(manager->msnCache && manager->MSNGroups);
}

TEST_F(ManagerWithGateways, PumpStopsWhenAHandlerReleasesTheLastGateway) {
    manager->CreateManager(IMNetworkTypeJabber, QStringLiteral("me@example.org"), QStringLiteral("pw"));
    // The gateway's own event, inside its poll, ends the network.
    gw.jab->script << [this] { manager->TerminateManager(IMNetworkTypeJabber); };
    std::weak_ptr<FakeJabber> weak = gw.jab;
    // With the test's own reference dropped, only the manager can keep the fake alive, so the weak
    // pointer expiring shows the manager let it go after the poll returned.
    gw.jab.reset();
    EXPECT_TRUE(testing_support::waitUntil([&] { return !manager->Polling(); }));
    EXPECT_TRUE(weak.expired());
    // Exactly one poll shows that the pump did not poll the released gateway again before it
    // stopped.
    EXPECT_EQ(calls.count(QStringLiteral("JAB.Poll")), 1);
    EXPECT_EQ(calls.last(), QStringLiteral("JAB.Disconnect"));

    // A failed AOL/ICQ login is not polled, but the pump goes on for it.
    manager->CreateManager(IMNetworkTypeAOLICQ, QStringLiteral("me"), QStringLiteral("pw"));
    // The failure flag keeps AOL/ICQ out of polling, while the gateway itself stays in place.
    manager->bAOLFailed = true;
    manager->CreateManager(IMNetworkTypeJabber, QStringLiteral("me@example.org"), QStringLiteral("pw"));
    // Three Jabber polls show that the pump keeps ticking with the failed AOL/ICQ gateway still
    // present.
    EXPECT_TRUE(testing_support::waitUntil([&] { return calls.count(QStringLiteral("JAB.Poll")) >= 3; }));
    EXPECT_FALSE(calls.contains(QStringLiteral("AOL.Poll")));
    EXPECT_TRUE(manager->Polling());
}

TEST_F(ManagerWithGateways, AddingToTheRootGroupReachesEachNetworkItsOwnWay) {
    manager->CreateManager(IMNetworkTypeAOLICQ, QStringLiteral("me"), QStringLiteral("pw"));
    manager->CreateManager(IMNetworkTypeYHO, QStringLiteral("me"), QStringLiteral("pw"));
    manager->CreateManager(IMNetworkTypeJabber, QStringLiteral("me@example.org"), QStringLiteral("pw"));
    // Each network's expected call for an add to the root group. AOL/ICQ adds to the "People"
    // folder with the display name, Yahoo passes the username twice, and Jabber sends a
    // subscription.
    const struct {
        IMNetworkType net;
        const char* name;
        const char* call;
    } cases[] = {{IMNetworkTypeAOLICQ, "buddy", "AOL.AddBuddy:buddy:People:BUDDY"},
                 {IMNetworkTypeYHO, "yuser", "YHO.AddBuddy:yuser:yuser"},
                 {IMNetworkTypeJabber, "j@example.org", "JAB.Subscribe:j@example.org"}};
    for (const auto& c : cases) {
        calls.clear();
        events.clear();
        const auto contact = std::make_shared<NamedContact>(QString::fromUtf8(c.name), c.net);
        app->AllContactsStore()->Add(contact, c.net);
        // The facade comes from the application for this interface, as a UI caller would get it.
        const std::shared_ptr<IMContact> facade = app->GetIMC(*contact);
        manager->AddContactToGroup(facade, QString());
        EXPECT_EQ(calls, QStringList{QString::fromUtf8(c.call)});
        // Each network confirms the add at once, with one AddOk event per contact.
        EXPECT_EQ(events, QStringList{"AddOk:" + QString::fromUtf8(c.name)});
        // Besides the gateway call, the contact also becomes a local member of the root group.
        EXPECT_TRUE(inGroup(facade, QString()));
        // Already there: nothing happens.
        calls.clear();
        events.clear();
        manager->AddContactToGroup(facade, QString());
        // A second add to a group the contact already holds makes neither a gateway call nor an
        // event.
        EXPECT_TRUE(calls.isEmpty() && events.isEmpty());
    }
    // Removal from the root group: the AOL/ICQ buddy leaves "People".
    calls.clear();
    manager->RemoveContactFromGroup(app->AllContactsStore()->Item2(QStringLiteral("buddy"), IMNetworkTypeAOLICQ),
                                    QString());
    // The AOL/ICQ root group is the network's "People" folder, so the removal names that folder.
    EXPECT_EQ(calls, QStringList{QStringLiteral("AOL.RemoveBuddy:buddy:People")});
    // Not in the group: nothing.
    calls.clear();
    manager->RemoveContactFromGroup(app->AllContactsStore()->Item2(QStringLiteral("buddy"), IMNetworkTypeAOLICQ),
                                    QString());
    // Removing a contact that is no longer in the group makes no call.
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(ManagerWithGateways, MsnContactWaitsForANewGroupsNumberAndLeavesTheListWithItsLastGroup) {
    manager->CreateManager(IMNetworkTypeMSN, QStringLiteral("me"), QStringLiteral("pw"));
    calls.clear();
    const std::shared_ptr<IMContact> bob = listed(QStringLiteral("bob@msn"), IMNetworkTypeMSN);
    manager->AddContactToGroup(bob, QStringLiteral("pals"));
    // "pals" has no server number yet, so the contact goes on the forward list and the group is
    // asked for by its lowercased name. The AddOk event waits.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("MSN.AddToForwardList:bob@msn"), QStringLiteral("MSN.AddGroup:pals")}));
    EXPECT_TRUE(events.isEmpty());
    const std::shared_ptr<IMGroup> pals = app->GetGroup(QStringLiteral("pals"));
    ASSERT_TRUE(pals);
    // The contact is parked on the group until the server sends the group's number.
    EXPECT_EQ(pals->PendingContacts().size(), 1);

    // With a number from the server the contact is a member there.
    pals->setMSNGroupIndex(7);
    // Registers the group under key "7" in the MSN group table, as a server reply would.
    manager->MSNGroups->Add(pals, QStringLiteral("7"));
    app->AddContactToGroupLocal(bob, QStringLiteral("pals"));
    calls.clear();
    manager->RemoveContactFromGroup(bob, QStringLiteral("pals"));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("MSN.RemoveUserFromGroup:bob@msn:7"),
                                  QStringLiteral("MSN.RemoveFromForwardList:bob@msn")}));
    EXPECT_FALSE(inGroup(bob, QStringLiteral("pals")));
}

TEST_F(ManagerWithGateways, ANetworkThatGoesTakesItsContactsOutOfEveryGroup) {
    const std::shared_ptr<IMContact> msn = listed(QStringLiteral("a@msn"), IMNetworkTypeMSN);
    const std::shared_ptr<IMContact> yahoo = listed(QStringLiteral("y"), IMNetworkTypeYHO);
    for (const auto& c : {msn, yahoo}) {
        // Each contact is put in MyContacts and in both "Pals" and the root group, so the cleanup
        // has memberships to remove on either side.
        app->MyContactsStore()->Add(c->GetInterface(), c->NetworkType());
        app->AddContactToGroupLocal(c, QStringLiteral("Pals"));
        app->AddContactToGroupLocal(c, QString());
    }

    // CleanContacts removes only MSN contacts from every group. The MSN contact stays in
    // MyContacts, and the Yahoo contact keeps its groups.
    manager->CleanContacts(IMNetworkTypeMSN);
    EXPECT_FALSE(inGroup(msn, QStringLiteral("Pals")));
    EXPECT_FALSE(inGroup(msn, QString()));
    EXPECT_TRUE(app->MyContactsStore()->Item2(QStringLiteral("a@msn"), IMNetworkTypeMSN));
    EXPECT_TRUE(inGroup(yahoo, QStringLiteral("Pals")));

    // CleanNetwork does the group cleanup and also drops the Yahoo contact from MyContacts.
    // AllContacts ends up empty, with the MSN contact gone from it as well by this point.
    manager->CleanNetwork(IMNetworkTypeYHO);
    EXPECT_FALSE(inGroup(yahoo, QStringLiteral("Pals")));
    EXPECT_FALSE(inGroup(yahoo, QString()));
    EXPECT_FALSE(app->MyContactsStore()->Item2(QStringLiteral("y"), IMNetworkTypeYHO));
    EXPECT_EQ(app->AllContactsStore()->Count(), 0);

    // Again for the same network: nothing left to find.
    manager->CleanContacts(IMNetworkTypeYHO);
    // The group "Pals" itself survives the cleanups with no members left.
    EXPECT_EQ(app->GetGroup(QStringLiteral("Pals"))->Count(), 0);
}

TEST_F(ManagerWithGateways, MovingFromAllGroupsKeepsTheTargetGroup) {
    const std::shared_ptr<IMContact> c = listed(QStringLiteral("y"), IMNetworkTypeYHO);
    for (const char* g : {"a", "b", "c"}) app->AddContactToGroupLocal(c, QString::fromUtf8(g));
    // Moving from all groups takes the contact out of "a" and "c" while the target "b", already
    // held, stays.
    manager->MoveContactLocal(c, QString::fromLatin1(kAllGroups), QStringLiteral("b"));
    EXPECT_TRUE(inGroup(c, QStringLiteral("b")));
    EXPECT_FALSE(inGroup(c, QStringLiteral("a")) || inGroup(c, QStringLiteral("c")));
    // Exactly one local group is left after the move.
    EXPECT_EQ(manager->UserGroupsLocal(c)->Count(), 1);
}

TEST_F(ManagerWithGateways, AContactInNoGroupLeavesMyContacts) {
    const std::shared_ptr<IMContact> c = listed(QStringLiteral("y"), IMNetworkTypeYHO);
    app->MyContactsStore()->Add(c->GetInterface(), IMNetworkTypeYHO);
    app->AddContactToGroupLocal(c, QString());
    // Membership of the root group counts as being in a group, so the contact stays in MyContacts.
    manager->RemoveIfNotInAnyGroup(c);
    EXPECT_TRUE(app->MyContactsStore()->Item2(QStringLiteral("y"), IMNetworkTypeYHO));
    app->RemoveContactFromGroupLocal(c, QString());
    // With no group left at all, the contact is dropped from MyContacts.
    manager->RemoveIfNotInAnyGroup(c);
    EXPECT_FALSE(app->MyContactsStore()->Item2(QStringLiteral("y"), IMNetworkTypeYHO));
}

TEST_F(ManagerWithGateways, GroupsOfAnUnnumberedMsnGroupMakeNoGatewayCall) {
    manager->CreateManager(IMNetworkTypeMSN, QStringLiteral("me"), QStringLiteral("pw"));
    calls.clear();
    const std::shared_ptr<IMGroup> group = app->AddGroup(QStringLiteral("new"));
    // "new" exists only locally and has no MSN number, so removing it asks nothing of the gateway.
    manager->RemoveGroup(*group);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(ManagerWithGateways, WithoutMakersTheLibrarysComponentsSignOnAndReportTheirFailure) {
    // Each component's server: an address of this test program where nothing listens.
    platform::Registry& registry = platform::Registry::instance();
    // Registry writes go to memory. The OnDisk guard turns disk storage back on when the test's
    // scope ends, including an early return from a failed ASSERT.
    registry.setInMemory(true);
    struct OnDisk {
        ~OnDisk() { platform::Registry::instance().setInMemory(false); }
    } onDisk;
    for (const char* component : {"Gatequill", "Gatemorrow", "Gatebramble"}) {
        // Each component gets its own key under Software\Gateways with a Host and a Port value,
        // which its gateway reads.
        platform::RegHandle key = 0;
        ASSERT_EQ(registry.CreateKey(platform::RegRoot::CurrentUser,
                                     QStringLiteral("Software\\Gateways\\") + QString::fromLatin1(component), key),
                  platform::kRegOk);
        registry.SetValue(key, QStringLiteral("Host"), {platform::kRegSz, QStringLiteral("127.0.16.1")});
        registry.SetValue(key, QStringLiteral("Port"), {platform::kRegDword, quint32(9)});
        registry.CloseKey(key);
    }
    QStringList failures;
    QObject::connect(app.get(), &IMApp::PublicNetworkConnectionFailed,
                     [&](IMNetworkType n, IMErrorCode, const QString& d) { failures << QStringLiteral("%1:").arg(n) + d; });
    // With an empty factory list, CreateManager falls back to the library's own gateway classes,
    // which the dynamic_casts then confirm.
    manager->setGatewayFactories({});
    EXPECT_TRUE(manager->CreateManager(IMNetworkTypeAOLICQ, QStringLiteral("me"), QStringLiteral("pw")));
    EXPECT_TRUE(manager->CreateManager(IMNetworkTypeMSN, QStringLiteral("me@example.org"), QStringLiteral("pw")));
    EXPECT_TRUE(manager->CreateManager(IMNetworkTypeYHO, QStringLiteral("me"), QStringLiteral("pw")));
    EXPECT_TRUE(dynamic_cast<AolGateway*>(manager->AOL.get()));
    EXPECT_TRUE(dynamic_cast<MsnGateway*>(manager->MSN.get()));
    EXPECT_TRUE(dynamic_cast<YahooGateway*>(manager->YHO.get()));
    // The components' events reach the manager's handlers through the pump.
    EXPECT_TRUE(testing_support::waitUntil([&] { return failures.size() >= 3; }, 60000)) << failures.join(u'|').toStdString();
    // The failures arrive in no fixed order. Sorting by their leading network number lines them
    // up, and only the first one's number is checked, not its text.
    failures.sort();
    ASSERT_EQ(failures.size(), 3);
    EXPECT_EQ(failures[0].section(QLatin1Char(':'), 0, 0), QStringLiteral("2"));
    EXPECT_EQ(failures[1], QStringLiteral("3:Userrname or Password Incorrect"));
    EXPECT_EQ(failures[2], QStringLiteral("4:Login Failed"));
    // Ending all networks releases the three gateways.
    manager->TerminateManager(IMNetworkTypeAll);
    EXPECT_FALSE(manager->AOL || manager->MSN || manager->YHO);
}

}  // namespace
