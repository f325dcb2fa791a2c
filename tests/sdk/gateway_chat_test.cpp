// Voice and video chat invitations to AOL/ICQ, MSN and Yahoo contacts through
// the gateway manager with scripted gateways: refused without the feature and
// offline; else the user's page comes back and the contact gets the page of
// the same room with the two ids exchanged. MSN refuses while invisible.
#include "PublicNetworkFixture.h"

#include "sdk/gateway/PublicNetworkContact.h"

#include <QUrl>
#include <QUrlQuery>

namespace {

using namespace session_test;

class ChatsOnPublicNetworks : public PublicNetworkFixture {
protected:
    // Each network signed on with one buddy listed.
    void SetUp() override {
        PublicNetworkFixture::SetUp();
        manager->CreateManager(IMNetworkTypeAOLICQ, QStringLiteral("myaim"), QStringLiteral("pw"));
        manager->AOL_Online();
        manager->AOL_AddToListAndGroup2(QStringLiteral("aimpal"), QStringLiteral("Pal"), QStringLiteral("Friends"));
        manager->AOL_AddToListAndGroup2(QStringLiteral("123456"), QStringLiteral("Num"), QStringLiteral("Friends"));
        manager->CreateManager(IMNetworkTypeMSN, QStringLiteral("me@example.org"), QStringLiteral("pw"));
        manager->MSN_MSNOnline();
        manager->cacheTimer_Timer(100);
        manager->MSN_MSNAddToFL2(QStringLiteral("ann@example.org"), QStringLiteral("Ann"), QStringLiteral("0"));
        manager->CreateManager(IMNetworkTypeYHO, QStringLiteral("me"), QStringLiteral("pw"));
        manager->YHO_YHOOnline();
        manager->YHO_YHOAddToFL(QStringLiteral("yan"), QStringLiteral("Friends"), QString());
    }

    struct Buddy {
        IMNetworkType network;
        QString name;
        QString sendCall;  // the gateway call that carries a message to it
    };
    const QList<Buddy> buddies{
        {IMNetworkTypeAOLICQ, QStringLiteral("aimpal"), QStringLiteral("AOL.SendIM:aimpal:")},
        {IMNetworkTypeAOLICQ, QStringLiteral("123456"), QStringLiteral("AOL.SendICQMessage:123456:")},
        {IMNetworkTypeMSN, QStringLiteral("ann@example.org"), QStringLiteral("MSN.SendMessage:ann@example.org:")},
        {IMNetworkTypeYHO, QStringLiteral("yan"), QStringLiteral("YHO.SendMessage:yan:")},
    };
    std::shared_ptr<PublicNetworkContact> of(const Buddy& b) { return contact<PublicNetworkContact>(b.name, b.network); }
    // The messages sent since the last clear (polls left out).
    QStringList sent() const {
        QStringList out;
        for (const QString& c : calls)
            if (!c.endsWith(QStringLiteral(".Poll"))) out << c;
        return out;
    }
};

TEST_F(ChatsOnPublicNetworks, TheContactGetsTheSameRoomWithTheIdsExchanged) {
    for (const Buddy& b : buddies) {
        ASSERT_TRUE(of(b)) << b.name.toStdString();
        calls.clear();
        EXPECT_EQ(failure([&] { of(b)->VoiceChat(); }), IMErrorCode_Not_Allowed) << b.name.toStdString();
        EXPECT_EQ(failure([&] { of(b)->VideoChat(); }), IMErrorCode_Not_Allowed) << b.name.toStdString();
        EXPECT_TRUE(sent().isEmpty()) << sent().join(QLatin1Char('|')).toStdString();
    }

    app->SettingsStore()->Add(QStringLiteral("FUNC"), func(0x141));  // voice (0x40) and video (0x100)
    for (const Buddy& b : buddies) {
        for (const bool video : {false, true}) {
            calls.clear();
            const QString own = video ? of(b)->VideoChat() : of(b)->VoiceChat();
            const QString page = video ? QStringLiteral("/vc/vc.html") : QStringLiteral("/vc/ac.html");
            EXPECT_TRUE(own.contains(page)) << own.toStdString();
            ASSERT_EQ(sent().size(), 1) << b.name.toStdString();
            ASSERT_TRUE(sent()[0].startsWith(b.sendCall)) << sent()[0].toStdString();
            // AOL/ICQ escapes the address like any text.
            const QString theirs = sent()[0].mid(b.sendCall.size()).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            EXPECT_TRUE(theirs.contains(page)) << theirs.toStdString();
            const QUrlQuery mine(QUrl(own).query()), his(QUrl(theirs).query());
            EXPECT_EQ(his.queryItemValue(QStringLiteral("mid")), mine.queryItemValue(QStringLiteral("hid")));
            EXPECT_EQ(his.queryItemValue(QStringLiteral("hid")), mine.queryItemValue(QStringLiteral("mid")));
            EXPECT_EQ(his.queryItemValue(QStringLiteral("r")), mine.queryItemValue(QStringLiteral("r")));
            EXPECT_FALSE(mine.queryItemValue(QStringLiteral("r")).isEmpty());
        }
    }

    // Invisible on MSN: no message can carry the address.
    manager->SetStatus(IMNetworkTypeMSN, IMUserStatusInvisible);
    calls.clear();
    EXPECT_EQ(failure([&] { of(buddies[2])->VoiceChat(); }), IMErrorCode_Invalid_Call);
    EXPECT_EQ(failure([&] { of(buddies[2])->VideoChat(); }), IMErrorCode_Invalid_Call);
    EXPECT_TRUE(callsOf(QStringLiteral("MSN.")).filter(QStringLiteral("SendMessage")).isEmpty());

    // Each network gone: not connected, nothing sent.
    std::vector<std::shared_ptr<PublicNetworkContact>> held;
    for (const Buddy& b : buddies) held.push_back(of(b));
    manager->AOL_LostConnection();
    manager->MSN_MSNLostConnection();
    manager->YHO_YHOLostConnection();
    calls.clear();
    for (const std::shared_ptr<PublicNetworkContact>& c : held) {
        EXPECT_EQ(failure([&] { c->VoiceChat(); }), IMErrorCode_NotConnected) << c->Username().toStdString();
        EXPECT_EQ(failure([&] { c->VideoChat(); }), IMErrorCode_NotConnected) << c->Username().toStdString();
    }
    EXPECT_TRUE(sent().isEmpty()) << sent().join(QLatin1Char('|')).toStdString();
}

}  // namespace
