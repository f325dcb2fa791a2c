/*
 * Tests LoginExchange::handle end to end, using real server keys and an accounts file in a fresh
 * folder. Each Attempt makes its own key pair, agrees a session key with the server's public value
 * and builds a login frame. The fixture's run() hands that frame to a new LoginExchange, which
 * shares the accounts, the policy and an optional UserStore. Outcomes are checked on their action
 * (Accept, Reply or Close), on the fields they carry, and on the reply once opened with the
 * attempt's session key. SetUp must run first: it loads or creates the keys, loads the accounts
 * and adds alice, and the ids of later accounts are counted from hers.
 */
#include "support/TestSupport.h"
#include "platform/Keyforge.h"
#include "platform/Util.h"
#include "server/accounts/Accounts.h"
#include "server/core/ServerKeys.h"
#include "sdk/codec/CreateData.h"
#include "server/gateway/LoginExchange.h"
#include "server/store/UserStore.h"
#include "transport/LoginCodec.h"
#include "transport/TcpFrame.h"

#include <gtest/gtest.h>

using namespace netserver;
using Pelorin::LoginCodec;
using Pelorin::TcpFrame;

namespace {

// The data port every Attempt echoes by default. SetUp makes it the port the context expects, so a
// frame built with any other port is closed (see "data port not echoed").
constexpr quint16 kToken = 4242;

// One client attempt: its own key pair and the session key it agrees with the server.
struct Attempt {
    // Each buffer is sized to Keyforge::kKeyBytes before use, because the Keyforge calls write
    // through raw pointers into it and take no length.
    QByteArray privateKey = QByteArray(Keyforge::kKeyBytes, '\0');
    QByteArray publicKey = QByteArray(Keyforge::kKeyBytes, '\0');
    QByteArray sessionKey = QByteArray(Keyforge::kKeyBytes, '\0');

    // The order matters: the private key is drawn first, the public value is computed from it, and
    // the session key is agreed from it and the given server public value. Built with another
    // server's public value, the session key will not match the one the server derives.
    explicit Attempt(const QByteArray& serverPublic) {
        auto* priv = reinterpret_cast<quint8*>(privateKey.data());
        Keyforge::GetRandomPrivateKey(priv);
        Keyforge::ComputeSendKey(reinterpret_cast<quint8*>(publicKey.data()), priv);
        Keyforge::GetSecretKey(reinterpret_cast<quint8*>(sessionKey.data()),
                               reinterpret_cast<const quint8*>(serverPublic.constData()), priv);
    }

    // Builds the whole TCP login frame. The defaults make an ordinary logon, while the target, a
    // substituted public value and an account block let tests make redirect retries, bad public
    // values and registrations.
    QByteArray frame(const QString& nick, const QString& pass, quint16 port = kToken, quint32 target = 0,
                     const QByteArray* publicOverride = nullptr,
                     const std::optional<QByteArray>& createData = std::nullopt) const {
        // The public value goes out as given, and the login block is made with sessionKey, so the
        // server must agree the same key from that value to read the name and password.
        const QByteArray packet =
            LoginCodec::loginPacket(7, publicOverride ? *publicOverride : publicKey,
                                    LoginCodec::loginBlock(port, nick, pass), 1, QStringLiteral("99"),
                                    createData, sessionKey);
        return TcpFrame::loginFrameData(target, QStringLiteral("backup.example"), packet);
    }

    // Opens the sealed reply with this attempt's session key and parses it, so it is only
    // meaningful for outcomes that carry a reply.
    Pelorin::LoginReply open(const LoginOutcome& o) const {
        return LoginCodec::parseLoginReply(LoginCodec::openReply(o.sealedReply, sessionKey));
    }
};

class LoginExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testing_support::freshFolder(QStringLiteral("login-exchange"));
        // The folder is fresh, so the keys are new for each test and an Attempt is tied to this
        // test's server public value.
        ASSERT_TRUE(keys.loadOrCreate(folder, nullptr));
        accounts = std::make_unique<Accounts>(Accounts::defaultPath(folder));
        ASSERT_TRUE(accounts->load(nullptr));
        // setUser returns an optional id. It is dereferenced because alice must exist, and later
        // tests expect new accounts to get aliceId + 1.
        aliceId = *accounts->setUser(QStringLiteral("alice"), QStringLiteral("wonder land"), nullptr);
        // Logins must echo this port. The context fields below are what an accepted reply carries
        // back, as the first test checks.
        context.expectedPort = kToken;
        context.localIP = Nodrix::Util::TextToIP(QStringLiteral("127.0.0.150"));
        context.localPort = 12890;
        context.port2 = 9212;
        context.clientIP = Nodrix::Util::TextToIP(QStringLiteral("127.0.0.1"));
        context.webServer = QStringLiteral("web.example");
    }

    // A LoginExchange is built for every frame, so nothing but the accounts, the policy and the
    // store carries over from one login to the next.
    LoginOutcome run(const QByteArray& frame, UserStore* store = nullptr) {
        return LoginExchange(keys, *accounts, policy, store).handle(frame, context);
    }
    // A registration login of nick (and, in the account block, name).
    LoginOutcome registration(const Attempt& a, const QString& nick, const QString& name, const QString& pass,
                              UserStore* store = nullptr) {
        // Only the name varies between calls. The profile fields are fixed so the registration
        // test can compare them with the stored record.
        const QByteArray block = CreateData::newAccount(QStringLiteral("Ana"), QStringLiteral("Lopez"), name,
                                                        QStringLiteral("ana@example.org"), true);
        return run(a.frame(nick, pass, kToken, 0, nullptr, block), store);
    }
    // Skips the first plain byte, which is the reply code, and reads the rest as text up to its
    // first zero byte, where fromUtf8 of constData stops.
    QString replyText(const Attempt& a, const LoginOutcome& o) const {
        return QString::fromUtf8(LoginCodec::openReply(o.sealedReply, a.sessionKey).mid(1).constData());
    }

    QString folder;
    ServerKeys keys;
    std::unique_ptr<Accounts> accounts;
    LoginPolicy policy;
    LoginContext context;
    qint32 aliceId = 0;
};

}  // namespace

TEST_F(LoginExchangeTest, AcceptanceCarriesTheSessionFields) {
    const Attempt a(keys.publicKey());
    const LoginOutcome o = run(a.frame(QStringLiteral("alice"), QStringLiteral("wonder land")));
    ASSERT_EQ(o.action, LoginOutcome::Action::Accept) << o.note.toStdString();
    EXPECT_EQ(o.sessionKey, a.sessionKey);
    EXPECT_EQ(o.userId, aliceId);
    EXPECT_EQ(o.userName, QStringLiteral("alice"));
    // The sealed reply's length must be a whole number of 8-byte blocks.
    EXPECT_EQ(o.sealedReply.size() % 8, 0);
    const Pelorin::LoginReply r = a.open(o);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.userId, aliceId);
    EXPECT_EQ(r.dataServerIP, context.localIP);
    EXPECT_EQ(r.port, 12890);
    EXPECT_EQ(r.port2, 9212);
    EXPECT_EQ(r.clientIP, context.clientIP);
    EXPECT_EQ(r.webServer, QStringLiteral("web.example"));
    // With no policy rule for alice, an acceptance carries no further reply.
    EXPECT_TRUE(r.further.isEmpty());
}

TEST_F(LoginExchangeTest, WrongAccountsGetTheRefusalText) {
    struct Case {
        const char* nick;
        const char* pass;
    };
    // A password one space off, an empty password and an unknown nick must all get the same code
    // and text.
    const Case cases[] = {{"alice", "wonderland"}, {"alice", ""}, {"mallory", "wonder land"}};
    for (const Case& c : cases) {
        const Attempt a(keys.publicKey());
        const LoginOutcome o = run(a.frame(QString::fromUtf8(c.nick), QString::fromUtf8(c.pass)));
        ASSERT_EQ(o.action, LoginOutcome::Action::Reply) << c.nick;
        // The check is skipped for the empty password, since every string contains the empty
        // string.
        EXPECT_FALSE(o.note.contains(QString::fromUtf8(c.pass)) && *c.pass) << "the log note shows the password";
        const QByteArray plain = LoginCodec::openReply(o.sealedReply, a.sessionKey);
        EXPECT_EQ(quint8(plain.at(0)), LoginExchange::kWrongAccountCode);
        EXPECT_EQ(QString::fromUtf8(plain.mid(1).constData()), LoginExchange::kWrongAccountText);
    }
    // Refusals never add an account, so only alice remains.
    EXPECT_EQ(accounts->count(), 1);
}

TEST_F(LoginExchangeTest, AcceptingAnyUserMakesAnAccountThatThenChecksItsPassword) {
    // With acceptAnyUser, an unknown nick is accepted by creating an account with the password it
    // sent.
    context.acceptAnyUser = true;
    const Attempt first(keys.publicKey());
    const LoginOutcome created = run(first.frame(QStringLiteral("newbie"), QStringLiteral("pw1")));
    ASSERT_EQ(created.action, LoginOutcome::Action::Accept);
    // The new account gets the id after alice's.
    EXPECT_EQ(created.userId, aliceId + 1);
    EXPECT_EQ(accounts->userId(QStringLiteral("newbie")), created.userId);

    const Attempt wrong(keys.publicKey());
    // Same nick, different password: the account made above now checks its password like any
    // other.
    const LoginOutcome refused = run(wrong.frame(QStringLiteral("newbie"), QStringLiteral("pw2")));
    ASSERT_EQ(refused.action, LoginOutcome::Action::Reply);
    EXPECT_EQ(refused.code, LoginExchange::kWrongAccountCode);
}

TEST_F(LoginExchangeTest, UnusableLoginsCloseWithoutAnAnswer) {
    const Attempt a(keys.publicKey());
    const QByteArray good = a.frame(QStringLiteral("alice"), QStringLiteral("wonder land"));
    // Two public values the server must reject: zero, and all 0xFF bytes, which is above p.
    const QByteArray zero(Keyforge::kKeyBytes, '\0');
    const QByteArray allOnes(Keyforge::kKeyBytes, '\xFF');
    // A login made for another server: its block does not decrypt under our key.
    QByteArray otherServerPublic(Keyforge::kKeyBytes, '\0');
    {
        QByteArray otherPrivate(Keyforge::kKeyBytes, '\0');
        Keyforge::GetRandomPrivateKey(reinterpret_cast<quint8*>(otherPrivate.data()));
        Keyforge::ComputeSendKey(reinterpret_cast<quint8*>(otherServerPublic.data()),
                                 reinterpret_cast<const quint8*>(otherPrivate.constData()));
    }
    // This attempt's session key is agreed with another key pair's public value. The server, using
    // its own private key, derives a different key and cannot read the block.
    const Attempt other(otherServerPublic);

    // Each case must close with no reply at all: bad public values (0, and all 0xFF), an empty
    // frame, a frame cut in the public value (first 60 bytes), one cut in the login block (last 20
    // bytes dropped), a login made for another server, and one echoing kToken + 1 instead of the
    // expected port.
    const struct {
        const char* what;
        QByteArray frame;
    } cases[] = {
        {"public value 0", a.frame(QStringLiteral("alice"), QStringLiteral("wonder land"), kToken, 0, &zero)},
        {"public value above p", a.frame(QStringLiteral("alice"), QStringLiteral("wonder land"), kToken, 0, &allOnes)},
        {"empty frame", QByteArray()},
        {"cut in the public value", good.left(60)},
        {"cut in the login block", good.left(good.size() - 20)},
        {"made for another server", other.frame(QStringLiteral("alice"), QStringLiteral("wonder land"))},
        {"data port not echoed", a.frame(QStringLiteral("alice"), QStringLiteral("wonder land"), kToken + 1)},
    };
    for (const auto& c : cases) {
        const LoginOutcome o = run(c.frame);
        EXPECT_EQ(o.action, LoginOutcome::Action::Close) << c.what << ": " << o.note.toStdString();
        // Close means no sealed reply at all, not even the refusal text.
        EXPECT_TRUE(o.sealedReply.isEmpty()) << c.what;
    }
}

TEST_F(LoginExchangeTest, RulesAnswerWithRedirectsCodesAndFurtherReplies) {
    ASSERT_TRUE(policy.addRule(QStringLiteral("carl:1:127.0.0.9"), nullptr));
    ASSERT_TRUE(policy.addRule(QStringLiteral("dave:50:300"), nullptr));
    ASSERT_TRUE(policy.addRule(QStringLiteral("alice:0+11:busy"), nullptr));
    // carl needs an account to be accepted on the retry. dave has none and still gets his rule's
    // reply, not the refusal.
    ASSERT_TRUE(accounts->setUser(QStringLiteral("carl"), QStringLiteral("c"), nullptr));

    const Attempt redirect(keys.publicKey());
    const LoginOutcome r1 = run(redirect.frame(QStringLiteral("carl"), QStringLiteral("c")));
    ASSERT_EQ(r1.action, LoginOutcome::Action::Reply);
    EXPECT_EQ(redirect.open(r1).code, 1);
    EXPECT_EQ(redirect.open(r1).redirectIP, Nodrix::Util::TextToIP(QStringLiteral("127.0.0.9")));

    const Attempt retry(keys.publicKey());
    // The same login aimed at the redirect's address is accepted, since a redirect rule gives way
    // once the target matches it.
    const LoginOutcome r2 = run(retry.frame(QStringLiteral("carl"), QStringLiteral("c"), kToken,
                                            Nodrix::Util::TextToIP(QStringLiteral("127.0.0.9"))));
    EXPECT_EQ(r2.action, LoginOutcome::Action::Accept);

    const Attempt deferred(keys.publicKey());
    // Any password works here: the rule's code reply comes back instead of a password check.
    const LoginOutcome r3 = run(deferred.frame(QStringLiteral("dave"), QStringLiteral("whatever")));
    ASSERT_EQ(r3.action, LoginOutcome::Action::Reply);
    const QByteArray plain = LoginCodec::openReply(r3.sealedReply, deferred.sessionKey);
    // 0x32 is code 50, and 2c 01 is 300 as two bytes, low byte first.
    EXPECT_EQ(plain.left(3).toHex(), QByteArray("322c01"));

    const Attempt nested(keys.publicKey());
    const LoginOutcome r4 = run(nested.frame(QStringLiteral("alice"), QStringLiteral("wonder land")));
    ASSERT_EQ(r4.action, LoginOutcome::Action::Accept);
    const Pelorin::LoginReply outer = nested.open(r4);
    // The further reply must be longer than 8 bytes. Its first byte is the code and the rest is
    // the text.
    ASSERT_GT(outer.further.size(), 8);
    EXPECT_EQ(quint8(outer.further.at(0)), 11);
    EXPECT_EQ(QString::fromUtf8(outer.further.mid(1).constData()), QStringLiteral("busy"));
}

TEST_F(LoginExchangeTest, RegistrationMakesTheAccountAndKeepsItsProfile) {
    UserStore store(folder);
    ASSERT_TRUE(store.load(nullptr));
    const Attempt a(keys.publicKey());
    // The nick is mixed case. Later checks use "newbie7" for the password and expect nameOf to
    // keep "Newbie7" as it was registered.
    const LoginOutcome o = registration(a, QStringLiteral("Newbie7"), QStringLiteral("Newbie7"), QStringLiteral("pw"), &store);
    ASSERT_EQ(o.action, LoginOutcome::Action::Accept) << o.note.toStdString();
    EXPECT_EQ(o.userId, aliceId + 1);
    EXPECT_EQ(a.open(o).userId, o.userId);
    EXPECT_EQ(accounts->check(QStringLiteral("newbie7"), QStringLiteral("pw")), Accounts::Check::Accepted);
    EXPECT_EQ(accounts->nameOf(o.userId), QStringLiteral("Newbie7"));
    // The store record for the new id keeps the profile from the account block: first name, last
    // name, address and flag.
    const UserRecord record = store.record(o.userId);
    EXPECT_EQ(record.profile, (UserProfile{QStringLiteral("Ana"), QStringLiteral("Lopez"),
                                           QStringLiteral("ana@example.org"), true}));
    // On disk as well.
    UserStore reread(folder);
    // A second UserStore loading the same folder must see the same profile, so the record was
    // written to disk.
    ASSERT_TRUE(reread.load(nullptr));
    EXPECT_EQ(reread.record(o.userId).profile, record.profile);

    // Without a store the account is still made.
    const Attempt b(keys.publicKey());
    // run() without a store still makes the account.
    EXPECT_EQ(registration(b, QStringLiteral("plain"), QStringLiteral("plain"), QStringLiteral("pw")).action,
              LoginOutcome::Action::Accept);
    EXPECT_TRUE(accounts->userId(QStringLiteral("plain")));
}

TEST_F(LoginExchangeTest, RegistrationOfATakenNameIsRefusedAndChangesNothing) {
    UserStore store(folder);
    ASSERT_TRUE(store.load(nullptr));
    // Both spellings count as taken, since names are compared without regard to case. Each gets
    // kNameTakenCode even with alice's right password.
    for (const char* name : {"alice", "ALICE"}) {
        const Attempt a(keys.publicKey());
        // The right password does not make a registration a logon.
        const LoginOutcome o =
            registration(a, QString::fromUtf8(name), QString::fromUtf8(name), QStringLiteral("wonder land"), &store);
        ASSERT_EQ(o.action, LoginOutcome::Action::Reply) << name;
        EXPECT_EQ(o.code, LoginExchange::kNameTakenCode);
        EXPECT_EQ(replyText(a, o), LoginExchange::kNameTakenText);
    }
    // Afterwards there is still one account, alice's password still works, and her store record
    // has an empty profile.
    EXPECT_EQ(accounts->count(), 1);
    EXPECT_EQ(accounts->check(QStringLiteral("alice"), QStringLiteral("wonder land")), Accounts::Check::Accepted);
    EXPECT_EQ(store.record(aliceId).profile, UserProfile{});
}

TEST_F(LoginExchangeTest, RegistrationWithUnusableAccountDataIsRefused) {
    // The nick has 21 characters and the account block gets only the first 20, so the nick and the
    // block's name differ.
    const QString longName(21, QLatin1Char('a'));
    const struct {
        const char* what;
        QString nick;
        QString name;
        QString pass;
    } cases[] = {
        {"punctuation", QStringLiteral("ana_b"), QStringLiteral("ana_b"), QStringLiteral("pw")},
        {"accented letter", QStringLiteral("jos\u00e9"), QStringLiteral("jos\u00e9"), QStringLiteral("pw")},
        {"21 characters, cut in the block", longName, longName.left(20), QStringLiteral("pw")},
        {"block names someone else", QStringLiteral("ana"), QStringLiteral("bob"), QStringLiteral("pw")},
        {"empty password", QStringLiteral("ana"), QStringLiteral("ana"), QString()},
    };
    // Each case must get kBadRequestCode with kBadAccountDataText: a nick with punctuation or an
    // accented letter, a 21-character nick, a block naming someone else, and an empty password.
    for (const auto& c : cases) {
        const Attempt a(keys.publicKey());
        const LoginOutcome o = registration(a, c.nick, c.name, c.pass);
        ASSERT_EQ(o.action, LoginOutcome::Action::Reply) << c.what;
        EXPECT_EQ(o.code, LoginExchange::kBadRequestCode) << c.what;
        EXPECT_EQ(replyText(a, o), LoginExchange::kBadAccountDataText) << c.what;
    }
    // An account block cut short.
    const Attempt cut(keys.publicKey());
    // The account block is cut to its first 6 bytes, cannot be read, gets kBadRequestCode and
    // makes no account.
    const QByteArray block = CreateData::newAccount({}, {}, QStringLiteral("ana"), {}, false).left(6);
    const LoginOutcome o = run(cut.frame(QStringLiteral("ana"), QStringLiteral("pw"), kToken, 0, nullptr, block));
    ASSERT_EQ(o.action, LoginOutcome::Action::Reply);
    EXPECT_EQ(o.code, LoginExchange::kBadRequestCode);
    EXPECT_EQ(accounts->count(), 1);
}

TEST_F(LoginExchangeTest, LogonBlocksAreOrdinaryLogons) {
    // A logon block, with either value of its flag, is handled as an ordinary logon of alice.
    for (const bool high : {false, true}) {
        const Attempt a(keys.publicKey());
        const LoginOutcome o =
            run(a.frame(QStringLiteral("alice"), QStringLiteral("wonder land"), kToken, 0, nullptr, CreateData::logon(high)));
        EXPECT_EQ(o.action, LoginOutcome::Action::Accept) << high;
        EXPECT_EQ(o.userId, aliceId);
    }
}
