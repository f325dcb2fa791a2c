// The session's control of the public networks with scripted gateways: starting
// logins from the stored accounts, the requested status applied on sign-on, and
// the manager's events as the application sees them.
#include "GatewayFakes.h"
#include "QtPrinters.h"
#include "SessionFakes.h"

#include "platform/Error.h"
#include "sdk/gateway/IMAOLContact.h"
#include "sdk/gateway/IMIntegrationManager.h"
#include "sdk/gateway/IMJabberContact.h"
#include "sdk/gateway/IMMSNContact.h"
#include "sdk/gateway/IMYHOContact.h"
#include "sdk/codec/CommandNumbers.h"
#include "sdk/codec/ObjectParams.h"
#include "sdk/model/Crc32.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/IMGroup.h"
#include "sdk/model/IMSettings.h"
#include "sdk/model/IMUserProfile.h"

namespace {

using namespace session_test;

// Each test starts logged on with FUNC 0x1, which passes the compatibility check that FUNC 0 fails
// below, and with the scripted gateways installed as the manager's factories.
class PublicNetworks : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        logOn({{QStringLiteral("FUNC"), func(0x1)}});
        manager = app->IntegrationManager();
        ASSERT_TRUE(manager);
        manager->setGatewayFactories(gateways.factories());
        IMApp* a = app.get();
        QStringList& calls = gateways.log.calls;
        // The three network signals are written into the gateways' own log, so the tests see
        // gateway calls and raised events in one shared order.
        QObject::connect(a, &IMApp::PublicNetworkConnected,
                         [&calls](IMNetworkType n) { calls << QStringLiteral("PublicNetworkConnected:%1").arg(n); });
        QObject::connect(a, &IMApp::PublicNetworkConnectionFailed, [&calls](IMNetworkType n, IMErrorCode r, const QString& d) {
            calls << QStringLiteral("PublicNetworkConnectionFailed:%1:%2:").arg(n).arg(r) + d;
        });
        QObject::connect(a, &IMApp::PublicNetworkLostConnection,
                         [&calls](IMNetworkType n) { calls << QStringLiteral("PublicNetworkLostConnection:%1").arg(n); });
    }
    // Stores an account for the network with password pw; on decides whether it counts as enabled.
    void enable(IMNetworkType network, const QString& user, bool on = true) {
        app->ConnectedUserProfile()->SetPublicNetworkAccount(network, user, QStringLiteral("pw"), on);
    }
    // Only the gateways' logins and the raised events (the pump's polls are left out).
    QStringList calls() const {
        QStringList out;
        for (const QString& c : gateways.log.calls)
            if (!c.endsWith(QStringLiteral(".Poll"))) out << c;
        return out;
    }

    ScriptedGateways gateways;
    std::shared_ptr<IMIntegrationManager> manager;
};

TEST_F(PublicNetworks, ANetworkWithoutAnEnabledAccountStartsNothing) {
    // Present but its first byte 0; missing altogether; enabled but without an account.
    app->SettingsStore()->AddInternal(QStringLiteral("MSN"), QByteArray("me\0pw\0", 6));
    app->SettingsStore()->AddInternal(QStringLiteral("MSNEnabled"), QByteArray(1, '\0'));
    // YHOEnabled is 1 but no YHO account is stored, and AOL and Jabber have nothing at all.
    app->SettingsStore()->AddInternal(QStringLiteral("YHOEnabled"), QByteArray(1, '\1'));
    const struct {
        IMNetworkType network;
        const char* word;
        const char* procedure;
    } cases[] = {{IMNetworkTypeMSN, "MSN", "IMApp.ConnectMSN("},
                 {IMNetworkTypeAOLICQ, "AOL/ICQ", "IMApp.ConnectAOL("},
                 {IMNetworkTypeYHO, "YHO", "IMApp.ConnectYHO("},
                 {IMNetworkTypeJabber, "JABBER", "IMApp.ConnectJAB("}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const std::optional<platform::Error> e = failureOf([&] { app->PublicNetworkConnect(c.network, IMContactStatusOnline); });
        ASSERT_TRUE(e);
        // The description ends with each network's own word, AOL/ICQ and JABBER included, and
        // LastError is set as well.
        EXPECT_EQ(e->description(), QStringLiteral("Public network not enabled: ") + QLatin1String(c.word));
        EXPECT_EQ(app->LastError(), IMErrorCode_NetworkNotEnabled);
        EXPECT_TRUE(e->source().startsWith(QStringLiteral("IMApp.PublicNetworkConnect("))) << e->source().toStdString();
        // The source holds both the public call and the per-network procedure it reached.
        EXPECT_TRUE(e->source().contains(QLatin1String(c.procedure))) << e->source().toStdString();
    }
    EXPECT_TRUE(calls().isEmpty()) << calls().join(QLatin1Char(' ')).toStdString();
    // For all networks the same accounts are passed over silently.
    EXPECT_FALSE(app->PublicNetworkConnect(IMNetworkTypeAll, IMContactStatusOnline));
    EXPECT_FALSE(manager->Polling());
}

TEST_F(PublicNetworks, AllStartsOnlyTheEnabledAccounts) {
    enable(IMNetworkTypeAOLICQ, QStringLiteral("123456"));
    enable(IMNetworkTypeJabber, QStringLiteral("me@fennel.test"));
    enable(IMNetworkTypeYHO, QStringLiteral("yme"), false);
    // AOL and Jabber are enabled, Yahoo is stored but off, and MSN has nothing, so only the first
    // two start, Jabber before AOL.
    EXPECT_TRUE(app->PublicNetworkConnect(IMNetworkTypeAll, IMContactStatusBusy));
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("JAB.Connect:me@fennel.test:pw::1:0"),
                                    QStringLiteral("AOL.Login:123456:pw")}));
    for (const IMNetworkType n : {IMNetworkTypeMSN, IMNetworkTypeAOLICQ, IMNetworkTypeYHO, IMNetworkTypeJabber})
        EXPECT_EQ(app->PublicRequestedStatus(n), IMUserStatusBusy);
    // Starting at least one login turns polling on.
    EXPECT_TRUE(manager->Polling());
}

TEST_F(PublicNetworks, NetworksOutsideThePublicOnesAreRefusedOrIgnored) {
    const std::optional<platform::Error> e =
        failureOf([&] { app->PublicNetworkConnect(IMNetworkTypePrivate, IMContactStatusOnline); });
    ASSERT_TRUE(e);
    EXPECT_EQ(app->LastError(), IMErrorCode_Invalid_Call);
    // Private is refused with an error and Invalid_Call, while SMS and the unknown 42 simply
    // return false.
    EXPECT_FALSE(app->PublicNetworkConnect(IMNetworkTypeSMS, IMContactStatusOnline));
    EXPECT_FALSE(app->PublicNetworkConnect(IMNetworkType(42), IMContactStatusOnline));
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(PublicNetworks, AnAccountWithoutCompatibilitiesIsRefused) {
    // The new login with FUNC 0 replaces the fixture's FUNC 0x1.
    logOn({{QStringLiteral("FUNC"), func(0x0)}});
    const std::optional<platform::Error> e =
        failureOf([&] { app->PublicNetworkConnect(IMNetworkTypeJabber, IMContactStatusOnline); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->description(), QStringLiteral("Compatibilities are not allowed in this network."));
    EXPECT_EQ(app->LastError(), IMErrorCode_Not_Allowed);
}

TEST_F(PublicNetworks, TheRequestedStatusIsAppliedBeforeTheApplicationHears) {
    enable(IMNetworkTypeMSN, QStringLiteral("john doe"));
    enable(IMNetworkTypeJabber, QStringLiteral("me@fennel.test"));
    ASSERT_TRUE(app->PublicNetworkConnect(IMNetworkTypeMSN, IMContactStatusBusy));
    ASSERT_TRUE(app->PublicNetworkConnect(IMNetworkTypeJabber, IMContactStatusOnline));
    gateways.log.calls.clear();
    // MSN's Connected signal and Jabber's handler are driven by hand in place of real sign-ons.
    emit manager->Connected(IMNetworkTypeMSN);
    manager->JAB_Connected();
    // For each network, the requested status goes to the gateway before PublicNetworkConnected is
    // raised. MSN Busy becomes SetState:3, and Jabber Online becomes SetPresence:1 after
    // SetSubscriptionMode:1. The numbers after PublicNetworkConnected are the network values, 2
    // for MSN and 5 for Jabber.
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("MSN.SetState:3"), QStringLiteral("PublicNetworkConnected:2"),
                                    QStringLiteral("JAB.SetSubscriptionMode:1"), QStringLiteral("JAB.SetPresence:1"),
                                    QStringLiteral("PublicNetworkConnected:5")}));
    EXPECT_EQ(app->GetStatus(IMNetworkTypeJabber), IMUserStatusOnline);
}

TEST_F(PublicNetworks, ANetworkSignedOnWithoutARequestStaysOn) {
    // Straight through the manager, and after a request for Offline.
    manager->CreateManager(IMNetworkTypeJabber, QStringLiteral("me@fennel.test"), QStringLiteral("pw"));
    manager->JAB_Connected();
    EXPECT_EQ(app->GetStatus(IMNetworkTypeJabber), IMUserStatusOnline);
    enable(IMNetworkTypeJabber, QStringLiteral("me@fennel.test"));
    // A requested Offline is not applied on sign-on: the network reads Online and no SetPresence
    // is sent.
    ASSERT_TRUE(app->PublicNetworkConnect(IMNetworkTypeJabber, IMContactStatusOffline));
    gateways.log.calls.clear();
    manager->JAB_Connected();
    EXPECT_EQ(app->GetStatus(IMNetworkTypeJabber), IMUserStatusOnline);
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("JAB.SetSubscriptionMode:1"), QStringLiteral("PublicNetworkConnected:5")}));
}

TEST_F(PublicNetworks, AFailedLoginIsRaisedOnce) {
    emit manager->ConnectionFailed(IMNetworkTypeMSN, IMErrorCode_ServerRefused, QString());
    // The event is raised once, with network 2, error 1 and the empty detail after the last colon.
    EXPECT_EQ(calls(), QStringList{QStringLiteral("PublicNetworkConnectionFailed:2:1:")});
}

TEST_F(PublicNetworks, ALostNetworkTakesOnlyItsContactsOffTheLists) {
    enable(IMNetworkTypeJabber, QStringLiteral("me@fennel.test"));
    ASSERT_TRUE(app->PublicNetworkConnect(IMNetworkTypeJabber, IMContactStatusOnline));
    manager->JAB_Connected();
    // rose arrives through Jabber's list and lands in AllContacts.
    manager->JAB_ContactArrived2(QStringLiteral("rose@fennel.test"), QStringLiteral("Rose"), QString());
    const auto sms = std::make_shared<IMJabberContact>(manager, QStringLiteral("kept@fennel.test"));
    app->AllContacts()->Add(sms, IMNetworkTypeSMS);  // any other network stays
    ASSERT_EQ(app->AllContacts()->Count(), 2);
    const std::shared_ptr<IMContact> rose = app->AllContacts()->Item(QStringLiteral("rose@fennel.test"), IMNetworkTypeJabber);
    ASSERT_TRUE(rose);
    gateways.log.calls.clear();

    // Losing Jabber disconnects its gateway before PublicNetworkLostConnection is raised.
    manager->JAB_Disconnection(QStringLiteral("Connection closed"));
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("JAB.Disconnect"), QStringLiteral("PublicNetworkLostConnection:5")}));
    EXPECT_FALSE(app->AllContacts()->Item(QStringLiteral("rose@fennel.test"), IMNetworkTypeJabber));
    EXPECT_EQ(app->AllContacts()->Count(), 1);
    // rose also leaves the group with the empty name, the contact filed under SMS stays, and the
    // session remains up.
    EXPECT_FALSE(app->GetGroup(QString())->IsMember(rose->ID(), IMNetworkTypeJabber));
    EXPECT_TRUE(app->SessionActive());
}

TEST_F(PublicNetworks, ALossAfterTheApplicationLoggedOffLeavesFreshLists) {
    const std::shared_ptr<IMContacts> before = app->AllContactsStore();
    // The handler logs off from inside the event. Afterwards the session still has a contact
    // store, a different one from before, and nothing is written to the error log.
    QObject::connect(app.get(), &IMApp::PublicNetworkLostConnection, [this](IMNetworkType) { app->Disconnect(); });
    emit manager->Disconnected(IMNetworkTypeJabber);
    EXPECT_FALSE(app->SessionActive());
    ASSERT_TRUE(app->AllContactsStore());
    EXPECT_NE(app->AllContactsStore(), before);
    EXPECT_TRUE(errorLog().isEmpty()) << errorLog().toStdString();
}

TEST_F(PublicNetworks, AddingAContactNeedsTheSessionAndTakesItsStoredName) {
    enable(IMNetworkTypeJabber, QStringLiteral("me@fennel.test"));
    ASSERT_TRUE(app->PublicNetworkConnect(IMNetworkTypeJabber, IMContactStatusOnline));
    manager->JAB_Connected();
    // Contacts are keyed by the Crc32 of the username with seed -1. The name stored under that id
    // for type 71, the type the rename test expects for Jabber, is waiting when rose is added.
    const qint32 id = Crc32::Compute(QStringLiteral("rose@fennel.test"), -1);
    app->StoredDisplayNameReceived(71, id, QStringLiteral("Rosie"));
    QString name = QStringLiteral("rose@fennel.test");
    const std::shared_ptr<IMContact> rose = app->PublicNetworkAddContact(IMNetworkTypeJabber, name, QString());
    ASSERT_TRUE(rose);
    EXPECT_EQ(rose->DisplayName(), QStringLiteral("Rosie"));
    std::shared_ptr<IMContact> found;
    // The id finds rose under Jabber but not under MSN.
    EXPECT_TRUE(app->FindContactByInternalId(IMNetworkTypeJabber, id, found));
    EXPECT_EQ(found, rose);
    EXPECT_FALSE(app->FindContactByInternalId(IMNetworkTypeMSN, id, found));

    app->Disconnect();
    const std::optional<platform::Error> e =
        failureOf([&] { app->PublicNetworkAddContact(IMNetworkTypeJabber, name, QString()); });
    ASSERT_TRUE(e);
    // After Disconnect, adding a contact fails with NotConnected.
    EXPECT_EQ(app->LastError(), IMErrorCode_NotConnected);
}

TEST_F(PublicNetworks, ANameStoredWhileItsNetworkIsOfflineWaitsForTheContact) {
    QStringList changed;
    QObject::connect(app.get(), &IMApp::StatusChanged,
                     [&](const std::shared_ptr<IMContact>& c) { changed << (c ? c->Username() : QStringLiteral("?")); });
    // A Yahoo contact still known while Yahoo is not signed on keeps its name.
    const auto known = std::make_shared<IMYHOContact>(manager);
    // A Yahoo contact named yann, with display name yann, sits in AllContacts while Yahoo is not
    // signed on.
    known->SetUsername(QStringLiteral("yann"));
    known->iDisplayName = QStringLiteral("yann");
    app->AllContactsStore()->Add(known, IMNetworkTypeYHO);
    const qint32 id = Crc32::Compute(QStringLiteral("yann"), -1);
    // The stored name for type 61 returns the Yahoo network, yet it leaves the known contact's
    // name as it was and raises no StatusChanged.
    EXPECT_EQ(app->StoredDisplayNameReceived(61, id, QStringLiteral("Yan")), IMNetworkTypeYHO);
    EXPECT_EQ(known->DisplayName(), QStringLiteral("yann"));
    EXPECT_TRUE(changed.isEmpty()) << changed.join(QLatin1Char(' ')).toStdString();

    // Once Yahoo is on, the contact its list makes takes the stored name.
    app->AllContactsStore()->Remove(known, IMNetworkTypeYHO);
    manager->CreateManager(IMNetworkTypeYHO, QStringLiteral("me"), QStringLiteral("pw"));
    manager->YHO_YHOOnline();
    manager->YHO_YHOAddToFL(QStringLiteral("yann"), QStringLiteral("Friends"), QStringLiteral("Yann Real"));
    const std::shared_ptr<IMContact> listed = app->AllContacts()->Item(QStringLiteral("yann"), IMNetworkTypeYHO);
    ASSERT_TRUE(listed);
    // The stored Yan wins over Yann Real, the name given by the list, and still no StatusChanged
    // is raised.
    EXPECT_EQ(listed->DisplayName(), QStringLiteral("Yan"));
    EXPECT_TRUE(changed.isEmpty()) << changed.join(QLatin1Char(' ')).toStdString();
}

TEST_F(PublicNetworks, AnMsnNameIsMadeUsableInTheCallersVariable) {
    const struct {
        IMNetworkType network;
        QString given;
        QString used;
    } cases[] = {{IMNetworkTypeMSN, QStringLiteral("john doe"), QStringLiteral("john_doe")},
                 {IMNetworkTypeMSN, QStringLiteral(" a b ") + QString(130, QLatin1Char('x')),
                  QStringLiteral("_a_b_") + QString(123, QLatin1Char('x'))},
                 {IMNetworkTypeYHO, QStringLiteral("john doe"), QStringLiteral("john doe")}};  // others keep it
    for (const auto& c : cases) {
        QString name = c.given;
        // The call's outcome is ignored; only the change to the caller's variable is checked.
        failureOf([&] { app->PublicNetworkAddContact(c.network, name, QString()); });
        EXPECT_EQ(name, c.used);
    }
}

TEST_F(PublicNetworks, ANameGivenWhileLoggedOffIsRefusedAndNothingIsSent) {
    const auto contact = std::make_shared<IMJabberContact>(manager, QStringLiteral("rose@fennel.test"));
    app->Disconnect();
    const qsizetype adds = server().paramsOf(SessionCommands::CmdAddObject).size();
    const std::optional<platform::Error> e = failureOf([&] { app->SetRenamed(*contact); });
    ASSERT_TRUE(e);
    // While logged off, SetRenamed fails with Globals::kObjectNotSet and no AddObject is sent.
    EXPECT_EQ(e->number(), Globals::kObjectNotSet);
    EXPECT_EQ(server().paramsOf(SessionCommands::CmdAddObject).size(), adds);
    // Passed on unchanged: the session adds no trail of its own, here or for a request.
    EXPECT_FALSE(e->source().contains(QStringLiteral("IMApp.SetRenamed"))) << e->source().toStdString();
    const std::optional<platform::Error> asked = failureOf([&] { app->RaiseAuthorizationRequest(*contact); });
    ASSERT_TRUE(asked);
    // RaiseAuthorizationRequest fails with NotConnected, and its source also has no IMApp entry.
    EXPECT_EQ(asked->number(), IMErrorCode_NotConnected);
    EXPECT_FALSE(asked->source().contains(QStringLiteral("IMApp.RaiseAuthorizationRequest"))) << asked->source().toStdString();
}

TEST_F(PublicNetworks, ANameGivenToAContactIsRenamedOnTheServerUnderItsNetworksObjectType) {
    // named sets the username and hands the contact back as IMContactInterface, so that all rows
    // share one type.
    const auto named = [this](std::shared_ptr<PublicNetworkContact> c, const QString& name) {
        c->SetUsername(name);
        return std::shared_ptr<IMContactInterface>(c);
    };
    // Each row pairs a contact with the object type its rename should carry: 50 for an AOL screen
    // name, 52 for an all-digit AOL name, 51 for MSN, 61 for Yahoo and 71 for Jabber.
    const struct {
        std::shared_ptr<IMContactInterface> contact;
        qint16 type;
    } cases[] = {{named(std::make_shared<IMAOLContact>(manager), QStringLiteral("aimname")), 50},
                 {named(std::make_shared<IMAOLContact>(manager), QStringLiteral("123456")), 52},  // an ICQ number
                 {named(std::make_shared<IMMSNContact>(manager), QStringLiteral("ann@example.com")), 51},
                 {named(std::make_shared<IMYHOContact>(manager), QStringLiteral("yann")), 61},
                 {std::make_shared<IMJabberContact>(manager, QStringLiteral("rose@fennel.test")), 71}};
    for (const auto& c : cases) {
        // The id is the Crc32 of the username with seed -1, the same key the old name is stored
        // under.
        const qint32 id = Crc32::Compute(c.contact->Username(), -1);
        app->StoredDisplayNameReceived(c.type, id, QStringLiteral("Old"));  // known: renamed, not added
        // Changing the display name sends a rename carrying the network's type, the id and the new
        // text.
        c.contact->setDisplayName(QStringLiteral("New"));
        const QList<QByteArray> renames = server().paramsOf(SessionCommands::CmdRenameObject);
        ASSERT_FALSE(renames.isEmpty()) << c.contact->Username().toStdString();
        const RenameObjectParams sent = RenameObjectParams::parse(renames.last());
        EXPECT_EQ(sent.type, c.type) << c.contact->Username().toStdString();
        EXPECT_EQ(sent.id, id);
        EXPECT_EQ(sent.text, QStringLiteral("New"));
    }
}

TEST_F(PublicNetworks, AFailingMessageHandlerIsReportedAndTheGatewayGoesOn) {
    const auto contact = std::make_shared<IMJabberContact>(manager, QStringLiteral("rose@fennel.test"));
    // Typing is set first so that its reset after a message can be checked.
    contact->SetTyping(true);
    QObject::connect(app.get(), &IMApp::MessageReceived,
                     [](auto, const QString&, bool, auto) { throw Globals::RuntimeError(Globals::kObjectNotSet); });
    // The handler's throw is caught inside the call: typing is cleared, the error is logged under
    // IMApp.iIntegrationManager_MsgReceived, and nothing reaches the caller.
    EXPECT_NO_THROW(app->iIntegrationManager_MsgReceived(*contact, QStringLiteral("hi")));
    EXPECT_FALSE(contact->IsItTyping());
    EXPECT_TRUE(errorLog().contains(QStringLiteral("IMApp.iIntegrationManager_MsgReceived"))) << errorLog().toStdString();
}

}  // namespace
