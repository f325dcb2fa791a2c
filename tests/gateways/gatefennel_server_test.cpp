// Jabber components signing on to a private prosody and talking through it:
// login and its failures, the contact list, presence, messages, typing,
// subscriptions, removal, the end of the server, and a component released by
// its own event handler.
#include "EventLog.h"
#include "support/ProsodyServer.h"
#include "platform/Error.h"
#include "platform/Registry.h"
#include "platform/gateways/Gatefennel.h"
#include "platform/gateways/ServerSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace gateways;
using gateway_tests::EventLog;
using gateway_tests::ProsodyServer;

namespace {

constexpr int kWaitMs = 30000;  // an upper bound only
const QString kDomain = QStringLiteral("fennel.test");
const QString kPassword = QStringLiteral("pw-%1");
// Not the standard port: a server listening there on every address must not stop these tests.
constexpr quint16 kPort = 25222;

QString jid(const char* user) { return QString::fromLatin1(user) + QLatin1Char('@') + kDomain; }

// A component and what it raised.
struct Party {
    explicit Party(const char* name) : user(QString::fromLatin1(name)), jab(Gatefennel::create()), log(*jab) {}
    QString user;
    std::shared_ptr<Gatefennel> jab;
    EventLog log;
};

// A plain client on the same core, for what the component cannot do (named roster items).
struct PlainPeer : XmppClient::Listener {
    void xmppOnline() override { online = true; }
    void xmppClosed(const QString&) override { closed = true; }
    void xmppRoster(const QList<RosterItem>& items, bool complete) override {
        (complete ? rosterAnswers : pushes) += 1;
        for (const RosterItem& item : items) roster[item.jid] = item;
    }
    void xmppPresence(const IncomingPresence& presence) override {
        if (presence.type == QLatin1String("subscribe")) askedBy << presence.from;
    }
    void xmppMessage(const IncomingMessage&) override {}
    // Signed on as that user with its roster in, available.
    bool signOn(const QString& user, const ProsodyServer& server) {
        client.connect(user, kPassword.arg(user.section(QLatin1Char('@'), 0, 0)),
                       {server.address(), server.port(), server.caFile()});
        if (!testing_support::waitUntil([&] { client.poll(); return online; }, kWaitMs)) return false;
        client.requestRoster();
        if (!testing_support::waitUntil([&] { client.poll(); return rosterAnswers == 1; }, kWaitMs)) return false;
        client.sendPresence({}, {});  // available: requests reach this client too
        return true;
    }
    bool online = false, closed = false;
    int rosterAnswers = 0, pushes = 0;
    std::map<QString, RosterItem> roster;  // as the server last gave it
    QStringList askedBy;                    // subscription requests received
    XmppClient client{*this};
};

class GatefennelServer : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        if (!ProsodyServer::missingReason().isEmpty()) return;
        std::vector<ProsodyServer::Account> accounts;
        for (const char* user : {"alice", "rose", "sam", "tess", "paul", "quinn", "vic", "walt", "xena", "yuri", "una", "otto",
                                 "bea", "cole", "dora", "eli", "ivo", "nell", "zoe"})
            accounts.push_back({QString::fromLatin1(user), kPassword.arg(QString::fromLatin1(user))});
        s_server = std::make_unique<ProsodyServer>(QStringLiteral("127.0.10.1"), kDomain, accounts, kPort);
        if (!s_server->start()) {
            s_startError = s_server->error();
            s_server.reset();
        }
    }
    static void TearDownTestSuite() { s_server.reset(); }

protected:
    void SetUp() override {
        const QString missing = ProsodyServer::missingReason();
        if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(s_server) << s_startError.toStdString();
        platform::Registry::instance().setInMemory(true);
        useServer(*s_server);
    }
    void TearDown() override { platform::Registry::instance().setInMemory(false); }

    static void useServer(const ProsodyServer& server) {
        ServerSettings::store(QStringLiteral("Gatefennel"), {server.address(), server.port(), server.caFile()});
    }

    // Polls every party until the condition holds (or the bound passes).
    bool pumpUntil(std::initializer_list<Party*> parties, const std::function<bool()>& done) {
        return testing_support::waitUntil(
            [&] {
                for (Party* p : parties)
                    if (p->jab) p->jab->Poll();
                return done();
            },
            kWaitMs);
    }
    void connect(Party& p, const QString& password = {}) {
        p.jab->Connect(p.user.toUpper() + QLatin1Char('@') + kDomain.toUpper(),
                       password.isEmpty() ? kPassword.arg(p.user) : password, {}, 1, 0);
    }
    // Signs on and waits until the contact list is in and the own presence is out.
    void signOn(Party& p) {
        connect(p);
        ASSERT_TRUE(pumpUntil({&p}, [&] { return p.log.has(QStringLiteral("ContactListCompleted()")); }))
            << p.log.events.join(QLatin1Char(' ')).toStdString() << " " << p.log.lastError.toStdString();
    }
    // Both see each other online: approved at once both ways.
    void befriend(Party& a, Party& b) {
        a.jab->SetSubscriptionMode(1);
        b.jab->SetSubscriptionMode(1);
        a.jab->Subscribe(jid(b.user.toLatin1().constData()));
        b.jab->Subscribe(jid(a.user.toLatin1().constData()));
        const QString aSeesB = QStringLiteral("ContactStatusChange(%1,1)").arg(jid(b.user.toLatin1().constData()));
        const QString bSeesA = QStringLiteral("ContactStatusChange(%1,1)").arg(jid(a.user.toLatin1().constData()));
        ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.log.has(aSeesB) && b.log.has(bSeesA); }))
            << a.log.events.join(QLatin1Char(' ')).toStdString() << " | "
            << b.log.events.join(QLatin1Char(' ')).toStdString();
    }

    static std::unique_ptr<ProsodyServer> s_server;
    static QString s_startError;
};

std::unique_ptr<ProsodyServer> GatefennelServer::s_server;
QString GatefennelServer::s_startError;

TEST_F(GatefennelServer, SignsOnThenDeliversTheContactList) {
    Party alice("alice");
    connect(alice);
    EXPECT_TRUE(alice.log.events.isEmpty());  // Connect returns at once
    ASSERT_TRUE(pumpUntil({&alice}, [&] { return alice.log.has(QStringLiteral("ContactListCompleted()")); }))
        << alice.log.lastError.toStdString();
    EXPECT_EQ(alice.log.events, (QStringList{QStringLiteral("Connected()"), QStringLiteral("ContactListCompleted()")}));
    alice.jab->Disconnect();
    testing_support::runFor(100);
    alice.jab->Poll();
    EXPECT_EQ(alice.log.events.size(), 2);  // nothing after Disconnect
}

TEST_F(GatefennelServer, AWrongPasswordEndsTheSignOnWithDisconnection) {
    Party alice("alice");
    connect(alice, QStringLiteral("not-the-password"));
    ASSERT_TRUE(pumpUntil({&alice}, [&] { return !alice.log.events.isEmpty(); }));
    EXPECT_EQ(alice.log.events, QStringList{QStringLiteral("Disconnection()")});
    EXPECT_EQ(alice.log.lastError, QStringLiteral("Authentication failed"));
}

TEST_F(GatefennelServer, AnUntrustedCertificateIsRefused) {
    ServerSettings::store(QStringLiteral("Gatefennel"), {s_server->address(), s_server->port(), {}});
    Party alice("alice");
    connect(alice);
    ASSERT_TRUE(pumpUntil({&alice}, [&] { return !alice.log.events.isEmpty(); }));
    EXPECT_EQ(alice.log.events, QStringList{QStringLiteral("Disconnection()")});
    EXPECT_NE(alice.log.lastError, QStringLiteral("Authentication failed"));
}

TEST_F(GatefennelServer, RosterItemsArriveWithAndWithoutNames) {
    PlainPeer peer;
    peer.client.connect(jid("rose"), kPassword.arg(QStringLiteral("rose")),
                        {s_server->address(), s_server->port(), s_server->caFile()});
    ASSERT_TRUE(testing_support::waitUntil([&] { peer.client.poll(); return peer.online; }, kWaitMs));
    peer.client.requestRoster();
    ASSERT_TRUE(testing_support::waitUntil([&] { peer.client.poll(); return peer.rosterAnswers == 1; }, kWaitMs));
    peer.client.setRosterItem(jid("paul"), false, QStringLiteral("Paul Ü."), QStringLiteral("Pals"));
    peer.client.setRosterItem(QStringLiteral("Quinn@Fennel.Test"), false);
    ASSERT_TRUE(testing_support::waitUntil([&] { peer.client.poll(); return peer.pushes == 2; }, kWaitMs));
    peer.client.close();

    // A handler failing on the first entry ends that handler only: the rest still comes.
    Party rose("rose");
    QObject::connect(rose.jab.get(), &Gatefennel::ContactArrived2, [] {
        throw platform::Error(13, QStringLiteral("handler failed"), QStringLiteral("Test"));
    });
    connect(rose);
    int failures = 0;
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            try {
                rose.jab->Poll();
            } catch (const platform::Error&) {
                ++failures;
            }
            return rose.log.has(QStringLiteral("ContactListCompleted()"));
        },
        kWaitMs));
    EXPECT_EQ(failures, 1);
    const QStringList& events = rose.log.events;
    EXPECT_TRUE(rose.log.has(QStringLiteral("ContactArrived2(paul@fennel.test,Paul Ü.,Pals)")))
        << events.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(rose.log.has(QStringLiteral("ContactArrived(quinn@fennel.test)")));
    EXPECT_EQ(events.size(), 4);
    EXPECT_EQ(events.first(), QStringLiteral("Connected()"));
    EXPECT_EQ(events.last(), QStringLiteral("ContactListCompleted()"));
}

TEST_F(GatefennelServer, SubscriptionsAskInModeZeroAndAreGrantedInModeOne) {
    Party sam("sam"), tess("tess");
    signOn(sam);
    signOn(tess);
    sam.jab->SetSubscriptionMode(1);
    tess.jab->SetSubscriptionMode(0);

    // Tess asks; Sam grants at once: Tess gets the roster entry and Sam's presence.
    tess.jab->Subscribe(jid("sam"));
    ASSERT_TRUE(pumpUntil({&sam, &tess}, [&] {
        return tess.log.has(QStringLiteral("ContactStatusChange(sam@fennel.test,1)"));
    })) << tess.log.events.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(tess.log.has(QStringLiteral("ContactArrived(sam@fennel.test)")));
    EXPECT_FALSE(sam.log.has(QStringLiteral("SubscriptionRequest(tess@fennel.test)")));

    // Sam, granting at once, asks in return (also asked for by name); Tess is
    // asked, and Sam sees nothing of her until she grants.
    sam.jab->Subscribe(QStringLiteral("Tess@Fennel.Test"));
    ASSERT_TRUE(pumpUntil({&sam, &tess}, [&] { return tess.log.has(QStringLiteral("SubscriptionRequest(sam@fennel.test)")); }));
    EXPECT_FALSE(sam.log.has(QStringLiteral("ContactStatusChange(tess@fennel.test,1)")));
    tess.jab->Subscribe(jid("sam"));  // grants the waiting request
    ASSERT_TRUE(pumpUntil({&sam, &tess}, [&] { return sam.log.has(QStringLiteral("ContactStatusChange(tess@fennel.test,1)")); }))
        << sam.log.events.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(tess.log.count(QStringLiteral("SubscriptionRequest(sam@fennel.test)")), 1);
}

TEST_F(GatefennelServer, AnEntryKeepsItsNameAndGroupsAndAGrantAsksInReturn) {
    // A second client of Bea's account names Cole and puts him in two groups.
    PlainPeer other;
    ASSERT_TRUE(other.signOn(jid("bea"), *s_server));
    other.client.setRosterItem(jid("cole"), QStringLiteral("Bud Two"), {QStringLiteral("Friends"), QStringLiteral("Work")});
    ASSERT_TRUE(testing_support::waitUntil([&] { other.client.poll(); return other.pushes == 1; }, kWaitMs));

    Party bea("bea"), cole("cole");
    signOn(bea);
    signOn(cole);
    EXPECT_FALSE(bea.log.events.filter(QStringLiteral("ContactArrived2(cole@fennel.test,Bud Two,")).isEmpty())
        << bea.log.events.join(QLatin1Char(' ')).toStdString();
    // Cole grants at once and asks in return; Bea (who asks the user) is asked.
    cole.jab->SetSubscriptionMode(1);
    bea.jab->Subscribe(jid("cole"));
    ASSERT_TRUE(pumpUntil({&bea, &cole}, [&] {
        other.client.poll();
        return bea.log.has(QStringLiteral("ContactStatusChange(cole@fennel.test,1)")) &&
               bea.log.has(QStringLiteral("SubscriptionRequest(cole@fennel.test)"));
    })) << bea.log.events.join(QLatin1Char(' ')).toStdString();
    // Every client of Bea's account still sees the entry as named and grouped.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            other.client.poll();
            return other.roster[jid("cole")].subscription == QLatin1String("to");
        },
        kWaitMs))
        << other.roster[jid("cole")].subscription.toStdString();
    EXPECT_EQ(other.roster[jid("cole")].name, QStringLiteral("Bud Two"));
    QStringList groups = other.roster[jid("cole")].groups;
    groups.sort();  // the server keeps no order
    EXPECT_EQ(groups, (QStringList{QStringLiteral("Friends"), QStringLiteral("Work")}));
    EXPECT_FALSE(bea.log.has(QStringLiteral("ContactArrived(cole@fennel.test)"))) << bea.log.events.join(QLatin1Char(' ')).toStdString();

    // Bea grants now: Cole, who granted her at once, sees her too.
    bea.jab->SetSubscriptionMode(1);
    EXPECT_TRUE(pumpUntil({&bea, &cole}, [&] { return cole.log.has(QStringLiteral("ContactStatusChange(bea@fennel.test,1)")); }))
        << cole.log.events.join(QLatin1Char(' ')).toStdString();
    other.client.close();
}

TEST_F(GatefennelServer, AnEntryGrantedWithoutAskingBackIsAskedAtTheNextSignOn) {
    // Dora's account granted Eli earlier from another client, without asking back.
    Party eli("eli");
    signOn(eli);
    PlainPeer other;
    ASSERT_TRUE(other.signOn(jid("dora"), *s_server));
    eli.jab->Subscribe(jid("dora"));
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            eli.jab->Poll();
            other.client.poll();
            return other.askedBy.contains(jid("eli"));
        },
        kWaitMs));
    other.client.sendPresence(jid("eli"), QStringLiteral("subscribed"));
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            other.client.poll();
            return other.roster[jid("eli")].subscription == QLatin1String("from");
        },
        kWaitMs));
    other.client.close();

    // Dora signs on granting at once: Eli is asked, and once he grants she sees him.
    Party dora("dora");
    dora.jab->SetSubscriptionMode(1);
    signOn(dora);
    ASSERT_TRUE(pumpUntil({&dora, &eli}, [&] { return eli.log.has(QStringLiteral("SubscriptionRequest(dora@fennel.test)")); }))
        << eli.log.events.join(QLatin1Char(' ')).toStdString();
    eli.jab->SetSubscriptionMode(1);
    EXPECT_TRUE(pumpUntil({&dora, &eli}, [&] { return dora.log.has(QStringLiteral("ContactStatusChange(eli@fennel.test,1)")); }))
        << dora.log.events.join(QLatin1Char(' ')).toStdString();
}

TEST_F(GatefennelServer, PresenceCodesTravelBothWays) {
    Party vic("vic"), walt("walt");
    signOn(vic);
    signOn(walt);
    befriend(vic, walt);
    for (qint32 code : {2, 3, 4, 5, 1}) {
        walt.jab->SetPresence(code);
        const QString seen = QStringLiteral("ContactStatusChange(walt@fennel.test,%1)").arg(code);
        EXPECT_TRUE(pumpUntil({&vic, &walt}, [&] { return vic.log.has(seen); })) << code;
    }
    vic.jab->SetPresence(4);
    EXPECT_TRUE(pumpUntil({&vic, &walt}, [&] { return walt.log.has(QStringLiteral("ContactStatusChange(vic@fennel.test,4)")); }));
    walt.jab->Disconnect();
    EXPECT_TRUE(pumpUntil({&vic}, [&] { return vic.log.has(QStringLiteral("ContactStatusChange(walt@fennel.test,6)")); }));

    // Removal: Walt leaves Vic's roster for good, and Vic's presence leaves Walt.
    signOn(walt);
    ASSERT_TRUE(pumpUntil({&vic, &walt}, [&] { return walt.log.has(QStringLiteral("ContactStatusChange(vic@fennel.test,4)")); }));
    vic.jab->RemoveContact(QStringLiteral("WALT@fennel.test"));
    EXPECT_TRUE(pumpUntil({&vic, &walt}, [&] { return walt.log.has(QStringLiteral("ContactStatusChange(vic@fennel.test,6)")); }));
    vic.jab->Disconnect();
    Party again("vic");
    signOn(again);
    EXPECT_EQ(again.log.events, (QStringList{QStringLiteral("Connected()"), QStringLiteral("ContactListCompleted()")}));
}

TEST_F(GatefennelServer, AContactIsOfflineOnlyWhenItsLastConnectionGoes) {
    Party una("una"), home("otto"), work("otto");
    signOn(una);
    home.jab->Connect(jid("otto"), kPassword.arg(QStringLiteral("otto")), QStringLiteral("home"), 5, 0);
    ASSERT_TRUE(pumpUntil({&home}, [&] { return home.log.has(QStringLiteral("ContactListCompleted()")); }));
    befriend(una, home);
    home.jab->SetPresence(3);
    ASSERT_TRUE(pumpUntil({&una, &home}, [&] { return una.log.has(QStringLiteral("ContactStatusChange(otto@fennel.test,3)")); }));

    // A second connection of the same account: the contact shows its most available one.
    work.jab->Connect(jid("otto"), kPassword.arg(QStringLiteral("otto")), QStringLiteral("work"), 1, 0);
    una.log.events.clear();
    ASSERT_TRUE(pumpUntil({&una, &home, &work}, [&] { return una.log.has(QStringLiteral("ContactStatusChange(otto@fennel.test,1)")); }));
    EXPECT_FALSE(home.log.events.join(QLatin1Char(' ')).contains(QStringLiteral("otto@fennel.test")));  // own connections are no contacts

    work.jab->SetPresence(4);  // home (away) is now the most available
    ASSERT_TRUE(pumpUntil({&una, &home, &work}, [&] { return una.log.has(QStringLiteral("ContactStatusChange(otto@fennel.test,3)")); }));
    work.jab->Disconnect();
    home.jab->SetPresence(5);
    ASSERT_TRUE(pumpUntil({&una, &home}, [&] { return una.log.has(QStringLiteral("ContactStatusChange(otto@fennel.test,5)")); }));
    EXPECT_FALSE(una.log.has(QStringLiteral("ContactStatusChange(otto@fennel.test,6)")));
    home.jab->Disconnect();
    EXPECT_TRUE(pumpUntil({&una}, [&] { return una.log.has(QStringLiteral("ContactStatusChange(otto@fennel.test,6)")); }));
}

TEST_F(GatefennelServer, MessagesAndTypingBothWays) {
    Party paul("paul"), quinn("quinn");
    signOn(paul);
    signOn(quinn);
    befriend(paul, quinn);
    const QString text = QStringLiteral("Hello <you> & \"them\" — ünïcödé 😀\nsecond line");
    paul.jab->SendMessage(QStringLiteral("Quinn@Fennel.Test"), text);
    const QString got = QStringLiteral("MessageReceived(paul@fennel.test,%1)").arg(text);
    EXPECT_TRUE(pumpUntil({&paul, &quinn}, [&] { return quinn.log.has(got); }))
        << quinn.log.events.join(QLatin1Char(' ')).toStdString();
    quinn.jab->SendMessage(jid("paul"), QStringLiteral("bell\x07 gone"));  // XML cannot carry it
    EXPECT_TRUE(pumpUntil({&paul, &quinn}, [&] { return paul.log.has(QStringLiteral("MessageReceived(quinn@fennel.test,bell gone)")); }))
        << paul.log.events.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(quinn.log.events.join(QLatin1Char(' ')).contains(QStringLiteral("UserIsTyping")));  // a message is no notice

    paul.jab->SendTyping(jid("quinn"), 0);
    EXPECT_TRUE(pumpUntil({&paul, &quinn}, [&] { return quinn.log.has(QStringLiteral("UserIsTyping2(paul@fennel.test,0)")); }));
    EXPECT_TRUE(quinn.log.has(QStringLiteral("UserIsTyping(paul@fennel.test)")));
    paul.jab->SendTyping(jid("quinn"), 1);
    EXPECT_TRUE(pumpUntil({&paul, &quinn}, [&] { return quinn.log.has(QStringLiteral("UserIsTyping2(paul@fennel.test,1)")); }));
    quinn.jab->SendTyping(jid("paul"), 0);
    EXPECT_TRUE(pumpUntil({&paul, &quinn}, [&] { return paul.log.has(QStringLiteral("UserIsTyping2(quinn@fennel.test,0)")); }));
}

// One sender's megabyte waits in front of a friend's message; each poll takes in
// what has arrived, so the friend's message comes a few polls later. Read at one
// 4 KB buffer a poll it would need about 245 polls (25 s at the manager's tick).
TEST_F(GatefennelServer, AFloodFromOneSenderHoldsUpOthersForAFewPollsOnly) {
    Party zoe("zoe"), nell("nell"), ivo("ivo");
    signOn(zoe);
    signOn(nell);
    signOn(ivo);
    // The server takes stanzas of up to 256 KB: the megabyte comes as five texts.
    constexpr int kPieces = 5;
    const QString piece(200 * 1000, QLatin1Char('x'));
    for (int i = 0; i < kPieces; ++i) nell.jab->SendMessage(jid("zoe"), piece);
    // Nell's note to Ivo leaves after the flood on the same stream: once Ivo has it,
    // the server has passed the whole flood on to Zoe's connection.
    nell.jab->SendMessage(jid("ivo"), QStringLiteral("sent"));
    ASSERT_TRUE(pumpUntil({&nell, &ivo}, [&] { return ivo.log.has(QStringLiteral("MessageReceived(nell@fennel.test,sent)")); }));

    QStringList arrivals;  // who, in the order Zoe got them
    QObject::connect(zoe.jab.get(), &Gatefennel::MessageReceived, [&](const QString& from, const QString& text) {
        arrivals << (text == piece ? from : from + QLatin1Char(':') + text);
    });
    ivo.jab->SendMessage(jid("zoe"), QStringLiteral("hello"));
    int polls = 0;
    constexpr int kBound = 120;  // a generous bound, under half the 245 of one buffer a poll
    while (!arrivals.contains(QStringLiteral("ivo@fennel.test:hello")) && polls < 4 * kBound) {
        ivo.jab->Poll();
        zoe.jab->Poll();
        ++polls;
        testing_support::runFor(100);  // the manager's tick
    }
    EXPECT_LE(polls, kBound);
    QStringList expected(kPieces, QStringLiteral("nell@fennel.test"));
    expected << QStringLiteral("ivo@fennel.test:hello");
    EXPECT_EQ(arrivals, expected);
}

TEST_F(GatefennelServer, HandlersMayFailDisconnectOrReleaseTheComponent) {
    // A failing handler: Poll throws it after the pass, and the work goes on.
    Party xena("xena");
    bool thrown = false;
    QObject::connect(xena.jab.get(), &Gatefennel::Connected, [&] {
        if (!std::exchange(thrown, true)) throw platform::Error(13, QStringLiteral("handler failed"), QStringLiteral("Test"));
    });
    connect(xena);
    bool caught = false;
    EXPECT_TRUE(testing_support::waitUntil(
        [&] {
            try {
                xena.jab->Poll();
            } catch (const platform::Error& e) {
                caught = e.description() == QStringLiteral("handler failed");
            }
            return xena.log.has(QStringLiteral("ContactListCompleted()"));
        },
        kWaitMs));
    EXPECT_TRUE(caught);

    // Disconnect from inside a handler: no event after it.
    Party yuri("yuri");
    QObject::connect(yuri.jab.get(), &Gatefennel::Connected, [&] { yuri.jab->Disconnect(); });
    connect(yuri);
    ASSERT_TRUE(pumpUntil({&yuri}, [&] { return yuri.log.has(QStringLiteral("Connected()")); }));
    testing_support::runFor(200);
    yuri.jab->Poll();
    EXPECT_EQ(yuri.log.events, QStringList{QStringLiteral("Connected()")});

    // Released by its own handler: deleted once Poll returns, not inside it.
    std::shared_ptr<Gatefennel> holder = Gatefennel::create();
    const std::weak_ptr<Gatefennel> watch = holder;
    Gatefennel* raw = holder.get();
    bool aliveInHandler = false;
    QObject::connect(raw, &Gatefennel::Connected, [&] {
        holder.reset();
        aliveInHandler = !watch.expired();
    });
    raw->Connect(jid("xena"), kPassword.arg(QStringLiteral("xena")), {}, 1, 0);
    ASSERT_TRUE(testing_support::waitUntil([&] { raw->Poll(); return !holder; }, kWaitMs));
    EXPECT_TRUE(aliveInHandler);
    EXPECT_TRUE(watch.expired());
}

TEST_F(GatefennelServer, AStoppedServerGivesDisconnection) {
    ProsodyServer own(QStringLiteral("127.0.10.2"), kDomain, {{QStringLiteral("alice"), kPassword.arg(QStringLiteral("alice"))}},
                      kPort);
    ASSERT_TRUE(own.start()) << own.error().toStdString();
    useServer(own);
    Party alice("alice");
    signOn(alice);
    own.stop();
    ASSERT_TRUE(pumpUntil({&alice}, [&] { return alice.log.has(QStringLiteral("Disconnection()")); }));
    EXPECT_EQ(alice.log.count(QStringLiteral("Disconnection()")), 1);
    // The server says why in a stream error as it stops; a loaded server may close its
    // secure channel before that is written, which is a plain close with no cause made up.
    const QString& why = alice.log.lastError;
    EXPECT_TRUE(why.startsWith(QStringLiteral("Stream error: system-shutdown")) || why == QStringLiteral("Connection closed"))
        << why.toStdString();
}

}  // namespace
