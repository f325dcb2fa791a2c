// The public-network side of removing and renaming a folder, one member per
// tick of the remover, after the private-network side is done at once.
#include "ContactsFakes.h"
#include "PublicContactFakes.h"

#include "platform/Clock.h"
#include "sdk/gateway/FolderRemover.h"
#include "sdk/gateway/IMIntegrationManager.h"
#include "sdk/codec/ObjectParams.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

using namespace session_test;
using namespace SessionCommands;

// Object type of private-network contacts in list items; the fixture uses it to give Friends one
// private member besides the public ones each test adds.
constexpr qint16 kPrv = ContactListParams::kPrivateContact;
// Used only for waits that must succeed, so a remover that never finishes fails the test instead
// of hanging it.
constexpr int kPatienceMs = testing_support::kUntilFailureLimit;  // for what must happen

// Gives each test a logged-on session whose Friends folder (server id 10, as the removal packet
// below shows) holds alice, id 201, plus a fake MSN gateway. Tests read two logs: calls, written
// by the fake public contacts, and msn->calls, written by the gateway.
class FolderRemoval : public ContactsFixture {
protected:
    void SetUp() override {
        ContactsFixture::SetUp();
        logOnWithList({{kPrv, 201, record(QStringLiteral("alice"), 11)}});
        manager = app->IntegrationManager();
        // The gateway is installed before any test action so that every MSN group call made by a
        // rename or a remover reaches the fake.
        manager->MSN = msn;
        group = app->GetGroup(QStringLiteral("Friends"));
    }

    // Places the fake contact in Friends only locally, so no server packet is sent for it; object,
    // when given, receives the fake so a test can make it fail later.
    std::shared_ptr<IMContact> publicMember(IMNetworkType net, const QString& name,
                                            std::shared_ptr<FakePublicContact>* object = nullptr) {
        const std::shared_ptr<IMContact> c = FakePublicContact::make(app, net, name, &calls, object);
        app->AddContactToGroupLocal(c, QStringLiteral("Friends"));
        return c;
    }

    // Runs the event loop until no remover of the manager is left.
    bool removersDone() {
        // Removers are found as children of the manager, so this wait only works while each
        // remover is parented to it.
        return testing_support::waitUntil([&] { return manager->findChildren<FolderRemover*>().isEmpty(); },
                                          kPatienceMs);
    }

    // Speeds the clock by 100 so the remover's ticks arrive well within the wait limit; the last
    // test overrides it with the real speed.
    platform::ClockSpeedScope fast{100};
    std::shared_ptr<FakeMsnGateway> msn = std::make_shared<FakeMsnGateway>();
    std::shared_ptr<IMIntegrationManager> manager;
    std::shared_ptr<IMGroup> group;
    // Every fake public contact appends here, so the list order is the order in which the remover
    // handled the members.
    QStringList calls;
};

// Two public members are added in the order ann, yan, and the expected calls keep that order, one
// member per tick, with the MSN group removed only after both.
TEST_F(FolderRemoval, PublicMembersLeaveOnePerTickThenTheMsnGroupGoes) {
    publicMember(IMNetworkTypeAOLICQ, QStringLiteral("ann"));
    publicMember(IMNetworkTypeYHO, QStringLiteral("yan"));
    group->setMSNGroupIndex(7);
    // Only gateway calls made from the removal on are compared.
    msn->calls.clear();

    app->RemoveFolder(QStringLiteral("Friends"));
    // The server's folder goes at once; the public members wait for the ticks.
    EXPECT_EQ(sentParams(CmdRemoveObject),
              QList<QByteArray>{(ObjectRefParams{kRootId, ContactListParams::kFolder, 10}.build())});
    // The group is gone from the session at once, even though the remover still has its public
    // members to handle.
    EXPECT_FALSE(app->GetGroup(QStringLiteral("Friends")));
    EXPECT_TRUE(calls.isEmpty());
    // Exactly one remover is created for the removal, and it hangs under the manager.
    ASSERT_EQ(manager->findChildren<FolderRemover*>().size(), 1);

    ASSERT_TRUE(removersDone());
    EXPECT_EQ(calls,
              (QStringList{QStringLiteral("RemoveContact:ann:Friends"), QStringLiteral("RemoveContact:yan:Friends")}));
    EXPECT_EQ(msn->calls, QStringList{QStringLiteral("RemoveGroup:7")});
    // The private member was left to the server.
    EXPECT_TRUE(group->IsMember(201, IMNetworkTypePrivate));
}

// Even with no public member, the run still ends and still drops MSN group 7, making no member
// call.
TEST_F(FolderRemoval, WithoutPublicMembersTheFirstTickEndsTheRun) {
    group->setMSNGroupIndex(7);
    app->RemoveFolder(QStringLiteral("Friends"));
    ASSERT_TRUE(removersDone());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(msn->calls, QStringList{QStringLiteral("RemoveGroup:7")});
}

// The root group has the empty name and MSN index 0. Its public member is still removed, but no
// MSN group is removed, no server packet is sent, and the session keeps the very same root object.
TEST_F(FolderRemoval, TheRootGroupLosesItsPublicMembersButNoGatewayGroup) {
    const std::shared_ptr<IMGroup> root = app->GetGroup(QString());
    const std::shared_ptr<IMContact> ann =
        FakePublicContact::make(app, IMNetworkTypeAOLICQ, QStringLiteral("ann"), &calls);
    app->AddContactToGroupLocal(ann, QString());
    root->setMSNGroupIndex(0);
    msn->calls.clear();
    app->RemoveFolder(QString());
    ASSERT_TRUE(removersDone());
    EXPECT_EQ(calls, QStringList{QStringLiteral("RemoveContact:ann:")});
    EXPECT_TRUE(msn->calls.isEmpty());
    EXPECT_TRUE(sentParams(CmdRemoveObject).isEmpty());
    EXPECT_EQ(app->GetGroup(QString()), root);
}

// With MSN online, the rename first takes each MSN member out of MSN group 7 inside setGroupName
// itself. The later ticks then move each member to Mates from Friends.
TEST_F(FolderRemoval, RenameMovesTheMembersAndDropsTheOldMsnGroup) {
    manager->bMSNOnline = true;
    manager->MSNStatus = IMUserStatusOnline;
    for (const char* name : {"m1", "m2", "m3"}) publicMember(IMNetworkTypeMSN, QString::fromLatin1(name));
    group->setMSNGroupIndex(7);
    msn->calls.clear();

    group->setGroupName(QStringLiteral("Mates"));
    EXPECT_EQ(msn->calls,
              (QStringList{QStringLiteral("RemoveUserFromGroup:m1:7"), QStringLiteral("RemoveUserFromGroup:m2:7"),
                           QStringLiteral("RemoveUserFromGroup:m3:7")}));
    // No member has been moved yet; only the gateway calls and the server rename happened
    // synchronously.
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(sentParams(CmdRenameObject),
              QList<QByteArray>{(RenameObjectParams{ContactListParams::kFolder, 10, QStringLiteral("Mates")}.build())});

    ASSERT_TRUE(removersDone());
    EXPECT_EQ(calls, (QStringList{QStringLiteral("MoveToGroup:m1:Mates:Friends"),
                                  QStringLiteral("MoveToGroup:m2:Mates:Friends"),
                                  QStringLiteral("MoveToGroup:m3:Mates:Friends")}));
    // Four gateway calls in all: the three RemoveUserFromGroup calls made during the rename, then
    // RemoveGroup:7 from the remover.
    EXPECT_EQ(msn->calls.size(), 4);
    EXPECT_EQ(msn->calls.last(), QStringLiteral("RemoveGroup:7"));
}

// The group never gets an MSN index here, so no gateway call is made, and the Yahoo member ends up
// in Mates without any call to its network.
TEST_F(FolderRemoval, RenameWithoutAnMsnNumberAndAYahooMemberMovedOnlyLocally) {
    manager->bMSNOnline = true;
    manager->MSNStatus = IMUserStatusOnline;
    const std::shared_ptr<IMContact> yan = publicMember(IMNetworkTypeYHO, QStringLiteral("yan"));
    group->setGroupName(QStringLiteral("Mates"));
    ASSERT_TRUE(removersDone());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(msn->calls.isEmpty());
    EXPECT_TRUE(app->IsUserInGroup(IMNetworkTypeYHO, yan->ID(), QStringLiteral("Mates")));
}

// ann's removal fails, yet bea is still removed and the MSN group still goes; the failure is
// logged exactly once under the remover's timer source.
TEST_F(FolderRemoval, AFailingMemberIsReportedAndTheRunGoesOn) {
    std::shared_ptr<FakePublicContact> first;
    publicMember(IMNetworkTypeAOLICQ, QStringLiteral("ann"), &first);
    publicMember(IMNetworkTypeAOLICQ, QStringLiteral("bea"));
    // The failure is set after the member joins the group and before the removal, so only the
    // remover's call is affected.
    first->failRemove = true;
    group->setMSNGroupIndex(7);
    msn->calls.clear();
    app->RemoveFolder(QStringLiteral("Friends"));
    ASSERT_TRUE(removersDone());
    EXPECT_EQ(calls,
              (QStringList{QStringLiteral("RemoveContact:ann:Friends"), QStringLiteral("RemoveContact:bea:Friends")}));
    EXPECT_EQ(msn->calls, QStringList{QStringLiteral("RemoveGroup:7")});
    EXPECT_EQ(errorLog().count(QStringLiteral("FolderRemover.Timer1_Timer")), 1);
}

// A remover must not outlive its manager: once the session drops the manager, the remover is
// destroyed without ever having ticked.
TEST_F(FolderRemoval, RemoversGoWithTheirManager) {
    // At the real speed no tick comes before the manager is gone.
    platform::ClockSpeedScope real(1);
    publicMember(IMNetworkTypeAOLICQ, QStringLiteral("ann"));
    app->RemoveFolder(QStringLiteral("Friends"));
    // QPointer becomes null when the QObject it tracks is destroyed, which is what the final check
    // relies on.
    const QPointer<FolderRemover> remover = manager->findChildren<FolderRemover*>().value(0);
    ASSERT_TRUE(remover);
    // Drops the fixture's reference, so the session is the only one left holding the manager.
    manager.reset();
    app->Disconnect();
    // The session drops its old manager with the next posted events; no timer runs meanwhile.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(remover);
    // No member call was made, so the remover was destroyed before its first tick.
    EXPECT_TRUE(calls.isEmpty());
}

}  // namespace
