// A folder removed or renamed with members of the AOL/ICQ, MSN and Yahoo
// networks: each member leaves it on its own network, one a tick.
#include "PublicNetworkFixture.h"

#include "platform/Clock.h"
#include "sdk/gateway/FolderRemover.h"
#include "sdk/gateway/IMAOLContact.h"
#include "sdk/gateway/IMMSNContact.h"
#include "sdk/gateway/IMYHOContact.h"

namespace {

using namespace session_test;

constexpr int kPatienceMs = testing_support::kUntilFailureLimit;  // for what must happen

class FoldersOnPublicNetworks : public PublicNetworkFixture {
protected:
    void SetUp() override {
        PublicNetworkFixture::SetUp();
        manager->CreateManager(IMNetworkTypeAOLICQ, QStringLiteral("myaim"), QStringLiteral("pw"));
        manager->CreateManager(IMNetworkTypeMSN, QStringLiteral("me@example.org"), QStringLiteral("pw"));
        manager->CreateManager(IMNetworkTypeYHO, QStringLiteral("me"), QStringLiteral("pw"));
        manager->AOL_Online();
        manager->YHO_YHOOnline();
        // The MSN group is made under its lower-cased name, which the other
        // networks then use: their servers take group names without regard to case.
        manager->MSN_MSNAddGroup(QStringLiteral("Friends"), QStringLiteral("7"));
        manager->MSN_MSNOnline();
        manager->cacheTimer_Timer(100);
        manager->AOL_AddToListAndGroup2(QStringLiteral("ann"), QStringLiteral("Ann"), QStringLiteral("Friends"));
        manager->MSN_MSNAddToFL2(QStringLiteral("max@example.org"), QStringLiteral("Max"), QStringLiteral("7"));
        manager->YHO_YHOAddToFL(QStringLiteral("yan"), QStringLiteral("Friends"), QString());
        calls.clear();
    }
    bool removersDone() {
        return testing_support::waitUntil([&] { return manager->findChildren<FolderRemover*>().isEmpty(); },
                                          kPatienceMs);
    }
    platform::ClockSpeedScope fast{100};
};

TEST_F(FoldersOnPublicNetworks, ARemovedFolderLeavesEveryNetworkThenTheMsnGroupGoes) {
    ASSERT_TRUE(app->GetGroup(QStringLiteral("friends")));
    app->RemoveFolder(QStringLiteral("Friends"));
    ASSERT_TRUE(removersDone());
    QStringList sent;
    for (const QString& c : calls)
        if (!c.endsWith(QStringLiteral(".Poll"))) sent << c;
    EXPECT_EQ(sent, (QStringList{QStringLiteral("AOL.RemoveBuddy:ann:friends"),
                                 QStringLiteral("MSN.RemoveUserFromGroup:max@example.org:7"),
                                 QStringLiteral("MSN.RemoveFromForwardList:max@example.org"),
                                 QStringLiteral("YHO.RemoveBuddy:yan:friends"), QStringLiteral("MSN.RemoveGroup:7")}));
    EXPECT_FALSE(mine(QStringLiteral("ann"), IMNetworkTypeAOLICQ));
    EXPECT_FALSE(mine(QStringLiteral("max@example.org"), IMNetworkTypeMSN));
    EXPECT_FALSE(mine(QStringLiteral("yan"), IMNetworkTypeYHO));
}

TEST_F(FoldersOnPublicNetworks, AMemberWhoseNetworkIsGoneIsReportedAndTheOthersStillLeave) {
    manager->TerminateManager(IMNetworkTypeAOLICQ);
    // The AOL/ICQ member left with its network; the MSN member's gateway is gone too.
    manager->MSN.reset();
    app->RemoveFolder(QStringLiteral("Friends"));
    ASSERT_TRUE(removersDone());
    EXPECT_TRUE(calls.contains(QStringLiteral("YHO.RemoveBuddy:yan:friends")));
    EXPECT_EQ(errorLog().count(QStringLiteral("FolderRemover.Timer1_Timer")), 1);
}

TEST_F(FoldersOnPublicNetworks, ARenamedFolderMovesEachMember) {
    app->GetGroup(QStringLiteral("friends"))->setGroupName(QStringLiteral("Mates"));
    ASSERT_TRUE(removersDone());
    QStringList sent;
    for (const QString& c : calls)
        if (!c.endsWith(QStringLiteral(".Poll"))) sent << c;
    EXPECT_EQ(sent, (QStringList{QStringLiteral("MSN.RemoveUserFromGroup:max@example.org:7"),
                                 QStringLiteral("YHO.RenameGroup:friends:Mates"),
                                 QStringLiteral("AOL.AddBuddy:ann:Mates:Ann"), QStringLiteral("AOL.RemoveBuddy:ann:friends"),
                                 QStringLiteral("MSN.AddToForwardList:max@example.org"), QStringLiteral("MSN.AddGroup:Mates"),
                                 QStringLiteral("MSN.RemoveGroup:7")}));
    // The MSN member joins the new group when the server gives its number.
    calls.clear();
    manager->MSN_MSNAddGroup(QStringLiteral("Mates"), QStringLiteral("8"));
    EXPECT_EQ(callsOf(QStringLiteral("MSN.")), QStringList{QStringLiteral("MSN.AddUserToGroup:max@example.org:8")});
    EXPECT_TRUE(inGroup(*contact<IMMSNContact>(QStringLiteral("max@example.org"), IMNetworkTypeMSN), QStringLiteral("mates")));
}

}  // namespace
