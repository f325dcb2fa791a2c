// Contact lists, folders, search and adding contacts: SDK sessions against the
// server program over loopback, the fast clock running in both processes.
#include "SessionPeers.h"
#include "StoreProbe.h"

#include "sdk/model/IMGroup.h"
#include "sdk/model/IMGroups.h"
#include "sdk/model/IMUserProfile.h"

#include <gtest/gtest.h>

using namespace session_peers;

namespace {

QStringList groupNames(IMApp& app) {
    QStringList out;
    const auto groups = app.AllGroups();
    for (const auto& g : *groups) out << g->GroupName() + QLatin1Char('=') + QString::number(g->ID());
    out.sort();
    return out;
}

}  // namespace

TEST(ContactsEndToEnd, FoldersAreMadeRenamedAndRemovedAndSurviveARestart) {
    Rig rig(QStringLiteral("127.0.0.140"), {QStringLiteral("--contact"), QStringLiteral("alice:bob")});
    ASSERT_TRUE(rig.started) << rig.server.diagnostics().toStdString();
    Peer alice(rig.server);
    ASSERT_TRUE(alice.logOn(QStringLiteral("alice"))) << alice.dump().toStdString();
    // The root folder arrives first, then its contact; the list then completes.
    EXPECT_EQ(alice.events.mid(1), (QStringList{QStringLiteral("GroupReceived "),
                                                QStringLiteral("ContactReceivedToMyContacts bob"),
                                                QStringLiteral("ContactReceivedToGroup bob "),
                                                QStringLiteral("ContactListCompleted")}));

    // A contact placed in a folder before its id is known waits and is placed when the id arrives.
    const auto friends = alice.app->AddGroup(QStringLiteral("Friends"));
    EXPECT_EQ(friends->ID(), 0);
    alice.contact(QStringLiteral("bob"))->CopyToGroup(QStringLiteral("Friends"));
    ASSERT_TRUE(alice.sawDebug(QStringLiteral("Updated id of Friends to 2"))) << alice.dump().toStdString();
    EXPECT_EQ(friends->ID(), 2);
    EXPECT_TRUE(testing_support::waitUntil([&] { return friends->IsMember(alice.contact(QStringLiteral("bob"))->ID(), IMNetworkTypePrivate); }, kEventWaitMs));
    // Names are unique without regard to case: the same folder comes back.
    EXPECT_EQ(alice.app->AddGroup(QStringLiteral("friends")), friends);

    alice.app->AddGroup(QStringLiteral("Work|Old"));
    ASSERT_TRUE(alice.sawDebug(QStringLiteral("Updated id of Work|Old to 3")));
    alice.app->AddGroup(QStringLiteral("Gone"));
    ASSERT_TRUE(alice.sawDebug(QStringLiteral("Updated id of Gone to 4")));
    alice.app->GetGroup(QStringLiteral("Work|Old"))->setGroupName(QStringLiteral("Work"));
    alice.app->GetGroup(QStringLiteral("Gone"))->DeleteGroup();
    // Neither is answered: both are stored before the server stops.
    EXPECT_TRUE(testing_support::waitUntil(
        [&] {
            const QString record = testing_support::storedUserRecord(rig.server.dataFolder(), alice.app->UserId());
            return record.contains(QStringLiteral("\"text\":\"Work\"")) && !record.contains(QStringLiteral("\"text\":\"Gone\""));
        },
        kEventWaitMs));
    alice.app->Disconnect();

    // The server keeps all of it across a restart.
    ASSERT_TRUE(rig.restart()) << rig.server.diagnostics().toStdString();
    Peer again(rig.server);
    ASSERT_TRUE(again.logOn(QStringLiteral("alice"))) << again.dump().toStdString();
    EXPECT_EQ(groupNames(*again.app), (QStringList{QStringLiteral("=1"), QStringLiteral("Friends=2"), QStringLiteral("Work=3")}));
    EXPECT_TRUE(again.events.contains(QStringLiteral("ContactReceivedToGroup bob Friends"))) << again.dump().toStdString();
    EXPECT_TRUE(again.events.contains(QStringLiteral("ContactReceivedToGroup bob "))) << again.dump().toStdString();
}

TEST(ContactsEndToEnd, SearchLeavesOutTheUsersOwnId) {
    Rig rig(QStringLiteral("127.0.0.141"));
    ASSERT_TRUE(rig.started) << rig.server.diagnostics().toStdString();
    Peer alice(rig.server);
    ASSERT_TRUE(alice.logOn(QStringLiteral("alice")));
    // "a" is in alice's own name and in carol's; the server answers both.
    alice.app->SearchContacts(QStringLiteral("  A "));
    ASSERT_TRUE(alice.saw(QStringLiteral("SearchCompleted"))) << alice.dump().toStdString();
    const auto results = alice.app->SearchResultContacts();
    EXPECT_EQ(results->Count(), 1);
    EXPECT_TRUE(results->Item(QStringLiteral("carol")));
    EXPECT_FALSE(results->Item(QStringLiteral("alice")));

    alice.events.clear();
    alice.app->SearchContactsAdvanced(QStringLiteral("bo"));
    ASSERT_TRUE(alice.saw(QStringLiteral("SearchCompleted")));
    EXPECT_EQ(alice.app->SearchResultContacts()->Count(), 1);
    EXPECT_TRUE(alice.app->SearchResultContacts()->Item(QStringLiteral("bob")));
    // Only users who are online: nobody but alice is.
    alice.events.clear();
    alice.app->SearchContactsAdvanced(QString(), QString(), QString(), QString(), true);
    ASSERT_TRUE(alice.saw(QStringLiteral("SearchCompleted")));
    EXPECT_EQ(alice.app->SearchResultContacts()->Count(), 0);
}

TEST(ContactsEndToEnd, AddingAUserWhoAuthorizesMovesTheFlagsFrom12To11OnBothSides) {
    Rig rig(QStringLiteral("127.0.0.142"));
    ASSERT_TRUE(rig.started) << rig.server.diagnostics().toStdString();
    Peer alice(rig.server), bob(rig.server);
    ASSERT_TRUE(bob.logOn(QStringLiteral("bob")));
    bob.app->ConnectedUserProfile()->setRequireAuthorization(true);
    bob.app->ConnectedUserProfile()->Save();
    ASSERT_TRUE(bob.sawDebug(QStringLiteral("Profile result:0")));
    ASSERT_TRUE(alice.logOn(QStringLiteral("alice")));

    alice.app->AddContact(QStringLiteral("nobody"), IMNetworkTypePrivate);
    EXPECT_TRUE(alice.saw(QStringLiteral("AddContactFailed nobody 1"))) << alice.dump().toStdString();

    alice.app->AddContact(QStringLiteral("BOB"), IMNetworkTypePrivate);
    ASSERT_TRUE(alice.saw(QStringLiteral("AddContactSuccessful bob"))) << alice.dump().toStdString();
    EXPECT_EQ(alice.flagsOf(QStringLiteral("bob")), 12);
    EXPECT_EQ(alice.contact(QStringLiteral("bob"))->Status(), IMContactStatusUnknown);
    // bob learns that alice lists him, and alice's client asks him to authorize her.
    ASSERT_TRUE(bob.saw(QStringLiteral("ContactReceivedToHisContacts alice"))) << bob.dump().toStdString();
    EXPECT_EQ(bob.flagsOf(QStringLiteral("alice")), 22);
    ASSERT_TRUE(bob.saw(QStringLiteral("AuthorizationRequestReceived alice"))) << bob.dump().toStdString();

    bob.contact(QStringLiteral("alice"))->AuthorizationRequestAccept();
    EXPECT_EQ(bob.flagsOf(QStringLiteral("alice")), 21);
    ASSERT_TRUE(testing_support::waitUntil([&] { return alice.flagsOf(QStringLiteral("bob")) == 11; }, kEventWaitMs))
        << alice.dump().toStdString();
    EXPECT_TRUE(alice.contact(QStringLiteral("bob"))->InMyContacts());

    // The server kept the outcome: a new logon lists bob with flags 11.
    alice.app->Disconnect();
    Peer later(rig.server);
    ASSERT_TRUE(later.logOn(QStringLiteral("alice")));
    EXPECT_EQ(later.flagsOf(QStringLiteral("bob")), 11);
    EXPECT_EQ(later.contact(QStringLiteral("bob"))->Status(), IMContactStatusOnline);

    // bob takes himself out of alice's list: she loses him, and he learns she no longer lists him.
    bob.contact(QStringLiteral("alice"))->RemoveFromHisContacts();
    EXPECT_TRUE(later.saw(QStringLiteral("ContactRemovedFromMyContacts bob"))) << later.dump().toStdString();
    EXPECT_TRUE(bob.saw(QStringLiteral("ContactRemovedFromHisContacts alice"))) << bob.dump().toStdString();
}

TEST(ContactsEndToEnd, AnSmsContactIsKeptWithItsName) {
    Rig rig(QStringLiteral("127.0.0.143"));
    ASSERT_TRUE(rig.started) << rig.server.diagnostics().toStdString();
    Peer alice(rig.server);
    ASSERT_TRUE(alice.logOn(QStringLiteral("alice")));
    alice.app->AddContact(QStringLiteral("5550100"), IMNetworkTypeSMS);
    ASSERT_TRUE(alice.saw(QStringLiteral("AddContactSuccessful 5550100")));
    // The server's report of the new object puts it into the user's own list.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return alice.app->MyContacts()->Item(QStringLiteral("5550100"), IMNetworkTypeSMS) != nullptr; }, kEventWaitMs));
    alice.app->MyContacts()->Item(QStringLiteral("5550100"), IMNetworkTypeSMS)->setDisplayName(QStringLiteral("Ann|B"));
    alice.app->Disconnect();

    Peer later(rig.server);
    ASSERT_TRUE(later.logOn(QStringLiteral("alice")));
    const auto phone = later.app->MyContacts()->Item(QStringLiteral("5550100"), IMNetworkTypeSMS);
    ASSERT_TRUE(phone) << later.dump().toStdString();
    EXPECT_EQ(phone->DisplayName(), QStringLiteral("Ann|B"));
}
