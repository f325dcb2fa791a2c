// The mapping of the AOL/ICQ, MSN and Yahoo networks onto XMPP: user names as
// JID nodes, and each network's presence codes both ways.
#include "platform/gateways/NetworkMaps.h"

#include <gtest/gtest.h>

using namespace gateways;

TEST(NetworkMaps, UserNamesBecomeNodesAndBack) {
    const struct {
        const char* user;
        const char* node;
    } cases[] = {
        {"alice", "alice"},
        {"Bob@Example.com", "bob\\40example.com"},
        {"a b", "a\\20b"},
        {"x\\40y", "x\\5c40y"},  // a backslash of the name is escaped too, so nothing decodes wrongly
        {"q\"&'/:<>", "q\\22\\26\\27\\2f\\3a\\3c\\3e"},
        {"12345", "12345"},
    };
    for (const auto& c : cases) {
        const QString node = jidNode(QString::fromLatin1(c.user));
        EXPECT_EQ(node, QString::fromLatin1(c.node)) << c.user;
        EXPECT_EQ(userOfNode(node), QString::fromLatin1(c.user).toLower()) << c.user;
    }
    EXPECT_EQ(userOfNode(QStringLiteral("odd\\zz\\4")), QStringLiteral("odd\\zz\\4"));  // not escapes: kept
}

TEST(NetworkMaps, EveryNetworkCodeComesBackAsItself) {
    for (qint32 code : {msn::kOnline, msn::kBusy, msn::kAway, msn::kBeRightBack})
        EXPECT_EQ(msn::state(msn::presence(code)), code) << code;
    for (qint32 code : {msn::kOffline, msn::kInvisible}) {
        EXPECT_FALSE(msn::presence(code).available);
        EXPECT_EQ(msn::state(msn::presence(code)), msn::kOffline);
    }
    for (qint32 code : {yahoo::kAvailable, yahoo::kBeRightBack, yahoo::kBusy, yahoo::kIdle})
        EXPECT_EQ(yahoo::state(yahoo::presence(code)), code) << code;
    EXPECT_EQ(yahoo::state(yahoo::presence(yahoo::kInvisible)), yahoo::kOffline);
    EXPECT_EQ(yahoo::state(yahoo::presence(6)), yahoo::kBeRightBack);  // other away codes: away
    for (qint32 code : {aol::kIcqOnline, aol::kIcqAway, aol::kIcqNotAvailable, aol::kIcqBusy, aol::kIcqFreeForChat})
        EXPECT_EQ(aol::icqStatus(aol::icqPresence(code).show), code) << code;
    EXPECT_FALSE(aol::icqPresence(aol::kIcqInvisible).available);
    EXPECT_FALSE(aol::icqPresence(aol::kIcqInvisible | aol::kIcqAway).available);
    EXPECT_EQ(aol::icqPresence(0x13).show, QStringLiteral("dnd"));  // combined flags: the strongest
}

TEST(NetworkMaps, AimContactsAndGroups) {
    EXPECT_EQ(aol::aimStatus({true, {}}).online, 1);
    EXPECT_EQ(aol::aimStatus({true, QStringLiteral("dnd")}).online, 3);
    EXPECT_EQ(aol::aimStatus({true, QStringLiteral("away")}).online, 3);
    EXPECT_EQ(aol::aimStatus({true, QStringLiteral("xa")}).idle, 1);
    EXPECT_EQ(aol::aimStatus({false, {}}).online, 0);
    for (const char* root : {"Personas", "People", "Contact List"}) EXPECT_TRUE(aol::isRootGroup(QString::fromLatin1(root)));
    // Group names do not count case on the network.
    EXPECT_TRUE(aol::isRootGroup(QStringLiteral("people")));
    EXPECT_FALSE(aol::isRootGroup(QStringLiteral("Friends")));
    EXPECT_TRUE(aol::isIcqNumber(QStringLiteral("12345")));
    EXPECT_FALSE(aol::isIcqNumber(QStringLiteral("12a45")));
    EXPECT_FALSE(aol::isIcqNumber({}));
}
