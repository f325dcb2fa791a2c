// The AOL/ICQ, MSN and Yahoo components signing on to a private prosody that
// serves the three networks' domains, two accounts of a network talking
// through it: sign-on and its error codes, server lists with their groups
// (MSN group numbers kept across sign-ons; AOL/ICQ and Yahoo group names
// without regard to case), presence codes both ways, markup of AIM accounts,
// messages, typing, adds and authorization, details, file offers declined,
// and the end of the server.
#include "support/ProsodyServer.h"
#include "SignalRecorder.h"
#include "platform/Error.h"
#include "platform/Registry.h"
#include "platform/gateways/Gatebramble.h"
#include "platform/gateways/Gatemorrow.h"
#include "platform/gateways/Gatequill.h"
#include "platform/gateways/ServerSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <functional>

using namespace gateways;
using gateway_tests::ProsodyServer;
using gateway_tests::SignalRecorder;

namespace {

// This value bounds pumpUntil and the wait for the peer process to finish. A passing test moves on
// as soon as its condition holds.
constexpr int kWaitMs = 30000;  // an upper bound only
// The indices are 0 for AOL/ICQ, 1 for MSN and 2 for Yahoo, which is how accounts() assigns them.
const QStringList kDomains{QStringLiteral("aol.localhost"), QStringLiteral("msn.localhost"),
                           QStringLiteral("yahoo.localhost")};
// Every account shares this password; the tests that need a failed sign-on pass "wrong" instead.
const QString kPassword = QStringLiteral("secret-1");

// A component and what it raised.
template <typename G>
struct Party {
    // The member order matters, because log is built from *g. g is declared before log, so g
    // already holds the created component when log's constructor runs.
    explicit Party(const char* name) : user(QString::fromLatin1(name)), g(G::create()), log(*g) {}
    QString user;
    std::shared_ptr<G> g;
    SignalRecorder log;
};

std::vector<ProsodyServer::Account> accounts() {
    std::vector<ProsodyServer::Account> result;
    for (const char* user : {"alice", "bobsmith", "12345", "67890", "carol", "dave", "erin"})
        result.push_back({QString::fromLatin1(user), kPassword, kDomains[0]});
    for (const char* user : {"ann\\40example.com", "ben\\40example.com", "cy\\40example.com"})
        result.push_back({QString::fromLatin1(user), kPassword, kDomains[1]});
    for (const char* user : {"yuki", "yann", "yves"}) result.push_back({QString::fromLatin1(user), kPassword, kDomains[2]});
    return result;
}

// One server is shared by the whole suite and started once. When prosody is missing, each test is
// skipped; when it fails to start, each test fails with the recorded start error.
class NetworksServer : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        // No server is created here; SetUp reports the reason by skipping.
        if (!ProsodyServer::missingReason().isEmpty()) return;
        s_server = std::make_unique<ProsodyServer>(QStringLiteral("127.0.12.1"), kDomains, accounts());
        if (!s_server->start()) {
            s_startError = s_server->error();
            // Leaving s_server null makes SetUp's ASSERT fail with s_startError in every test.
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
        // The settings are stored again for every test without a fault. This replaces a fault left
        // by TheTestSwitchGivesTheOtherSignOnErrors or the private server address left by
        // LossOfTheServerEndsEachNetwork.
        useServer(*s_server);
    }
    void TearDown() override { platform::Registry::instance().setInMemory(false); }

    // The fault, when one is given, is the test switch that makes every sign-on fail with the code
    // or text it holds (see TheTestSwitchGivesTheOtherSignOnErrors).
    static void useServer(const ProsodyServer& server, const QString& fault = {}) {
        for (const char* component : {"Gatequill", "Gatemorrow", "Gatebramble"})
            ServerSettings::store(QString::fromLatin1(component),
                                  {server.address(), server.port(), server.caFile(), {}, fault});
    }

    // Polls the components until the condition holds (or the bound passes).
    static bool pumpUntil(std::initializer_list<XmppGateway*> components, const std::function<bool()>& done) {
        // Each round first polls every listed component, because events only surface through Poll,
        // and then checks the condition. The result tells whether the condition held within
        // kWaitMs.
        return testing_support::waitUntil(
            [&] {
                for (XmppGateway* c : components) c->Poll();
                return done();
            },
            kWaitMs);
    }
    // Polls a while longer with nothing expected (for events that must not come).
    static void settle(std::initializer_list<XmppGateway*> components, int rounds = 20) {
        // This counts rounds, not time: done becomes true on its 20th call, and by then every
        // component has been polled 20 times. The result of pumpUntil is not needed here.
        int n = 0;
        pumpUntil(components, [&] { return ++n >= rounds; });
    }

    // Asks again while the answers (events beginning with `prefix`) are not the
    // expected one yet: stored details reach the server on another connection.
    template <typename G>
    static bool askUntil(Party<G>& asker, std::initializer_list<XmppGateway*> components,
                         const std::function<void()>& ask, const QString& prefix, const QString& expected) {
        // The loop asks at most 20 times. Each time it waits until one more answer with the prefix
        // has arrived before asking again, so an early answer with stale details is never mistaken
        // for the current one. For example, with before = 1, the wait ends only when a second
        // answer has arrived. If an answer never comes, the function returns false.
        for (int attempt = 0; attempt < 20 && !asker.log.has(expected); ++attempt) {
            const qsizetype before = asker.log.starting(prefix).size();
            ask();
            if (!pumpUntil(components, [&] { return asker.log.starting(prefix).size() > before; })) return false;
        }
        return asker.log.has(expected);
    }

    // The server is created once in SetUpTestSuite and shared by every test, so state one test
    // leaves on the server is seen by the next. That is why the tests remove the buddies they
    // added.
    static std::unique_ptr<ProsodyServer> s_server;
    static QString s_startError;
};

std::unique_ptr<ProsodyServer> NetworksServer::s_server;
QString NetworksServer::s_startError;

// Despite its name, this macro asserts and ends the test on a timeout, so it only works in
// functions returning void. The trailing arguments are the components to poll, and a further <<
// after a use adds to the failure message.
#define EXPECT_EVENT(party, event, ...)                                                                   \
    ASSERT_TRUE(pumpUntil({__VA_ARGS__}, [&] { return (party).log.has(event); }))                       \
        << "waiting for " << QString(event).toStdString() << " in " << (party).log.all().toStdString()

// The server hands out a contact list in no fixed order: the entries from..from+count
// of a sign-on's events, sorted, with the events around them in place.
QStringList listEntriesSorted(QStringList events, qsizetype from, qsizetype count) {
    // The events are taken by value, so the caller's list is not changed. For example, events {a,
    // c, b, d} with from 1 and count 2 give {a, b, c, d}. If the range runs past the end, the list
    // comes back unsorted and the comparison that follows shows it whole.
    if (from + count <= events.size()) std::sort(events.begin() + from, events.begin() + from + count);
    return events;
}

TEST_F(NetworksServer, WrongPasswordsGiveEachNetworksCode) {
    Party<Gatequill> aol("alice");
    Party<Gatemorrow> msn("ann@example.com");
    Party<Gatebramble> yho("yuki");
    aol.g->Login(aol.user, QStringLiteral("wrong"));
    msn.g->Login(msn.user, QStringLiteral("wrong"));
    yho.g->Login(yho.user, QStringLiteral("wrong"));
    ASSERT_TRUE(pumpUntil({aol.g.get(), msn.g.get(), yho.g.get()}, [&] {
        return !aol.log.events.isEmpty() && !msn.log.events.isEmpty() && !yho.log.events.isEmpty();
    }));
    // Each network reports a bad password with its own form: AOL as a bare number, MSN as code and
    // text, Yahoo as a bare number.
    EXPECT_EQ(aol.log.events, QStringList{QStringLiteral("AOLError(1)")});
    EXPECT_EQ(msn.log.events, QStringList{QStringLiteral("MSNError(20003:Authentication failed)")});
    EXPECT_EQ(yho.log.events, QStringList{QStringLiteral("YHOError(50000)")});
}

TEST_F(NetworksServer, TheTestSwitchGivesTheOtherSignOnErrors) {
    const struct {
        const char* fault;
        const char* aol;
        const char* msn;
        const char* yho;
    } cases[] = {
        {"17", "AOLError(17)", "MSNError(17)", "YHOError(17)"},
        {"NoPassport", "AOLError(0)", "MSNNoPassport()", "YHOError(NoPassport)"},
        {"20004:Server busy", "AOLError(0)", "MSNError(20004:Server busy)", "YHOError(20004:Server busy)"},
    };
    // Each round stores its fault and then creates new components and signs them on. The
    // components are destroyed at the end of the loop body.
    for (const auto& c : cases) {
        useServer(*s_server, QString::fromLatin1(c.fault));
        Party<Gatequill> aol("alice");
        Party<Gatemorrow> msn("ann@example.com");
        Party<Gatebramble> yho("yuki");
        aol.g->Login(aol.user, kPassword);
        msn.g->Login(msn.user, kPassword);
        yho.g->Login(yho.user, kPassword);
        ASSERT_TRUE(pumpUntil({aol.g.get(), msn.g.get(), yho.g.get()}, [&] {
            return !aol.log.events.isEmpty() && !msn.log.events.isEmpty() && !yho.log.events.isEmpty();
        }));
        // Polling goes on after the first event, so the exact comparisons below also prove that no
        // Online or further event follows the error.
        settle({aol.g.get(), msn.g.get(), yho.g.get()});
        EXPECT_EQ(aol.log.events, QStringList{QString::fromLatin1(c.aol)}) << c.fault;
        EXPECT_EQ(msn.log.events, QStringList{QString::fromLatin1(c.msn)}) << c.fault;
        EXPECT_EQ(yho.log.events, QStringList{QString::fromLatin1(c.yho)}) << c.fault;
    }
}

TEST_F(NetworksServer, IcqAccountsListPresenceInfoMessagesAndFiles) {
    Party<Gatequill> a("12345");
    Party<Gatequill> b("67890");
    a.g->Login(a.user, kPassword);
    b.g->Login(b.user, kPassword);
    EXPECT_EVENT(a, QStringLiteral("Online()"), a.g.get(), b.g.get());
    EXPECT_EVENT(b, QStringLiteral("Online()"), a.g.get(), b.g.get());
    // A fresh sign-on starts in permit mode 1.
    EXPECT_EQ(a.g->GetPermitMode(), 1);

    // Added with permit mode 1 on the other side: granted at once, presence follows.
    a.g->AddBuddy(b.user, QStringLiteral("Friends"), QStringLiteral("Sixty"));
    // The event fields are user, nick and group.
    EXPECT_EVENT(a, QStringLiteral("AddToListAndGroup2(67890,Sixty,Friends)"), a.g.get(), b.g.get());
    // The fields are user, online flag, ICQ status and nick. 67890's starting status is 0.
    EXPECT_EVENT(a, QStringLiteral("UserStatus2(67890,1,0,Sixty)"), a.g.get(), b.g.get());
    // Each code comes back unchanged. Clearing the log after each check means the final 0 must be
    // a new event and cannot be the 0 already logged before the loop.
    for (const qint32 code : {17, 5, 1, 32, 0}) {
        b.g->SetICQStatus(code);
        EXPECT_EVENT(a, QStringLiteral("UserStatus2(67890,1,%1,Sixty)").arg(code), a.g.get(), b.g.get());
        a.log.events.clear();
    }
    // The invisible code 256 shows as online flag 0 with status 0.
    b.g->SetICQStatus(256);  // invisible: offline to others
    EXPECT_EVENT(a, QStringLiteral("UserStatus2(67890,0,0,Sixty)"), a.g.get(), b.g.get());
    b.g->SetICQStatus(0);

    // The fields are nick, first name, last name and e-mail. In the details event the '|' of
    // "Six|ty" becomes a blank ("Six ty") because '|' separates the fields there. The real-name
    // event keeps it, since it joins first and last name as "Sam Six|ty".
    b.g->publishDetails({QStringLiteral("Six"), QStringLiteral("Sam"), QStringLiteral("Six|ty"), QStringLiteral("s@x.test")});
    // carol is an AOL account with no published details.
    a.g->RequestICQInfo(QStringLiteral("carol"));  // stored no details: empty fields
    EXPECT_EVENT(a, QStringLiteral("GotICQICQInfo(carol,|||)"), a.g.get(), b.g.get());
    EXPECT_TRUE(askUntil(a, {a.g.get(), b.g.get()}, [&] { a.g->RequestICQInfo(b.user); }, QStringLiteral("GotICQICQInfo("),
                         QStringLiteral("GotICQICQInfo(67890,Six|Sam|Six ty|s@x.test)")))
        << a.log.all().toStdString();
    // Each answer also brings the real name (the nick when there is none), just before the details.
    const qsizetype details = a.log.events.lastIndexOf(QStringLiteral("GotICQICQInfo(67890,Six|Sam|Six ty|s@x.test)"));
    // value() returns an empty string when the index is out of range, so a missing details event
    // fails this comparison instead of reading past the list.
    EXPECT_EQ(a.log.events.value(details - 1), QStringLiteral("GotICQInfo(67890,Sam Six|ty)"));
    // carol has neither a name nor a nick, so her real name is empty.
    EXPECT_TRUE(a.log.has(QStringLiteral("GotICQInfo(carol,)")));

    a.g->SendICQMessage(b.user, QStringLiteral("1 < 2 & ok"));
    // The last field, false, marks plain text: the ICQ account's "<" and "&" arrive unchanged and
    // are not markup.
    EXPECT_EVENT(b, QStringLiteral("IMReceived(12345,1 < 2 & ok,false)"), a.g.get(), b.g.get());
    b.g->SendICQMessage(a.user, QStringLiteral("back"));
    EXPECT_EVENT(a, QStringLiteral("IMReceived(67890,back,false)"), a.g.get(), b.g.get());
    b.g->SendTyping(a.user, 1);
    EXPECT_EVENT(a, QStringLiteral("UserTyping(67890,1)"), a.g.get(), b.g.get());
    b.g->SendTyping(a.user, 0);
    EXPECT_EVENT(a, QStringLiteral("UserTyping(67890,0)"), a.g.get(), b.g.get());

    QString declined;
    QObject::connect(b.g.get(), &NetworkGateway::fileOfferDeclined, [&](const QString& who, const QString& id) {
        declined = who + QLatin1Char(':') + id;
    });
    // offerFile returns the bare offer id. The receiver sees it prefixed with the sender's name,
    // here "67890/", and that full form is what DeclineFile expects.
    const QString offer = b.g->offerFile(a.user, QStringLiteral("notes.txt"), 1234);
    EXPECT_EVENT(a, QStringLiteral("FileTransferReceived(67890,notes.txt,1234,67890/%1)").arg(offer), a.g.get(), b.g.get());
    a.g->DeclineFile(QStringLiteral("67890/") + offer);
    ASSERT_TRUE(pumpUntil({a.g.get(), b.g.get()}, [&] { return !declined.isEmpty(); }));
    // The sender learns who declined (12345) and the bare offer id.
    EXPECT_EQ(declined, QStringLiteral("12345:") + offer);
    // Once an offer has been answered it is forgotten, so a second decline finds no offer.
    EXPECT_THROW(a.g->DeclineFile(QStringLiteral("67890/") + offer), platform::Error);  // answered once

    // The same buddy also in the root group; a removal under another root name
    // takes it out of the root group only; a removal from a group it is not in changes nothing.
    a.g->AddBuddy(b.user, {}, QStringLiteral("Sixty"));
    // Without a group, an ICQ number goes into "Contact List"; an AIM name goes into "People" (see
    // the AIM test).
    EXPECT_EVENT(a, QStringLiteral("AddToListAndGroup2(67890,Sixty,Contact List)"), a.g.get(), b.g.get());
    a.g->RemoveBuddy(b.user, QStringLiteral("Personas"));
    a.g->RemoveBuddy(b.user, QStringLiteral("Work"));
    // Polling lets both removals reach the server before the logout, so the next sign-on sees
    // their result.
    settle({a.g.get(), b.g.get()});

    // The next sign-on brings the list before Online.
    Party<Gatequill> again("12345");
    a.g->Logout();
    again.g->Login(again.user, kPassword);
    EXPECT_EVENT(again, QStringLiteral("Online()"), again.g.get(), b.g.get());
    // Only the Friends entry remains. The root entry was removed under "Personas", and the removal
    // from "Work" changed nothing.
    EXPECT_EQ(again.log.events.mid(0, 2),
              (QStringList{QStringLiteral("AddToListAndGroup2(67890,Sixty,Friends)"), QStringLiteral("Online()")}));
    // The buddy is removed so that later tests on the shared server start without this entry.
    again.g->RemoveBuddy(b.user, QStringLiteral("Friends"));
    settle({again.g.get(), b.g.get()});
}

TEST_F(NetworksServer, AimAccountsPermitModeAwayAndHtml) {
    Party<Gatequill> a("alice");
    // The sign-on name has a blank and capitals; the events use the account "bobsmith".
    Party<Gatequill> b("Bob Smith");  // blanks do not count
    a.g->Login(a.user, kPassword);
    b.g->Login(b.user, kPassword);
    EXPECT_EVENT(a, QStringLiteral("Online()"), a.g.get(), b.g.get());
    EXPECT_EVENT(b, QStringLiteral("Online()"), a.g.get(), b.g.get());
    b.g->SetPermitMode(5);
    EXPECT_EQ(b.g->GetPermitMode(), 5);
    // Mode 3 is refused while 5 is accepted. The offline test shows 2 refused as well.
    EXPECT_THROW(b.g->SetPermitMode(3), platform::Error);

    a.g->AddBuddy(QStringLiteral("Bob Smith"), {}, QStringLiteral("Bob"));
    // The name "Bob Smith" is reduced to "bobsmith", and with no group given the AIM root group
    // "People" is used.
    EXPECT_EVENT(a, QStringLiteral("AddToListAndGroup2(bobsmith,Bob,People)"), a.g.get(), b.g.get());
    settle({a.g.get(), b.g.get()});
    // With bob in permit mode 5, alice's add waits for his consent and brings no online presence,
    // unlike the mode 1 case in the ICQ test.
    EXPECT_TRUE(a.log.starting(QStringLiteral("UserStatus2(bobsmith,1")).isEmpty()) << a.log.all().toStdString();
    // Bob adds alice: she is his buddy now, so her waiting request is granted.
    b.g->AddBuddy(a.user, QStringLiteral("Pals"), QStringLiteral("Al"));
    EXPECT_EVENT(a, QStringLiteral("UserStatus2(bobsmith,1,0,Bob)"), a.g.get(), b.g.get()) << b.log.all().toStdString();
    EXPECT_EVENT(b, QStringLiteral("UserStatus2(alice,1,0,Al)"), a.g.get(), b.g.get());

    b.g->SetAwayMessage(QStringLiteral("I'm Busy"));
    // An away message shows as online value 3.
    EXPECT_EVENT(a, QStringLiteral("UserStatus2(bobsmith,3,0,Bob)"), a.g.get(), b.g.get());
    b.g->SetIdle(300);
    // An idle time shows as the idle flag 1.
    EXPECT_EVENT(a, QStringLiteral("UserStatus2(bobsmith,1,1,Bob)"), a.g.get(), b.g.get());
    b.g->GoInvisible();
    EXPECT_EVENT(a, QStringLiteral("UserStatus2(bobsmith,0,0,Bob)"), a.g.get(), b.g.get());
    b.g->SetIdle(0);
    // The same event already arrived once, before bob went invisible, so the log is cleared to
    // make the wait need a new one.
    a.log.events.clear();
    EXPECT_EVENT(a, QStringLiteral("UserStatus2(bobsmith,1,0,Bob)"), a.g.get(), b.g.get());

    a.g->SendIM(QStringLiteral("Bob Smith"), QStringLiteral("<b>hi</b> &amp; bye"));
    // Markup from an AIM account arrives unchanged, with the flag true.
    EXPECT_EVENT(b, QStringLiteral("IMReceived(alice,<b>hi</b> &amp; bye,true)"), a.g.get(), b.g.get());
    a.g->RemoveBuddy(QStringLiteral("Bob Smith"), QStringLiteral("People"));
    b.g->RemoveBuddy(a.user, QStringLiteral("Pals"));
    settle({a.g.get(), b.g.get()});
}

TEST_F(NetworksServer, AimMarkupReachesIcqNumbersAndGroupNamesDoNotCountCase) {
    Party<Gatequill> aim("carol");
    Party<Gatequill> icq("67890");
    Party<Gatebramble> yho("yves");
    aim.g->Login(aim.user, kPassword);
    icq.g->Login(icq.user, kPassword);
    yho.g->Login(yho.user, kPassword);
    const std::initializer_list<XmppGateway*> all{aim.g.get(), icq.g.get(), yho.g.get()};
    EXPECT_EVENT(aim, QStringLiteral("Online()"), aim.g.get(), icq.g.get(), yho.g.get());
    EXPECT_EVENT(icq, QStringLiteral("Online()"), aim.g.get(), icq.g.get(), yho.g.get());
    // A Yahoo sign-on is complete at YHOContactListDone rather than at an Online event.
    EXPECT_EVENT(yho, QStringLiteral("YHOContactListDone()"), aim.g.get(), icq.g.get(), yho.g.get());

    // An AIM account's text is markup also to an ICQ number: the receiver learns it.
    aim.g->SendICQMessage(icq.user, QStringLiteral("a &amp; b &lt;c&gt;"));
    // The flag is true because the sender is an AIM account, although the receiver is an ICQ
    // number; compare the false flag for ICQ senders.
    EXPECT_EVENT(icq, QStringLiteral("IMReceived(carol,a &amp; b &lt;c&gt;,true)"), aim.g.get(), icq.g.get());

    // "Friends" and "friends" are one AOL/ICQ group: an add in another case adds no
    // group, a move or removal in another case takes the buddy out of it.
    aim.g->AddBuddy(icq.user, QStringLiteral("Friends"), QStringLiteral("Six"));
    EXPECT_EVENT(aim, QStringLiteral("AddToListAndGroup2(67890,Six,Friends)"), aim.g.get(), icq.g.get());
    aim.g->AddBuddy(icq.user, QStringLiteral("FRIENDS"), QStringLiteral("Six"));
    aim.g->AddBuddy(icq.user, QStringLiteral("Work"), QStringLiteral("Six"));
    aim.g->RemoveBuddy(icq.user, QStringLiteral("friends"));
    // Waiting for the Work entry covers the calls before it. That the "FRIENDS" add created no
    // group is checked after the next sign-on, which must list only the Work entry.
    EXPECT_EVENT(aim, QStringLiteral("AddToListAndGroup2(67890,Six,Work)"), aim.g.get(), icq.g.get());
    // Yahoo: a rename, a move and a removal, each in another case than the server's
    // (buddies without accounts: only the list matters here).
    yho.g->AddBuddy(QStringLiteral("zed"), QStringLiteral("Friends"));
    // The third field stays empty for all these list entries.
    EXPECT_EVENT(yho, QStringLiteral("YHOAddToFL(zed,Friends,)"), yho.g.get());
    yho.g->RenameGroup(QStringLiteral("friends"), QStringLiteral("Crew"));
    // A rename reports the entry again under the new group name.
    EXPECT_EVENT(yho, QStringLiteral("YHOAddToFL(zed,Crew,)"), yho.g.get());
    yho.g->MoveBuddy(QStringLiteral("zed"), QStringLiteral("CREW"), QStringLiteral("Pals"));
    yho.g->AddBuddy(QStringLiteral("zoe"), QStringLiteral("Pals"));
    yho.g->AddBuddy(QStringLiteral("zoe"), QStringLiteral("Other"));
    yho.g->RemoveBuddy(QStringLiteral("zoe"), QStringLiteral("pals"));
    EXPECT_EVENT(yho, QStringLiteral("YHOAddToFL(zoe,Other,)"), yho.g.get());
    // Polling lets the list changes reach the server before the logouts below.
    settle(all);

    // The next sign-ons list each buddy once, in the group it was left in.
    aim.g->Logout();
    yho.g->Logout();
    Party<Gatequill> aimAgain("carol");
    Party<Gatebramble> yhoAgain("yves");
    aimAgain.g->Login(aimAgain.user, kPassword);
    yhoAgain.g->Login(yhoAgain.user, kPassword);
    EXPECT_EVENT(aimAgain, QStringLiteral("Online()"), aimAgain.g.get(), yhoAgain.g.get());
    EXPECT_EVENT(yhoAgain, QStringLiteral("YHOContactListDone()"), aimAgain.g.get(), yhoAgain.g.get());
    // Only one entry is left: the buddy was taken out of "Friends" and then added to "Work".
    EXPECT_EQ(aimAgain.log.starting(QStringLiteral("AddToListAndGroup2(")),
              QStringList{QStringLiteral("AddToListAndGroup2(67890,Six,Work)")});
    // The server gives both Yahoo entries in no fixed order, so both are sorted before the
    // comparison.
    EXPECT_EQ(listEntriesSorted(yhoAgain.log.starting(QStringLiteral("YHOAddToFL(")), 0, 2),
              (QStringList{QStringLiteral("YHOAddToFL(zed,Pals,)"), QStringLiteral("YHOAddToFL(zoe,Other,)")}));
    // These removals use yet another letter case, and they leave the shared server's lists empty
    // for later tests.
    aimAgain.g->RemoveBuddy(icq.user, QStringLiteral("WORK"));
    yhoAgain.g->RemoveBuddy(QStringLiteral("zed"), QStringLiteral("pals"));
    yhoAgain.g->RemoveBuddy(QStringLiteral("zoe"), QStringLiteral("OTHER"));
    settle({aimAgain.g.get(), yhoAgain.g.get(), icq.g.get()});
    aimAgain.g->Logout();
    yhoAgain.g->Logout();
    icq.g->Logout();
}

TEST_F(NetworksServer, MsnGroupNumbersAuthorizationPresenceAndMessages) {
    Party<Gatemorrow> a("ann@example.com");
    Party<Gatemorrow> b("ben@example.com");
    a.g->Login(a.user, kPassword);
    b.g->Login(b.user, kPassword);
    EXPECT_EVENT(a, QStringLiteral("MSNOnline()"), a.g.get(), b.g.get());
    EXPECT_EVENT(b, QStringLiteral("MSNOnline()"), a.g.get(), b.g.get());
    // With an empty list, the first sign-on brings only the empty friendly name and then
    // MSNOnline.
    EXPECT_EQ(a.log.events, (QStringList{QStringLiteral("MyFriendlyNameReceived()"), QStringLiteral("MSNOnline()")}));

    a.g->AddGroup(QStringLiteral("Pals"));
    a.g->AddGroup(QStringLiteral("Work"));
    // Group numbers are handed out in order of creation, starting at 1.
    EXPECT_EVENT(a, QStringLiteral("MSNAddGroup(Work,2)"), a.g.get(), b.g.get());
    EXPECT_TRUE(a.log.has(QStringLiteral("MSNAddGroup(Pals,1)")));
    a.g->AddGroup(QStringLiteral("Pals"));  // held already: the same number
    // Right after the call, the count only covers events from earlier polls, because a call's own
    // events come from the next Poll.
    EXPECT_EQ(a.log.count(QStringLiteral("MSNAddGroup(Pals,1)")), 1);
    EXPECT_EVENT(a, QStringLiteral("MSNAddGroup(Pals,1)"), a.g.get(), b.g.get());

    a.g->AddToForwardList(b.user);
    // The fields are address, friendly name (the address when there is none) and group number. 0
    // means the entry is in no group.
    EXPECT_EVENT(a, QStringLiteral("MSNAddToFL2(ben@example.com,ben@example.com,0)"), a.g.get(), b.g.get());
    EXPECT_EVENT(b, QStringLiteral("AuthorizationRequest(ann@example.com)"), a.g.get(), b.g.get());
    a.g->AddUserToGroup(b.user, 1);
    a.g->AddUserToGroup(b.user, 2);
    // One entry in two groups is reported once for each group.
    EXPECT_EVENT(a, QStringLiteral("MSNAddToFL2(ben@example.com,ben@example.com,2)"), a.g.get(), b.g.get());
    EXPECT_TRUE(a.log.has(QStringLiteral("MSNAddToFL2(ben@example.com,ben@example.com,1)")));

    // The friendly name is set before ann is allowed, so her first presence event already carries
    // "Benny".
    b.g->SetFriendlyName(b.user, QStringLiteral("Benny"));
    b.g->AllowUser(a.user, 1);
    EXPECT_EVENT(a, QStringLiteral("MSNUserStatus2(ben@example.com,0,Benny)"), a.g.get(), b.g.get());
    b.g->SetState(3);
    EXPECT_EVENT(a, QStringLiteral("MSNUserStatus2(ben@example.com,3,Benny)"), a.g.get(), b.g.get());
    b.g->SetState(6);
    EXPECT_EVENT(a, QStringLiteral("MSNUserStatus2(ben@example.com,6,Benny)"), a.g.get(), b.g.get());
    b.g->SetState(2);  // invisible: offline to others
    EXPECT_EVENT(a, QStringLiteral("MSNUserStatus2(ben@example.com,1,Benny)"), a.g.get(), b.g.get());
    b.g->SetState(0);

    a.g->SendMessage(b.user, QStringLiteral("hello <i>ben</i>"));
    EXPECT_EVENT(b, QStringLiteral("MSNIMReceived(ann@example.com,hello <i>ben</i>)"), a.g.get(), b.g.get());
    b.g->SendMessage(a.user, QString());  // the typing notice
    EXPECT_EVENT(a, QStringLiteral("MSNTyping(ben@example.com)"), a.g.get(), b.g.get());
    b.g->SendMessage(a.user, QStringLiteral("hi\rann\n"));  // a lone carriage return arrives as sent
    EXPECT_EVENT(a, QStringLiteral("MSNIMReceived(ben@example.com,hi\rann\n)"), a.g.get(), b.g.get());

    const QString offer = a.g->offerFile(b.user, QStringLiteral("pic.png"), 99);
    const QString id = QStringLiteral("ann@example.com/") + offer;
    EXPECT_EVENT(b, QStringLiteral("FileTransferReceived(ann@example.com,pic.png,99,%1)").arg(id), a.g.get(), b.g.get());
    // MSN prefixes the offer with the full address, where the ICQ test used the number.
    b.g->DeclineFile(id);

    // Numbers stay across sign-ons: the groups, then the entries, the friendly name, MSNOnline.
    // A group removed while two entries are in it does not come back under a new number.
    a.g->AddToForwardList(QStringLiteral("cy@example.com"));
    a.g->AddUserToGroup(QStringLiteral("cy@example.com"), 1);
    EXPECT_EVENT(a, QStringLiteral("MSNAddToFL2(cy@example.com,cy@example.com,1)"), a.g.get(), b.g.get());
    // Group 1 holds both ben and cy at this point. The 200 rounds of polling give any re-creation
    // of the group time to show up.
    a.g->RemoveGroup(1);
    settle({a.g.get(), b.g.get()}, 200);
    EXPECT_TRUE(a.log.starting(QStringLiteral("MSNAddGroup(Pals,3")).isEmpty()) << a.log.all().toStdString();
    a.g->Logout();
    Party<Gatemorrow> again("ann@example.com");
    again.g->Login(again.user, kPassword);
    EXPECT_EVENT(again, QStringLiteral("MSNOnline()"), again.g.get(), b.g.get());
    // These are the first five events. The two entries sit at positions 1 and 2 in no fixed order,
    // so only they are sorted. ben is left in group 2 only, and cy, whose only group was 1, falls
    // back to 0.
    EXPECT_EQ(listEntriesSorted(again.log.events.mid(0, 5), 1, 2),
              (QStringList{QStringLiteral("MSNAddGroup(Work,2)"),
                           QStringLiteral("MSNAddToFL2(ben@example.com,ben@example.com,2)"),
                           QStringLiteral("MSNAddToFL2(cy@example.com,cy@example.com,0)"),
                           QStringLiteral("MyFriendlyNameReceived()"), QStringLiteral("MSNOnline()")}))
        << again.log.all().toStdString();
    again.g->AddGroup(QStringLiteral("New"));
    EXPECT_EVENT(again, QStringLiteral("MSNAddGroup(New,3)"), again.g.get(), b.g.get());  // 1 is not given again

    // Ben's stored friendly name comes back at his next sign-on; ann is allowed, so in his reverse list.
    b.g->Logout();
    Party<Gatemorrow> ben("ben@example.com");
    // Ann is still signed on under "again" and polled alongside.
    ben.g->Login(ben.user, kPassword);
    EXPECT_EVENT(ben, QStringLiteral("MSNOnline()"), again.g.get(), ben.g.get());
    EXPECT_TRUE(ben.log.has(QStringLiteral("MyFriendlyNameReceived(Benny)"))) << ben.log.all().toStdString();
    EXPECT_TRUE(ben.log.has(QStringLiteral("MSNAddToAL(ann@example.com,ann@example.com)"))) << ben.log.all().toStdString();

    // Blocked: ann's messages no longer arrive.
    ben.g->AllowUser(again.user, 0);
    again.g->SendMessage(ben.user, QStringLiteral("blocked?"));
    // Polling continues for a while so that a message getting through would show up.
    settle({again.g.get(), ben.g.get()});
    EXPECT_FALSE(ben.log.has(QStringLiteral("MSNIMReceived(ann@example.com,blocked?)")));
    // Both entries are removed so that later tests on the shared server start without them.
    again.g->RemoveFromForwardList(ben.user);
    again.g->RemoveFromForwardList(QStringLiteral("cy@example.com"));
    settle({again.g.get(), ben.g.get()});
}

TEST_F(NetworksServer, YahooAddRequestsListGroupsPresenceAndDetails) {
    Party<Gatebramble> a("yuki");
    Party<Gatebramble> b("yann");
    a.g->Login(a.user, kPassword);
    b.g->Login(b.user, kPassword);
    EXPECT_EVENT(a, QStringLiteral("YHOContactListDone()"), a.g.get(), b.g.get());
    EXPECT_EVENT(b, QStringLiteral("YHOContactListDone()"), a.g.get(), b.g.get());
    // A Yahoo sign-on gives YHOOnline first and ends with YHOContactListDone.
    EXPECT_EQ(a.log.events, (QStringList{QStringLiteral("YHOOnline()"), QStringLiteral("YHOContactListDone()")}));

    a.g->AddBuddy(b.user, QStringLiteral("Friends"));
    EXPECT_EVENT(a, QStringLiteral("YHOAddToFL(yann,Friends,)"), a.g.get(), b.g.get());
    // The last field is the request id to answer with; the first waiting request gets 1.
    EXPECT_EVENT(b, QStringLiteral("AddRequest(yuki,,1)"), a.g.get(), b.g.get());
    b.g->AnswerAddRequest(a.user, 7, 1);  // not a waiting id: ignored
    settle({a.g.get(), b.g.get()});
    // The request is still waiting, so yuki sees no presence for yann yet.
    EXPECT_TRUE(a.log.starting(QStringLiteral("YHOUserStatus(yann,0")).isEmpty()) << a.log.all().toStdString();
    b.g->AnswerAddRequest(a.user, 1, 1);
    EXPECT_EVENT(a, QStringLiteral("YHOUserStatus(yann,0,)"), a.g.get(), b.g.get());
    // Codes 2, 1, 999, 12 and 0 come through unchanged, while 6 arrives as 1, the same mapping
    // NetworkMaps checks for yahoo::presence(6). The log is cleared each round because the final 0
    // would otherwise match the event already logged before the loop.
    for (const auto& [state, seen] : std::initializer_list<std::pair<qint32, qint32>>{{2, 2}, {1, 1}, {999, 999}, {6, 1}, {12, 12}, {0, 0}}) {
        a.log.events.clear();
        b.g->SetState(state);
        EXPECT_EVENT(a, QStringLiteral("YHOUserStatus(yann,%1,)").arg(seen), a.g.get(), b.g.get());
    }

    // The root group is the group named after the buddy; moves and renames keep one entry.
    // A second change made before the server confirmed the first builds on it.
    a.g->AddBuddy(QStringLiteral("yves"), {});
    a.g->AddBuddy(QStringLiteral("yves"), QStringLiteral("Pals"));
    EXPECT_EVENT(a, QStringLiteral("YHOAddToFL(yves,Pals,)"), a.g.get(), b.g.get());
    // The first add of yves, with no group, put him in the root group named "yves".
    EXPECT_TRUE(a.log.has(QStringLiteral("YHOAddToFL(yves,yves,)")));
    a.g->MoveBuddy(b.user, QStringLiteral("Friends"), QStringLiteral("Mates"));
    EXPECT_EVENT(a, QStringLiteral("YHOAddToFL(yann,Mates,)"), a.g.get(), b.g.get());
    a.g->RenameGroup(QStringLiteral("Mates"), QStringLiteral("Crew"));
    EXPECT_EVENT(a, QStringLiteral("YHOAddToFL(yann,Crew,)"), a.g.get(), b.g.get());
    // yves has moved to Pals by now, so this removal from the root group leaves his Pals entry,
    // which the next sign-on still lists.
    a.g->RemoveBuddy(QStringLiteral("yves"), {});

    b.g->publishDetails({QStringLiteral("Y"), QStringLiteral("Yann"), QStringLiteral("Young"), QStringLiteral("yann@x.test")});
    // The answer joins first and last name with a blank and leaves out the nick "Y".
    EXPECT_TRUE(askUntil(a, {a.g.get(), b.g.get()}, [&] { a.g->RequestExtraInfo(b.user); },
                         QStringLiteral("YHOExtraInfoReceived("),
                         QStringLiteral("YHOExtraInfoReceived(yann,Yann Young|yann@x.test)")))
        << a.log.all().toStdString();

    a.g->SendMessage(b.user, QStringLiteral("line1\r\nline2"));
    // A CR LF line break arrives unchanged, with the flag false.
    EXPECT_EVENT(b, QStringLiteral("YHOIMReceived(yuki,line1\r\nline2,false)"), a.g.get(), b.g.get());
    b.g->SendTyping(a.user, 1);
    EXPECT_EVENT(a, QStringLiteral("YHOUserTyping(yann,1)"), a.g.get(), b.g.get());

    a.g->Logout();
    Party<Gatebramble> again("yuki");
    again.g->Login(again.user, kPassword);
    EXPECT_EVENT(again, QStringLiteral("YHOContactListDone()"), again.g.get(), b.g.get());
    const qsizetype listDone = again.log.events.indexOf(QStringLiteral("YHOContactListDone()"));
    // This covers the events up to and including YHOContactListDone. The two entries in between
    // come in no fixed order, so they are sorted.
    EXPECT_EQ(listEntriesSorted(again.log.events.mid(0, listDone + 1), 1, 2),
              (QStringList{QStringLiteral("YHOOnline()"), QStringLiteral("YHOAddToFL(yann,Crew,)"),
                           QStringLiteral("YHOAddToFL(yves,Pals,)"), QStringLiteral("YHOContactListDone()")}))
        << again.log.all().toStdString();
    // The buddies' presence follows, in the same poll or later: yann online, yves (who has
    // not answered yet) offline.
    EXPECT_EVENT(again, QStringLiteral("YHOUserStatus(yann,0,)"), again.g.get(), b.g.get());
    EXPECT_EVENT(again, QStringLiteral("YHOUserStatus(yves,12,)"), again.g.get(), b.g.get());

    // A refused request reaches the asker as YHORejected.
    Party<Gatebramble> c("yves");
    c.g->Login(c.user, kPassword);
    EXPECT_EVENT(c, QStringLiteral("YHOContactListDone()"), again.g.get(), c.g.get());
    again.g->AddBuddy(c.user, QStringLiteral("Crew"));
    // This is yves's first waiting request, so its id is 1.
    EXPECT_EVENT(c, QStringLiteral("AddRequest(yuki,,%1)").arg(1), again.g.get(), c.g.get());
    // Answering 0 refuses the request.
    c.g->AnswerAddRequest(again.user, 1, 0);
    EXPECT_EVENT(again, QStringLiteral("YHORejected(yves,)"), again.g.get(), c.g.get());
    // Both buddies are removed so that later tests on the shared server start without them.
    again.g->RemoveBuddy(b.user, QStringLiteral("Crew"));
    again.g->RemoveBuddy(c.user, QStringLiteral("Crew"));
    settle({again.g.get(), c.g.get()});
}

TEST_F(NetworksServer, LossOfTheServerEndsEachNetwork) {
    // This test runs its own server on another address, so stopping it leaves the shared one
    // untouched. The next test's SetUp points the settings back at the shared server.
    ProsodyServer server(QStringLiteral("127.0.12.2"), kDomains, accounts());
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    useServer(server);
    Party<Gatequill> aol("carol");
    Party<Gatemorrow> msn("cy@example.com");
    Party<Gatebramble> yho("yves");
    aol.g->Login(aol.user, kPassword);
    msn.g->Login(msn.user, kPassword);
    yho.g->Login(yho.user, kPassword);
    ASSERT_TRUE(pumpUntil({aol.g.get(), msn.g.get(), yho.g.get()}, [&] {
        return aol.log.has(QStringLiteral("Online()")) && msn.log.has(QStringLiteral("MSNOnline()")) &&
               yho.log.has(QStringLiteral("YHOContactListDone()"));
    }));
    // The components are polled after the stop, because each network learns of the loss only
    // through Poll.
    server.stop();
    ASSERT_TRUE(pumpUntil({aol.g.get(), msn.g.get(), yho.g.get()}, [&] {
        return aol.log.has(QStringLiteral("LostConnection()")) && msn.log.has(QStringLiteral("MSNLostConnection()")) &&
               yho.log.has(QStringLiteral("YHOLostConnection()"));
    }));
    // Before sign-on, a server that is not there ends the MSN login with 20004.
    Party<Gatemorrow> late("cy@example.com");
    late.g->Login(late.user, kPassword);
    ASSERT_TRUE(pumpUntil({late.g.get()}, [&] { return !late.log.events.isEmpty(); }));
    EXPECT_TRUE(late.log.events.first().startsWith(QStringLiteral("MSNError(20004:"))) << late.log.all().toStdString();
}

TEST_F(NetworksServer, APeerProgramTalksFromItsOwnProcess) {
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The peer takes the network, user, password, server address, port and CA file as arguments.
    // It prints lines starting with "EVENT" or "ERROR" and reads one command per line from its
    // input.
    peer.start(QStringLiteral(GATEWAY_PEER_PATH),
               {QStringLiteral("aol"), QStringLiteral("erin"), kPassword, s_server->address(),
                QString::number(s_server->port()), s_server->caFile()});
    ASSERT_TRUE(peer.waitForStarted());
    QStringList lines;
    // Each call first moves every complete line of output into `lines`, so lines read in earlier
    // calls still count.
    const auto heard = [&](const QString& line) {
        while (peer.canReadLine()) lines.append(QString::fromUtf8(peer.readLine()).trimmed());
        return lines.contains(line);
    };
    Party<Gatequill> dave("dave");
    dave.g->Login(dave.user, kPassword);
    ASSERT_TRUE(pumpUntil({dave.g.get()}, [&] { return dave.log.has(QStringLiteral("Online()")) && heard(QStringLiteral("EVENT Online()")); }))
        << lines.join(QLatin1Char('|')).toStdString();

    dave.g->AddBuddy(QStringLiteral("erin"), QStringLiteral("Friends"), QStringLiteral("Erin"));
    EXPECT_EVENT(dave, QStringLiteral("UserStatus2(erin,1,0,Erin)"), dave.g.get());
    dave.g->SendIM(QStringLiteral("erin"), QStringLiteral("<b>x</b>\r\ny"));
    // The peer prints the CR LF of the message as the two-character sequences backslash r and
    // backslash n.
    ASSERT_TRUE(pumpUntil({dave.g.get()}, [&] { return heard(QStringLiteral("EVENT IMReceived(dave,<b>x</b>\\r\\ny,true)")); }))
        << lines.join(QLatin1Char('|')).toStdString();
    // The rest of a command line after the command name and user is the argument, blanks included.
    peer.write("SendIM dave hello back\nSetAwayMessage I'm Busy\n");
    EXPECT_EVENT(dave, QStringLiteral("IMReceived(erin,hello back,true)"), dave.g.get());
    EXPECT_EVENT(dave, QStringLiteral("UserStatus2(erin,3,0,Erin)"), dave.g.get());
    // Permit mode 4 is refused, so the peer must report an error before it quits.
    peer.write("SetPermitMode 4\nquit\n");
    ASSERT_TRUE(peer.waitForFinished(kWaitMs));
    // The call drains whatever the peer printed before it exited; the empty line it looks for is
    // never the point.
    heard({});
    EXPECT_TRUE(lines.contains(QStringLiteral("ERROR Invalid permit mode"))) << lines.join(QLatin1Char('|')).toStdString();
    // When the peer's process ends, erin shows as offline to dave.
    EXPECT_EVENT(dave, QStringLiteral("UserStatus2(erin,0,0,Erin)"), dave.g.get());
    dave.g->RemoveBuddy(QStringLiteral("erin"), QStringLiteral("Friends"));
    settle({dave.g.get()});
}

TEST_F(NetworksServer, ASecondSignOnOfTheAccountEndsTheFirst) {
    Party<Gatemorrow> first("cy@example.com");
    Party<Gatemorrow> second("cy@example.com");
    Party<Gatebramble> yFirst("yves");
    Party<Gatebramble> ySecond("yves");
    first.g->Login(first.user, kPassword);
    yFirst.g->Login(yFirst.user, kPassword);
    ASSERT_TRUE(pumpUntil({first.g.get(), yFirst.g.get()}, [&] {
        return first.log.has(QStringLiteral("MSNOnline()")) && yFirst.log.has(QStringLiteral("YHOContactListDone()"));
    }));
    second.g->Login(second.user, kPassword);
    ySecond.g->Login(ySecond.user, kPassword);
    // The wait accepts any MSN error or a lost connection, so the check below reports the wrong
    // code by name instead of timing out.
    ASSERT_TRUE(pumpUntil({first.g.get(), second.g.get(), yFirst.g.get(), ySecond.g.get()}, [&] {
        return first.log.starting(QStringLiteral("MSNError")).size() + first.log.count(QStringLiteral("MSNLostConnection()")) > 0 &&
               yFirst.log.has(QStringLiteral("YHOLostConnection()")) && second.log.has(QStringLiteral("MSNOnline()"));
    })) << first.log.all().toStdString() << " | " << yFirst.log.all().toStdString();
    // MSN tells the first session why it ended. For Yahoo, the first session only sees
    // YHOLostConnection.
    EXPECT_TRUE(first.log.has(QStringLiteral("MSNError(20005:Signed on from another place)"))) << first.log.all().toStdString();
    second.g->Logout();
    ySecond.g->Logout();
}

}  // namespace
