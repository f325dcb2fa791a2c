/*
 * Checks parseServerOptions against argument lists. A line holding only --data and --address must
 * give the defaults, and a full line must fill each user, reply, fault and relay field. Each bad
 * line must give an empty result together with a non-empty error. The seed options --setting,
 * --contact, --server-message and --server-url must become typed entries kept in command-line
 * order. Every test builds its arguments through args and reads the result only after asserting
 * that it converts to true.
 */
#include "server/core/ServerOptions.h"

#include <gtest/gtest.h>

using netserver::parseServerOptions;

namespace {
// Turns UTF-8 literals into a QStringList so that each case can be written as a brace list; an
// empty brace list gives an empty QStringList.
QStringList args(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* a : list) out << QString::fromUtf8(a);
    return out;
}
}  // namespace

TEST(ServerOptions, DefaultsFollowTheDataFolderAndAddress) {
    QString error;
    // Only --data and --address are given, so every other field shows its default: the key folder
    // follows --data and the web server follows --address.
    const auto o = parseServerOptions(args({"--data", "/tmp/d", "--address", "127.0.0.7"}), &error);
    ASSERT_TRUE(o) << error.toStdString();
    EXPECT_EQ(o->tcpPort, netserver::kDefaultTcpPort);
    EXPECT_EQ(o->keyFolder, QStringLiteral("/tmp/d"));
    EXPECT_EQ(o->webServer, QStringLiteral("127.0.0.7"));
    // With no --relay-port given the relay port reads 0, and the silent fault stays off.
    EXPECT_EQ(o->relayPort, 0);
    EXPECT_FALSE(o->faults.silent);
}

TEST(ServerOptions, ReadsUsersRepliesAndFaults) {
    QString error;
    // One line sets every option. alice's password holds a colon and bob's is empty. --tcp-port 0
    // and --bad-data-frame 0 check that zero is accepted for these options, while --drop-after 0
    // and --clock-speed 0 are refused in RefusesBadCommandLines.
    const auto o = parseServerOptions(
        args({"--data", "d", "--user", "alice:pa:ss", "--user", "bob:", "--accept-any-user", "--reply", "bob:40:No",
              "--tcp-port", "0", "--clock-speed", "250", "--drop-after", "4", "--bad-prelogin-frame", "-2",
              "--bad-data-frame", "0", "--split-frames", "300", "--coalesce-frames", "3", "--wrong-counter-for", "1234",
              "--answer-delay", "5000", "--relay-port", "9212", "--relay-pair-delay", "100", "--relay-never-pair"}),
        &error);
    ASSERT_TRUE(o) << error.toStdString();
    ASSERT_EQ(o->users.size(), 2);
    EXPECT_EQ(o->users[0].second, QStringLiteral("pa:ss"));  // only the first colon splits
    // "bob:" splits into bob and a password that compares equal to an empty QString.
    EXPECT_EQ(o->users[1].second, QString());
    EXPECT_TRUE(o->acceptAnyUser);
    // The --reply bob:40:No rule is found by ruleFor for bob, with 0 as its second argument, and
    // carries code 40.
    EXPECT_EQ(o->policy.ruleFor(QStringLiteral("bob"), 0).code, 40);
    EXPECT_EQ(o->tcpPort, 0);
    EXPECT_DOUBLE_EQ(o->clockSpeed, 250.0);
    EXPECT_EQ(o->faults.dropAfterFrames, 4);
    // -2 is kept as a signed 16-bit value, so a negative frame number passes here, while 5 for
    // --bad-data-frame is refused below.
    EXPECT_EQ(o->faults.badPreLoginFrame, qint16(-2));
    EXPECT_EQ(o->faults.badDataFrame, qint16(0));
    EXPECT_EQ(o->faults.splitGapMs, 300);
    EXPECT_EQ(o->faults.coalesceFrames, 3);
    EXPECT_EQ(o->faults.wrongCounterCommand, 1234);
    EXPECT_EQ(o->faults.answerDelayMs, 5000);
    EXPECT_EQ(o->relayPort, 9212);
    EXPECT_EQ(o->relayPairDelayMs, 100);
    EXPECT_TRUE(o->relayNeverPair);
}

TEST(ServerOptions, RefusesBadCommandLines) {
    // Each list must fail with an error. The cases are: an empty line, a line without --data, an
    // unknown option, and a port above 65535 or one that is not a number. They also cover an IPv6
    // or unparsable address, and user, setting, contact and URL seeds that lack a separator, a
    // name or a value. The rest are an 11-character setting name, values outside both the signed
    // and the unsigned 32-bit range, and messages that are incomplete or carry four buttons.
    const std::initializer_list<const char*> bad[] = {
        {},
        {"--address", "127.0.0.1"},
        {"--data", "d", "--frobnicate"},
        {"--data", "d", "--tcp-port", "65536"},
        {"--data", "d", "--tcp-port", "twelve"},
        {"--data", "d", "--address", "::1"},
        {"--data", "d", "--address", "not-an-address"},
        {"--data", "d", "--user", "alice"},
        {"--data", "d", "--user", ":pw"},
        {"--data", "d", "--reply", "bob:1:nowhere"},
        {"--data", "d", "--bad-data-frame", "5"},
        {"--data", "d", "--clock-speed", "0"},
        {"--data", "d", "--drop-after", "0"},
        {"--data", "d", "--relay-port"},
        {"--data", "d", "--setting", "alice:FUNC"},
        {"--data", "d", "--setting", ":FUNC=1"},
        {"--data", "d", "--setting", "alice:=1"},
        {"--data", "d", "--setting", "alice:ELEVENCHARS=1"},
        {"--data", "d", "--setting", "alice:FUNC=one"},
        {"--data", "d", "--setting", "alice:FUNC=4294967296"},
        {"--data", "d", "--setting", "alice:FUNC=-2147483649"},
        {"--data", "d", "--contact", "alice"},
        {"--data", "d", "--contact", "alice:"},
        {"--data", "d", "--contact", ":bob"},
        {"--data", "d", "--server-message", "alice"},
        {"--data", "d", "--server-message", "alice:Title only"},
        {"--data", "d", "--server-message", "alice:T|M|button without address"},
        {"--data", "d", "--server-message", "alice:T|M|1|a|2|b|3|c|4|d"},
        {"--data", "d", "--server-url", "alice:"},
    };
    for (const auto& list : bad) {
        QString error;
        const QStringList a = args(list);
        // The joined arguments are printed on failure so the failing case can be identified.
        EXPECT_FALSE(parseServerOptions(a, &error)) << a.join(QLatin1Char(' ')).toStdString();
        // A refusal must also explain itself, so a null result that comes with an empty error
        // fails here.
        EXPECT_FALSE(error.isEmpty()) << a.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(ServerOptions, SettingSeedsBecomeFourByteValues) {
    QString error;
    // The lowercase name func is stored as FUNC, and 0x1C1 becomes the little-endian bytes
    // c1010000. Both -1 and 4294967295 become ffffffff. bob:V:X keeps V:X as its name because only
    // the first colon separates the user from the setting.
    const auto o = parseServerOptions(args({"--data", "d", "--setting", "*:func=0x1C1", "--setting", "bob:REC=1",
                                            "--setting", "bob:V:X=-1", "--setting", "carl:FUNC=4294967295",
                                            "--contact", "bob:alice"}),
                                      &error);
    ASSERT_TRUE(o) << error.toStdString();
    // The --contact seed goes into contacts, not settings, so only the four --setting entries are
    // counted.
    ASSERT_EQ(o->settings.size(), 4);
    const struct {
        const char* user;
        const char* name;
        QByteArray value;
    } expected[] = {
        {"*", "FUNC", QByteArray::fromHex("c1010000")},
        {"bob", "REC", QByteArray::fromHex("01000000")},
        {"bob", "V:X", QByteArray::fromHex("ffffffff")},
        {"carl", "FUNC", QByteArray::fromHex("ffffffff")},
    };
    // The settings come back in command-line order, each with its upper-cased name and four-byte
    // value.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(o->settings[i].user, QString::fromUtf8(expected[i].user));
        EXPECT_EQ(o->settings[i].entry.name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(o->settings[i].entry.value.toHex(), expected[i].value.toHex());
    }
    ASSERT_EQ(o->contacts.size(), 1);
    // Settings and contacts add no logon messages.
    EXPECT_TRUE(o->logonMessages.isEmpty());
    EXPECT_EQ(o->contacts[0], qMakePair(QStringLiteral("bob"), QStringLiteral("alice")));
}

TEST(ServerOptions, LogonMessagesKeepTheirOrderAndKind) {
    QString error;
    // The URL after "*:" keeps its own colons. bob's message carries three button pairs, the most
    // allowed, since four are refused above. "*:T|" gives a title with an empty body.
    const auto o = parseServerOptions(args({"--data", "d", "--server-url", "*:http://x.example/a:b",
                                            "--server-message", "bob:T|M|1|a|2|b|3|c", "--server-message", "*:T|"}),
                                      &error);
    ASSERT_TRUE(o) << error.toStdString();
    ASSERT_EQ(o->logonMessages.size(), 3);
    // The kind follows the seed: --server-url gives kAddress, buttons give kWithButtons, and a
    // title and body alone give kPlain.
    EXPECT_EQ(o->logonMessages[0].message.kind, ServerMessageParams::kAddress);
    EXPECT_EQ(o->logonMessages[0].message.url, QStringLiteral("http://x.example/a:b"));
    EXPECT_EQ(o->logonMessages[1].user, QStringLiteral("bob"));
    EXPECT_EQ(o->logonMessages[1].message.kind, ServerMessageParams::kWithButtons);
    // Index 2 holds c, so the button URLs are filled in pair order: 1|a, then 2|b, then 3|c.
    EXPECT_EQ(o->logonMessages[1].message.buttonUrl[2], QStringLiteral("c"));
    EXPECT_EQ(o->logonMessages[2].message.kind, ServerMessageParams::kPlain);
    EXPECT_TRUE(o->logonMessages[2].message.message.isEmpty());
}
