// Yahoo through the gateway manager with a scripted gateway: the list, add
// requests, presence and errors as the session sees them, and what a Yahoo
// contact sends.
#include "PublicNetworkFixture.h"

#include "sdk/gateway/IMYHOContact.h"

namespace {

using namespace session_test;

class YahooThroughManager : public PublicNetworkFixture {
protected:
    // Signs on the account "me" without the third flag used elsewhere, so add requests are
    // answered at once by the gateway layer. It clears the recorded gateway calls, so
    // CreateManager's own calls never show up in a test, but it leaves events as they are.
    void create() {
        account(IMNetworkTypeYHO, QStringLiteral("me"));
        manager->CreateManager(IMNetworkTypeYHO, QStringLiteral("me"), QStringLiteral("pw"));
        calls.clear();
    }
    // Builds on create and then reports sign-on complete, so a test starts online with both the
    // calls and the events lists empty.
    void online() {
        create();
        manager->YHO_YHOOnline();
        events.clear();
    }
    // Returns the store's Yahoo contact of that name; tests rely on it being empty when no contact
    // exists.
    std::shared_ptr<IMYHOContact> yho(const QString& name) { return contact<IMYHOContact>(name, IMNetworkTypeYHO); }
};

// A buddy listed in a group named after itself ("ann" in "ann") lands in the root group, announced
// as the empty group name. A repeated entry ("bob" in "Work" twice) still raises a second Group
// event.
TEST_F(YahooThroughManager, ListEntriesPlaceBuddiesInTheirGroups) {
    online();
    manager->YHO_YHOAddToFL(QStringLiteral("ann"), QStringLiteral("ann"), QStringLiteral("Ann Lee"));
    manager->YHO_YHOAddToFL(QStringLiteral("bob"), QStringLiteral("Friends"), QString());
    manager->YHO_YHOAddToFL(QStringLiteral("bob"), QStringLiteral("Work"), QString());
    manager->YHO_YHOAddToFL(QStringLiteral("bob"), QStringLiteral("Work"), QString());
    manager->YHO_YHOContactListDone();
    EXPECT_EQ(events, (QStringList{QStringLiteral("GroupReceived:"), QStringLiteral("Mine:ann"),
                                   QStringLiteral("Group:ann:"), QStringLiteral("GroupReceived:Friends"),
                                   QStringLiteral("Mine:bob"), QStringLiteral("Group:bob:Friends"),
                                   QStringLiteral("GroupReceived:Work"), QStringLiteral("Group:bob:Work"),
                                   QStringLiteral("Group:bob:Work"), QStringLiteral("ListDone:4")}));
    // Only ann's entry carries a display name; bob's falls back to the user name.
    EXPECT_EQ(yho(QStringLiteral("ann"))->DisplayName(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(yho(QStringLiteral("bob"))->DisplayName(), QStringLiteral("bob"));
    // The lookup uses lower case "work" yet finds "Work", and the repeated entry did not add bob
    // twice.
    EXPECT_EQ(app->GetGroup(QStringLiteral("work"))->Count(), 1);
}

TEST_F(YahooThroughManager, PresenceCodesMapOntoContactStatus) {
    online();
    manager->YHO_YHOAddToFL(QStringLiteral("ann"), QStringLiteral("ann"), QString());
    const std::shared_ptr<IMYHOContact> ann = yho(QStringLiteral("ann"));
    struct Case {
        qint32 code;
        IMContactStatus status;
    };
    // The order matters, because an event is raised only when the mapped status changes. After 14
    // the next code, 0, maps to Online again, and the unknown code 99 is read as NotAvailable.
    for (const Case& c : {Case{14, IMContactStatusOnline}, Case{0, IMContactStatusOnline}, Case{2, IMContactStatusBusy},
                          Case{12, IMContactStatusOffline}, Case{1, IMContactStatusNotAvailable},
                          Case{99, IMContactStatusNotAvailable}}) {
        events.clear();
        manager->YHO_YHOUserStatus(QStringLiteral("ann"), c.code, QString());
        EXPECT_EQ(ann->Status(), c.status) << c.code;
    }
    // The same mapped value again, the own account and strangers raise nothing.
    events.clear();
    // After 99 the status is already NotAvailable, and code 1 maps to that same value, so no
    // change is reported.
    manager->YHO_YHOUserStatus(QStringLiteral("ann"), 1, QString());
    manager->YHO_YHOUserStatus(QStringLiteral("me"), 0, QString());
    manager->YHO_YHOUserStatus(QStringLiteral("nobody"), 0, QString());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(YahooThroughManager, AddRequestsAreAnsweredWithTheirId) {
    online();
    // In auto-answer mode the gateway gets the request's own id, 41, and 1 for granted; the sender
    // becomes a stranger contact but is not put on the user's list.
    manager->YHO_AddRequest(QStringLiteral("stranger"), QStringLiteral("hi"), 41);
    EXPECT_EQ(callsOf(QStringLiteral("YHO.")), QStringList{QStringLiteral("YHO.AnswerAddRequest:stranger:41:1")});
    EXPECT_TRUE(yho(QStringLiteral("stranger")));
    EXPECT_FALSE(mine(QStringLiteral("stranger"), IMNetworkTypeYHO));

    // Registering the account again with the flag set switches the running manager to letting the
    // application decide, without recreating it.
    account(IMNetworkTypeYHO, QStringLiteral("me"), true);
    calls.clear();
    manager->YHO_AddRequest(QStringLiteral("stranger"), QString(), 42);
    // Now the request is only passed on as Auth, and the gateway hears nothing until the
    // application answers.
    EXPECT_EQ(events, QStringList{QStringLiteral("Auth:stranger")});
    EXPECT_TRUE(callsOf(QStringLiteral("YHO.")).isEmpty());
    // Both answers reuse the id of the latest request, 42: accepting sends 1 and refusing sends 0.
    yho(QStringLiteral("stranger"))->GetIMC()->AuthorizationRequestAccept();
    yho(QStringLiteral("stranger"))->Authorize(false);
    EXPECT_EQ(callsOf(QStringLiteral("YHO.")), (QStringList{QStringLiteral("YHO.AnswerAddRequest:stranger:42:1"),
                                                           QStringLiteral("YHO.AnswerAddRequest:stranger:42:0")}));
}

TEST_F(YahooThroughManager, ErrorsAndLostConnections) {
    create();
    // The session is still signing on here, so the wrong-account code ends it as a failed login
    // and sets bYHOFailed.
    manager->YHO_YHOError(QStringLiteral("50000"));
    EXPECT_EQ(events, QStringList{QStringLiteral("Failed:4:1:Invalid Username or Password")});
    EXPECT_TRUE(manager->bYHOFailed);

    // Only the whole text is the wrong-account code; offline nothing else happens.
    create();
    // create does not clear events, so this clears the failure left by the first round.
    events.clear();
    // "500001" only starts with the wrong-account code, so it is not treated as one, and the
    // manager is kept.
    manager->YHO_YHOError(QStringLiteral("500001"));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(manager->YHO);

    // Losing the connection before sign-on completes reports a failed login and logs the gateway
    // out before the manager is dropped.
    manager->YHO_YHOLostConnection();
    EXPECT_EQ(events, QStringList{QStringLiteral("Failed:4:1:Login Failed")});
    // The sign-on never completed: logged out, then released.
    EXPECT_EQ(callsOf(QStringLiteral("YHO.")), QStringList{QStringLiteral("YHO.Logout")});
    EXPECT_FALSE(manager->YHO);

    online();
    manager->YHO_YHOAddToFL(QStringLiteral("ann"), QStringLiteral("ann"), QString());
    events.clear();
    // Once online, the same loss reports Lost and Disconnected and sends nothing to the gateway,
    // and the listed contact ann is removed.
    manager->YHO_YHOLostConnection();
    EXPECT_EQ(events, (QStringList{QStringLiteral("Lost:4"), QStringLiteral("Disconnected:4")}));
    EXPECT_TRUE(callsOf(QStringLiteral("YHO.")).isEmpty());
    EXPECT_FALSE(yho(QStringLiteral("ann")));

    online();
    events.clear();
    // Any other error while online ends the session with Lost only.
    manager->YHO_YHOError(QStringLiteral("7:gone"));
    EXPECT_EQ(events, QStringList{QStringLiteral("Lost:4")});
    EXPECT_FALSE(manager->YHO);
}

TEST_F(YahooThroughManager, MessagesBothWays) {
    online();
    manager->YHO_YHOAddToFL(QStringLiteral("ann"), QStringLiteral("ann"), QString());
    // Both a bare "\r" and "<br>" come through as "\r\n". The log record has kind 161 and
    // direction 0 for incoming.
    manager->YHO_YHOIMReceived(QStringLiteral("ann"), QStringLiteral("a\rb<br>c"));
    EXPECT_EQ(events.last(), QStringLiteral("Msg:ann:a\r\nb\r\nc"));
    EXPECT_EQ(logRecords().last().kind, 161);
    EXPECT_EQ(logRecords().last().direction, 0);

    calls.clear();
    const std::shared_ptr<IMYHOContact> ann = yho(QStringLiteral("ann"));
    // Long text is cut into pieces of at most 800 characters: 2000 becomes 800, 800 and 400, while
    // 799 goes out whole. "<&>" is sent unchanged.
    ann->SendMessage(QString(2000, QLatin1Char('x')));
    ann->SendMessage(QString(799, QLatin1Char('y')));
    ann->SendMessage(QStringLiteral("<&>"));
    EXPECT_EQ(callsOf(QStringLiteral("YHO.")),
              (QStringList{"YHO.SendMessage:ann:" + QString(800, QLatin1Char('x')),
                           "YHO.SendMessage:ann:" + QString(800, QLatin1Char('x')),
                           "YHO.SendMessage:ann:" + QString(400, QLatin1Char('x')),
                           "YHO.SendMessage:ann:" + QString(799, QLatin1Char('y')), QStringLiteral("YHO.SendMessage:ann:<&>")}));
    const LogRecord last = logRecords().last();
    EXPECT_EQ(last.kind, 161);
    EXPECT_EQ(last.what, QStringLiteral("Message Sent"));
    EXPECT_EQ(last.text, QStringLiteral("<&>"));
    EXPECT_EQ(last.direction, 1);
}

TEST_F(YahooThroughManager, DetailsAndNames) {
    online();
    manager->YHO_YHOAddToFL(QStringLiteral("ann"), QStringLiteral("ann"), QString());
    const std::shared_ptr<IMYHOContact> ann = yho(QStringLiteral("ann"));
    // Asking for details sends a single RequestExtraInfo call for the buddy.
    ann->UpdateContactInfo();
    EXPECT_EQ(callsOf(QStringLiteral("YHO.")), QStringList{QStringLiteral("YHO.RequestExtraInfo:ann")});
    struct Case {
        QString info, first, last, email;
    };
    // The answer reads "name|email". The name splits at its first space, so "Ann Maria Lee" gives
    // Ann and "Maria Lee", and an empty part clears its field.
    for (const Case& c : {Case{QStringLiteral("Ann Maria Lee|a@example.org"), QStringLiteral("Ann"),
                               QStringLiteral("Maria Lee"), QStringLiteral("a@example.org")},
                          Case{QStringLiteral("Ann|"), QStringLiteral("Ann"), QString(), QString()},
                          Case{QStringLiteral("|b@example.org"), QString(), QString(), QStringLiteral("b@example.org")}}) {
        manager->YHO_YHOExtraInfoReceived(QStringLiteral("ann"), c.info);
        EXPECT_EQ(ann->FirstName(), c.first) << c.info.toStdString();
        EXPECT_EQ(ann->LastName(), c.last) << c.info.toStdString();
        EXPECT_EQ(ann->Email(), c.email) << c.info.toStdString();
    }
    // An answer without the e-mail field is reported; the name still counts.
    manager->YHO_YHOExtraInfoReceived(QStringLiteral("ann"), QStringLiteral("Bo"));
    EXPECT_EQ(ann->FirstName(), QStringLiteral("Bo"));
    EXPECT_EQ(errorLog().count(QStringLiteral("IMIntegrationManager.YHO_YHOExtraInfoReceived")), 1);

    EXPECT_EQ(ann->DisplayName(), QStringLiteral("ann"));
    ann->setDisplayName(QStringLiteral("Annie"));
    EXPECT_EQ(ann->DisplayName(), QStringLiteral("Annie"));
}

TEST_F(YahooThroughManager, MovesUseTheBuddysOwnGroupForTheRoot) {
    online();
    manager->YHO_YHOAddToFL(QStringLiteral("ann"), QStringLiteral("ann"), QString());
    manager->YHO_YHOAddToFL(QStringLiteral("bob"), QStringLiteral("A"), QString());
    manager->YHO_YHOAddToFL(QStringLiteral("bob"), QStringLiteral("B"), QString());
    const std::shared_ptr<IMYHOContact> ann = yho(QStringLiteral("ann"));
    const std::shared_ptr<IMYHOContact> bob = yho(QStringLiteral("bob"));
    calls.clear();
    // MoveToGroup takes the target first and the source second. The root group is sent as the
    // buddy's own name: the move out sends ann→Mates, and the move back sends mates→ann.
    ann->MoveToGroup(QStringLiteral("Mates"), QString());
    ann->MoveToGroup(QString(), QStringLiteral("mates"));
    // With the all-groups source, bob is in A and B and the target is B, so only A gives a gateway
    // move and bob ends up in b alone.
    bob->MoveToGroup(QStringLiteral("B"), QString::fromLatin1(kAllGroups));
    EXPECT_EQ(callsOf(QStringLiteral("YHO.")),
              (QStringList{QStringLiteral("YHO.MoveBuddy:ann:ann:Mates"), QStringLiteral("YHO.MoveBuddy:ann:mates:ann"),
                           QStringLiteral("YHO.MoveBuddy:bob:A:B")}));
    EXPECT_TRUE(inGroup(*ann, QString()));
    EXPECT_FALSE(inGroup(*bob, QStringLiteral("a")));
    EXPECT_TRUE(inGroup(*bob, QStringLiteral("b")));

    // Refusals carry the move's trail.
    const std::optional<platform::Error> e = failureOf([&] { yho(QStringLiteral("ann"))->CopyToGroup(QStringLiteral("x")); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number(), IMErrorCode_Invalid_Call);
    // Clearing the flag directly makes the manager look offline without the events a lost
    // connection would raise.
    manager->bYHOOnline = false;
    const std::optional<platform::Error> offline = failureOf([&] { ann->MoveToGroup(QStringLiteral("x"), QString()); });
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->number(), IMErrorCode_NotConnected);
    // The error source holds the method trail that the refusal passed through.
    EXPECT_TRUE(offline->source().contains(QStringLiteral("IMYHOContact.IMContactInterface_MoveToGroup(")));
}

TEST_F(YahooThroughManager, RemovalsReachTheServerForEveryMemberOfTheGroup) {
    online();
    manager->YHO_YHOAddToFL(QStringLiteral("ann"), QStringLiteral("ann"), QString());
    manager->YHO_YHOAddToFL(QStringLiteral("bob"), QStringLiteral("ann"), QString());
    calls.clear();
    // A group that does not exist and an existing group the buddy is not in fail in different
    // ways.
    EXPECT_EQ(failure([&] { yho(QStringLiteral("bob"))->RemoveContact(QStringLiteral("nowhere")); }),
              IMErrorCode_GroupNotFound);
    app->AddGroup(QStringLiteral("empty"));
    EXPECT_EQ(failure([&] { yho(QStringLiteral("bob"))->RemoveContact(QStringLiteral("empty")); }),
              IMErrorCode_ContactNotInGroup);
    // "ann" is a named group for bob: both leave the only groups one by one.
    yho(QStringLiteral("ann"))->RemoveContact(QString());
    yho(QStringLiteral("bob"))->RemoveContact(QStringLiteral("ann"));
    EXPECT_EQ(callsOf(QStringLiteral("YHO.")),
              (QStringList{QStringLiteral("YHO.RemoveBuddy:ann:ann"), QStringLiteral("YHO.RemoveBuddy:bob:ann")}));
    EXPECT_FALSE(mine(QStringLiteral("ann"), IMNetworkTypeYHO));
    EXPECT_FALSE(mine(QStringLiteral("bob"), IMNetworkTypeYHO));

    // An add to a new group, then its removal, reaches the server both times.
    app->AddContact(QStringLiteral("cy"), IMNetworkTypeYHO, QStringLiteral("Pals"));
    // The group is named in lower case here, but the gateway gets the stored "Pals". mid(2) skips
    // the two removals made earlier.
    yho(QStringLiteral("cy"))->RemoveContact(QStringLiteral("pals"));
    EXPECT_EQ(callsOf(QStringLiteral("YHO.")).mid(2),
              (QStringList{QStringLiteral("YHO.AddBuddy:cy:Pals"), QStringLiteral("YHO.RemoveBuddy:cy:Pals")}));
}

}  // namespace
