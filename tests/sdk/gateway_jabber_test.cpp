// Jabber through the gateway manager with a scripted gateway: the gateway's
// events as the session sees them, and what a Jabber contact sends.
#include "GatewayFakes.h"
#include "SessionFakes.h"

#include "sdk/codec/CommandNumbers.h"
#include "sdk/codec/LogRecord.h"
#include "sdk/codec/ObjectParams.h"
#include "sdk/session/ContactFolders.h"
#include "sdk/gateway/IMJabberContact.h"
#include "sdk/model/Crc32.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/IMGroup.h"
#include "sdk/model/IMSettings.h"
#include "sdk/model/IMUserProfile.h"

namespace {

using namespace session_test;

const QString kAlice = QStringLiteral("alice@example.org");

class JabberThroughManager : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        // Signs on with FUNC 0x1, so the chat tests below must add the voice and video bits before
        // those calls succeed.
        logOn({{QStringLiteral("REC"), {}}, {QStringLiteral("FUNC"), func(0x1)}});
        manager = app->IntegrationManager();
        ASSERT_TRUE(manager);
        // The scripted factories must be installed before CreateManager, or the manager would
        // build a gateway that the tests cannot record or script.
        manager->setGatewayFactories(gw.factories());
        IMApp* a = app.get();
        // Falls back to "?" when a signal carries a null contact, so a null shows in the events
        // instead of crashing.
        const auto name = [](const std::shared_ptr<IMContact>& c) { return c ? c->Username() : QStringLiteral("?"); };
        QObject::connect(a, &IMApp::ContactReceivedToMyContacts, [=, this](auto c) { events << "Mine:" + name(c); });
        QObject::connect(a, &IMApp::ContactReceivedToGroup,
                         [=, this](auto c, const QString& g) { events << "Group:" + name(c) + ":" + g; });
        QObject::connect(a, &IMApp::StatusChanged, [=, this](auto c) { events << "Status:" + name(c); });
        // Messages received while offline get an ":offline" suffix in the event text.
        QObject::connect(a, &IMApp::MessageReceived, [=, this](auto c, const QString& m, bool off, auto) {
            events << "Msg:" + name(c) + ":" + m + (off ? ":offline" : "");
        });
        QObject::connect(a, &IMApp::IsTypingReceived, [=, this](auto c, bool t) {
            events << "Typing:" + name(c) + (t ? ":1" : ":0");
        });
        QObject::connect(a, &IMApp::PublicNetworkConnectionFailed, [this](IMNetworkType n, IMErrorCode r, const QString& d) {
            events << QStringLiteral("Failed:%1:%2:").arg(n).arg(r) + d;
        });
        QObject::connect(a, &IMApp::PublicNetworkContactListCompleted,
                         [this](IMNetworkType n) { events << QStringLiteral("ListDone:%1").arg(n); });
        QObject::connect(a, &IMApp::AuthorizationRequestReceived, [=, this](auto c) { events << "Auth:" + name(c); });
        QObject::connect(manager.get(), &IMIntegrationManager::Connected,
                         [this](IMNetworkType n) { events << QStringLiteral("Connected:%1").arg(n); });
        QObject::connect(manager.get(), &IMIntegrationManager::Disconnected,
                         [this](IMNetworkType n) { events << QStringLiteral("Disconnected:%1").arg(n); });
        // Creation makes calls of its own; clearing them leaves each test only the calls it
        // causes.
        manager->CreateManager(IMNetworkTypeJabber, QStringLiteral("me@example.org"), QStringLiteral("pw"));
        calls.clear();
    }
    void signOn(bool requireAuthorization = false) {
        // The profile account is rewritten before each JAB_Connected, because sign-on reads the
        // authorization flag to pick the subscription mode.
        app->ConnectedUserProfile()->SetPublicNetworkAccount(IMNetworkTypeJabber, QStringLiteral("me@example.org"),
                                                             QStringLiteral("pw"), true, requireAuthorization);
        manager->JAB_Connected();
    }
    std::shared_ptr<IMJabberContact> jabber(const QString& name) {
        // Returns null when the contact is missing or is not a Jabber contact.
        return std::dynamic_pointer_cast<IMJabberContact>(app->AllContactsStore()->ItemInterface(name, IMNetworkTypeJabber));
    }
    template <typename F>
    IMErrorCode failure(F&& call) {
        // Runs the call, maps a thrown error to its number, and returns IMErrorCode_OK when
        // nothing is thrown.
        const std::optional<platform::Error> e = failureOf(std::forward<F>(call));
        return e ? IMErrorCode(e->number()) : IMErrorCode_OK;
    }

    ScriptedGateways gw;
    // A reference into the scripted log, so clearing it here clears what the gateways recorded.
    QStringList& calls = gw.log.calls;
    QStringList events;
    std::shared_ptr<IMIntegrationManager> manager;
};

TEST_F(JabberThroughManager, SignOnSetsTheSubscriptionModeFromTheProfile) {
    signOn(true);
    // Requiring authorization gives subscription mode 0; signing on again without it gives mode 1.
    EXPECT_EQ(calls, QStringList{QStringLiteral("JAB.SetSubscriptionMode:0")});
    EXPECT_EQ(events, QStringList{QStringLiteral("Connected:5")});
    EXPECT_EQ(manager->GetStatus(IMNetworkTypeJabber), IMUserStatusOnline);
    calls.clear();
    signOn(false);
    EXPECT_EQ(calls, QStringList{QStringLiteral("JAB.SetSubscriptionMode:1")});
}

TEST_F(JabberThroughManager, RosterEntriesAnnounceTheContactEveryTime) {
    signOn();
    events.clear();
    // Every roster entry announces the contact, even a repeat. The entry's group is ignored, so
    // the contact goes to the root group, shown as the empty name after "Group:".
    manager->JAB_ContactArrived2(kAlice, QStringLiteral("Alice"), QStringLiteral("Friends"));
    manager->JAB_ContactArrived(kAlice);
    manager->JAB_ContactListCompleted();
    const QStringList once{"Mine:" + kAlice, "Group:" + kAlice + ":"};
    EXPECT_EQ(events, once + once + QStringList{QStringLiteral("ListDone:5")});
    ASSERT_TRUE(jabber(kAlice));
    // Only the entry with a name changes a known contact's name.
    EXPECT_EQ(jabber(kAlice)->DisplayName(), QStringLiteral("Alice"));
    // An empty group argument does not stop the name change.
    manager->JAB_ContactArrived2(kAlice, QStringLiteral("Ally"), QString());
    EXPECT_EQ(jabber(kAlice)->DisplayName(), QStringLiteral("Ally"));
    EXPECT_TRUE(app->MyContactsStore()->Item2(kAlice, IMNetworkTypeJabber));
    EXPECT_TRUE(jabber(kAlice)->InGroup(QString()));
    // The group of the entry is not used.
    EXPECT_FALSE(app->GetGroup(QStringLiteral("Friends")));
}

TEST_F(JabberThroughManager, PresenceOfKnownContactsOnlyAndOnlyWhenItChanges) {
    signOn();
    // A status for a contact that is not known creates nothing.
    manager->JAB_ContactStatusChange(kAlice, 1);
    EXPECT_FALSE(app->AllContactsStore()->Item2(kAlice, IMNetworkTypeJabber));
    manager->JAB_ContactArrived2(kAlice, QStringLiteral("Alice"), QString());
    events.clear();
    // The repeated code 4 raises a single status event.
    manager->JAB_ContactStatusChange(kAlice, 4);
    manager->JAB_ContactStatusChange(kAlice, 4);
    EXPECT_EQ(events, QStringList{"Status:" + kAlice});
    EXPECT_EQ(jabber(kAlice)->Status(), IMContactStatusBusy);
}

TEST_F(JabberThroughManager, MessageFromAStrangerListsItInAllContactsOnly) {
    signOn();
    events.clear();
    // In the shown expectations a second argument of 0 reports typing and 1 reports that it
    // stopped.
    manager->JAB_UserIsTyping2(kAlice, 0);
    // The message text is passed on as received, tags and CRLF included.
    manager->JAB_MessageReceived(kAlice, QStringLiteral("hi <b>there</b>\r\n"));
    EXPECT_EQ(events, (QStringList{"Typing:" + kAlice + ":1", "Msg:" + kAlice + ":hi <b>there</b>\r\n"}));
    EXPECT_TRUE(app->AllContactsStore()->Item2(kAlice, IMNetworkTypeJabber));
    EXPECT_FALSE(app->MyContactsStore()->Item2(kAlice, IMNetworkTypeJabber));
    // Received messages are not logged on the server.
    EXPECT_TRUE(server().paramsOf(SessionCommands::CmdSaveToLog).isEmpty());
}

TEST_F(JabberThroughManager, TypingIsRaisedOnlyWhenItChanges) {
    signOn();
    manager->JAB_ContactArrived2(kAlice, QStringLiteral("Alice"), QString());
    events.clear();
    // The one-argument form starts typing. The 0 that follows changes nothing, and only the 1
    // raises the end.
    manager->JAB_UserIsTyping(kAlice);
    manager->JAB_UserIsTyping2(kAlice, 0);
    manager->JAB_UserIsTyping2(kAlice, 0);
    manager->JAB_UserIsTyping2(kAlice, 1);
    EXPECT_EQ(events, (QStringList{"Typing:" + kAlice + ":1", "Typing:" + kAlice + ":0"}));
    // A message ends the typing without a notice of its own.
    manager->JAB_UserIsTyping2(kAlice, 0);
    // The message clears the typing state without raising a typing event.
    manager->JAB_MessageReceived(kAlice, QStringLiteral("x"));
    EXPECT_FALSE(jabber(kAlice)->IsItTyping());
}

TEST_F(JabberThroughManager, DisconnectionBeforeSignOnIsAWrongPassword) {
    // Before sign-on, a disconnection is reported as a failed sign-on with the password text.
    manager->JAB_Disconnection(QStringLiteral("not-authorized"));
    EXPECT_EQ(events, QStringList{QStringLiteral("Failed:5:1:User name or password incorrect")});
    // The gateway stays until it is ended or replaced.
    EXPECT_TRUE(manager->JAB);
}

TEST_F(JabberThroughManager, LossTakesOnlyJabberContactsAndEndingRaisesNothing) {
    signOn();
    manager->JAB_ContactArrived2(kAlice, QStringLiteral("Alice"), QString());
    events.clear();
    // After sign-on, the same report is a lost connection: the gateway gets Disconnect and is
    // released, and the network's contacts go.
    manager->JAB_Disconnection(QStringLiteral("socket closed"));
    EXPECT_EQ(events, QStringList{QStringLiteral("Disconnected:5")});
    EXPECT_FALSE(manager->JAB);
    EXPECT_EQ(calls.last(), QStringLiteral("JAB.Disconnect"));
    EXPECT_FALSE(app->AllContactsStore()->Item2(kAlice, IMNetworkTypeJabber));
    // Group membership is looked up by the contact's ID, which is the CRC of "JAB_" followed by
    // the address.
    EXPECT_FALSE(app->IsUserInGroup(IMNetworkTypeJabber, Crc32::Compute("JAB_" + kAlice, -1), QString()));

    // Ended by the user: the gateway's late report is ignored.
    manager->CreateManager(IMNetworkTypeJabber, QStringLiteral("me@example.org"), QStringLiteral("pw"));
    signOn();
    events.clear();
    manager->TerminateManager(IMNetworkTypeJabber);
    // Once TerminateManager has run, a late disconnection raises no event.
    manager->JAB_Disconnection(QString());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(JabberThroughManager, SubscriptionRequestAsksOnlyWhenTheProfileRequiresIt) {
    signOn(true);
    calls.clear();
    // Because the profile requires authorization, the user is asked and nothing is sent.
    manager->JAB_SubscriptionRequest(kAlice);
    EXPECT_EQ(events.last(), "Auth:" + kAlice);
    EXPECT_TRUE(calls.isEmpty());

    signOn(false);
    calls.clear();
    events.clear();
    const QString bob = QStringLiteral("bob@example.org");
    // Without that requirement the request is accepted at once: the sender is subscribed back and
    // placed in the root group of MyContacts.
    manager->JAB_SubscriptionRequest(bob);
    EXPECT_EQ(calls, QStringList{"JAB.Subscribe:" + bob});
    EXPECT_TRUE(app->MyContactsStore()->Item2(bob, IMNetworkTypeJabber));
    EXPECT_TRUE(jabber(bob)->InGroup(QString()));
}

TEST_F(JabberThroughManager, LongMessagesGoOutInLoggedPieces) {
    signOn();
    manager->JAB_ContactArrived2(kAlice, QStringLiteral("Alice"), QString());
    calls.clear();
    // The 2501 characters are cut at the blank, which is dropped. The 1500 b's then split into
    // 1024 + 476.
    const QString text = QString(1000, QLatin1Char('a')) + QLatin1Char(' ') + QString(1500, QLatin1Char('b'));
    jabber(kAlice)->SendMessage(text);
    const QStringList expected{"JAB.SendMessage:" + kAlice + ":" + QString(1000, QLatin1Char('a')),
                               "JAB.SendMessage:" + kAlice + ":" + QString(1024, QLatin1Char('b')),
                               "JAB.SendMessage:" + kAlice + ":" + QString(476, QLatin1Char('b'))};
    EXPECT_EQ(calls, expected);
    const QList<QByteArray> logs = server().paramsOf(SessionCommands::CmdSaveToLog);
    // One log command is saved per piece sent.
    ASSERT_EQ(logs.size(), 3);
    const LogRecord last = LogRecord::parse(logs.last());
    EXPECT_EQ(last.kind, 171);
    EXPECT_EQ(last.what, QStringLiteral("Message Sent"));
    EXPECT_EQ(last.direction, 1);
    EXPECT_EQ(last.contactId, jabber(kAlice)->ID());
}

TEST_F(JabberThroughManager, ContactRefusesWhatJabberCannotDo) {
    manager->JAB_ContactArrived2(kAlice, QStringLiteral("Alice"), QString());
    const std::shared_ptr<IMJabberContact> alice = jabber(kAlice);
    // Offline: nothing reaches the gateway.
    EXPECT_EQ(failure([&] { alice->SendMessage(QStringLiteral("x")); }), IMErrorCode_NotConnected);
    EXPECT_EQ(failure([&] { alice->SendIsTyping(true); }), IMErrorCode_NotConnected);
    EXPECT_EQ(failure([&] { alice->AddContact(); }), IMErrorCode_NotConnected);
    EXPECT_EQ(failure([&] { alice->MoveToGroup(QStringLiteral("x")); }), IMErrorCode_NotConnected);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(app->LastError(), IMErrorCode_NotConnected);

    signOn();
    calls.clear();
    // Once signed on, group moves, copies, detail updates and removal from a named group are
    // refused, because Jabber keeps no such groups.
    EXPECT_EQ(failure([&] { alice->MoveToGroup(QStringLiteral("x")); }), IMErrorCode_Invalid_Call);
    EXPECT_EQ(failure([&] { alice->CopyToGroup(QStringLiteral("x")); }), IMErrorCode_Invalid_Call);
    EXPECT_EQ(failure([&] { alice->UpdateContactInfo(); }), IMErrorCode_Invalid_Call);
    EXPECT_EQ(failure([&] { alice->RemoveContact(QStringLiteral("x")); }), IMErrorCode_Invalid_Call);
    EXPECT_TRUE(calls.isEmpty());
    alice->SendIsTyping(true);
    alice->SendIsTyping(false);
    // true goes out as 0 and false as 1, the same coding as on receipt.
    EXPECT_EQ(calls, (QStringList{"JAB.SendTyping:" + kAlice + ":0", "JAB.SendTyping:" + kAlice + ":1"}));

    // Removal: roster, root group and MyContacts; AllContacts keeps it.
    calls.clear();
    // Only the all-groups form of removal is accepted; it removes the contact from the roster.
    alice->RemoveContact(QString::fromLatin1(kAllGroups));
    EXPECT_EQ(calls, QStringList{"JAB.RemoveContact:" + kAlice});
    EXPECT_FALSE(alice->InGroup(QString()));
    EXPECT_FALSE(alice->InMyContacts());
    EXPECT_TRUE(alice->InAllContacts());
    // Once off the list, a move fails with ContactNotInList instead of Invalid_Call.
    EXPECT_EQ(failure([&] { alice->MoveToGroup(QStringLiteral("x")); }), IMErrorCode_ContactNotInList);
}

TEST_F(JabberThroughManager, AFailingHandlerIsReportedAndThePumpGoesOn) {
    // A roster entry without a name needs the root group, which does not exist yet.
    gw.jab->script << [this] { manager->JAB_ContactArrived(kAlice); };
    // At least two polls prove the timer kept running after the failure.
    EXPECT_TRUE(testing_support::waitUntil([&] { return calls.count(QStringLiteral("JAB.Poll")) >= 2; }));
    EXPECT_EQ(errorLog().count(QStringLiteral("IMIntegrationManager.myTimer_Timer")), 1);
    EXPECT_TRUE(manager->Polling());
}

TEST_F(JabberThroughManager, ChatAddressesNeedTheFeatureAndGoToTheContact) {
    manager->JAB_ContactArrived2(kAlice, QStringLiteral("Alice"), QString());
    const std::shared_ptr<IMJabberContact> alice = jabber(kAlice);
    EXPECT_EQ(failure([&] { alice->VoiceChat(); }), IMErrorCode_NotConnected);
    signOn();
    // Signed on but without the feature bits, the chat calls are refused.
    EXPECT_EQ(failure([&] { alice->VoiceChat(); }), IMErrorCode_Not_Allowed);
    EXPECT_EQ(failure([&] { alice->VideoChat(); }), IMErrorCode_Not_Allowed);

    // Voice (0x40) and video (0x100) for the user.
    app->SettingsStore()->Add(QStringLiteral("FUNC"), func(0x141));
    calls.clear();
    const QString own = alice->VoiceChat();
    EXPECT_TRUE(own.contains(QStringLiteral("/vc/ac.html?mid=me_example_org"), Qt::CaseInsensitive));
    ASSERT_EQ(calls.size(), 1);
    // The contact gets the same room with the two ids exchanged.
    const QString room = own.mid(own.indexOf(QStringLiteral("&r=")));
    EXPECT_TRUE(calls[0].startsWith("JAB.SendMessage:" + kAlice + ":"));
    EXPECT_TRUE(calls[0].contains(QStringLiteral("?mid=alice_example_org"), Qt::CaseInsensitive));
    EXPECT_TRUE(calls[0].contains(room));
    EXPECT_TRUE(alice->VideoChat().contains(QStringLiteral("/vc/vc.html?mid=")));
}

TEST_F(JabberThroughManager, AGivenNameIsStoredOnTheServerAndAppliedAgain) {
    signOn();
    // The root id set here becomes the parent of the stored name.
    app->Folders().setRootId(500);
    manager->JAB_ContactArrived2(kAlice, QStringLiteral("Alice"), QString());
    jabber(kAlice)->setDisplayName(QStringLiteral("Ali"));
    // The first rename adds a type-71 object under the root, and the second renames that same
    // object, so exactly one add is expected.
    jabber(kAlice)->setDisplayName(QStringLiteral("Al"));
    QList<QByteArray> added;
    for (const QByteArray& p : server().paramsOf(SessionCommands::CmdAddObject))
        if (AddObjectParams::parse(p).type == 71) added << p;
    ASSERT_EQ(added.size(), 1);
    const AddObjectParams a = AddObjectParams::parse(added[0]);
    EXPECT_EQ(a.parentId, 500);
    EXPECT_EQ(a.type, 71);
    EXPECT_EQ(a.text, QStringLiteral("Ali"));
    const QList<QByteArray> renamed = server().paramsOf(SessionCommands::CmdRenameObject);
    ASSERT_EQ(renamed.size(), 1);
    EXPECT_EQ(RenameObjectParams::parse(renamed[0]).text, QStringLiteral("Al"));
    EXPECT_EQ(RenameObjectParams::parse(renamed[0]).id, a.id);

    // The next time the contact is made, the stored name comes with it.
    manager->TerminateManager(IMNetworkTypeJabber);
    manager->CreateManager(IMNetworkTypeJabber, QStringLiteral("me@example.org"), QStringLiteral("pw"));
    signOn();
    manager->JAB_ContactArrived2(kAlice, QStringLiteral("Alice"), QString());
    // The stored name wins over the name in the roster entry.
    EXPECT_EQ(jabber(kAlice)->DisplayName(), QStringLiteral("Al"));
}

TEST_F(JabberThroughManager, StatusAndDisplayNameFallBack) {
    // The contact is built directly, without any gateway event.
    const auto contact = std::make_shared<IMJabberContact>(manager, kAlice);
    const struct {
        qint16 code;
        IMContactStatus status;
    } cases[] = {{1, IMContactStatusOnline}, {2, IMContactStatusOnline}, {3, IMContactStatusNotAvailable},
                 {5, IMContactStatusNotAvailable}, {4, IMContactStatusBusy}, {6, IMContactStatusOffline},
                 {0, IMContactStatusOffline}, {7, IMContactStatusOffline}};
    for (const auto& c : cases) {
        contact->iStatus = c.code;
        EXPECT_EQ(contact->Status(), c.status) << c.code;
    }
    EXPECT_EQ(contact->DisplayName(), kAlice);
    contact->iDisplayName = QStringLiteral("Alice");
    // A renamed value overrides the gateway's name. Clearing it falls back to that name, and with
    // neither set the address itself is shown.
    contact->SetRenamed(QStringLiteral("My Alice"));
    EXPECT_EQ(contact->DisplayName(), QStringLiteral("My Alice"));
    contact->SetRenamed(QString());
    EXPECT_EQ(contact->DisplayName(), QStringLiteral("Alice"));
    EXPECT_EQ(contact->ID(), Crc32::Compute("JAB_" + kAlice, -1));
    EXPECT_FALSE(contact->InHisContacts());
    EXPECT_EQ(contact->NetworkType(), IMNetworkTypeJabber);
}

}  // namespace
