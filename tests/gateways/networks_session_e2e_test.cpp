// The SDK session on the AOL/ICQ, MSN and Yahoo networks end to end: logged on to
// the private server program, then to a private prosody that serves the three
// networks' domains through PublicNetworkConnect, with a peer program of each
// network (gateway_peer) in its own process on the other side. Sign-on, the own
// status, the server lists with their groups, messages both ways with their
// cutting, escaping and logging, typing, adds and authorization, moves, groups
// renamed and removed (also under names MSN lower-cased), one network lost,
// display names kept on the private server, an ICQ account's busy code and
// plain texts, and an AIM account writing to an ICQ number, also one held by
// another SDK session.
#include "SessionPeers.h"
#include "StoreProbe.h"
#include "PublicNetworkEvents.h"
#include "XmppPeerProcess.h"
#include "support/ProsodyServer.h"

#include "filetransfer/XferGlobals.h"
#include "platform/Registry.h"
#include "platform/Util.h"
#include "platform/gateways/ServerSettings.h"
#include "sdk/gateway/FolderRemover.h"
#include "sdk/gateway/IMIntegrationManager.h"
#include "sdk/model/IMGroup.h"
#include "sdk/model/IMGroups.h"
#include "sdk/model/IMUserProfile.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <functional>
#include <optional>

using gateway_tests::ProsodyServer;
using gateway_tests::XmppPeerProcess;
using session_peers::kEventWaitMs;
using session_peers::Peer;
using session_peers::Rig;

namespace {

const QString kProsodyAddress = QStringLiteral("127.0.13.1");
const QString kServerAddress = QStringLiteral("127.0.13.2");
const QString kSessionAddress = QStringLiteral("127.0.13.3");
const QString kYahooOnlyAddress = QStringLiteral("127.0.13.4");
const QStringList kDomains{QStringLiteral("aol.localhost"), QStringLiteral("msn.localhost"),
                           QStringLiteral("yahoo.localhost")};
const QString kPassword = QStringLiteral("pw-net");
constexpr int kQuietMs = 3000;  // nominal time in which nothing more may arrive
constexpr int kRounds = 6;      // one set of accounts per test

// One network as the tests use it: its number, the peer program's name for it,
// its component and the account names of round n.
struct Network {
    IMNetworkType type;
    const char* peerName;
    const char* component;
    int domain;  // in kDomains
    QString user(const char* who, int n) const {
        const QString base = QString::fromLatin1(peerName).left(1) + QString::number(n) + QLatin1String(who);
        return type == IMNetworkTypeMSN ? base + QStringLiteral("@example.com") : base;
    }
    // The account as the server stores it (an MSN address's "@" escaped).
    QString account(const char* who, int n) const {
        QString u = user(who, n);
        return u.replace(QLatin1Char('@'), QLatin1String("\\40"));
    }
};
const Network kAol{IMNetworkTypeAOLICQ, "aol", "Gatequill", 0};
const Network kMsn{IMNetworkTypeMSN, "msn", "Gatemorrow", 1};
const Network kYahoo{IMNetworkTypeYHO, "yahoo", "Gatebramble", 2};
const Network kNetworks[] = {kAol, kMsn, kYahoo};

std::vector<ProsodyServer::Account> accounts(std::initializer_list<Network> networks) {
    std::vector<ProsodyServer::Account> out;
    for (const Network& net : networks)
        for (int n = 1; n <= kRounds; ++n)
            for (const char* who : {"me", "bud", "pal"})
                out.push_back({net.account(who, n), kPassword, kDomains[net.domain]});
    if (std::find_if(networks.begin(), networks.end(), [](const Network& net) { return net.domain == 0; }) != networks.end())
        for (const char* icq : {"40001", "40002", "40003", "40004"}) out.push_back({QString::fromLatin1(icq), kPassword, kDomains[0]});
    return out;
}

QString repeated(const char* letters, int length) {
    QString out;
    const QString from = QString::fromLatin1(letters);
    for (int i = 0; i < length; ++i) out += from.at(i % from.size());
    return out;
}

class NetworksSession : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        if (!ProsodyServer::missingReason().isEmpty()) return;
        s_prosody = std::make_unique<ProsodyServer>(kProsodyAddress, kDomains, accounts({kAol, kMsn, kYahoo}));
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
        platform::Registry::instance().setInMemory(true);
        for (const Network& net : kNetworks) useProsody(net, *s_prosody);
        Nodrix::Util::SetLocalIPOverride(Nodrix::Util::TextToIP(kSessionAddress));
        rig.emplace(kServerAddress, QStringList{QStringLiteral("--setting"), QStringLiteral("alice:REC=1")});
        ASSERT_TRUE(rig->started) << rig->server.diagnostics().toStdString();
        alice.emplace(rig->server);
        recordPublicNetworkEvents(*alice->app, alice->events);
    }
    void TearDown() override {
        peers.clear();
        alice.reset();
        rig.reset();
        xferhub::ReleaseTunnelManager();
        Nodrix::Util::SetLocalIPOverride(std::nullopt);
        platform::Registry::instance().setInMemory(false);
    }

    static void useProsody(const Network& net, const ProsodyServer& server) {
        gateways::ServerSettings::store(QString::fromLatin1(net.component),
                                        {server.address(), server.port(), server.caFile(), {}, {}});
    }

    // A party of the network signed on as that user, in its own process.
    XmppPeerProcess& peer(const Network& net, const QString& user, const ProsodyServer& server) {
        peers.push_back(std::make_unique<XmppPeerProcess>());
        XmppPeerProcess& p = *peers.back();
        EXPECT_TRUE(p.startProgram(QStringLiteral(GATEWAY_PEER_PATH),
                                   {QString::fromLatin1(net.peerName), user, kPassword, server.address(),
                                    QString::number(server.port()), server.caFile()}));
        const QString online = net.type == IMNetworkTypeAOLICQ ? QStringLiteral("EVENT Online()")
                               : net.type == IMNetworkTypeMSN  ? QStringLiteral("EVENT MSNOnline()")
                                                               : QStringLiteral("EVENT YHOContactListDone()");
        EXPECT_TRUE(p.saw(online, kEventWaitMs)) << p.dump().toStdString();
        return p;
    }
    XmppPeerProcess& peer(const Network& net, const QString& user) { return peer(net, user, *s_prosody); }
    // Sends the command and waits for the line it must bring.
    static void expect(XmppPeerProcess& p, const QString& command, const QString& line) {
        if (!command.isEmpty()) p.send(command);
        ASSERT_TRUE(sawStart(p, line)) << command.toStdString() << " -> " << line.toStdString() << "\n"
                                       << p.dump().toStdString();
    }
    // Waits for a line that begins with `start`.
    static bool sawStart(XmppPeerProcess& p, const QString& start) {
        return testing_support::waitUntil([&] { return !p.linesStartingWith(start).isEmpty() || !p.running(); },
                                          kEventWaitMs) &&
               !p.linesStartingWith(start).isEmpty();
    }

    // Alice on the private server with her three accounts stored (another AOL/ICQ
    // account when given), then on the three networks.
    void aliceOn(int n, bool requireAuthorization = false, const QString& aolAccount = {}) {
        ASSERT_TRUE(alice->logOn(QStringLiteral("alice"))) << alice->dump().toStdString();
        for (const Network& net : kNetworks)
            alice->app->ConnectedUserProfile()->SetPublicNetworkAccount(
                net.type, net.type == IMNetworkTypeAOLICQ && !aolAccount.isEmpty() ? aolAccount : net.user("me", n),
                kPassword, true, requireAuthorization);
        alice->events.clear();
        ASSERT_TRUE(alice->app->PublicNetworkConnect(IMNetworkTypeAll, IMContactStatusOnline));
        for (const Network& net : kNetworks)
            ASSERT_TRUE(alice->saw(QStringLiteral("PublicNetworkContactListCompleted %1").arg(net.type)))
                << alice->dump().toStdString();
    }
    std::shared_ptr<IMContact> contact(const Network& net, const QString& user) {
        return alice->app->AllContacts()->Item(user, net.type);
    }
    bool inGroup(const QString& group, const Network& net, const QString& user) {
        const std::shared_ptr<IMGroup> g = alice->app->GetGroup(group);
        return g && g->Item(user, net.type);
    }
    QString serverLogOfAlice() {
        QFile f(rig->server.dataFolder() + QStringLiteral("/logs/") + QString::number(alice->app->UserId()) +
                QStringLiteral(".log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString userRecordOfAlice() {
        return testing_support::storedUserRecord(rig->server.dataFolder(), alice->app->UserId());
    }
    // Every list change the session has begun has gone to the networks: no group is
    // being renamed or removed, and no MSN member waits for its group's number.
    bool listChangesSent() {
        const std::shared_ptr<IMIntegrationManager> manager = alice->app->IntegrationManager();
        if (!manager) return false;
        for (const FolderRemover* run : manager->findChildren<FolderRemover*>())
            if (run->Running()) return false;
        const std::shared_ptr<IMGroups> groups = alice->app->AllGroups();
        for (const std::shared_ptr<IMGroup>& group : *groups)
            for (const std::shared_ptr<IMContact>& waiting : group->PendingContacts())
                if (waiting->NetworkType() == IMNetworkTypeMSN) return false;
        return true;
    }
    // Waits for that before the session ends.
    void awaitListChangesSent() {
        EXPECT_TRUE(testing_support::waitUntil([&] { return listChangesSent(); }, kEventWaitMs)) << alice->dump().toStdString();
    }

    static std::unique_ptr<ProsodyServer> s_prosody;
    static QString s_startError;
    std::optional<Rig> rig;
    std::optional<Peer> alice;
    std::vector<std::unique_ptr<XmppPeerProcess>> peers;
};

std::unique_ptr<ProsodyServer> NetworksSession::s_prosody;
QString NetworksSession::s_startError;

TEST_F(NetworksSession, ServerListsStatusMessagesTypingAndNamesAtTheNextLogin) {
    constexpr int n = 1;
    const QString aolBud = kAol.user("bud", n), msnBud = kMsn.user("bud", n), yhoBud = kYahoo.user("bud", n);
    const QString aolMe = kAol.user("me", n), msnMe = kMsn.user("me", n), yhoMe = kYahoo.user("me", n);
    // Alice's server lists, made beforehand from her own accounts. MSN gets more
    // entries than one tick of the session places.
    {
        XmppPeerProcess& mine = peer(kAol, aolMe);
        expect(mine, QStringLiteral("AddBuddy %1 Friends Bud").arg(aolBud),
               QStringLiteral("EVENT AddToListAndGroup2(%1,Bud,Friends)").arg(aolBud));
        expect(mine, QStringLiteral("AddBuddy %1 People Pal").arg(kAol.user("pal", n)),
               QStringLiteral("EVENT AddToListAndGroup2(%1,Pal,People)").arg(kAol.user("pal", n)));
    }
    QStringList msnFillers;
    for (int i = 1; i <= 12; ++i) msnFillers << QStringLiteral("fill%1@example.com").arg(i);
    {
        XmppPeerProcess& mine = peer(kMsn, msnMe);
        expect(mine, QStringLiteral("AddGroup Pals"), QStringLiteral("EVENT MSNAddGroup(Pals,1)"));
        expect(mine, QStringLiteral("AddToForwardList ") + msnBud, QStringLiteral("EVENT MSNAddToFL2(%1,%1,0)").arg(msnBud));
        expect(mine, QStringLiteral("AddUserToGroup %1 1").arg(msnBud), QStringLiteral("EVENT MSNAddToFL2(%1,%1,1)").arg(msnBud));
        for (const QString& f : msnFillers)
            expect(mine, QStringLiteral("AddToForwardList ") + f, QStringLiteral("EVENT MSNAddToFL2(%1,%1,0)").arg(f));
    }
    {
        XmppPeerProcess& mine = peer(kYahoo, yhoMe);
        expect(mine, QStringLiteral("AddBuddy %1 Friends").arg(yhoBud), QStringLiteral("EVENT YHOAddToFL(%1,Friends,)").arg(yhoBud));
    }
    peers.clear();
    XmppPeerProcess& aol = peer(kAol, aolBud);
    XmppPeerProcess& msn = peer(kMsn, msnBud);
    XmppPeerProcess& yho = peer(kYahoo, yhoBud);

    ASSERT_NO_FATAL_FAILURE(aliceOn(n));
    const QStringList& events = alice->events;
    for (const Network& net : kNetworks)
        EXPECT_TRUE(events.contains(QStringLiteral("PublicNetworkConnected %1").arg(net.type))) << alice->dump().toStdString();
    EXPECT_EQ(alice->app->GetStatus(IMNetworkTypeMSN), IMUserStatusOnline);
    // The lists with their groups: AOL's "People" is the root group; MSN groups are
    // made under their lower-cased names.
    for (const QString& line : {QStringLiteral("ContactReceivedToGroup %1 Friends").arg(aolBud),
                                QStringLiteral("ContactReceivedToGroup %1 ").arg(kAol.user("pal", n)),
                                QStringLiteral("ContactReceivedToGroup %1 pals").arg(msnBud),
                                QStringLiteral("ContactReceivedToGroup %1 Friends").arg(yhoBud)})
        EXPECT_TRUE(events.contains(line)) << line.toStdString() << "\n" << alice->dump().toStdString();
    EXPECT_TRUE(inGroup(QStringLiteral("Pals"), kMsn, msnBud));
    EXPECT_TRUE(inGroup(QStringLiteral("Friends"), kAol, aolBud));
    // Every queued MSN entry is placed after sign-on and before the list is complete.
    const qsizetype msnOn = events.indexOf(QStringLiteral("PublicNetworkConnected 2"));
    const qsizetype msnDone = events.indexOf(QStringLiteral("PublicNetworkContactListCompleted 2"));
    for (const QString& f : msnFillers) {
        const qsizetype at = events.indexOf(QStringLiteral("ContactReceivedToGroup %1 ").arg(f));
        EXPECT_TRUE(msnOn >= 0 && at > msnOn && at < msnDone) << f.toStdString() << "\n" << alice->dump().toStdString();
    }

    // The peers list alice; without authorization required she is granted at once.
    expect(aol, QStringLiteral("AddBuddy %1 Pals Me").arg(aolMe), QStringLiteral("EVENT UserStatus2(%1,1,0,Me)").arg(aolMe));
    expect(msn, QStringLiteral("AddToForwardList ") + msnMe, QStringLiteral("EVENT MSNUserStatus2(%1,0,").arg(msnMe));
    expect(yho, QStringLiteral("AddBuddy %1 Friends").arg(yhoMe), QStringLiteral("EVENT YHOUserStatus(%1,0,").arg(yhoMe));

    // Busy everywhere reaches each peer as its network's busy code.
    alice->app->SetStatus(IMUserStatusBusy, IMNetworkTypeAll);
    expect(aol, {}, QStringLiteral("EVENT UserStatus2(%1,3,0,Me)").arg(aolMe));
    expect(msn, {}, QStringLiteral("EVENT MSNUserStatus2(%1,3,").arg(msnMe));
    expect(yho, {}, QStringLiteral("EVENT YHOUserStatus(%1,2,").arg(yhoMe));
    alice->app->SetStatus(IMUserStatusOnline, IMNetworkTypeAll);

    // Outgoing texts: AOL escaped, then cut at 1024; MSN cut at 400; Yahoo at 800.
    const QString aolText = repeated("x", 1000) + QStringLiteral("<&>") + repeated("y", 1000);
    const QString aolEscaped = repeated("x", 1000) + QStringLiteral("&lt;&amp;&gt;") + repeated("y", 1000);
    contact(kAol, aolBud)->SendMessage(aolText);
    for (const QString& piece : {aolEscaped.left(1024), aolEscaped.mid(1024)})
        expect(aol, {}, QStringLiteral("EVENT IMReceived(%1,%2,true)").arg(aolMe, piece));
    const QString msnText = repeated("abcdefghij", 1000);
    contact(kMsn, msnBud)->SendMessage(msnText);
    for (int at : {0, 400, 800}) expect(msn, {}, QStringLiteral("EVENT MSNIMReceived(%1,%2)").arg(msnMe, msnText.mid(at, 400)));
    const QString yhoText = repeated("klmnopqrst", 2000);
    contact(kYahoo, yhoBud)->SendMessage(yhoText);
    for (int at : {0, 800, 1600}) expect(yho, {}, QStringLiteral("EVENT YHOIMReceived(%1,%2,").arg(yhoMe, yhoText.mid(at, 800)));
    EXPECT_EQ(aol.linesStartingWith(QStringLiteral("EVENT IMReceived(")).size(), 2);

    // Incoming texts, each by the received-text rule.
    aol.send(QStringLiteral("SendIM %1 first<br>second &amp; third").arg(aolMe));
    EXPECT_TRUE(alice->saw(QStringLiteral("MessageReceived %1 first\r\nsecond & third").arg(aolBud))) << alice->dump().toStdString();
    // MSN text is plain: what looks like markup arrives as written.
    msn.send(QStringLiteral("SendMessage %1 a < b > c, I <3 you> ok &amp; <b>").arg(msnMe));
    EXPECT_TRUE(alice->saw(QStringLiteral("MessageReceived %1 a < b > c, I <3 you> ok &amp; <b>").arg(msnBud)))
        << alice->dump().toStdString();
    yho.send(QStringLiteral("SendMessage %1 one\\rtwo\\r\\nthree").arg(yhoMe));
    EXPECT_TRUE(alice->saw(QStringLiteral("MessageReceived %1 one\r\ntwo\r\nthree").arg(yhoBud))) << alice->dump().toStdString();

    // Each piece both ways logged on the private server under its network's kind.
    const struct {
        const char* kind;
        int records;
    } logged[] = {{"\t150\t", 3}, {"\t151\t", 4}, {"\t161\t", 4}};
    for (const auto& l : logged)
        EXPECT_TRUE(testing_support::waitUntil(
            [&] { return serverLogOfAlice().count(QLatin1String(l.kind)) == l.records; }, kEventWaitMs))
            << l.kind << "\n" << serverLogOfAlice().toStdString();
    EXPECT_TRUE(serverLogOfAlice().contains(aolEscaped.left(1024)));

    // Typing both ways.
    aol.send(QStringLiteral("SendTyping %1 1").arg(aolMe));
    EXPECT_TRUE(alice->saw(QStringLiteral("IsTypingReceived %1 1").arg(aolBud))) << alice->dump().toStdString();
    yho.send(QStringLiteral("SendTyping %1 1").arg(yhoMe));
    EXPECT_TRUE(alice->saw(QStringLiteral("IsTypingReceived %1 1").arg(yhoBud))) << alice->dump().toStdString();
    msn.send(QStringLiteral("SendMessage\t%1\t").arg(msnMe));  // MSN's notice: an empty message
    EXPECT_TRUE(alice->saw(QStringLiteral("IsTypingReceived %1 1").arg(msnBud))) << alice->dump().toStdString();
    // Without a further notice the MSN typing ends by itself after 8 seconds.
    EXPECT_TRUE(alice->saw(QStringLiteral("IsTypingReceived %1 0").arg(msnBud))) << alice->dump().toStdString();
    contact(kAol, aolBud)->SendIsTyping(true);
    expect(aol, {}, QStringLiteral("EVENT UserTyping(%1,1)").arg(aolMe));
    contact(kYahoo, yhoBud)->SendIsTyping(true);
    expect(yho, {}, QStringLiteral("EVENT YHOUserTyping(%1,1)").arg(yhoMe));
    contact(kMsn, msnBud)->SendIsTyping(true);
    expect(msn, {}, QStringLiteral("EVENT MSNTyping(%1)").arg(msnMe));
    contact(kMsn, msnBud)->SendIsTyping(false);

    // Names given to the contacts are kept on the private server and come back.
    const struct {
        Network net;
        QString user;
        const char* name;
        const char* type;
    } names[] = {{kAol, aolBud, "Aol Bud", "\"type\":50"}, {kMsn, msnBud, "Msn Bud", "\"type\":51"},
                 {kYahoo, yhoBud, "Yahoo Bud", "\"type\":61"}};
    for (const auto& c : names) contact(c.net, c.user)->setDisplayName(QString::fromLatin1(c.name));
    EXPECT_TRUE(testing_support::waitUntil(
        [&] {
            const QString record = userRecordOfAlice();
            for (const auto& c : names)
                if (!record.contains(QLatin1String(c.type)) || !record.contains(QString::fromLatin1(c.name))) return false;
            return true;
        },
        kEventWaitMs))
        << userRecordOfAlice().toStdString();
    alice->app->Disconnect();
    ASSERT_NO_FATAL_FAILURE(aliceOn(n));
    for (const auto& c : names) {
        ASSERT_TRUE(contact(c.net, c.user)) << c.user.toStdString();
        EXPECT_EQ(contact(c.net, c.user)->DisplayName(), QString::fromLatin1(c.name));
    }
}

TEST_F(NetworksSession, AddsAuthorizationMovesAndGroupsRenamedAndRemoved) {
    constexpr int n = 2;
    ASSERT_NO_FATAL_FAILURE(aliceOn(n, true));
    struct Side {
        Network net;
        QString me, bud;
        XmppPeerProcess* peer;
    };
    std::vector<Side> sides;
    for (const Network& net : kNetworks) sides.push_back({net, net.user("me", n), net.user("bud", n), &peer(net, net.user("bud", n))});
    Side& aol = sides[0];
    Side& msn = sides[1];
    Side& yho = sides[2];
    alice->events.clear();

    // Authorization required: MSN and Yahoo ask the user, AOL (permit mode 5) waits until
    // she lists the peer herself; nothing is granted before.
    aol.peer->send(QStringLiteral("AddBuddy %1 Pals Me").arg(aol.me));
    msn.peer->send(QStringLiteral("AddToForwardList ") + msn.me);
    yho.peer->send(QStringLiteral("AddBuddy %1 Friends").arg(yho.me));
    for (const Side* s : {&msn, &yho})
        ASSERT_TRUE(alice->saw(QStringLiteral("AuthorizationRequestReceived ") + s->bud)) << alice->dump().toStdString();
    testing_support::runFor(kQuietMs);
    EXPECT_FALSE(alice->events.contains(QStringLiteral("AuthorizationRequestReceived ") + aol.bud));
    const QString granted[] = {QStringLiteral("EVENT UserStatus2(%1,1,").arg(aol.me),
                               QStringLiteral("EVENT MSNUserStatus2(%1,0,").arg(msn.me),
                               QStringLiteral("EVENT YHOUserStatus(%1,0,").arg(yho.me)};
    for (size_t i = 0; i < sides.size(); ++i)
        EXPECT_TRUE(sides[i].peer->linesStartingWith(granted[i]).isEmpty()) << sides[i].peer->dump().toStdString();
    for (const Side* s : {&msn, &yho}) {
        const std::shared_ptr<IMContact> asking = contact(s->net, s->bud);
        ASSERT_TRUE(asking) << s->bud.toStdString();
        asking->AuthorizationRequestAccept();
    }
    expect(*msn.peer, {}, granted[1]);
    expect(*yho.peer, {}, granted[2]);

    // Alice adds the three into Friends; MSN and Yahoo ask the other side, AOL's peer
    // (permit mode 1) grants at once, and her listing him grants his waiting request.
    for (const Side& s : sides) alice->app->AddContact(s.bud, s.net.type, QStringLiteral("Friends"));
    expect(*msn.peer, {}, QStringLiteral("EVENT AuthorizationRequest(%1)").arg(msn.me));
    msn.peer->send(QStringLiteral("AllowUser %1 1").arg(msn.me));
    expect(*yho.peer, {}, QStringLiteral("EVENT AddRequest(%1,").arg(yho.me));
    const QString request = yho.peer->linesStartingWith(QStringLiteral("EVENT AddRequest(") + yho.me).first();
    const QString requestId = request.section(QLatin1Char(','), -1).chopped(1);
    yho.peer->send(QStringLiteral("AnswerAddRequest %1 %2 1").arg(yho.me, requestId));
    for (const Side& s : sides) {
        EXPECT_TRUE(alice->saw(QStringLiteral("AddContactSuccessful ") + s.bud)) << alice->dump().toStdString();
        EXPECT_TRUE(alice->saw(QStringLiteral("StatusChanged %1 1").arg(s.bud))) << alice->dump().toStdString();
        EXPECT_TRUE(inGroup(QStringLiteral("Friends"), s.net, s.bud)) << s.bud.toStdString();
    }
    expect(*aol.peer, {}, granted[0]);

    // Moves between groups, kept on each network's server list.
    for (const Side& s : sides) contact(s.net, s.bud)->MoveToGroup(QStringLiteral("Work"), QStringLiteral("Friends"));
    for (const Side& s : sides) {
        EXPECT_TRUE(testing_support::waitUntil([&] { return inGroup(QStringLiteral("Work"), s.net, s.bud); }, kEventWaitMs))
            << s.bud.toStdString();
        EXPECT_FALSE(inGroup(QStringLiteral("Friends"), s.net, s.bud)) << s.bud.toStdString();
    }
    awaitListChangesSent();  // the MSN group's number arrives and the member is placed
    alice->app->Disconnect();
    ASSERT_NO_FATAL_FAILURE(aliceOn(n, true));
    for (const Side& s : sides) {
        EXPECT_TRUE(alice->events.contains(QStringLiteral("ContactReceivedToGroup %1 Work").arg(s.bud))) << alice->dump().toStdString();
        EXPECT_FALSE(alice->events.contains(QStringLiteral("ContactReceivedToGroup %1 Friends").arg(s.bud))) << alice->dump().toStdString();
    }

    // The group renamed: its public-network members follow one a tick.
    const std::shared_ptr<IMGroup> work = alice->app->GetGroup(QStringLiteral("Work"));
    ASSERT_TRUE(work);
    work->setGroupName(QStringLiteral("Crew"));
    for (const Side& s : sides)
        EXPECT_TRUE(testing_support::waitUntil([&] { return inGroup(QStringLiteral("Crew"), s.net, s.bud); }, kEventWaitMs))
            << s.bud.toStdString();
    awaitListChangesSent();
    alice->app->Disconnect();
    ASSERT_NO_FATAL_FAILURE(aliceOn(n, true));
    for (const Side& s : sides) {
        EXPECT_TRUE(alice->events.contains(QStringLiteral("ContactReceivedToGroup %1 Crew").arg(s.bud))) << alice->dump().toStdString();
        EXPECT_FALSE(alice->events.contains(QStringLiteral("ContactReceivedToGroup %1 Work").arg(s.bud))) << alice->dump().toStdString();
    }
    EXPECT_FALSE(alice->app->GetGroup(QStringLiteral("Work")));

    // The group removed: each member leaves it on its network, one a tick, then the MSN group goes.
    alice->app->RemoveFolder(QStringLiteral("Crew"));
    for (const Side& s : sides)
        EXPECT_TRUE(testing_support::waitUntil([&] { return !inGroup(QStringLiteral("Crew"), s.net, s.bud); }, kEventWaitMs))
            << s.bud.toStdString();
    awaitListChangesSent();
    alice->app->Disconnect();
    ASSERT_NO_FATAL_FAILURE(aliceOn(n, true));
    for (const Side& s : sides)
        EXPECT_TRUE(alice->events.filter(QStringLiteral("ContactReceivedToGroup %1 ").arg(s.bud)).isEmpty()) << alice->dump().toStdString();
    EXPECT_FALSE(alice->app->GetGroup(QStringLiteral("Crew"))) << alice->dump().toStdString();
}

// A new folder that alone holds an MSN and an AOL buddy, removed by name and then
// deleted through the group: each buddy leaves the network's list with it, and the
// session neither lists him again nor tells of him as received.
TEST_F(NetworksSession, BuddiesOnlyInARemovedFolderLeaveTheListsAndTheSession) {
    constexpr int n = 6;
    ASSERT_NO_FATAL_FAILURE(aliceOn(n));
    struct Side {
        Network net;
        QString me, bud;
        XmppPeerProcess* peer;
    };
    std::vector<Side> sides;
    for (const Network& net : {kMsn, kAol})
        sides.push_back({net, net.user("me", n), net.user("bud", n), &peer(net, net.user("bud", n))});
    const QString folder = QStringLiteral("pals");
    // All that each network sent alice so far has reached her session: a text to
    // each buddy and his answer, which comes behind it on her connection.
    int round = 0;
    const auto networksHeard = [&] {
        ++round;
        for (const Side& s : sides) {
            const bool msn = s.net.type == IMNetworkTypeMSN;
            const QString ping = QStringLiteral("ping%1").arg(round), pong = QStringLiteral("pong%1").arg(round);
            contact(s.net, s.bud)->SendMessage(ping);
            expect(*s.peer, {},
                   (msn ? QStringLiteral("EVENT MSNIMReceived(%1,%2)") : QStringLiteral("EVENT IMReceived(%1,%2,"))
                       .arg(s.me, ping));
            s.peer->send((msn ? QStringLiteral("SendMessage %1 %2") : QStringLiteral("SendIM %1 %2")).arg(s.me, pong));
            ASSERT_TRUE(alice->saw(QStringLiteral("MessageReceived %1 %2").arg(s.bud, pong))) << alice->dump().toStdString();
        }
    };
    const auto listedAgain = [&](const Side& s) {
        return alice->events.filter(QStringLiteral("ContactReceivedToMyContacts %1").arg(s.bud)) +
               alice->events.filter(QStringLiteral("ContactReceivedToGroup %1 ").arg(s.bud));
    };
    const struct {
        const char* how;
        std::function<void()> remove;
    } removals[] = {{"IMApp::RemoveFolder", [&] { alice->app->RemoveFolder(folder); }},
                    {"IMGroup::DeleteGroup", [&] { alice->app->GetGroup(folder)->DeleteGroup(); }}};
    for (const auto& removal : removals) {
        SCOPED_TRACE(removal.how);
        for (const Side& s : sides) alice->app->AddContact(s.bud, s.net.type, folder);
        for (const Side& s : sides) {
            ASSERT_TRUE(alice->saw(QStringLiteral("AddContactSuccessful ") + s.bud)) << alice->dump().toStdString();
            ASSERT_TRUE(testing_support::waitUntil([&] { return inGroup(folder, s.net, s.bud); }, kEventWaitMs))
                << s.bud.toStdString();
        }
        awaitListChangesSent();
        ASSERT_NO_FATAL_FAILURE(networksHeard());

        alice->events.clear();
        removal.remove();
        awaitListChangesSent();
        ASSERT_NO_FATAL_FAILURE(networksHeard());
        EXPECT_FALSE(alice->app->GetGroup(folder));
        for (const Side& s : sides) {
            EXPECT_TRUE(listedAgain(s).isEmpty()) << alice->dump().toStdString();
            EXPECT_FALSE(alice->app->MyContacts()->Item(s.bud, s.net.type)) << s.bud.toStdString();
            EXPECT_EQ(alice->app->UserGroupsLocal(contact(s.net, s.bud))->Count(), 0) << s.bud.toStdString();
        }

        // The networks' lists, as a fresh sign-on brings them: no buddy, no folder.
        alice->app->Disconnect();
        ASSERT_NO_FATAL_FAILURE(aliceOn(n));
        EXPECT_FALSE(alice->app->GetGroup(folder)) << alice->dump().toStdString();
        for (const Side& s : sides) {
            EXPECT_TRUE(listedAgain(s).isEmpty()) << alice->dump().toStdString();
            EXPECT_FALSE(alice->app->MyContacts()->Item(s.bud, s.net.type)) << s.bud.toStdString();
        }
    }
}

TEST_F(NetworksSession, AolAndYahooGroupsFollowFoldersNamedInMsnsLowerCase) {
    constexpr int n = 5;
    const QString aolBud = kAol.user("bud", n), aolPal = kAol.user("pal", n);
    const QString yhoBud = kYahoo.user("bud", n), yhoPal = kYahoo.user("pal", n);
    // Alice's server lists: a buddy in "Friends" and one in "Pals" on AOL and Yahoo,
    // and the two groups on MSN.
    {
        XmppPeerProcess& aMine = peer(kAol, kAol.user("me", n));
        expect(aMine, QStringLiteral("AddBuddy %1 Friends Bud").arg(aolBud),
               QStringLiteral("EVENT AddToListAndGroup2(%1,Bud,Friends)").arg(aolBud));
        expect(aMine, QStringLiteral("AddBuddy %1 Pals Pal").arg(aolPal),
               QStringLiteral("EVENT AddToListAndGroup2(%1,Pal,Pals)").arg(aolPal));
        XmppPeerProcess& mMine = peer(kMsn, kMsn.user("me", n));
        expect(mMine, QStringLiteral("AddGroup Friends"), QStringLiteral("EVENT MSNAddGroup(Friends,"));
        expect(mMine, QStringLiteral("AddGroup Pals"), QStringLiteral("EVENT MSNAddGroup(Pals,"));
        XmppPeerProcess& yMine = peer(kYahoo, kYahoo.user("me", n));
        expect(yMine, QStringLiteral("AddBuddy %1 Friends").arg(yhoBud), QStringLiteral("EVENT YHOAddToFL(%1,Friends,)").arg(yhoBud));
        expect(yMine, QStringLiteral("AddBuddy %1 Pals").arg(yhoPal), QStringLiteral("EVENT YHOAddToFL(%1,Pals,)").arg(yhoPal));
    }
    peers.clear();
    // MSN first: its groups become the folders, under their lower-cased names.
    ASSERT_TRUE(alice->logOn(QStringLiteral("alice"))) << alice->dump().toStdString();
    for (const Network& net : kNetworks)
        alice->app->ConnectedUserProfile()->SetPublicNetworkAccount(net.type, net.user("me", n), kPassword, true, false);
    ASSERT_TRUE(alice->app->PublicNetworkConnect(IMNetworkTypeMSN, IMContactStatusOnline));
    ASSERT_TRUE(alice->saw(QStringLiteral("PublicNetworkContactListCompleted 2"))) << alice->dump().toStdString();
    for (const IMNetworkType other : {IMNetworkTypeAOLICQ, IMNetworkTypeYHO}) {
        ASSERT_TRUE(alice->app->PublicNetworkConnect(other, IMContactStatusOnline));
        ASSERT_TRUE(alice->saw(QStringLiteral("PublicNetworkContactListCompleted %1").arg(other))) << alice->dump().toStdString();
    }
    for (const char* folder : {"friends", "pals"}) {
        const std::shared_ptr<IMGroup> g = alice->app->GetGroup(QString::fromLatin1(folder));
        ASSERT_TRUE(g) << folder;
        EXPECT_EQ(g->GroupName(), QString::fromLatin1(folder));
    }
    const struct {
        Network net;
        QString user;
        const char* folder;
    } members[] = {{kAol, aolBud, "friends"}, {kYahoo, yhoBud, "friends"}, {kAol, aolPal, "pals"}, {kYahoo, yhoPal, "pals"}};
    for (const auto& m : members) EXPECT_TRUE(inGroup(QString::fromLatin1(m.folder), m.net, m.user)) << m.user.toStdString();

    // "friends" renamed and "pals" removed: the networks' "Friends" and "Pals" follow.
    alice->app->GetGroup(QStringLiteral("friends"))->setGroupName(QStringLiteral("Crew"));
    alice->app->RemoveFolder(QStringLiteral("pals"));
    for (const auto& m : members) {
        const bool renamed = QLatin1String(m.folder) == QLatin1String("friends");
        EXPECT_TRUE(testing_support::waitUntil(
            [&] {
                return renamed ? inGroup(QStringLiteral("Crew"), m.net, m.user)
                               : !alice->app->MyContacts()->Item(m.user, m.net.type);
            },
            kEventWaitMs))
            << m.user.toStdString();
    }
    awaitListChangesSent();
    alice->app->Disconnect();
    ASSERT_NO_FATAL_FAILURE(aliceOn(n));
    for (const QString& user : {aolBud, yhoBud})
        EXPECT_EQ(alice->events.filter(QStringLiteral("ContactReceivedToGroup %1 ").arg(user)),
                  QStringList{QStringLiteral("ContactReceivedToGroup %1 Crew").arg(user)})
            << alice->dump().toStdString();
    for (const QString& user : {aolPal, yhoPal})
        EXPECT_TRUE(alice->events.filter(QStringLiteral("ContactReceivedToGroup %1 ").arg(user)).isEmpty())
            << alice->dump().toStdString();
}

TEST_F(NetworksSession, LosingOneNetworkTakesOnlyItsContacts) {
    constexpr int n = 3;
    ProsodyServer yahooOnly(kYahooOnlyAddress, QStringList{kDomains[2]}, accounts({kYahoo}));
    ASSERT_TRUE(yahooOnly.start()) << yahooOnly.error().toStdString();
    useProsody(kYahoo, yahooOnly);
    const QString aolBud = kAol.user("bud", n), yhoBud = kYahoo.user("bud", n);
    {
        XmppPeerProcess& mine = peer(kAol, kAol.user("me", n));
        expect(mine, QStringLiteral("AddBuddy %1 Friends Bud").arg(aolBud),
               QStringLiteral("EVENT AddToListAndGroup2(%1,Bud,Friends)").arg(aolBud));
        XmppPeerProcess& yMine = peer(kYahoo, kYahoo.user("me", n), yahooOnly);
        expect(yMine, QStringLiteral("AddBuddy %1 Friends").arg(yhoBud), QStringLiteral("EVENT YHOAddToFL(%1,Friends,)").arg(yhoBud));
    }
    peers.clear();
    ASSERT_NO_FATAL_FAILURE(aliceOn(n));
    ASSERT_TRUE(contact(kYahoo, yhoBud));
    ASSERT_TRUE(contact(kAol, aolBud));
    alice->events.clear();
    yahooOnly.stop();
    ASSERT_TRUE(alice->saw(QStringLiteral("PublicNetworkLostConnection 4"))) << alice->dump().toStdString();
    EXPECT_FALSE(contact(kYahoo, yhoBud));
    EXPECT_FALSE(alice->app->MyContacts()->Item(yhoBud, IMNetworkTypeYHO));
    EXPECT_FALSE(inGroup(QStringLiteral("Friends"), kYahoo, yhoBud));
    EXPECT_TRUE(contact(kAol, aolBud));
    EXPECT_TRUE(inGroup(QStringLiteral("Friends"), kAol, aolBud));
    EXPECT_EQ(alice->app->GetStatus(IMNetworkTypeYHO), IMUserStatusOffline);
    EXPECT_EQ(alice->app->GetStatus(IMNetworkTypeAOLICQ), IMUserStatusOnline);
    EXPECT_EQ(alice->app->GetStatus(IMNetworkTypeMSN), IMUserStatusOnline);
    EXPECT_TRUE(alice->app->SessionActive());
    testing_support::runFor(kQuietMs);
    EXPECT_EQ(alice->events.filter(QStringLiteral("PublicNetwork")).size(), 1) << alice->dump().toStdString();
}

TEST_F(NetworksSession, AnIcqAccountHasItsBusyCodeAndPlainTexts) {
    const QString me = QStringLiteral("40001"), bud = QStringLiteral("40002");
    XmppPeerProcess& icq = peer(kAol, bud);
    ASSERT_NO_FATAL_FAILURE(aliceOn(4, false, me));
    expect(icq, QStringLiteral("AddBuddy %1 Friends Me").arg(me), QStringLiteral("EVENT UserStatus2(%1,1,0,Me)").arg(me));
    alice->app->SetStatus(IMUserStatusBusy, IMNetworkTypeAOLICQ);
    expect(icq, {}, QStringLiteral("EVENT UserStatus2(%1,1,17,Me)").arg(me));

    alice->app->AddContact(bud, IMNetworkTypeAOLICQ, QStringLiteral("Friends"));
    ASSERT_TRUE(alice->saw(QStringLiteral("AddContactSuccessful ") + bud)) << alice->dump().toStdString();
    icq.send(QStringLiteral("SetICQStatus 17"));
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return contact(kAol, bud) && contact(kAol, bud)->Status() == IMContactStatusBusy; }, kEventWaitMs))
        << alice->dump().toStdString();

    // Between ICQ numbers texts are plain: cut at 1024 without escaping, and what
    // looks like markup arrives as it was written.
    const QString text = repeated("<&>", 1500);
    contact(kAol, bud)->SendMessage(text);
    for (int at : {0, 1024}) expect(icq, {}, QStringLiteral("EVENT IMReceived(%1,%2,false)").arg(me, text.mid(at, 1024)));
    icq.send(QStringLiteral("SendICQMessage %1 1 <b> 2 &amp; 3").arg(me));
    EXPECT_TRUE(alice->saw(QStringLiteral("MessageReceived %1 1 <b> 2 &amp; 3").arg(bud))) << alice->dump().toStdString();
    // An AIM account writes markup, also to an ICQ number: it is converted.
    const QString aim = kAol.user("bud", 4);
    XmppPeerProcess& aimPeer = peer(kAol, aim);
    aimPeer.send(QStringLiteral("SendICQMessage %1 a &amp; b &lt;c&gt;").arg(me));
    EXPECT_TRUE(alice->saw(QStringLiteral("MessageReceived %1 a & b <c>").arg(aim))) << alice->dump().toStdString();
    EXPECT_TRUE(testing_support::waitUntil([&] { return serverLogOfAlice().count(QStringLiteral("\t150\t")) == 4; },
                                           kEventWaitMs))
        << serverLogOfAlice().toStdString();
}

TEST_F(NetworksSession, AnAimAccountWritesToAnIcqNumberWhoReadsTheTextAsWritten) {
    const QString icqNumber = QStringLiteral("40003");
    XmppPeerProcess& icq = peer(kAol, icqNumber);
    ASSERT_NO_FATAL_FAILURE(aliceOn(4));
    const QString me = kAol.user("me", 4);
    alice->app->AddContact(icqNumber, IMNetworkTypeAOLICQ, QStringLiteral("Friends"));
    ASSERT_TRUE(alice->saw(QStringLiteral("AddContactSuccessful ") + icqNumber)) << alice->dump().toStdString();
    // Escaped as AIM markup (the double quote kept) and marked so: the ICQ side converts it back.
    contact(kAol, icqNumber)->SendMessage(QStringLiteral("a & b <c> \"d\""));
    expect(icq, {}, QStringLiteral("EVENT IMReceived(%1,a &amp; b &lt;c&gt; \"d\",true)").arg(me));
    // A long text of four-byte characters is cut between characters: none is lost.
    const QString smile = QString::fromUtf8("\U0001F600");
    const QString text = QStringLiteral("a") + smile.repeated(600);
    contact(kAol, icqNumber)->SendMessage(text);
    for (const QString& piece : {text.left(1023), text.mid(1023)})
        expect(icq, {}, QStringLiteral("EVENT IMReceived(%1,%2,true)").arg(me, piece));
}

// Escaped on the way and converted back on arrival: the user's own "<", ">" and
// entities reach the other session as written, and only real markup is dropped.
TEST_F(NetworksSession, TextBetweenTwoSessionsArrivesAsWritten) {
    const QString aim = kAol.user("pal", 4), icqNumber = QStringLiteral("40004");
    ASSERT_NO_FATAL_FAILURE(aliceOn(4, false, aim));
    Peer bob(rig->server);
    recordPublicNetworkEvents(*bob.app, bob.events);
    ASSERT_TRUE(bob.logOn(QStringLiteral("bob"))) << bob.dump().toStdString();
    bob.app->ConnectedUserProfile()->SetPublicNetworkAccount(IMNetworkTypeAOLICQ, icqNumber, kPassword, true, false);
    ASSERT_TRUE(bob.app->PublicNetworkConnect(IMNetworkTypeAOLICQ, IMContactStatusOnline));
    ASSERT_TRUE(bob.saw(QStringLiteral("PublicNetworkContactListCompleted %1").arg(IMNetworkTypeAOLICQ)))
        << bob.dump().toStdString();

    alice->app->AddContact(icqNumber, IMNetworkTypeAOLICQ, QStringLiteral("Friends"));
    ASSERT_TRUE(alice->saw(QStringLiteral("AddContactSuccessful ") + icqNumber)) << alice->dump().toStdString();
    for (const char* text : {"I <3 you> ok", "a < b > c", "&lt; stays &amp;lt; as &quot;written&quot;", "<b>bold</b> & \"q\""}) {
        contact(kAol, icqNumber)->SendMessage(QString::fromUtf8(text));
        EXPECT_TRUE(bob.saw(QStringLiteral("MessageReceived %1 %2").arg(aim, QString::fromUtf8(text))))
            << text << "\n" << bob.dump().toStdString();
    }
}

}  // namespace
