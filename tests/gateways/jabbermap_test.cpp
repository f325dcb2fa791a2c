// The Jabber component's numbers against XMPP presence, chat states and
// message types, and the JID form used for accounts and contacts.
#include "platform/gateways/JabberMap.h"
#include "platform/gateways/XmppClient.h"

#include <gtest/gtest.h>

using namespace gateways;

namespace {

// One incoming presence, given as the type and show attributes. An empty code means the stanza is
// not a presence change at all.
struct PresenceCase {
    const char* type;
    const char* show;
    std::optional<qint32> code;
};

TEST(JabberMap, IncomingPresenceGivesTheGatewayCodes) {
    // An empty type means available and the show picks 1 to 5. Unavailable gives 6 whatever the
    // show, and subscription, probe and error stanzas give no code.
    const PresenceCase cases[] = {
        {"", "", 1},           {"", "chat", 2},     {"", "away", 3},       {"", "dnd", 4},
        {"", "xa", 5},         {"unavailable", "", 6}, {"unavailable", "dnd", 6},
        {"", "bogus", 1},  // an unknown show is plain available
        {"subscribe", "", std::nullopt}, {"subscribed", "", std::nullopt}, {"probe", "", std::nullopt},
        {"error", "", std::nullopt},
    };
    for (const PresenceCase& c : cases)
        EXPECT_EQ(jabber::presenceCode(QString::fromLatin1(c.type), QString::fromLatin1(c.show)), c.code)
            << c.type << "/" << c.show;
}

TEST(JabberMap, EveryCodeMapsBackToItself) {
    // Round trip: each code in the range becomes a shape, and that shape read back as type/show
    // gives the same code.
    for (qint32 code = jabber::kOnline; code <= jabber::kOffline; ++code) {
        const std::optional<jabber::PresenceShape> shape = jabber::presenceFor(code);
        ASSERT_TRUE(shape) << code;
        EXPECT_EQ(jabber::presenceCode(shape->available ? QString() : QStringLiteral("unavailable"), shape->show),
                  code);
    }
    EXPECT_EQ(jabber::presenceFor(1)->show, QString());  // SetPresence(1): plain available
    EXPECT_TRUE(jabber::presenceFor(1)->available);
    EXPECT_EQ(jabber::presenceFor(4)->show, QStringLiteral("dnd"));  // SetPresence(4): busy
    EXPECT_FALSE(jabber::presenceFor(6)->available);
    // Codes outside the range, including 0 and negatives, have no presence shape.
    for (qint32 bad : {0, 7, -1, 100}) EXPECT_FALSE(jabber::presenceFor(bad)) << bad;
}

TEST(JabberMap, TypingBothWays) {
    // Only "composing" means typing (0). The four other chat states mean stopped (1), and an empty
    // or unknown state gives nothing.
    EXPECT_EQ(jabber::typingState(QStringLiteral("composing")), 0);
    for (const char* stopped : {"paused", "active", "inactive", "gone"})
        EXPECT_EQ(jabber::typingState(QString::fromLatin1(stopped)), 1) << stopped;
    EXPECT_FALSE(jabber::typingState(QString()));
    EXPECT_FALSE(jabber::typingState(QStringLiteral("typing")));
    EXPECT_EQ(jabber::chatStateFor(0), QStringLiteral("composing"));
    EXPECT_EQ(jabber::chatStateFor(1), QStringLiteral("paused"));
    // Any state other than 0, such as 7, is sent as "paused".
    EXPECT_EQ(jabber::chatStateFor(7), QStringLiteral("paused"));
    EXPECT_EQ(jabber::typingState(jabber::chatStateFor(0)), 0);
    EXPECT_EQ(jabber::typingState(jabber::chatStateFor(1)), 1);
}

TEST(JabberMap, OnlyChatAndNormalMessagesWithABodyCarryText) {
    EXPECT_TRUE(jabber::deliversText(QStringLiteral("chat"), true));
    EXPECT_TRUE(jabber::deliversText(QStringLiteral("normal"), true));
    // A missing message type counts as normal, so it carries text.
    EXPECT_TRUE(jabber::deliversText(QString(), true));
    for (const char* other : {"groupchat", "headline", "error"})
        EXPECT_FALSE(jabber::deliversText(QString::fromLatin1(other), true)) << other;
    // Even a chat message carries no text without a body.
    EXPECT_FALSE(jabber::deliversText(QStringLiteral("chat"), false));
}

TEST(JabberMap, BareJidsAreLowerCasedWithoutResource) {
    // bareJid trims spaces, drops the resource and lower-cases. A domain alone is kept as is.
    EXPECT_EQ(bareJid(QStringLiteral("Alice@Fennel.Test/Home")), QStringLiteral("alice@fennel.test"));
    EXPECT_EQ(bareJid(QStringLiteral("  bob@x.test ")), QStringLiteral("bob@x.test"));
    EXPECT_EQ(bareJid(QStringLiteral("service.test")), QStringLiteral("service.test"));
    // The resource is everything after the first slash, so later slashes stay in it.
    EXPECT_EQ(resourceOf(QStringLiteral("a@b/r/s")), QStringLiteral("r/s"));
    // An empty input, an empty local part, a missing domain or a bare resource each give an empty
    // string.
    for (const char* bad : {"", "@x.test", "bob@", "/res"}) EXPECT_EQ(bareJid(QString::fromLatin1(bad)), QString()) << bad;
}

}  // namespace
