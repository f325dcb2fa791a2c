// The SDK session on Jabber end to end: logged on to the private server program,
// then to a private prosody through PublicNetworkConnect, with a plain XMPP party
// (xmpp_peer) in its own process on the other side. The roster, presence both
// ways, messages and typing both ways, subscriptions (a contact granted at once
// seen online), removal, display names kept on the private server, chat
// addresses, a wrong password, the server going away, and a file sent to the
// Jabber contact through the private server's web relay.
#include "SessionPeers.h"
#include "StoreProbe.h"
#include "PublicNetworkEvents.h"
#include "XmppPeerProcess.h"
#include "support/ProsodyServer.h"

#include "filetransfer/XferGlobals.h"
#include "platform/HttpDownload.h"
#include "platform/Registry.h"
#include "platform/Util.h"
#include "platform/gateways/ServerSettings.h"
#include "sdk/model/IMUserProfile.h"
#include "sdk/session/IMFileTransfer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>

#include <optional>

using gateway_tests::ProsodyServer;
using gateway_tests::XmppPeerProcess;
using session_peers::kEventWaitMs;
using session_peers::Peer;
using session_peers::Rig;

namespace {

// All four loopback addresses differ, so the suite's prosody, the private server, a second prosody
// and the session's own address never collide, and each can be stopped or addressed on its own.
const QString kDomain = QStringLiteral("gw.test");
const QString kProsodyAddress = QStringLiteral("127.0.11.1");
const QString kServerAddress = QStringLiteral("127.0.11.2");
const QString kSecondProsodyAddress = QStringLiteral("127.0.11.3");
const QString kSessionAddress = QStringLiteral("127.0.11.4");
constexpr int kWebRelayPort = 8080;
// Not the standard port: a server listening on every address there must not stop these tests.
constexpr quint16 kProsodyPort = 25222;
constexpr int kQuietMs = 3000;  // nominal time in which nothing more may arrive

QString jid(const QString& user) { return user + QLatin1Char('@') + kDomain; }
// Prosody accounts and the Jabber login use the same derived password, so a test only needs the
// user name; "pw-me1" belongs to "me1".
QString passwordOf(const QString& user) { return QStringLiteral("pw-") + user; }

std::vector<ProsodyServer::Account> accounts(const QStringList& users) {
    std::vector<ProsodyServer::Account> out;
    for (const QString& u : users) out.push_back({u, passwordOf(u)});
    return out;
}

class JabberSession : public ::testing::Test {
public:
    // Starts one prosody for the whole suite. If prosody is not available it returns without
    // starting it, and SetUp then skips each test with the same reason.
    static void SetUpTestSuite() {
        if (!ProsodyServer::missingReason().isEmpty()) return;
        QStringList users;
        // Creates eight meN/budN pairs. Each test uses a pair no other test uses, so a roster or
        // subscription left on the shared server by one test cannot change what another sees.
        for (int i = 1; i <= 8; ++i) users << QStringLiteral("me%1").arg(i) << QStringLiteral("bud%1").arg(i);
        s_prosody = std::make_unique<ProsodyServer>(kProsodyAddress, kDomain, accounts(users), kProsodyPort);
        // On a failed start the error text is kept and the pointer cleared, so SetUp fails every
        // test with that text instead of using a half-started server.
        if (!s_prosody->start()) {
            s_startError = s_prosody->error();
            s_prosody.reset();
        }
    }
    static void TearDownTestSuite() { s_prosody.reset(); }

protected:
    void SetUp() override {
        const QString missing = ProsodyServer::missingReason();
        if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(s_prosody) << s_startError.toStdString();
        // Keeps registry writes in memory so runs do not touch stored settings. TearDown switches
        // this back.
        platform::Registry::instance().setInMemory(true);
        useProsody(*s_prosody);
        // Makes the session report kSessionAddress as its own IP. TearDown clears this after the
        // rig is gone.
        Nodrix::Util::SetLocalIPOverride(Nodrix::Util::TextToIP(kSessionAddress));
        // Starts the private server with "bob" as one of alice's contacts; the lost-server test
        // checks that this non-Jabber contact survives. The web relay port is the one the file
        // test builds its link from.
        rig.emplace(kServerAddress, QStringList{QStringLiteral("--setting"), QStringLiteral("alice:REC=1"),
                                                QStringLiteral("--contact"), QStringLiteral("alice:bob"),
                                                QStringLiteral("--web-relay-port"), QString::number(kWebRelayPort)});
        ASSERT_TRUE(rig->started) << rig->server.diagnostics().toStdString();
        alice.emplace(rig->server);
        recordPublicNetworkEvents(*alice->app, alice->events);
        IMApp* a = alice->app.get();
        // Adds file completions to alice's event list so tests can wait on them like any other
        // event. A null contact is logged as "?".
        QObject::connect(a, &IMApp::FileTransferCompleted, a, [this](const std::shared_ptr<IMContact>& c, const std::shared_ptr<IMFileTransfer>&) {
            alice->events << QStringLiteral("FileTransferCompleted ") + (c ? c->Username() : QStringLiteral("?"));
        });
    }
    // Tears down in reverse order of use: peers, then the session, then the private server, then
    // the tunnel manager. After that the IP override and in-memory registry are cleared.
    void TearDown() override {
        peers.clear();
        alice.reset();
        rig.reset();
        xferhub::ReleaseTunnelManager();
        Nodrix::Util::SetLocalIPOverride(std::nullopt);
        platform::Registry::instance().setInMemory(false);
    }

    static void useProsody(const ProsodyServer& server) {
        // Points the Jabber gateway at this prosody by address, port and CA file. The lost-server
        // test calls this again to switch to its own second server.
        gateways::ServerSettings::store(QStringLiteral("Gatefennel"), {server.address(), server.port(), server.caFile()});
    }

    // A plain party signed on as that user (subscription requests granted at once).
    XmppPeerProcess& peer(const QString& user, const ProsodyServer& server) {
        // The peer is owned by the fixture, so the returned reference stays valid until TearDown
        // clears peers.
        peers.push_back(std::make_unique<XmppPeerProcess>());
        XmppPeerProcess& p = *peers.back();
        EXPECT_TRUE(p.start(server.address(), server.port(), server.caFile()));
        p.send(QStringLiteral("mode 1"));
        p.send(QStringLiteral("connect ") + user + QLatin1Char('@') + server.domain() + QLatin1Char(' ') + passwordOf(user));
        // Waits for the roster to finish loading, so the party is fully signed on before the
        // caller uses it.
        EXPECT_TRUE(p.saw(QStringLiteral("ContactListCompleted()"), kEventWaitMs)) << p.dump().toStdString();
        return p;
    }
    XmppPeerProcess& peer(const QString& user) { return peer(user, *s_prosody); }

    // Alice on the private server, her Jabber account stored, then on Jabber.
    void aliceOnJabber(const QString& account, const QString& password, bool requireAuthorization = false,
                       IMContactStatus status = IMContactStatusOnline) {
        // The Jabber account is stored in the profile only after the private-server logon, because
        // it is set on the connected user's profile.
        ASSERT_TRUE(alice->logOn(QStringLiteral("alice"))) << alice->dump().toStdString();
        alice->app->ConnectedUserProfile()->SetPublicNetworkAccount(IMNetworkTypeJabber, account, password, true,
                                                                    requireAuthorization);
        // Clears the events before connecting, so later checks see only what this Jabber logon
        // raised.
        alice->events.clear();
        ASSERT_TRUE(alice->app->PublicNetworkConnect(IMNetworkTypeJabber, status));
    }
    // This overload also waits for the roster to finish. The wrong-password test calls the other
    // overload because no roster ever comes there.
    void aliceOnJabber(const QString& me, bool requireAuthorization = false) {
        aliceOnJabber(jid(me), passwordOf(me), requireAuthorization);
        ASSERT_TRUE(alice->saw(QStringLiteral("PublicNetworkContactListCompleted 5"))) << alice->dump().toStdString();
    }
    // Alice and the party list each other and see each other online.
    void befriend(const QString& me, XmppPeerProcess& bud, const QString& budJid) {
        // Alice first adds the party and waits for the add to succeed. The party then subscribes
        // back, so presence flows both ways.
        alice->app->AddContact(budJid, IMNetworkTypeJabber);
        ASSERT_TRUE(alice->saw(QStringLiteral("AddContactSuccessful ") + budJid)) << alice->dump().toStdString();
        bud.send(QStringLiteral("subscribe ") + jid(me));
        // Status 1 is the presence code for plain available.
        ASSERT_TRUE(bud.saw(QStringLiteral("ContactStatusChange(%1,1)").arg(jid(me)), kEventWaitMs)) << bud.dump().toStdString();
        ASSERT_TRUE(alice->saw(QStringLiteral("StatusChanged %1 1").arg(budJid))) << alice->dump().toStdString();
    }
    std::shared_ptr<IMContact> jabberContact(const QString& user) {
        return alice->app->AllContacts()->Item(user, IMNetworkTypeJabber);
    }
    // Reads the private server's log for alice from <dataFolder>/logs/<UserId>.log. It returns an
    // empty string while the file cannot be opened, so callers polling with waitUntil simply try
    // again.
    QString serverLogOfAlice() {
        QFile f(rig->server.dataFolder() + QStringLiteral("/logs/") + QString::number(alice->app->UserId()) +
                QStringLiteral(".log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Static so that every test in the suite shares one prosody. s_startError holds why it failed
    // to start.
    static std::unique_ptr<ProsodyServer> s_prosody;
    static QString s_startError;
    // Both rig and alice are optionals, so SetUp can build them after its skip and assert checks
    // and TearDown can destroy them in a fixed order.
    std::optional<Rig> rig;
    std::optional<Peer> alice;
    std::vector<std::unique_ptr<XmppPeerProcess>> peers;
};

std::unique_ptr<ProsodyServer> JabberSession::s_prosody;
QString JabberSession::s_startError;

TEST_F(JabberSession, PresenceBothWaysAndTheRosterWithItsStoredNameAtTheNextLogin) {
    XmppPeerProcess& bud = peer(QStringLiteral("bud1"));
    ASSERT_NO_FATAL_FAILURE(aliceOnJabber(QStringLiteral("me1")));
    // The Jabber connect event must already be among those gathered while waiting for the roster.
    EXPECT_TRUE(alice->events.contains(QStringLiteral("PublicNetworkConnected 5")));
    EXPECT_EQ(alice->app->GetStatus(IMNetworkTypeJabber), IMUserStatusOnline);
    // Without authorization required, the request is granted at once.
    ASSERT_NO_FATAL_FAILURE(befriend(QStringLiteral("me1"), bud, jid(QStringLiteral("bud1"))));
    // Without authorization required the request was granted at once.
    EXPECT_FALSE(alice->events.contains(QStringLiteral("AuthorizationRequestReceived ") + jid(QStringLiteral("bud1"))));

    // The own status as the party sees it.
    const struct {
        // Pairs the status alice sets with the presence code the party sees. Busy and NotAvailable
        // both arrive as 4, the code for dnd.
        IMUserStatus own;
        int seen;
    } outgoing[] = {{IMUserStatusBusy, 4}, {IMUserStatusNotAvailable, 4}, {IMUserStatusOnline, 1}};
    for (const auto& c : outgoing) {
        alice->app->SetStatus(c.own, IMNetworkTypeJabber);
        EXPECT_EQ(alice->app->GetStatus(IMNetworkTypeJabber), c.own);
        const QString line = QStringLiteral("ContactStatusChange(%1,%2)").arg(jid(QStringLiteral("me1"))).arg(c.seen);
        // endsWith requires the expected presence to be the party's latest line, not just a line
        // seen earlier.
        EXPECT_TRUE(testing_support::waitUntil([&] { return bud.lines().endsWith(line); }, kEventWaitMs))
            << c.own << "\n" << bud.dump().toStdString();
    }
    // The party's presence as the session shows it.
    const struct {
        // Pairs the party's presence code with the status alice's session shows. 3 (away) and 5
        // (xa) both show as NotAvailable, 2 (chat) shows as Online, and 6 shows as Offline.
        int presence;
        IMContactStatus shown;
    } incoming[] = {{3, IMContactStatusNotAvailable}, {4, IMContactStatusBusy}, {5, IMContactStatusNotAvailable},
                    {2, IMContactStatusOnline}, {6, IMContactStatusOffline}, {1, IMContactStatusOnline}};
    for (const auto& c : incoming) {
        // Clears the events first, so saw can only match the event raised by this step.
        alice->events.clear();
        bud.send(QStringLiteral("presence %1").arg(c.presence));
        EXPECT_TRUE(alice->saw(QStringLiteral("StatusChanged %1 %2").arg(jid(QStringLiteral("bud1"))).arg(c.shown)))
            << c.presence << "\n" << alice->dump().toStdString();
    }

    // A name given to the contact is kept on the private server and comes back.
    jabberContact(jid(QStringLiteral("bud1")))->setDisplayName(QStringLiteral("Best Bud"));
    // Polls the stored user record on the private server until the display name is written there
    // with its entry type. Only then is logging on again a test of the stored name.
    EXPECT_TRUE(testing_support::waitUntil(
        [&] {
            const QString text = testing_support::storedUserRecord(rig->server.dataFolder(), alice->app->UserId());
            return text.contains(QStringLiteral("\"type\":71")) && text.contains(QStringLiteral("\"Best Bud\""));
        },
        kEventWaitMs));
    // A full disconnect and fresh logon. The name can then only come back from the private
    // server's stored record.
    alice->app->Disconnect();
    ASSERT_NO_FATAL_FAILURE(aliceOnJabber(QStringLiteral("me1")));
    const QString budJid = jid(QStringLiteral("bud1"));
    const QStringList& events = alice->events;
    // indexOf matches whole entries, so the group event must have nothing after the JID and its
    // trailing space.
    const qsizetype mine = events.indexOf(QStringLiteral("ContactReceivedToMyContacts ") + budJid);
    const qsizetype group = events.indexOf(QStringLiteral("ContactReceivedToGroup ") + budJid + QLatin1Char(' '));
    const qsizetype done = events.indexOf(QStringLiteral("PublicNetworkContactListCompleted 5"));
    // Requires the order My Contacts, then group, then roster complete. With mine >= 0 and strict
    // ordering, all three events must be present.
    EXPECT_TRUE(mine >= 0 && mine < group && group < done) << alice->dump().toStdString();
    ASSERT_TRUE(jabberContact(budJid));
    EXPECT_EQ(jabberContact(budJid)->DisplayName(), QStringLiteral("Best Bud"));
    EXPECT_TRUE(alice->saw(QStringLiteral("StatusChanged %1 1").arg(budJid))) << alice->dump().toStdString();
}

TEST_F(JabberSession, MessagesTypingChatAddressesAndRemoval) {
    XmppPeerProcess& bud = peer(QStringLiteral("bud2"));
    const QString budJid = jid(QStringLiteral("bud2"));
    const QString me = jid(QStringLiteral("me2"));
    ASSERT_NO_FATAL_FAILURE(aliceOnJabber(QStringLiteral("me2")));
    ASSERT_NO_FATAL_FAILURE(befriend(QStringLiteral("me2"), bud, budJid));
    const std::shared_ptr<IMContact> contact = jabberContact(budJid);
    ASSERT_TRUE(contact);

    // Outgoing texts go in pieces of 1024 characters, each logged on the private server.
    QString text;
    // Cycling a to z makes each 1024-character piece differ. With 2500 characters the pieces are
    // 1024, 1024 and 452 long.
    for (int i = 0; i < 2500; ++i) text += QChar(u'a' + i % 26);
    contact->SendMessage(text);
    const QStringList pieces{text.left(1024), text.mid(1024, 1024), text.mid(2048)};
    for (const QString& piece : pieces)
        EXPECT_TRUE(bud.saw(QStringLiteral("MessageReceived(%1,%2)").arg(me, piece), kEventWaitMs)) << bud.dump().toStdString();
    // Exactly three messages, so the text was neither sent whole nor split further.
    EXPECT_EQ(bud.linesStartingWith(QStringLiteral("MessageReceived(")).size(), 3);
    // The marker must appear once per piece, three times in all, before each piece's text is
    // looked for in the log.
    EXPECT_TRUE(testing_support::waitUntil([&] { return serverLogOfAlice().count(QStringLiteral("\t171\t")) == 3; },
                                           kEventWaitMs))
        << serverLogOfAlice().toStdString();
    for (const QString& piece : pieces) EXPECT_TRUE(serverLogOfAlice().contains(piece));

    // Incoming: typing, then the text, which ends the typing without its own event.
    bud.send(QStringLiteral("typing %1 0").arg(me));
    EXPECT_TRUE(alice->saw(QStringLiteral("IsTypingReceived %1 1").arg(budJid))) << alice->dump().toStdString();
    bud.send(QStringLiteral("typing %1 1").arg(me));
    EXPECT_TRUE(alice->saw(QStringLiteral("IsTypingReceived %1 0").arg(budJid))) << alice->dump().toStdString();
    bud.send(QStringLiteral("send %1 Hello from the other side, ünïcode too").arg(me));
    EXPECT_TRUE(alice->saw(QStringLiteral("MessageReceived %1 Hello from the other side, ünïcode too").arg(budJid)))
        << alice->dump().toStdString();
    // Outgoing typing.
    contact->SendIsTyping(true);
    EXPECT_TRUE(bud.saw(QStringLiteral("UserIsTyping2(%1,0)").arg(me), kEventWaitMs)) << bud.dump().toStdString();
    contact->SendIsTyping(false);
    EXPECT_TRUE(bud.saw(QStringLiteral("UserIsTyping2(%1,1)").arg(me), kEventWaitMs)) << bud.dump().toStdString();

    // Chat addresses: the own page comes back, the contact's goes to the contact.
    const QString voice = contact->VoiceChat();
    // Calling VoiceChat and VideoChat returns alice's own page and sends the contact a message
    // with its page.
    const QString video = contact->VideoChat();
    EXPECT_TRUE(voice.contains(QStringLiteral("/vc/ac.html"))) << voice.toStdString();
    EXPECT_TRUE(video.contains(QStringLiteral("/vc/vc.html"))) << video.toStdString();
    EXPECT_TRUE(testing_support::waitUntil(
        [&] {
            // The contact has five messages from alice: the three text pieces, then the voice page
            // at index 3 and the video page at index 4.
            const QStringList got = bud.linesStartingWith(QStringLiteral("MessageReceived(") + me);
            return got.size() == 5 && got[3].contains(QStringLiteral("/vc/ac.html")) &&
                   got[4].contains(QStringLiteral("/vc/vc.html"));
        },
        kEventWaitMs))
        << bud.dump().toStdString();

    // Removal: off the roster and off the lists.
    contact->RemoveContact();
    // Removal takes the contact off My Contacts at once, with no wait for the server.
    EXPECT_FALSE(alice->app->MyContacts()->Item(budJid, IMNetworkTypeJabber));
    // The party sees alice go to 6, the unavailable code, once the subscription is removed.
    EXPECT_TRUE(bud.saw(QStringLiteral("ContactStatusChange(%1,6)").arg(me), kEventWaitMs)) << bud.dump().toStdString();
    alice->app->Disconnect();
    ASSERT_NO_FATAL_FAILURE(aliceOnJabber(QStringLiteral("me2")));
    // After a fresh logon the removed contact does not come back with the roster.
    EXPECT_FALSE(alice->events.contains(QStringLiteral("ContactReceivedToMyContacts ") + budJid)) << alice->dump().toStdString();
}

TEST_F(JabberSession, ASubscriptionWaitsForTheUserWhenAuthorizationIsRequired) {
    XmppPeerProcess& bud = peer(QStringLiteral("bud3"));
    const QString budJid = jid(QStringLiteral("bud3"));
    const QString me = jid(QStringLiteral("me3"));
    // With authorization required, the party's request must wait for alice.
    ASSERT_NO_FATAL_FAILURE(aliceOnJabber(QStringLiteral("me3"), true));
    bud.send(QStringLiteral("subscribe ") + me);
    ASSERT_TRUE(alice->saw(QStringLiteral("AuthorizationRequestReceived ") + budJid)) << alice->dump().toStdString();
    // Lets the quiet period pass, so the zero count below shows the request was not granted on its
    // own.
    testing_support::runFor(kQuietMs);
    EXPECT_EQ(bud.count(QStringLiteral("ContactStatusChange(%1,1)").arg(me)), 0) << bud.dump().toStdString();
    // The asking party is found in AllContacts even though alice has not accepted it.
    const std::shared_ptr<IMContact> asking = alice->app->AllContacts()->Item(budJid, IMNetworkTypeJabber);
    ASSERT_TRUE(asking);
    asking->AuthorizationRequestAccept();
    EXPECT_TRUE(bud.saw(QStringLiteral("ContactStatusChange(%1,1)").arg(me), kEventWaitMs)) << bud.dump().toStdString();
}

TEST_F(JabberSession, AContactGrantedAtOnceIsSeenOnline) {
    XmppPeerProcess& bud = peer(QStringLiteral("bud7"));
    const QString budJid = jid(QStringLiteral("bud7"));
    const QString me = jid(QStringLiteral("me7"));
    ASSERT_NO_FATAL_FAILURE(aliceOnJabber(QStringLiteral("me7")));
    // Without authorization required, the party's request is granted at once: the
    // party lands in My Contacts, and its presence is asked for in return.
    bud.send(QStringLiteral("subscribe ") + me);
    ASSERT_TRUE(alice->saw(QStringLiteral("ContactReceivedToMyContacts ") + budJid)) << alice->dump().toStdString();
    EXPECT_TRUE(alice->saw(QStringLiteral("StatusChanged %1 1").arg(budJid))) << alice->dump().toStdString();
    EXPECT_TRUE(bud.saw(QStringLiteral("ContactStatusChange(%1,1)").arg(me), kEventWaitMs)) << bud.dump().toStdString();
    EXPECT_FALSE(alice->events.contains(QStringLiteral("AuthorizationRequestReceived ") + budJid));
    alice->events.clear();
    // A later presence change from the party still reaches the session after the automatic grant.
    bud.send(QStringLiteral("presence 4"));
    EXPECT_TRUE(alice->saw(QStringLiteral("StatusChanged %1 9").arg(budJid))) << alice->dump().toStdString();
}

TEST_F(JabberSession, AWrongPasswordFailsTheLoginWithItsText) {
    // Uses the overload that does not wait for a roster, since the login is meant to fail.
    ASSERT_NO_FATAL_FAILURE(aliceOnJabber(jid(QStringLiteral("me4")), QStringLiteral("not-the-password")));
    ASSERT_TRUE(alice->saw(QStringLiteral("PublicNetworkConnectionFailed 5 1 User name or password incorrect")))
        << alice->dump().toStdString();
    testing_support::runFor(kQuietMs);
    // After the quiet period the failure is the only PublicNetwork event, so no retry or second
    // report followed.
    EXPECT_EQ(alice->events.filter(QStringLiteral("PublicNetwork")).size(), 1) << alice->dump().toStdString();
    EXPECT_EQ(alice->app->GetStatus(IMNetworkTypeJabber), IMUserStatusOffline);
    // A failed Jabber login leaves the private-server session active.
    EXPECT_TRUE(alice->app->SessionActive());
}

TEST_F(JabberSession, EndingJabberRaisesNothingAndALostServerTakesOnlyJabberContacts) {
    // A second prosody with the same domain and port on its own address. Stopping it ends only
    // this test's Jabber link, and the suite server keeps running.
    ProsodyServer second(kSecondProsodyAddress, kDomain, accounts({QStringLiteral("me5"), QStringLiteral("bud5")}),
                         kProsodyPort);
    ASSERT_TRUE(second.start()) << second.error().toStdString();
    // Replaces the settings SetUp stored, so alice's Jabber logon goes to the second server.
    useProsody(second);
    XmppPeerProcess& bud = peer(QStringLiteral("bud5"), second);
    const QString budJid = jid(QStringLiteral("bud5"));
    ASSERT_NO_FATAL_FAILURE(aliceOnJabber(QStringLiteral("me5")));
    ASSERT_NO_FATAL_FAILURE(befriend(QStringLiteral("me5"), bud, budJid));
    // The private-server contact from the rig's --contact option is present before Jabber is
    // ended.
    ASSERT_TRUE(alice->app->AllContacts()->Item(QStringLiteral("bob")));

    // Ended by the application: the Jabber contacts go, no event comes.
    alice->events.clear();
    // An ended Jabber link removes the Jabber contacts at once.
    alice->app->PublicNetworkDisconnect(IMNetworkTypeJabber);
    EXPECT_FALSE(jabberContact(budJid));
    EXPECT_EQ(alice->app->GetStatus(IMNetworkTypeJabber), IMUserStatusOffline);
    testing_support::runFor(kQuietMs);
    // After the quiet period no PublicNetwork event was raised by the application's own
    // disconnect.
    EXPECT_TRUE(alice->events.filter(QStringLiteral("PublicNetwork")).isEmpty()) << alice->dump().toStdString();

    // On again, then the server goes away.
    ASSERT_TRUE(alice->app->PublicNetworkConnect(IMNetworkTypeJabber, IMContactStatusOnline));
    ASSERT_TRUE(alice->saw(QStringLiteral("PublicNetworkContactListCompleted 5"))) << alice->dump().toStdString();
    ASSERT_TRUE(jabberContact(budJid));
    alice->events.clear();
    // Stopping the server must be reported as a lost connection. Only Jabber contacts go; bob
    // stays in both lists.
    second.stop();
    ASSERT_TRUE(alice->saw(QStringLiteral("PublicNetworkLostConnection 5"))) << alice->dump().toStdString();
    EXPECT_FALSE(jabberContact(budJid));
    EXPECT_FALSE(alice->app->MyContacts()->Item(budJid, IMNetworkTypeJabber));
    EXPECT_TRUE(alice->app->AllContacts()->Item(QStringLiteral("bob")));
    EXPECT_TRUE(alice->app->MyContacts()->Item(QStringLiteral("bob")));
    EXPECT_EQ(alice->app->GetStatus(IMNetworkTypeJabber), IMUserStatusOffline);
    EXPECT_TRUE(alice->app->SessionActive());
    testing_support::runFor(kQuietMs);
    // The lost connection is the only PublicNetwork event after the quiet period, so no reconnect
    // attempt was reported.
    EXPECT_EQ(alice->events.filter(QStringLiteral("PublicNetwork")).size(), 1) << alice->dump().toStdString();
}

TEST_F(JabberSession, AFileForAJabberContactGoesThroughTheWebRelay) {
    XmppPeerProcess& bud = peer(QStringLiteral("bud6"));
    const QString budJid = jid(QStringLiteral("bud6"));
    const QString me = jid(QStringLiteral("me6"));
    ASSERT_NO_FATAL_FAILURE(aliceOnJabber(QStringLiteral("me6")));
    ASSERT_NO_FATAL_FAILURE(befriend(QStringLiteral("me6"), bud, budJid));

    const QString folder = testing_support::freshFolder(QStringLiteral("jabber-file"));
    const QString source = folder + QStringLiteral("/for bud.bin");
    // 300 * 1024 + 7 = 307207 bytes, a size that is not a multiple of 1024. The fixed seed makes
    // the content the same on every run.
    QByteArray data(300 * 1024 + 7, Qt::Uninitialized);
    QRandomGenerator random(15);
    for (char& c : data) c = char(random.bounded(256));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(data) == data.size());
    }
    const std::shared_ptr<IMFileTransfer> t = jabberContact(budJid)->SendFile(source);
    ASSERT_TRUE(t);
    const QString link = QStringLiteral("http://%1:%2/%3").arg(kServerAddress).arg(kWebRelayPort).arg(t->ID());
    ASSERT_TRUE(bud.saw(QStringLiteral("MessageReceived(%1,%2)").arg(me, link), kEventWaitMs)) << bud.dump().toStdString();

    // The contact follows the link.
    const QString target = folder + QStringLiteral("/from the relay.bin");
    // The Done handler sets code to the error value. Starting at -1 lets the wait below tell "not
    // finished" from "finished with error 0".
    int code = -1;
    platform::HttpDownload download;
    download.setResponseFile(target);
    QObject::connect(&download, &platform::HttpDownload::Done, [&](int, QString, QString, int error, QString) { code = error; });
    download.Get(link);
    ASSERT_TRUE(testing_support::waitUntil([&] { return code >= 0; }, kEventWaitMs));
    EXPECT_EQ(code, 0);
    QFile got(target);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    // A byte-for-byte match of the relayed file with the data written.
    EXPECT_TRUE(got.readAll() == data);
    // The completion is recorded by the handler SetUp connected, once the download has pulled the
    // whole file.
    EXPECT_TRUE(alice->saw(QStringLiteral("FileTransferCompleted ") + budJid)) << alice->dump().toStdString();
    EXPECT_EQ(t->Status(), FileTransferStatusCompleted);
}

}  // namespace
