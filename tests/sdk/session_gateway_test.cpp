// The gateway manager as a session with scripted gateways sees it: own status per
// network, ending networks, the poll timer, the web server lookup.
#include "GatewayFakes.h"
#include "SessionFakes.h"

#include "sdk/gateway/IMIntegrationManager.h"
#include "sdk/model/IMContacts.h"
#include "sdk/codec/StatusParams.h"

namespace {

using namespace session_test;

// Every test starts logged on with the session's own manager; the gateways are the fakes that
// signOnAll installs.
class GatewayManager : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        logOn();
        manager = app->IntegrationManager();
        ASSERT_TRUE(manager);
    }
    // All four networks signed on with the given own status.
    void signOnAll(IMUserStatus status = IMUserStatusOnline) {
        // The fakes write each call into log as a string, and the tests compare against that list.
        manager->AOL = std::make_shared<FakeAol>(log);
        manager->MSN = std::make_shared<FakeMsn>(log);
        manager->YHO = std::make_shared<FakeYahoo>(log);
        manager->JAB = std::make_shared<FakeJabber>(log);
        // The flags and statuses are set directly, so no login call appears in the log before the
        // tests' own calls.
        manager->bAOLOnline = manager->bMSNOnline = manager->bYHOOnline = manager->bJABOnline = true;
        manager->AOLStatus = manager->MSNStatus = manager->YHOStatus = manager->JABStatus = status;
    }
    GatewayLog log;
    std::shared_ptr<IMIntegrationManager> manager;
};

TEST_F(GatewayManager, OwnStatusCountsOnlyWhileTheNetworkIsOnline) {
    manager->MSNStatus = IMUserStatusBusy;
    // A stored Busy counts for nothing until bMSNOnline is set.
    EXPECT_EQ(manager->GetStatus(IMNetworkTypeMSN), IMUserStatusOffline);
    manager->bMSNOnline = true;
    EXPECT_EQ(manager->GetStatus(IMNetworkTypeMSN), IMUserStatusBusy);
    // For a gateway network, the session's GetStatus returns the manager's answer.
    EXPECT_EQ(app->GetStatus(IMNetworkTypeMSN), IMUserStatusBusy);
    // SMS reads Online while Private and All read Offline; none of them is tied to an online flag
    // here.
    EXPECT_EQ(manager->GetStatus(IMNetworkTypeSMS), IMUserStatusOnline);
    EXPECT_EQ(manager->GetStatus(IMNetworkTypePrivate), IMUserStatusOffline);
    EXPECT_EQ(manager->GetStatus(IMNetworkTypeAll), IMUserStatusOffline);
}

TEST_F(GatewayManager, StatusIsTranslatedForEachGateway) {
    signOnAll();
    manager->m_szAOLUserName = QStringLiteral("123456");
    // A single call for All reaches the gateways in the order MSN, Jabber, Yahoo, AOL, each with
    // its own value for Busy. The numeric AOL user name makes AOL take the ICQ call.
    manager->SetStatus(IMNetworkTypeAll, IMUserStatusBusy);
    EXPECT_EQ(log.calls, (QStringList{QStringLiteral("MSN.SetState:3"), QStringLiteral("JAB.SetPresence:4"),
                                      QStringLiteral("YHO.SetState:2"), QStringLiteral("AOL.SetICQStatus:17")}));

    // An AIM screen name gets an away message instead; other statuses map on.
    const struct {
        IMUserStatus status;
        const char* aim;
    } aim[] = {{IMUserStatusBusy, "AOL.SetAwayMessage:I'm Busy"}, {IMUserStatusNotAvailable, "AOL.SetAwayMessage:I'm Busy"},
               {IMUserStatusInvisible, "AOL.GoInvisible"}, {IMUserStatusOnline, "AOL.SetIdle:0"},
               {IMUserStatus(100), "AOL.SetIdle:300"}};
    // With a screen name instead of a number, AOL gets the AIM calls: Busy and NotAvailable share
    // the same away message, and the unknown 100 becomes SetIdle:300.
    manager->m_szAOLUserName = QStringLiteral("screen name");
    for (const auto& c : aim) {
        log.calls.clear();
        manager->SetStatus(IMNetworkTypeAOLICQ, c.status);
        EXPECT_EQ(log.calls, QStringList{QString::fromUtf8(c.aim)});
        // Whatever call is made, AOLStatus keeps the requested status, including 100.
        EXPECT_EQ(manager->AOLStatus, c.status);
    }

    // Jabber keeps any value and has no call for unknown ones.
    log.calls.clear();
    manager->SetStatus(IMNetworkTypeJabber, IMUserStatus(100));
    EXPECT_TRUE(log.calls.isEmpty());
    EXPECT_EQ(manager->JABStatus, 100);
}

TEST_F(GatewayManager, OfflineEndsThatNetworkAndTheSessionAsks) {
    signOnAll();
    // Invisible on Yahoo only changes that gateway's state, and the session stays up.
    app->SetStatus(IMUserStatusInvisible, IMNetworkTypeYHO);
    EXPECT_EQ(log.calls.last(), QStringLiteral("YHO.SetState:12"));
    EXPECT_TRUE(app->SessionActive());

    log.calls.clear();
    app->SetStatus(IMUserStatusOffline, IMNetworkTypeMSN);
    // MSN logs out first, before the rest are ended.
    EXPECT_EQ(log.calls.first(), QStringLiteral("MSN.Logout"));
    // Offline on any network ends the whole session, the other gateways with it.
    EXPECT_FALSE(app->SessionActive());
    EXPECT_TRUE(log.calls.contains(QStringLiteral("AOL.Logout")));
    EXPECT_TRUE(log.calls.contains(QStringLiteral("JAB.Disconnect")));
    // All four gateway pointers are cleared along with the session.
    EXPECT_FALSE(manager->AOL || manager->MSN || manager->YHO || manager->JAB);
}

TEST_F(GatewayManager, StatusForAllReachesOnlyEnabledNetworksThatAreOnline) {
    logOn({{QStringLiteral("FUNC"), func(0x1)}});
    // The manager is fetched again after the new login with FUNC 0x1.
    manager = app->IntegrationManager();
    const std::shared_ptr<IMUserProfile> profile = app->ConnectedUserProfile();
    profile->SetPublicNetworkAccount(IMNetworkTypeAOLICQ, QStringLiteral("123456"), QStringLiteral("pw"), true);
    profile->SetPublicNetworkAccount(IMNetworkTypeYHO, QStringLiteral("me"), QStringLiteral("pw"), false);
    signOnAll();
    manager->m_szAOLUserName = QStringLiteral("123456");
    // For All, the server is sent status 5 and only AOL gets a gateway call, since Yahoo's account
    // is disabled and MSN and Jabber have none.
    app->SetStatus(IMUserStatusNotAvailable, IMNetworkTypeAll);
    EXPECT_EQ(StatusParams::parse(server().paramsOf(SessionCommands::CmdSetStatus).last()).status, 5);
    EXPECT_EQ(log.calls, QStringList{QStringLiteral("AOL.SetICQStatus:5")});
    EXPECT_EQ(app->GetStatus(IMNetworkTypeAOLICQ), IMUserStatusNotAvailable);
    // Yahoo keeps Online even though it is flagged online, because its account is off.
    EXPECT_EQ(app->GetStatus(IMNetworkTypeYHO), IMUserStatusOnline);
}

TEST_F(GatewayManager, TerminatingAllEndsEachNetworkInOrderSkippingFailedLogouts) {
    signOnAll(IMUserStatusBusy);
    // bYHOFailed makes termination skip YHO.Logout; Yahoo is still cleared and reads Offline
    // below.
    manager->bYHOFailed = true;
    manager->TerminateManager(IMNetworkTypeAll);
    EXPECT_EQ(log.calls, (QStringList{QStringLiteral("AOL.Logout"), QStringLiteral("MSN.Logout"),
                                      QStringLiteral("JAB.Disconnect")}));
    EXPECT_FALSE(manager->AOL || manager->MSN || manager->YHO || manager->JAB);
    for (const IMNetworkType n : {IMNetworkTypeAOLICQ, IMNetworkTypeMSN, IMNetworkTypeYHO, IMNetworkTypeJabber})
        EXPECT_EQ(manager->GetStatus(n), IMUserStatusOffline);
    // Ending Jabber leaves bJABClosing set.
    EXPECT_TRUE(manager->bJABClosing);
    // Networks without a gateway only have their state reset.
    log.calls.clear();
    manager->TerminateManager(IMNetworkTypeAll);
    // With no gateways left, ending All again, or ending the unknown network 42, makes no calls.
    manager->TerminateManager(IMNetworkType(42));
    EXPECT_TRUE(log.calls.isEmpty());
}

// A bare contact that answers only with its name, id and network, which is enough for the contact
// lists to file it and find it.
class ListedContact : public IMContactInterface {
public:
    ListedContact(QString name, qint32 id, IMNetworkType net) : m_name(std::move(name)), m_id(id), m_net(net) {}
    QString Username() const override { return m_name; }
    qint32 ID() const override { return m_id; }
    IMNetworkType NetworkType() const override { return m_net; }

private:
    QString m_name;
    qint32 m_id;
    IMNetworkType m_net;
};

TEST_F(GatewayManager, EndingANetworkTakesItsContactsOffTheLists) {
    const std::shared_ptr<IMContacts> all = app->AllContactsStore();
    const std::shared_ptr<IMContacts> mine = app->MyContactsStore();
    const auto msnA = std::make_shared<ListedContact>(QStringLiteral("a@msn"), 1, IMNetworkTypeMSN);
    const auto msnB = std::make_shared<ListedContact>(QStringLiteral("b@msn"), 2, IMNetworkTypeMSN);
    const auto yahoo = std::make_shared<ListedContact>(QStringLiteral("c"), 3, IMNetworkTypeYHO);
    for (const auto& c : {msnA, msnB, yahoo}) {
        all->Add(c, c->NetworkType());
        mine->Add(c, c->NetworkType());
    }

    // After a loss only AllContacts lets them go.
    manager->CleanContacts(IMNetworkTypeMSN);
    EXPECT_EQ(all->Count(), 1);
    EXPECT_EQ(mine->Count(), 3);
    EXPECT_FALSE(all->Item(QStringLiteral("a@msn"), IMNetworkTypeMSN));
    EXPECT_TRUE(all->Item(QStringLiteral("c"), IMNetworkTypeYHO));

    // Ending a network takes them from both.
    manager->TerminateManager(IMNetworkTypeYHO);
    EXPECT_EQ(all->Count(), 0);
    EXPECT_EQ(mine->Count(), 2);
    EXPECT_FALSE(mine->Item(QStringLiteral("c"), IMNetworkTypeYHO));
}

TEST_F(GatewayManager, NothingIsCleanedWhileTheSessionIsLoggedOff) {
    const auto contact = std::make_shared<ListedContact>(QStringLiteral("a@msn"), 1, IMNetworkTypeMSN);
    app->AllContactsStore()->Add(contact, IMNetworkTypeMSN);
    // With the session marked inactive, CleanNetwork leaves the MSN contact in place.
    app->setSessionActive(false);
    manager->CleanNetwork(IMNetworkTypeMSN);
    EXPECT_EQ(app->AllContactsStore()->Count(), 1);
}

TEST_F(GatewayManager, WebServerLookupKeepsOnlyTheNameItWaitsFor) {
    manager->sWebSolver = QStringLiteral("web.example.org");
    // A reply named error and a reply for another host are both ignored, so WebServerIP stays 0
    // until the name in sWebSolver resolves.
    manager->HostResolved(QStringLiteral("error"), 0);
    manager->HostResolved(QStringLiteral("other.example.org"), 0x04030201u);
    EXPECT_EQ(app->WebServerIP(), 0u);
    manager->HostResolved(QStringLiteral("web.example.org"), 0x04030201u);
    EXPECT_EQ(app->WebServerIP(), 0x04030201u);
}

TEST_F(GatewayManager, CleanUpEndsEveryNetworkAndTheSessionDropsTheManager) {
    signOnAll();
    std::weak_ptr<IMIntegrationManager> weak = manager;
    // The test keeps only a weak reference, so that the manager's release can be observed.
    manager.reset();
    server().lose();
    // Losing the server ends all four gateways in the order AOL, MSN, Yahoo, Jabber.
    EXPECT_EQ(log.calls, (QStringList{QStringLiteral("AOL.Logout"), QStringLiteral("MSN.Logout"),
                                      QStringLiteral("YHO.Logout"), QStringLiteral("JAB.Disconnect")}));
    EXPECT_FALSE(app->IntegrationManager());
    // The release is waited for rather than checked at once.
    EXPECT_TRUE(testing_support::waitUntil([&] { return weak.expired(); }));
}

}  // namespace
