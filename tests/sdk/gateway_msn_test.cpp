// MSN through the gateway manager with a scripted gateway: the queued list and
// its placement ten a tick, groups with numbers, presence, messages and errors
// as the session sees them, and what an MSN contact sends.
#include "PublicNetworkFixture.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "sdk/gateway/IMMSNContact.h"

#include <QRegularExpression>

#include <functional>

namespace {

using namespace session_test;

// Each test runs MSN on a scripted gateway. create() sets the account, signs on and clears the
// call log. online() also numbers the root group "0", signs the list on and gives the timer one
// tick so the empty queue completes, then clears calls and events.
class MsnThroughManager : public PublicNetworkFixture {
protected:
    void create() {
        account(IMNetworkTypeMSN, QStringLiteral("me@example.org"));
        manager->CreateManager(IMNetworkTypeMSN, QStringLiteral("me@example.org"), QStringLiteral("pw"));
        calls.clear();
    }
    // Signed on with the list placed.
    void online() {
        create();
        // Group number "0" is taken as the root group whatever name comes with it, as the
        // group-number test shows.
        manager->MSN_MSNAddGroup(QStringLiteral("~"), QStringLiteral("0"));
        manager->MSN_MSNOnline();
        // One tick of the list timer places the queued entries, none here, and completes the list.
        manager->cacheTimer_Timer(100);
        calls.clear();
        events.clear();
    }
    std::shared_ptr<IMMSNContact> msn(const QString& name) { return contact<IMMSNContact>(name, IMNetworkTypeMSN); }
    // Each placed entry raises one "Mine:" event, so the count of those events is the number
    // placed since events was last cleared.
    int placed() const { return int(events.filter(QStringLiteral("Mine:")).size()); }
    // An object of no MSN class listed under "bad@example.org": placing that user fails.
    void listForeignObject() {
        class Foreign : public IMContactInterface {
        public:
            QString Username() const override { return QStringLiteral("bad@example.org"); }
            qint32 ID() const override { return 7; }
            IMNetworkType NetworkType() const override { return IMNetworkTypeMSN; }
        };
        // The object reports the MSN network but is not an IMMSNContact, so placing a queued entry
        // under that username fails.
        app->MyContactsStore()->Add(std::make_shared<Foreign>(), IMNetworkTypeMSN);
    }
};

TEST_F(MsnThroughManager, TheQueuedListIsPlacedTenATickThenCompleted) {
    create();
    manager->MSN_MSNAddGroup(QStringLiteral("Pals"), QStringLiteral("3"));
    // Twenty-five entries: odd i goes to group "3" ("Pals") and even i to "0", the root group.
    for (int i = 0; i < 25; ++i)
        manager->MSN_MSNAddToFL2(QStringLiteral("u%1@example.org").arg(i), QStringLiteral("U%1").arg(i),
                                 i % 2 ? QStringLiteral("3") : QStringLiteral("0"));
    // A status that arrives while the list is still queued is held back. Its friendly name and its
    // Status event appear only after the list completes.
    manager->MSN_MSNUserStatus2(QStringLiteral("u24@example.org"), 0, QStringLiteral("Busy Bee"));
    manager->MSN_MSNOnline();
    // Going online starts draining the queue, and the list counts as loading until the queue is
    // empty.
    EXPECT_TRUE(manager->bMSNListLoading);
    EXPECT_TRUE(manager->MsnListDraining());
    events.clear();

    manager->cacheTimer_Timer(100);
    EXPECT_EQ(placed(), 10);
    EXPECT_TRUE(manager->MsnListDraining());
    manager->cacheTimer_Timer(100);
    // Events are not cleared between the first two ticks, so 20 means ten more were placed.
    EXPECT_EQ(placed(), 20);
    events.clear();
    manager->cacheTimer_Timer(100);
    // The third tick places the last 5 of 25, ends the drain, clears the loading flag and releases
    // the queue.
    EXPECT_EQ(placed(), 5);
    EXPECT_FALSE(manager->MsnListDraining());
    EXPECT_FALSE(manager->bMSNListLoading);
    EXPECT_FALSE(manager->msnCache);
    // Completed after the fifth entry, then the contacts already online.
    EXPECT_EQ(events.mid(events.size() - 2),
              (QStringList{QStringLiteral("ListDone:2"), QStringLiteral("Status:u24@example.org")}));
    EXPECT_EQ(msn(QStringLiteral("u24@example.org"))->DisplayName(), QStringLiteral("Busy Bee"));
    // An odd entry ends up in "Pals", found under its lowercased name; an even entry ends up in
    // the root group and is marked as on the server.
    EXPECT_TRUE(inGroup(*msn(QStringLiteral("u1@example.org")), QStringLiteral("pals")));
    EXPECT_TRUE(inGroup(*msn(QStringLiteral("u2@example.org")), QString()));
    EXPECT_TRUE(msn(QStringLiteral("u2@example.org"))->iInServer);
}

TEST_F(MsnThroughManager, AnEmptyListCompletesAtTheFirstTickAndPollingResumes) {
    // The application hears of the list while MSN is still unpolled, except when
    // the queue has already gone (the connection was cleaned meanwhile).
    QList<bool> loadingWhenDone;
    QObject::connect(app.get(), &IMApp::PublicNetworkContactListCompleted,
                     [&](IMNetworkType) { loadingWhenDone << manager->bMSNListLoading; });
    for (const bool queueGone : {false, true}) {
        create();
        manager->MSN_MSNOnline();
        // Dropping the queue after going online stands for a connection cleaned between sign-on
        // and the first tick.
        if (queueGone) manager->msnCache.reset();
        events.clear();
        loadingWhenDone.clear();
        manager->cacheTimer_Timer(100);
        EXPECT_EQ(events, QStringList{QStringLiteral("ListDone:2")});
        // With a queue, ListDone fires while loading is still set; with the queue gone, the flag
        // is already clear when the event fires.
        EXPECT_EQ(loadingWhenDone, QList<bool>{!queueGone});
        EXPECT_FALSE(manager->bMSNListLoading);
        // Once loading ends, the pump polls MSN again.
        EXPECT_TRUE(testing_support::waitUntil([&] { return calls.contains(QStringLiteral("MSN.Poll")); }));
    }
    // The last entry placed: the event comes before polling resumes too.
    create();
    manager->MSN_MSNAddToFL2(QStringLiteral("ann@example.org"), QStringLiteral("Ann"), QStringLiteral("0"));
    manager->MSN_MSNOnline();
    loadingWhenDone.clear();
    manager->cacheTimer_Timer(100);
    // Placing the last entry and completing the list happen in one tick, with the event raised
    // before loading is cleared.
    EXPECT_EQ(loadingWhenDone, QList<bool>{true});
    EXPECT_FALSE(manager->bMSNListLoading);
}

TEST_F(MsnThroughManager, ASecondGroupOfOneUserIsKeptWhileTheListWaits) {
    create();
    manager->MSN_MSNAddGroup(QStringLiteral("Pals"), QStringLiteral("3"));
    manager->MSN_MSNAddGroup(QStringLiteral("Work"), QStringLiteral("4"));
    manager->MSN_MSNAddToFL2(QStringLiteral("ann@example.org"), QStringLiteral("Ann"), QStringLiteral("3"));
    // An entry repeating the same user and group number is dropped. The third entry, with a new
    // group, is kept, so the queue holds 2.
    manager->MSN_MSNAddToFL2(QStringLiteral("ann@example.org"), QStringLiteral("Ann"), QStringLiteral("3"));
    manager->MSN_MSNAddToFL2(QStringLiteral("ann@example.org"), QStringLiteral("Ann"), QStringLiteral("4"));
    EXPECT_EQ(manager->msnCache->Count(), 2);
    manager->MSN_MSNOnline();
    manager->cacheTimer_Timer(100);
    const std::shared_ptr<IMMSNContact> ann = msn(QStringLiteral("ann@example.org"));
    ASSERT_TRUE(ann);
    EXPECT_TRUE(inGroup(*ann, QStringLiteral("pals")));
    EXPECT_TRUE(inGroup(*ann, QStringLiteral("work")));
    // One Group event per group the user joins.
    EXPECT_EQ(events.filter(QStringLiteral("Group:ann@example.org:")).size(), 2);
}

TEST_F(MsnThroughManager, AnEntryThatCannotBePlacedIsReportedAndTheListStillCompletes) {
    create();
    // A foreign object under the user's name: placing that entry fails.
    listForeignObject();
    manager->MSN_MSNAddToFL2(QStringLiteral("bad@example.org"), QStringLiteral("Bad"), QStringLiteral("0"));
    manager->MSN_MSNAddToFL2(QStringLiteral("ok@example.org"), QStringLiteral("Ok"), QStringLiteral("0"));
    manager->MSN_MSNOnline();
    events.clear();
    manager->cacheTimer_Timer(100);
    EXPECT_EQ(events, (QStringList{QStringLiteral("Mine:ok@example.org"), QStringLiteral("Group:ok@example.org:"),
                                   QStringLiteral("ListDone:2")}));
    // The failed placement is logged once under the timer handler's name.
    EXPECT_EQ(errorLog().count(QStringLiteral("IMIntegrationManager.cacheTimer_Timer")), 1);
    EXPECT_FALSE(manager->bMSNListLoading);
    EXPECT_TRUE(testing_support::waitUntil([&] { return calls.contains(QStringLiteral("MSN.Poll")); }));
}

TEST_F(MsnThroughManager, FailuresOfTheListAndSignOnHandlersNameTheirLine) {
    online();
    listForeignObject();
    manager->MSN_MSNAddToFL2(QStringLiteral("bad@example.org"), QStringLiteral("Bad"), QStringLiteral("0"));
    // A logged handler failure gives the handler's name, " - " and a number.
    const QRegularExpression addLine(QStringLiteral("IMIntegrationManager\\.MSN_MSNAddToFL2 - [0-9]+"));
    EXPECT_TRUE(errorLog().contains(addLine)) << errorLog().toStdString();

    // A failing handler of the sign-on event: the line, then the failure's text.
    QObject::connect(manager.get(), &IMIntegrationManager::Connected, [](IMNetworkType) {
        // Every later Connected signal now throws, so the sign-on handler's own error path runs.
        throw platform::Error(13, QStringLiteral("handler failed"), QStringLiteral("Test"));
    });
    create();
    manager->MSN_MSNOnline();
    // The number is followed by CR LF and then the thrown error's text.
    const QRegularExpression onlineLine(QStringLiteral("IMIntegrationManager\\.MSN_MSNOnline - [0-9]+\r\nhandler failed"));
    EXPECT_TRUE(errorLog().contains(onlineLine)) << errorLog().toStdString();
    EXPECT_TRUE(manager->bMSNListLoading);  // the sign-on went on
}

TEST_F(MsnThroughManager, TheOwnDisplayNameIsStoredAndSentOnlyWhileOnline) {
    create();
    // Before the list is online the name is refused as not connected; failure() returns the error
    // code.
    EXPECT_EQ(failure([&] { app->setMSNDisplayName(QStringLiteral("Me")); }), IMErrorCode_NotConnected);
    online();
    // An empty name is refused as an invalid call and sends nothing to the gateway.
    EXPECT_EQ(failure([&] { app->setMSNDisplayName(QString()); }), IMErrorCode_Invalid_Call);
    EXPECT_TRUE(callsOf(QStringLiteral("MSN.")).isEmpty());
    app->setMSNDisplayName(QStringLiteral("Me Too"));
    EXPECT_EQ(app->MSNDisplayName(), QStringLiteral("Me Too"));
    EXPECT_EQ(manager->savedMFN, QStringLiteral("Me Too"));
    // The friendly name goes out with the account name and is also kept in savedMFN.
    EXPECT_EQ(callsOf(QStringLiteral("MSN.")), QStringList{QStringLiteral("MSN.SetFriendlyName:me@example.org:Me Too")});
}

TEST_F(MsnThroughManager, AMoveFromAllGroupsLeavesOnlyTheNumberedGroupsButTheTarget) {
    online();
    manager->MSN_MSNAddGroup(QStringLiteral("Pals"), QStringLiteral("3"));
    manager->MSN_MSNAddGroup(QStringLiteral("Work"), QStringLiteral("4"));
    // Ann joins the root group (0), "Pals" (3) and "Work" (4).
    for (const char* number : {"0", "3", "4"})
        manager->MSN_MSNAddToFL2(QStringLiteral("ann@example.org"), QStringLiteral("Ann"), QString::fromLatin1(number));
    const std::shared_ptr<IMMSNContact> ann = msn(QStringLiteral("ann@example.org"));
    app->AddGroup(QStringLiteral("Local"));  // a group without an MSN number
    // "Local" has no MSN number, so only local state holds this membership.
    app->AddContactToGroupLocal(ann->GetIMC(), QStringLiteral("Local"));
    calls.clear();
    // Target first, then the source, the all-groups marker.
    ann->MoveToGroup(QStringLiteral("work"), QString::fromLatin1(kAllGroups));
    // Off "pals" only: the target, the root group and the unnumbered group stay untouched on MSN.
    EXPECT_EQ(callsOf(QStringLiteral("MSN.")), (QStringList{QStringLiteral("MSN.RemoveUserFromGroup:ann@example.org:3"),
                                                           QStringLiteral("MSN.AddUserToGroup:ann@example.org:4")}));
    // All local memberships other than the target end: the root group, "pals" and the unnumbered
    // "Local".
    for (const QString& g : {QString(), QStringLiteral("pals"), QStringLiteral("Local")})
        EXPECT_FALSE(inGroup(*ann, g)) << g.toStdString();
    EXPECT_TRUE(inGroup(*ann, QStringLiteral("work")));
}

TEST_F(MsnThroughManager, GroupNumbersPresenceAndNames) {
    online();
    manager->MSN_MSNAddGroup(QStringLiteral("Anything"), QStringLiteral("0"));
    // Whatever name comes with number "0", the table entry is the root group.
    EXPECT_EQ(manager->MSNGroups->Item(QStringLiteral("0")), app->GetGroup(QString()));
    manager->MSN_MSNAddToFL2(QStringLiteral("ann@example.org"), QStringLiteral("Ann"), QStringLiteral("0"));
    const std::shared_ptr<IMMSNContact> ann = msn(QStringLiteral("ann@example.org"));
    struct Case {
        qint32 code;
        IMContactStatus status;
    };
    // Each status code with the contact status it must give. Code 2 and the unlisted -1 both end
    // up offline.
    for (const Case& c : {Case{0, IMContactStatusOnline}, Case{2, IMContactStatusOffline}, Case{3, IMContactStatusBusy},
                          Case{7, IMContactStatusNotAvailable}, Case{-1, IMContactStatusOffline}}) {
        manager->MSN_MSNUserStatus2(QStringLiteral("ann@example.org"), c.code, QStringLiteral("Ann"));
        EXPECT_EQ(ann->Status(), c.status) << c.code;
    }
    // An empty friendly name keeps the name but still counts as a change.
    events.clear();
    manager->MSN_MSNUserStatus2(QStringLiteral("ann@example.org"), -1, QString());
    // The Status event still fires for an empty friendly name, while the display name stays "Ann".
    EXPECT_EQ(events, QStringList{QStringLiteral("Status:ann@example.org")});
    EXPECT_EQ(ann->DisplayName(), QStringLiteral("Ann"));
    manager->MSN_MyFriendlyNameReceived(QStringLiteral("Me!"));
    // The server's copy of the user's own friendly name replaces the stored one.
    EXPECT_EQ(manager->savedMFN, QStringLiteral("Me!"));
}

TEST_F(MsnThroughManager, MessagesReachTheApplicationAsSentAndOnlyTheLogCopyIsConverted) {
    online();
    // MSN sends plain text: what looks like markup is the user's own text.
    const struct {
        QString sent;
        QString logged;
    } cases[] = {{QStringLiteral("<b>hi</b> &amp; bye\rx"), QStringLiteral("hi & bye\r\nx")},
                 {QStringLiteral("a < b > c"), QStringLiteral("a  c")},
                 {QStringLiteral("I <3 you> ok"), QStringLiteral("I  ok")}};
    for (const auto& c : cases) {
        events.clear();
        manager->MSN_MSNIMReceived(QStringLiteral("new@example.org"), c.sent);
        EXPECT_EQ(events, QStringList{"Msg:new@example.org:" + c.sent});
        const LogRecord last = logRecords().last();
        EXPECT_EQ(last.kind, 151);
        EXPECT_EQ(last.text, c.logged) << c.sent.toStdString();
        EXPECT_EQ(last.direction, 0);
    }
    // An incoming message from an unknown sender does not add that sender to MyContacts.
    EXPECT_FALSE(mine(QStringLiteral("new@example.org"), IMNetworkTypeMSN));

    const std::shared_ptr<IMMSNContact> stranger = msn(QStringLiteral("new@example.org"));
    // 300 'a', one blank and 500 'b' make 801 characters to send.
    const QString text = QString(300, QLatin1Char('a')) + QLatin1Char(' ') + QString(500, QLatin1Char('b'));
    stranger->SendMessage(text);
    // The text is split at the blank, which is dropped, giving a 300-character piece. The unbroken
    // 500 'b' is then cut into 400 and 100.
    EXPECT_EQ(callsOf(QStringLiteral("MSN.")),
              (QStringList{"MSN.SendMessage:new@example.org:" + QString(300, QLatin1Char('a')),
                           "MSN.SendMessage:new@example.org:" + QString(400, QLatin1Char('b')),
                           "MSN.SendMessage:new@example.org:" + QString(100, QLatin1Char('b'))}));
    EXPECT_EQ(logRecords().last().kind, 151);
    EXPECT_EQ(logRecords().last().what, QStringLiteral("Message Sent"));

    // Invisible: no message, no typing notice.
    manager->SetStatus(IMNetworkTypeMSN, IMUserStatusInvisible);
    // While invisible, both sending calls fail as invalid calls.
    EXPECT_EQ(failure([&] { stranger->SendMessage(QStringLiteral("x")); }), IMErrorCode_Invalid_Call);
    EXPECT_EQ(failure([&] { stranger->SendIsTyping(true); }), IMErrorCode_Invalid_Call);
}

TEST_F(MsnThroughManager, ErrorCodes) {
    create();
    manager->MSN_MSNError(QStringLiteral("20003:bad"));
    // 20003 is reported as a wrong name or password, and the MSN gateway is released.
    EXPECT_EQ(events, QStringList{QStringLiteral("Failed:2:1:Username or Password incorrect")});
    EXPECT_FALSE(manager->MSN);

    create();
    events.clear();
    manager->MSN_MSNError(QStringLiteral("20004:Service down"));
    // 20004 keeps the server's own text and reports code 1000.
    EXPECT_EQ(events, QStringList{QStringLiteral("Failed:2:1000:Service down")});

    create();
    events.clear();
    manager->MSN_MSNNoPassport();
    // A missing passport raises both failure signals, with empty text.
    EXPECT_EQ(events, (QStringList{QStringLiteral("Failed:2:1:"), QStringLiteral("ManagerFailed:2:1:")}));

    online();
    manager->LastMSNAdd = QStringLiteral("who@example.org");
    // With an add pending, these codes raise nothing.
    for (const char* code : {"219", "215:x", "201"}) manager->MSN_MSNError(QString::fromLatin1(code));
    EXPECT_TRUE(events.isEmpty());
    manager->MSN_MSNError(QStringLiteral("205"));
    // 205 reports the pending add as failed, naming the user in LastMSNAdd, and then clears that
    // name.
    EXPECT_EQ(events, QStringList{QStringLiteral("AddFailed:2:who@example.org")});
    EXPECT_TRUE(manager->LastMSNAdd.isEmpty());

    events.clear();
    manager->MSN_MSNError(QStringLiteral("911:odd"));
    // An unlisted code is treated as a lost connection and releases the gateway.
    EXPECT_EQ(events, QStringList{QStringLiteral("Lost:2")});
    EXPECT_FALSE(manager->MSN);

    online();
    manager->MSN_MSNLostConnection();
    EXPECT_EQ(events, (QStringList{QStringLiteral("Lost:2"), QStringLiteral("Disconnected:2")}));
    // A lost connection also sets the failure flag, which the next sign-on reads to skip the
    // logout.
    EXPECT_TRUE(manager->bMSNFailed);
}

TEST_F(MsnThroughManager, AddsMovesAndGroupsWithoutANumber) {
    online();
    manager->MSN_MSNAddGroup(QStringLiteral("Pals"), QStringLiteral("3"));
    manager->MSN_MSNAddToFL2(QStringLiteral("ann@example.org"), QStringLiteral("Ann"), QStringLiteral("0"));
    const std::shared_ptr<IMMSNContact> ann = msn(QStringLiteral("ann@example.org"));
    calls.clear();
    events.clear();

    // On the server list already: only the group membership is asked for.
    manager->AddContactToGroup(ann->GetIMC(), QStringLiteral("pals"));
    // Ann is already on the server list, so only the group membership is requested, by number 3.
    EXPECT_EQ(callsOf(QStringLiteral("MSN.")), QStringList{QStringLiteral("MSN.AddUserToGroup:ann@example.org:3")});

    // A move to a group the server does not know waits for its number.
    calls.clear();
    ann->MoveToGroup(QStringLiteral("Work"), QStringLiteral("pals"));
    EXPECT_EQ(callsOf(QStringLiteral("MSN.")),
              (QStringList{QStringLiteral("MSN.RemoveUserFromGroup:ann@example.org:3"),
                           QStringLiteral("MSN.AddToForwardList:ann@example.org"), QStringLiteral("MSN.AddGroup:work")}));
    calls.clear();
    manager->MSN_MSNAddGroup(QStringLiteral("work"), QStringLiteral("5"));
    // The group's number arriving makes the waiting membership request with number 5.
    EXPECT_EQ(callsOf(QStringLiteral("MSN.")), QStringList{QStringLiteral("MSN.AddUserToGroup:ann@example.org:5")});
    EXPECT_TRUE(inGroup(*ann, QStringLiteral("work")));
    EXPECT_FALSE(inGroup(*ann, QStringLiteral("pals")));

    // A new contact through the application: confirmed by the server's entry.
    calls.clear();
    app->AddContact(QStringLiteral("bob smith"), IMNetworkTypeMSN);
    // The blank in the name becomes an underscore. A new contact is added to the forward list and
    // then to group 0.
    EXPECT_EQ(callsOf(QStringLiteral("MSN.")), (QStringList{QStringLiteral("MSN.AddToForwardList:bob_smith"),
                                                           QStringLiteral("MSN.AddUserToGroup:bob_smith:0")}));
    EXPECT_EQ(manager->LastMSNAdd, QStringLiteral("bob_smith"));
    // The add is only pending, kept in LastMSNAdd, until the server lists the user.
    EXPECT_FALSE(events.contains(QStringLiteral("AddOk:bob_smith")));
    manager->MSN_MSNAddToFL2(QStringLiteral("bob_smith"), QStringLiteral("Bob"), QStringLiteral("0"));
    // The server's own entry for the user confirms the add and marks the contact as on the server.
    EXPECT_TRUE(events.contains(QStringLiteral("AddOk:bob_smith")));
    EXPECT_TRUE(msn(QStringLiteral("bob_smith"))->iInServer);
}

// A buddy alone in a new folder, taken out of it: the network's push of the
// entry without its group still comes (before the removal's) and must not list
// him again; added once more, he goes back on the forward list.
TEST_F(MsnThroughManager, ABuddyTakenOutOfHisOnlyFolderIsNotListedAgainByTheNetworksEcho) {
    online();
    const struct {
        const char* how;
        const char* user;
        const char* folder;
        const char* number;
        // Each case takes the buddy out of his only folder in a different way: removing him from
        // it, deleting the group, or removing the folder.
        std::function<void(IMApp&, const QString& user, const QString& folder)> remove;
    } cases[] = {
        {"RemoveContact", "ann@example.org", "pals", "3",
         [](IMApp& a, const QString& u, const QString& f) { a.MyContacts()->Item(u, IMNetworkTypeMSN)->RemoveContact(f); }},
        {"DeleteGroup", "bob@example.org", "crew", "4",
         [](IMApp& a, const QString&, const QString& f) { a.GetGroup(f)->DeleteGroup(); }},
        {"RemoveFolder", "cid@example.org", "mates", "5",
         [](IMApp& a, const QString&, const QString& f) { a.RemoveFolder(f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const QString user = QString::fromLatin1(c.user), folder = QString::fromLatin1(c.folder);
        app->AddContact(user, IMNetworkTypeMSN, folder);
        // The network confirms the entry, numbers the new group, confirms the membership.
        manager->MSN_MSNAddToFL2(user, user, QStringLiteral("0"));
        manager->MSN_MSNAddGroup(folder, QString::fromLatin1(c.number));
        manager->MSN_MSNAddToFL2(user, user, QString::fromLatin1(c.number));
        const std::shared_ptr<IMMSNContact> buddy = msn(user);
        ASSERT_TRUE(buddy && inGroup(*buddy, folder));
        calls.clear();
        events.clear();

        c.remove(*app, user, folder);
        // The forward-list removal may come after the call returns, so the test waits for it.
        EXPECT_TRUE(testing_support::waitUntil([&] { return calls.contains("MSN.RemoveFromForwardList:" + user); }));
        EXPECT_TRUE(calls.contains(QStringLiteral("MSN.RemoveUserFromGroup:%1:%2").arg(user, QString::fromLatin1(c.number))));
        // The network's echo of the entry without its folder, arriving after the removal.
        manager->MSN_MSNAddToFL2(user, user, QStringLiteral("0"));
        EXPECT_TRUE(events.isEmpty()) << events.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(mine(user, IMNetworkTypeMSN));
        EXPECT_FALSE(inGroup(*buddy, QString()));

        calls.clear();
        app->AddContact(user, IMNetworkTypeMSN);
        EXPECT_EQ(callsOf(QStringLiteral("MSN.")),
                  (QStringList{"MSN.AddToForwardList:" + user, "MSN.AddUserToGroup:" + user + ":0"}));
        manager->MSN_MSNAddToFL2(user, user, QStringLiteral("0"));
        EXPECT_TRUE(events.contains("AddOk:" + user));
        EXPECT_TRUE(mine(user, IMNetworkTypeMSN));
        EXPECT_TRUE(inGroup(*buddy, QString()));
    }
}

TEST_F(MsnThroughManager, TypingBothWays) {
    // A scope object from the platform clock named fast, set to 100, under which the notice's
    // repeats and its end fall within waitUntil's wait.
    platform::ClockSpeedScope fast{100};
    online();
    manager->MSN_MSNAddToFL2(QStringLiteral("ann@example.org"), QStringLiteral("Ann"), QStringLiteral("0"));
    const std::shared_ptr<IMMSNContact> ann = msn(QStringLiteral("ann@example.org"));
    calls.clear();
    events.clear();
    const QString notice = QStringLiteral("MSN.SendMessage:ann@example.org:");
    // A typing notice goes out as an empty message: one at once, then repeated while typing stays
    // on.
    ann->SendIsTyping(true);
    EXPECT_EQ(calls.count(notice), 1);
    EXPECT_TRUE(testing_support::waitUntil([&] { return calls.count(notice) >= 3; }));
    // A message ends the own notice.
    ann->SendMessage(QStringLiteral("hi"));
    // Sending a message turns off the user's own typing notice.
    EXPECT_FALSE(ann->OwnTypingActive());

    manager->MSN_MSNTyping(QStringLiteral("ann@example.org"));
    manager->MSN_MSNTyping(QStringLiteral("ann@example.org"));
    manager->MSN_MSNTyping(QStringLiteral("stranger@example.org"));
    // A repeated notice from Ann raises only one start event, and a sender not in the list raises
    // none.
    EXPECT_EQ(events, QStringList{QStringLiteral("Typing:ann@example.org:1")});
    EXPECT_TRUE(testing_support::waitUntil([&] { return events.size() == 2; }));
    // With no further notice the typing ends on its own, raising a second event with 0.
    EXPECT_EQ(events.last(), QStringLiteral("Typing:ann@example.org:0"));
}

TEST_F(MsnThroughManager, RequestsAndReverseListEntries) {
    online();
    manager->MSN_AuthorizationRequest(QStringLiteral("asker@example.org"));
    // With the account as set by create(), a request is answered with AllowUser and a 1 at once.
    // The asker is not added to MyContacts.
    EXPECT_EQ(callsOf(QStringLiteral("MSN.")), QStringList{QStringLiteral("MSN.AllowUser:asker@example.org:1")});
    EXPECT_FALSE(mine(QStringLiteral("asker@example.org"), IMNetworkTypeMSN));

    // After the account is set again with true as the third argument, requests reach the
    // application instead.
    account(IMNetworkTypeMSN, QStringLiteral("me@example.org"), true);
    calls.clear();
    manager->MSN_AuthorizationRequest(QStringLiteral("other@example.org"));
    EXPECT_EQ(events, QStringList{QStringLiteral("Auth:other@example.org")});
    msn(QStringLiteral("other@example.org"))->Authorize(false);
    // Refusing the request sends AllowUser with 0.
    EXPECT_EQ(callsOf(QStringLiteral("MSN.")), QStringList{QStringLiteral("MSN.AllowUser:other@example.org:0")});

    events.clear();
    manager->MSN_MSNAddToAL(QStringLiteral("fan@example.org"), QStringLiteral("Fan"));
    // A reverse-list entry marks the user as having this account in his contacts and takes the
    // given name as the display name.
    EXPECT_EQ(events, QStringList{QStringLiteral("His:fan@example.org")});
    EXPECT_TRUE(msn(QStringLiteral("fan@example.org"))->InHisContacts());
    EXPECT_EQ(msn(QStringLiteral("fan@example.org"))->DisplayName(), QStringLiteral("Fan"));

    calls.clear();
    manager->MSN_FileTransferReceived(QStringLiteral("fan@example.org"), QStringLiteral("a.txt"), 3, QStringLiteral("f1"));
    // The offered file is declined by its id.
    EXPECT_EQ(callsOf(QStringLiteral("MSN.")), QStringList{QStringLiteral("MSN.DeclineFile:f1")});
}

}  // namespace
