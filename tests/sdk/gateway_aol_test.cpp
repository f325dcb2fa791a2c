// AOL/ICQ through the gateway manager with a scripted gateway: the list, the
// messages, presence and errors as the session sees them, and what an AOL/ICQ
// contact sends.
#include "PublicNetworkFixture.h"

#include "sdk/gateway/GatewayText.h"
#include "sdk/gateway/IMAOLContact.h"

namespace {

using namespace session_test;

// The letters in this name put it on the AIM path: its messages go out through SendIM, and an AIM
// status code 3 is read as away.
const QString kAim = QStringLiteral("aimpal");
// An all-digit name is treated as an ICQ number: its messages go out through SendICQMessage, the
// ICQ status code drives Status(), and details are fetched with RequestICQInfo.
const QString kUin = QStringLiteral("123456");

class AolThroughManager : public PublicNetworkFixture {
protected:
    // Signs on with an AIM screen name or an ICQ number.
    void create(const QString& own = QStringLiteral("myaim")) {
        account(IMNetworkTypeAOLICQ, own);
        manager->CreateManager(IMNetworkTypeAOLICQ, own, QStringLiteral("pw"));
        // Clearing here drops the gateway calls made while the manager is created, so each test
        // compares only the calls its own steps cause.
        calls.clear();
    }
    void online(const QString& own = QStringLiteral("myaim")) {
        create(own);
        // Signing on flushes any queued entries and raises Connected and ListDone; the clears
        // below keep those out of the test's expectations.
        manager->AOL_Online();
        calls.clear();
        events.clear();
    }
    // Returns null when no contact of that name exists on the AOL/ICQ network; the tests rely on
    // this to check that a contact was dropped.
    std::shared_ptr<IMAOLContact> aol(const QString& name) { return contact<IMAOLContact>(name, IMNetworkTypeAOLICQ); }
    // A buddy of the list, in that server group.
    std::shared_ptr<IMAOLContact> buddy(const QString& name, const QString& group) {
        // The display name is the upper-cased screen name, so a later AddBuddy call shows it:
        // "bob" goes out as "AOL.AddBuddy:bob:Mates:BOB".
        manager->AOL_AddToListAndGroup2(name, name.toUpper(), group);
        return aol(name);
    }
};

TEST_F(AolThroughManager, EntriesBeforeSignOnArePlacedAtSignOnInOrder) {
    create();
    // The blank in the screen name is dropped, so "ann pal" becomes the contact "annpal". Its
    // server group "People" lands in the root group, whose name is empty.
    manager->AOL_AddToListAndGroup2(QStringLiteral("ann pal"), QStringLiteral("Ann"), QStringLiteral("People"));
    // This entry is the signed-on account itself, so it never appears among the announced
    // contacts.
    manager->AOL_AddToListAndGroup2(QStringLiteral("myaim"), QStringLiteral("Me"), QStringLiteral("Friends"));
    manager->AOL_AddToListAndGroup2(QStringLiteral("bob"), QStringLiteral("Bob"), QStringLiteral("Friends"));
    manager->AOL_AddToListAndGroup2(QStringLiteral("cy"), QStringLiteral("Cy"), QStringLiteral("Friends"));
    // Before sign-on the entries only wait in a queue; nothing is announced yet.
    EXPECT_TRUE(events.isEmpty());

    // Sign-on places the queued entries in the order they arrived, making each group the first
    // time one of its members needs it.
    manager->AOL_Online();
    // The root group did not exist yet: it is made and announced too.
    EXPECT_EQ(events, (QStringList{QStringLiteral("Connected:3"), QStringLiteral("GroupReceived:"), QStringLiteral("Mine:annpal"),
                                   QStringLiteral("Group:annpal:"), QStringLiteral("GroupReceived:Friends"),
                                   QStringLiteral("Mine:bob"), QStringLiteral("Group:bob:Friends"),
                                   QStringLiteral("Mine:cy"), QStringLiteral("Group:cy:Friends"),
                                   QStringLiteral("ListDone:3")}));
    // The root group's buddy remembers its server group; the own account is not a contact.
    EXPECT_EQ(aol(QStringLiteral("annpal"))->iGroupName, QStringLiteral("People"));
    // The display name comes from the list entry, not from the screen name.
    EXPECT_EQ(aol(QStringLiteral("annpal"))->DisplayName(), QStringLiteral("Ann"));
    EXPECT_FALSE(aol(QStringLiteral("myaim")));
    // The queue is empty once it has been placed.
    EXPECT_FALSE(manager->aolCache);

    // A second sign-on event finds no queue and only announces again.
    events.clear();
    // With the queue already used up, only Connected and ListDone are raised again.
    manager->AOL_Online();
    EXPECT_EQ(events, (QStringList{QStringLiteral("Connected:3"), QStringLiteral("ListDone:3")}));
}

TEST_F(AolThroughManager, MessagesAreConvertedLoggedAndMakeStrangersKnown) {
    online();
    struct Case {
        QString sent, shown;
        bool html = true;
    };
    // The gateway's line marker is taken from GatewayText, so the test follows whatever that
    // constant holds.
    const QString marker = QString::fromLatin1(GatewayText::kLineMarker);
    // Each HTML line break, lone CR or marker becomes CRLF, while a bare LF is kept. Tags are
    // stripped and entities decoded: "&lt;" shows as "<".
    const QList<Case> cases{
        {QStringLiteral("one<br>two"), QStringLiteral("one\r\ntwo")},
        {QStringLiteral("a\rb\r\nc\nd"), QStringLiteral("a\r\nb\r\nc\nd")},
        {QStringLiteral("x") + marker + QStringLiteral("y"), QStringLiteral("x\r\ny")},
        {QStringLiteral("<font color=red><b>5 &lt; 6</b></font>"), QStringLiteral("5 < 6")},
        // A plain (ICQ) text keeps what looks like markup; only line ends change.
        {QStringLiteral("<b>5 &lt; 6\r"), QStringLiteral("<b>5 &lt; 6\r\n"), false},
    };
    for (const Case& c : cases) {
        events.clear();
        // The sender's blank is dropped, so the message arrives from "newpal".
        manager->AOL_IMReceived(QStringLiteral("new pal"), c.sent, c.html);
        EXPECT_EQ(events, QStringList{QStringLiteral("Msg:newpal:") + c.shown}) << c.sent.toStdString();
        // Each received message leaves a log record holding the converted text. It is paired with
        // direction 0, while sent pieces carry direction 1.
        const LogRecord last = logRecords().last();
        EXPECT_EQ(last.kind, 150);
        EXPECT_EQ(last.what, QStringLiteral("Message Received"));
        EXPECT_EQ(last.text, c.shown);
        EXPECT_EQ(last.direction, 0);
    }
    // Known from its messages only: in AllContacts under its name, not in the list.
    ASSERT_TRUE(aol(QStringLiteral("newpal")));
    EXPECT_EQ(aol(QStringLiteral("newpal"))->DisplayName(), QStringLiteral("newpal"));
    EXPECT_FALSE(mine(QStringLiteral("newpal"), IMNetworkTypeAOLICQ));
}

TEST_F(AolThroughManager, PresenceOfIcqAndAimContacts) {
    // The own account is an ICQ number, which matters for the own-account check below.
    online(QStringLiteral("99999"));
    const std::shared_ptr<IMAOLContact> icq = buddy(kUin, QStringLiteral("Friends"));
    const std::shared_ptr<IMAOLContact> aim = buddy(kAim, QStringLiteral("Friends"));
    events.clear();
    manager->AOL_UserStatus2(kUin, 1, 1, QString());
    // Reporting the same codes twice raises only one status event, because nothing changed.
    manager->AOL_UserStatus2(kUin, 1, 1, QString());
    EXPECT_EQ(events.count(), 1);
    EXPECT_EQ(icq->Status(), IMContactStatusNotAvailable);
    manager->AOL_UserStatus2(kUin, 0, 0, QString());
    // The second identical report is again ignored, so the count rises from 1 to 2.
    manager->AOL_UserStatus2(kUin, 0, 0, QString());
    EXPECT_EQ(events.count(), 2);
    EXPECT_EQ(icq->Status(), IMContactStatusOffline);
    // An AIM code 3 reads as away, so it never equals the stored code.
    manager->AOL_UserStatus2(kAim, 3, 0, QString());
    manager->AOL_UserStatus2(kAim, 3, 0, QString());
    // Two reports with the same AIM code 3 still raise two events, taking the count from 2 to 4.
    EXPECT_EQ(events.count(), 4);
    EXPECT_EQ(aim->Status(), IMContactStatusNotAvailable);
    // The own account and strangers change nothing.
    manager->AOL_UserStatus2(QStringLiteral("99 999"), 1, 0, QString());
    manager->AOL_UserStatus2(QStringLiteral("nobody"), 1, 0, QString());
    EXPECT_EQ(events.count(), 4);

    struct Case {
        qint16 icqCode;
        IMContactStatus status;
    };
    for (const Case& c : {Case{17, IMContactStatusBusy}, Case{256, IMContactStatusOffline},
                          Case{1000, IMContactStatusOnline}, Case{0, IMContactStatusOnline}}) {
        // The ICQ code is set directly, bypassing the gateway, so only the mapping inside Status()
        // is tested.
        icq->iStatusICQ = c.icqCode;
        EXPECT_EQ(icq->Status(), c.status) << c.icqCode;
    }
    // Setting the AIM code directly checks that code 2 maps to offline.
    aim->iStatus = 2;
    EXPECT_EQ(aim->Status(), IMContactStatusOffline);
}

TEST_F(AolThroughManager, SignOnErrorsAndLostConnections) {
    create();
    struct Case {
        qint32 code;
        QString text;
    };
    // Codes 1 and 5 share the password text, 17 gives the suspension text, and any other code
    // falls back to "Undefined Error".
    for (const Case& c : {Case{1, QStringLiteral("Incorrect nickname or password.")},
                          Case{5, QStringLiteral("Incorrect nickname or password.")},
                          Case{17, QStringLiteral("Your account is currently suspended.")},
                          Case{99, QStringLiteral("Undefined Error")}}) {
        events.clear();
        manager->AOL_AOLError(c.code);
        EXPECT_EQ(events, QStringList{QStringLiteral("Failed:3:1:") + c.text});
    }
    // After a sign-on error the manager keeps a failed flag.
    EXPECT_TRUE(manager->bAOLFailed);

    create();
    events.clear();
    // Losing the connection before sign-on is reported as a failed sign-on with the password text,
    // not as a lost connection.
    manager->AOL_LostConnection();
    EXPECT_EQ(events, QStringList{QStringLiteral("Failed:3:1:Userrname or Password Incorrect")});
    // Failed: the gateway is released without a logout.
    manager->TerminateManager(IMNetworkTypeAOLICQ);
    // No AOL call reaches the gateway during TerminateManager.
    EXPECT_TRUE(callsOf(QStringLiteral("AOL.")).isEmpty());

    online();
    buddy(kAim, QStringLiteral("Friends"));
    events.clear();
    manager->AOL_LostConnection();
    // Losing the connection after sign-on raises Lost and then Disconnected. The network's
    // contacts leave both AllContacts and MyContacts.
    EXPECT_EQ(events, (QStringList{QStringLiteral("Lost:3"), QStringLiteral("Disconnected:3")}));
    EXPECT_FALSE(aol(kAim));
    EXPECT_FALSE(mine(kAim, IMNetworkTypeAOLICQ));
}

TEST_F(AolThroughManager, PermitModeDetailsTypingAndFileOffers) {
    create();
    // The account's flag is set after the manager exists; sign-on reads it and sends SetPermitMode
    // with 5.
    account(IMNetworkTypeAOLICQ, QStringLiteral("myaim"), true);
    manager->AOL_Online();
    EXPECT_EQ(callsOf(QStringLiteral("AOL.")), QStringList{QStringLiteral("AOL.SetPermitMode:5")});

    const std::shared_ptr<IMAOLContact> icq = buddy(kUin, QStringLiteral("Friends"));
    calls.clear();
    events.clear();
    // The details are a pipe-separated text, read here as nick, first name, last name and e-mail;
    // the nick becomes the display name.
    manager->AOL_GotICQICQInfo(kUin, QStringLiteral("Nick|First|Last|n@example.org"));
    EXPECT_EQ(icq->DisplayName(), QStringLiteral("Nick"));
    EXPECT_EQ(icq->FirstName(), QStringLiteral("First"));
    EXPECT_EQ(icq->Email(), QStringLiteral("n@example.org"));
    // The blank-spaced number still reaches the contact "123456".
    manager->AOL_UserTyping(QStringLiteral("123 456"), 1);
    manager->AOL_UserTyping(kUin, 0);
    // File offers are refused straight away, using the offer's id.
    manager->AOL_FileTransferReceived(kUin, QStringLiteral("a.txt"), 10, QStringLiteral("f-7"));
    EXPECT_EQ(callsOf(QStringLiteral("AOL.")), QStringList{QStringLiteral("AOL.DeclineFile:f-7")});
    // The details event comes later than the call, so the test waits for it.
    EXPECT_TRUE(testing_support::waitUntil([&] { return events.contains(QStringLiteral("Info:123456")); }));
    EXPECT_TRUE(events.contains(QStringLiteral("Typing:123456:1")));
    EXPECT_TRUE(events.contains(QStringLiteral("Typing:123456:0")));
}

TEST_F(AolThroughManager, MessagesAreEscapedThenCutSoNoPieceGrowsPastTheLimit) {
    online();
    const std::shared_ptr<IMAOLContact> aim = buddy(kAim, QStringLiteral("Friends"));
    const std::shared_ptr<IMAOLContact> icq = buddy(kUin, QStringLiteral("Friends"));
    struct Case {
        std::shared_ptr<IMAOLContact> to;
        QString text;
        QStringList sent;
    };
    // A run of 1020 characters leaves room for only four more characters before the 1024 limit.
    const QString a1020(1020, QLatin1Char('a'));
    // AIM escapes & < > and double quotes, while ICQ leaves quotes as they are. 3000 characters go
    // out as 1024 + 1024 + 952, and 1023 characters fit in one piece. In the last case 600 "<"
    // become 2400 characters, sent as 256 + 256 + 88 entities of four characters each, and "end"
    // follows after the blank where the text is cut.
    const QList<Case> cases{
        {aim, QStringLiteral("a&b<c>\"d\""), {QStringLiteral("AOL.SendIM:aimpal:a&amp;b&lt;c&gt;&quot;d&quot;")}},
        {icq, QStringLiteral("a&b<c>\"d\""), {QStringLiteral("AOL.SendICQMessage:123456:a&amp;b&lt;c&gt;\"d\"")}},
        {aim, QString(3000, QLatin1Char('x')),
         {"AOL.SendIM:aimpal:" + QString(1024, QLatin1Char('x')), "AOL.SendIM:aimpal:" + QString(1024, QLatin1Char('x')),
          "AOL.SendIM:aimpal:" + QString(952, QLatin1Char('x'))}},
        {aim, QString(1023, QLatin1Char('x')), {"AOL.SendIM:aimpal:" + QString(1023, QLatin1Char('x'))}},
        // The entity that would straddle the limit moves whole into the next piece.
        {aim, a1020 + QStringLiteral("&&&"),
         {"AOL.SendIM:aimpal:" + a1020, QStringLiteral("AOL.SendIM:aimpal:&amp;&amp;&amp;")}},
        // Escaping lengthens the text past the limit: cut at the last blank.
        {aim, QString(600, QLatin1Char('<')) + QLatin1Char(' ') + QStringLiteral("end"),
         {"AOL.SendIM:aimpal:" + QStringLiteral("&lt;").repeated(256),
          "AOL.SendIM:aimpal:" + QStringLiteral("&lt;").repeated(256),
          "AOL.SendIM:aimpal:" + QStringLiteral("&lt;").repeated(88), QStringLiteral("AOL.SendIM:aimpal:end")}},
    };
    for (const Case& c : cases) {
        calls.clear();
        c.to->SendMessage(c.text);
        EXPECT_EQ(calls, c.sent) << c.text.left(40).toStdString();
        // Everything after the second colon is the piece itself, and no piece may exceed 1024
        // characters.
        for (const QString& call : calls) EXPECT_LE(call.section(QLatin1Char(':'), 2).size(), 1024);
    }
    // The log holds each piece as sent.
    const LogRecord last = logRecords().last();
    EXPECT_EQ(last.kind, 150);
    EXPECT_EQ(last.what, QStringLiteral("Message Sent"));
    EXPECT_EQ(last.text, QStringLiteral("end"));
    EXPECT_EQ(last.direction, 1);

    // Between two ICQ numbers the text goes unchanged.
    online(QStringLiteral("99999"));
    const std::shared_ptr<IMAOLContact> icq2 = buddy(kUin, QStringLiteral("Friends"));
    calls.clear();
    icq2->SendMessage(QStringLiteral("a&b<c>"));
    EXPECT_EQ(calls, QStringList{QStringLiteral("AOL.SendICQMessage:123456:a&b<c>")});
}

TEST_F(AolThroughManager, MovesAndRemovalsUseTheServerGroupsTheBuddyIsIn) {
    online();
    // "Personas" lands in the root group but is remembered as the buddy's server group, just like
    // "People" above.
    const std::shared_ptr<IMAOLContact> ann = buddy(QStringLiteral("ann"), QStringLiteral("Personas"));
    const std::shared_ptr<IMAOLContact> bob = buddy(QStringLiteral("bob"), QStringLiteral("Friends"));
    buddy(QStringLiteral("cy"), QStringLiteral("Friends"));
    calls.clear();

    // From the root group: out of the server group it arrived in.
    ann->MoveToGroup(QStringLiteral("Mates"), QString());
    // From a named group: out of that group, not the root's.
    bob->MoveToGroup(QStringLiteral("Mates"), QStringLiteral("Friends"));
    // To the root group of an AIM account.
    bob->MoveToGroup(QString(), QStringLiteral("Mates"));
    // Each move first adds the buddy to the target and then removes it from the source group. A
    // move to the root group of an AIM account targets "People".
    EXPECT_EQ(callsOf(QStringLiteral("AOL.")),
              (QStringList{QStringLiteral("AOL.AddBuddy:ann:Mates:ANN"), QStringLiteral("AOL.RemoveBuddy:ann:Personas"),
                           QStringLiteral("AOL.AddBuddy:bob:Mates:BOB"), QStringLiteral("AOL.RemoveBuddy:bob:Friends"),
                           QStringLiteral("AOL.AddBuddy:bob:People:BOB"), QStringLiteral("AOL.RemoveBuddy:bob:Mates")}));
    // The local check passes with the lower-cased group name.
    EXPECT_TRUE(inGroup(*ann, QStringLiteral("mates")));
    EXPECT_TRUE(inGroup(*bob, QString()));
    // After the move to the root group, the remembered server group becomes "People".
    EXPECT_EQ(bob->iGroupName, QStringLiteral("People"));

    // A target that differs only in case is the group the buddy is in: the
    // server, which does not count case, is not asked to take it out of it.
    const std::shared_ptr<IMAOLContact> cy = aol(QStringLiteral("cy"));
    // Whether the move starts from all groups or from "Friends", the result is the same.
    for (const QString& from : {QString::fromLatin1(kAllGroups), QStringLiteral("Friends")}) {
        calls.clear();
        cy->MoveToGroup(QStringLiteral("FRIENDS"), from);
        EXPECT_EQ(callsOf(QStringLiteral("AOL.")), QStringList{QStringLiteral("AOL.AddBuddy:cy:FRIENDS:CY")});
        EXPECT_TRUE(inGroup(*cy, QStringLiteral("friends")));
    }

    // Off the whole list: out of every server group that holds it.
    app->AddContactToGroupLocal(ann->GetIMC(), QStringLiteral("Friends"));
    calls.clear();
    ann->RemoveContact(QString::fromLatin1(kAllGroups));
    QStringList removed = callsOf(QStringLiteral("AOL."));
    // The order of the two removals is not asserted, so the list is sorted before comparing.
    removed.sort();
    EXPECT_EQ(removed,
              (QStringList{QStringLiteral("AOL.RemoveBuddy:ann:Friends"), QStringLiteral("AOL.RemoveBuddy:ann:Mates")}));
    EXPECT_FALSE(mine(QStringLiteral("ann"), IMNetworkTypeAOLICQ));
    // The buddy leaves the list but stays known in AllContacts.
    EXPECT_TRUE(aol(QStringLiteral("ann")));
}

TEST_F(AolThroughManager, EveryMemberOfTheOnlyGroupLeavesTheServer) {
    online();
    buddy(QStringLiteral("bob"), QStringLiteral("Friends"));
    buddy(QStringLiteral("cy"), QStringLiteral("Friends"));
    // Only one group exists, so the two removals below empty it.
    ASSERT_EQ(manager->AOLGroups->Count(), 1);
    calls.clear();
    aol(QStringLiteral("bob"))->RemoveContact(QStringLiteral("Friends"));
    aol(QStringLiteral("cy"))->RemoveContact(QStringLiteral("Friends"));
    EXPECT_EQ(callsOf(QStringLiteral("AOL.")),
              (QStringList{QStringLiteral("AOL.RemoveBuddy:bob:Friends"), QStringLiteral("AOL.RemoveBuddy:cy:Friends")}));
    // Once its last member is gone, the group itself goes too.
    EXPECT_FALSE(manager->AOLGroups->Exists(QStringLiteral("Friends")));
    EXPECT_FALSE(mine(QStringLiteral("cy"), IMNetworkTypeAOLICQ));
}

TEST_F(AolThroughManager, ContactRefusalsAndDetailsRequests) {
    create(QStringLiteral("99999"));
    // The entry is queued before sign-on and placed when the account signs on.
    manager->AOL_AddToListAndGroup2(kUin, QStringLiteral("N"), QStringLiteral("Friends"));
    manager->AOL_Online();
    const std::shared_ptr<IMAOLContact> icq = aol(kUin);
    ASSERT_TRUE(icq);
    calls.clear();
    // Copying and removal from the other side's list are refused on this network.
    EXPECT_EQ(failure([&] { icq->CopyToGroup(QStringLiteral("x")); }), IMErrorCode_Invalid_Call);
    EXPECT_EQ(failure([&] { icq->RemoveFromHisContacts(); }), IMErrorCode_Invalid_Call);
    icq->UpdateContactInfo();
    // For an ICQ account the root group maps to "Contact List", not "People", and the buddy's
    // display name "N" goes with the add.
    icq->MoveToGroup(QString(), QStringLiteral("Friends"));
    EXPECT_EQ(callsOf(QStringLiteral("AOL.")),
              (QStringList{QStringLiteral("AOL.RequestICQInfo:123456"), QStringLiteral("AOL.AddBuddy:123456:Contact List:N"),
                           QStringLiteral("AOL.RemoveBuddy:123456:Friends")}));

    // Clearing the flag directly makes the contact see the network as offline.
    manager->bAOLOnline = false;
    EXPECT_EQ(failure([&] { icq->SendMessage(QStringLiteral("x")); }), IMErrorCode_NotConnected);
    EXPECT_EQ(failure([&] { icq->RemoveContact(QString::fromLatin1(kAllGroups)); }), IMErrorCode_NotConnected);
    // A renamed contact keeps the user's name and stores it.
    icq->setDisplayName(QStringLiteral("Pal"));
    EXPECT_EQ(icq->DisplayName(), QStringLiteral("Pal"));
}

TEST_F(AolThroughManager, AnAddToTheRootGroupGoesToPeople) {
    online();
    // An add with no group goes to the root group, which for an AIM account is the server group
    // "People".
    app->AddContact(QStringLiteral("newpal"), IMNetworkTypeAOLICQ);
    EXPECT_EQ(callsOf(QStringLiteral("AOL.")), QStringList{QStringLiteral("AOL.AddBuddy:newpal:People:newpal")});
    EXPECT_EQ(events, QStringList{QStringLiteral("AddOk:newpal")});
    const std::shared_ptr<IMAOLContact> pal = aol(QStringLiteral("newpal"));
    ASSERT_TRUE(pal);
    EXPECT_EQ(pal->iGroupName, QStringLiteral("People"));
    // Removed from the root group: out of the server group it was put in.
    calls.clear();
    // Removal from the root group uses the remembered server group, "People".
    pal->RemoveContact(QString());
    EXPECT_EQ(callsOf(QStringLiteral("AOL.")), QStringList{QStringLiteral("AOL.RemoveBuddy:newpal:People")});
    EXPECT_FALSE(mine(QStringLiteral("newpal"), IMNetworkTypeAOLICQ));
}

}  // namespace
