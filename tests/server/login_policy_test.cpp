/*
 * Tests how LoginPolicy reads rule text into a ReplyRule, and which rule it picks for a user name
 * and a login target. parseRule is checked against the bytes each rule produces and against texts
 * it must refuse with an error. addRule needs a user part before the rule, and ruleFor prefers a
 * user's own rule over the one for everyone.
 */
#include "platform/Util.h"
#include "server/gateway/LoginPolicy.h"
#include "transport/LoginCodec.h"

#include <gtest/gtest.h>

using netserver::LoginPolicy;
using netserver::ReplyRule;

TEST(LoginPolicy, ReadsEveryKindOfReply) {
    struct Case {
        const char* ruleText;
        ReplyRule::Kind kind;
        QByteArray plain;  // Code and Redirect: the reply; Accept: the further reply
    };
    // For Accept cases, plain is the further reply, which is empty when there is none. In "0+50:7"
    // it is padded: 32 for code 50, 07 00 for 7, then zeros up to 9 bytes. Only the first colon
    // splits a rule, so "Closed: back soon" keeps its own colon, and texts end in a zero byte.
    const Case cases[] = {
        {"accept", ReplyRule::Kind::Accept, {}},
        {"0", ReplyRule::Kind::Accept, {}},
        {"1:127.0.0.9", ReplyRule::Kind::Redirect, QByteArray::fromHex("017f000009")},
        {"50:300", ReplyRule::Kind::Code, QByteArray::fromHex("322c01")},
        {"50:65535", ReplyRule::Kind::Code, QByteArray::fromHex("32ffff")},
        {"40:Closed: back soon", ReplyRule::Kind::Code, QByteArray("\x28" "Closed: back soon", 18) + QByteArray(1, '\0')},
        {"10:", ReplyRule::Kind::Code, QByteArray::fromHex("0a00")},
        {"150", ReplyRule::Kind::Code, QByteArray::fromHex("96")},
        // A further reply is made long enough for a client to read it (more than 8 bytes).
        {"0+50:7", ReplyRule::Kind::Accept, QByteArray::fromHex("320700000000000000")},
        {"0+11:too many users", ReplyRule::Kind::Accept, QByteArray("\x0btoo many users", 15) + QByteArray(1, '\0')},
    };
    for (const Case& c : cases) {
        QString error;
        const auto rule = LoginPolicy::parseRule(QString::fromUtf8(c.ruleText), &error);
        ASSERT_TRUE(rule) << c.ruleText << ": " << error.toStdString();
        EXPECT_EQ(rule->kind, c.kind) << c.ruleText;
        // Accept rules keep their bytes in further, and the others build theirs with plainReply.
        const QByteArray plain = rule->kind == ReplyRule::Kind::Accept ? rule->further : rule->plainReply();
        EXPECT_EQ(plain.toHex(), c.plain.toHex()) << c.ruleText;
    }
}

TEST(LoginPolicy, RefusesWhatItCannotRead) {
    // Refused: empty or non-numeric text, codes outside a byte, a redirect without a numeric
    // address, a value above 65535, text where code 50 takes a number, "accept" or code 0 as a
    // further reply, and a further reply nested in another.
    const char* bad[] = {"", "x", "256", "-1", "1", "1:host.example", "50:70000", "50:lots", "0+0", "0+accept", "0+0+10:a"};
    for (const char* ruleText : bad) {
        QString error;
        EXPECT_FALSE(LoginPolicy::parseRule(QString::fromUtf8(ruleText), &error)) << ruleText;
        EXPECT_FALSE(error.isEmpty()) << ruleText;
    }
    LoginPolicy policy;
    // addRule needs a user part before the rule, so a bare rule and an empty user part are both
    // refused.
    EXPECT_FALSE(policy.addRule(QStringLiteral("accept"), nullptr));
    EXPECT_FALSE(policy.addRule(QStringLiteral(":accept"), nullptr));
}

TEST(LoginPolicy, UserRulesComeBeforeTheRuleForEveryone) {
    LoginPolicy policy;
    // "*" is the rule for everyone. Though added first, it still loses to the user rules.
    ASSERT_TRUE(policy.addRule(QStringLiteral("*:41:closed"), nullptr));
    ASSERT_TRUE(policy.addRule(QStringLiteral("Alice:accept"), nullptr));
    ASSERT_TRUE(policy.addRule(QStringLiteral("carl:1:127.0.0.9"), nullptr));

    // User names match without regard to case, so "ALICE" takes the "Alice" rule.
    EXPECT_EQ(policy.ruleFor(QStringLiteral("ALICE"), 0).kind, ReplyRule::Kind::Accept);
    EXPECT_EQ(policy.ruleFor(QStringLiteral("bob"), 0).code, 41);
    // A redirect holds until the login is aimed at the server it names.
    const quint32 target = Nodrix::Util::TextToIP(QStringLiteral("127.0.0.9"));
    EXPECT_EQ(policy.ruleFor(QStringLiteral("carl"), 0).kind, ReplyRule::Kind::Redirect);
    EXPECT_EQ(policy.ruleFor(QStringLiteral("carl"), target).kind, ReplyRule::Kind::Accept);

    // A policy with no rules accepts everyone.
    EXPECT_EQ(LoginPolicy().ruleFor(QStringLiteral("anyone"), 0).kind, ReplyRule::Kind::Accept);
}
