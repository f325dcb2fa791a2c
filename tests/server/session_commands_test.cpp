// The server's command protocol against fake sessions: login data, settings,
// presence notices, duplicated logins, conversation records and profiles.
#include "support/TestSupport.h"
#include "sdk/codec/CommandNumbers.h"
#include "sdk/codec/CommandPacket.h"
#include "sdk/codec/ContactListParams.h"
#include "sdk/codec/ContactRecord.h"
#include "sdk/codec/ContactStatusParams.h"
#include "sdk/codec/LogRecord.h"
#include "sdk/codec/LoginData.h"
#include "sdk/codec/ProfileParams.h"
#include "sdk/codec/ServerMessageParams.h"
#include "sdk/codec/SettingParams.h"
#include "sdk/codec/StatusParams.h"
#include "server/accounts/Accounts.h"
#include "server/commands/ContactListReply.h"
#include "server/commands/LoginDataBuilder.h"
#include "server/commands/SessionCommandHandler.h"
#include "server/store/ConversationLog.h"
#include "server/store/ServerOwnedSettings.h"
#include "server/store/UserStore.h"

#include <gtest/gtest.h>

#include <QFile>

#include <utility>

using namespace netserver;
namespace Cmd = SessionCommands;

namespace {

// Stands in for a connected session. It reports a fixed user id and name, parses every packet sent
// to it into sent, and counts endSession calls in ended instead of closing anything.
struct FakeLink : SessionLink {
    FakeLink(qint32 id, QString name) : id(id), name(std::move(name)) {}
    qint32 userId() const override { return id; }
    QString userName() const override { return name; }
    void sendPacket(const QByteArray& packet) override { sent.append(CommandPacket::parse(packet)); }
    void endSession() override { ++ended; }

    // Returns everything sent so far and empties the list, so each check sees only the packets
    // from its latest step.
    QList<CommandPacket> take() { return std::exchange(sent, {}); }
    // Drains the sent packets and expects each to be a contact-status notice addressed to this
    // link's own user. It returns the (contactId, status) pairs in send order, and any other
    // packet is recorded as a test failure.
    QList<QPair<qint32, qint16>> statusNotices() {
        QList<QPair<qint32, qint16>> out;
        for (const CommandPacket& p : take()) {
            EXPECT_EQ(p.command, Cmd::CmdContactStatus);
            EXPECT_EQ(p.userId, id);  // addressed to the watcher
            const ContactStatusParams s = ContactStatusParams::parse(p.params);
            out.append({s.contactId, s.status});
        }
        return out;
    }

    qint32 id;
    QString name;
    QList<CommandPacket> sent;
    int ended = 0;
};

// Returns an empty array when the file cannot be opened.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ServerCommands : public ::testing::Test {
protected:
    // Each test gets a fresh data folder holding three accounts, made in the order Alice, bob,
    // carl. Alice keeps her capital A, which the login data test checks. The store loads after the
    // accounts, and the handler is built over the accounts, the store, the server member and the
    // log.
    void SetUp() override {
        data = testing_support::freshFolder(QStringLiteral("session-commands"));
        accounts = std::make_unique<Accounts>(Accounts::defaultPath(data));
        ASSERT_TRUE(accounts->load(nullptr));
        aliceId = *accounts->setUser(QStringLiteral("Alice"), QStringLiteral("pw"), nullptr);
        bobId = *accounts->setUser(QStringLiteral("bob"), QStringLiteral("pw"), nullptr);
        carlId = *accounts->setUser(QStringLiteral("carl"), QStringLiteral("pw"), nullptr);
        store = std::make_unique<UserStore>(data);
        ASSERT_TRUE(store->load(nullptr));
        log = std::make_unique<ConversationLog>(data);
        handler = std::make_unique<SessionCommandHandler>(*accounts, *store, server, *log);
    }

    // Wraps params in a packet carrying the link's own id. A packet carrying another user's id
    // changes nothing, as MalformedOrForeignPacketsChangeNothing shows.
    void command(FakeLink& link, qint16 cmd, const QByteArray& params) {
        handler->packetReceived(link, CommandPacket::build(link.id, cmd, params));
    }
    // Announces a status through CmdSetStatus; the second StatusParams field is always 0 in these
    // tests.
    void status(FakeLink& link, qint16 value) { command(link, Cmd::CmdSetStatus, StatusParams::build(value, 0)); }
    // Adds watched to watcher's contact list by saving the record straight through the store, with
    // no session involved.
    void lists(qint32 watcher, qint32 watched) {
        UserRecord r = store->record(watcher);
        r.contacts.append(watched);
        ASSERT_TRUE(store->save(r, nullptr));
    }
    // Starts the session and takes its login data.
    LoginData logOn(FakeLink& link) {
        // sessionStarted must answer with exactly one CmdLoginData packet addressed to the user.
        // When it does not, an empty LoginData is returned so that the later checks fail rather
        // than index past the list.
        handler->sessionStarted(link);
        const QList<CommandPacket> sent = link.take();
        EXPECT_EQ(sent.size(), 1);
        if (sent.isEmpty() || sent[0].command != Cmd::CmdLoginData) return {};
        EXPECT_EQ(sent[0].userId, link.id);
        return LoginData::parse(sent[0].params);
    }
    // The user's settings as a newly started server reads them.
    QList<SettingEntry> storedSettings(qint32 id) {
        // A second UserStore over the same folder shows that the change reached disk, not only the
        // handler's store.
        UserStore reread(data);
        EXPECT_TRUE(reread.load(nullptr));
        return reread.record(id).settings;
    }
    // Sends a profile save and expects exactly one CmdProfileSaved reply; -1 is returned when no
    // such single reply came.
    qint16 profileResult(FakeLink& link, const QByteArray& params) {
        command(link, Cmd::CmdSaveProfile, params);
        const QList<CommandPacket> sent = link.take();
        EXPECT_EQ(sent.size(), 1);
        if (sent.size() != 1 || sent[0].command != Cmd::CmdProfileSaved) return -1;
        return ProfileParams::parseResult(sent[0].params);
    }

    QString data;
    std::unique_ptr<Accounts> accounts;
    std::unique_ptr<UserStore> store;
    // The server defaults are held here and used by the handler, and setDefault calls made in a
    // test show up in the login data that follows.
    ServerOwnedSettings server;
    std::unique_ptr<ConversationLog> log;
    std::unique_ptr<SessionCommandHandler> handler;
    qint32 aliceId = 0, bobId = 0, carlId = 0;
};

// Returns the setting names in order, so that lists can be compared by name.
QStringList names(const QList<SettingEntry>& list) {
    QStringList out;
    for (const SettingEntry& e : list) out << e.name;
    return out;
}

}  // namespace

TEST_F(ServerCommands, LoginDataCarriesTheProfileThenTheServerSettingsThenTheUsersOwn) {
    UserRecord r = store->record(aliceId);
    r.profile = UserProfile{QStringLiteral("Ana"), QStringLiteral("Lopez"), QStringLiteral("ana@example.org"), false};
    r.serverSettings = {{QStringLiteral("FUNC"), QByteArray::fromHex("40000000")}};
    // An own value under a server name (from an older server) is never sent.
    r.settings = {{QStringLiteral("V:COLOUR"), QByteArray::fromHex("0305000000")},
                  {QStringLiteral("FUNC"), QByteArray::fromHex("ffffffff")},
                  {QStringLiteral("EMPTY"), QByteArray()}};
    ASSERT_TRUE(store->save(r, nullptr));
    // alice's own server value for FUNC, 40000000, is what she receives, not this default of
    // c1010000.
    server.setDefault({QStringLiteral("FUNC"), QByteArray::fromHex("c1010000")});
    server.setDefault({QStringLiteral("REC"), QByteArray::fromHex("01000000")});

    FakeLink alice(aliceId, QStringLiteral("alice"));
    const LoginData d = logOn(alice);
    EXPECT_EQ(d.userId, aliceId);
    EXPECT_EQ(d.username, QStringLiteral("Alice"));  // as the account was made
    EXPECT_EQ(d.firstName, QStringLiteral("Ana"));
    EXPECT_EQ(d.lastName, QStringLiteral("Lopez"));
    EXPECT_EQ(d.email, QStringLiteral("ana@example.org"));
    // Server names come first: FUNC and REC from the defaults, with alice's FUNC value. Her own
    // settings follow, minus her own FUNC. An own entry with an empty value is still sent.
    EXPECT_EQ(names(d.settings), (QStringList{QStringLiteral("FUNC"), QStringLiteral("REC"), QStringLiteral("V:COLOUR"),
                                              QStringLiteral("EMPTY")}));
    EXPECT_EQ(d.settings[0].value.toHex(), QByteArray("40000000"));
    EXPECT_TRUE(d.settings[3].value.isEmpty());

    // A user the server knows nothing more of still gets login data.
    FakeLink bob(bobId, QStringLiteral("bob"));
    const LoginData b = logOn(bob);
    EXPECT_EQ(b.userId, bobId);
    EXPECT_TRUE(b.firstName.isEmpty());
    // With no record of his own, bob receives only the two defaults.
    EXPECT_EQ(names(b.settings), (QStringList{QStringLiteral("FUNC"), QStringLiteral("REC")}));
}

TEST_F(ServerCommands, UsersKeepTheirOwnSettingsButCannotChangeTheServers) {
    UserRecord r = store->record(aliceId);
    r.serverSettings = {{QStringLiteral("LIMIT"), QByteArray::fromHex("05000000")}};
    ASSERT_TRUE(store->save(r, nullptr));
    server.setDefault({QStringLiteral("QUOTA"), QByteArray::fromHex("01000000")});
    FakeLink alice(aliceId, QStringLiteral("alice"));
    logOn(alice);

    command(alice, Cmd::CmdSaveSetting, SettingParams::save(QStringLiteral("V:COLOUR"), QByteArray::fromHex("0305")));
    // The lowercase msnenabl is stored as MSNENABL.
    command(alice, Cmd::CmdSaveSetting, SettingParams::save(QStringLiteral("msnenabl"), QByteArray::fromHex("01")));
    command(alice, Cmd::CmdSaveSetting, SettingParams::save(QStringLiteral("V:COLOUR"), QByteArray::fromHex("0307")));
    // None of these is stored. FUNC and REC are refused even though neither is a default or in
    // alice's record here. LIMIT is in her serverSettings, and Quota matches the QUOTA default
    // regardless of case.
    for (const char* name : {"FUNC", "func", "REC", "LIMIT", "Quota"})
        command(alice, Cmd::CmdSaveSetting, SettingParams::save(QString::fromUtf8(name), QByteArray::fromHex("ffffffff")));
    const QList<SettingEntry> own = storedSettings(aliceId);
    EXPECT_EQ(names(own), (QStringList{QStringLiteral("V:COLOUR"), QStringLiteral("MSNENABL")}));
    EXPECT_EQ(own[0].value.toHex(), QByteArray("0307"));  // changed in its place

    // The list removes server names, a name in lowercase and an unknown name. Only V:COLOUR is
    // actually removed, and LIMIT stays in serverSettings.
    for (const char* name : {"LIMIT", "rec", "QUOTA", "V:COLOUR", "NOSUCH"})
        command(alice, Cmd::CmdRemoveSetting, SettingParams::remove(QString::fromUtf8(name)));
    EXPECT_EQ(names(storedSettings(aliceId)), QStringList{QStringLiteral("MSNENABL")});
    EXPECT_EQ(store->record(aliceId).serverSettings.size(), 1);

    EXPECT_TRUE(alice.take().isEmpty());  // settings commands get no answer

    // What the user sees at the next login.
    FakeLink again(aliceId, QStringLiteral("alice"));
    const LoginData d = logOn(again);
    // At the next login LIMIT and the QUOTA default come first, then MSNENABL. LIMIT keeps
    // 05000000 despite the ffffffff save.
    EXPECT_EQ(names(d.settings), (QStringList{QStringLiteral("LIMIT"), QStringLiteral("QUOTA"), QStringLiteral("MSNENABL")}));
    EXPECT_EQ(d.settings[0].value.toHex(), QByteArray("05000000"));
}

TEST_F(ServerCommands, MalformedOrForeignPacketsChangeNothing) {
    FakeLink alice(aliceId, QStringLiteral("alice"));
    logOn(alice);
    const QByteArray good = SettingParams::save(QStringLiteral("V:A"), QByteArray("x"));
    QByteArray negative = good;
    negative[4] = char(0xFF);  // the 16-bit length -1 ("V:A", zero byte, then the length)
    negative[5] = char(0xFF);
    // Each packet breaks one rule: too short, missing or truncated params, a bad length, a bad
    // name length, another user's id, or an unknown command. None of them may store a setting,
    // draw an answer or end the session.
    const struct {
        const char* what;
        QByteArray packet;
    } cases[] = {
        {"shorter than a header", QByteArray::fromHex("e90300")},
        {"save without parameters", CommandPacket::build(aliceId, Cmd::CmdSaveSetting)},
        {"value cut short", CommandPacket::build(aliceId, Cmd::CmdSaveSetting, good.left(good.size() - 1))},
        {"negative length", CommandPacket::build(aliceId, Cmd::CmdSaveSetting, negative)},
        {"name of 11 characters",
         CommandPacket::build(aliceId, Cmd::CmdSaveSetting, SettingParams::save(QStringLiteral("V:ABCDEFGHI"), "x"))},
        {"empty name", CommandPacket::build(aliceId, Cmd::CmdSaveSetting, SettingParams::save(QString(), "x"))},
        {"another user's id", CommandPacket::build(bobId, Cmd::CmdSaveSetting, good)},
        {"status cut short", CommandPacket::build(aliceId, Cmd::CmdSetStatus, QByteArray(3, '\1'))},
        {"log record cut short", CommandPacket::build(aliceId, Cmd::CmdSaveToLog, QByteArray(5, '\1'))},
        {"unknown command", CommandPacket::build(aliceId, 4321, good)},
    };
    // The raw bytes go straight to packetReceived, bypassing the command helper, so the damaged
    // packets reach the handler unchanged.
    for (const auto& c : cases) handler->packetReceived(alice, c.packet);
    EXPECT_TRUE(storedSettings(aliceId).isEmpty());
    EXPECT_TRUE(alice.take().isEmpty());
    EXPECT_EQ(alice.ended, 0);
    // The session goes on.
    command(alice, Cmd::CmdSaveSetting, good);
    EXPECT_EQ(names(storedSettings(aliceId)), QStringList{QStringLiteral("V:A")});
}

TEST_F(ServerCommands, StoresThatWouldOverflowTheLoginDataAreRefused) {
    FakeLink alice(aliceId, QStringLiteral("alice"));
    logOn(alice);
    // Two 20000-byte values together are too large for the login data, so the second save is
    // refused while the first one fits.
    const QByteArray big(20000, 'x');
    command(alice, Cmd::CmdSaveSetting, SettingParams::save(QStringLiteral("V:ONE"), big));
    command(alice, Cmd::CmdSaveSetting, SettingParams::save(QStringLiteral("V:TWO"), big));
    EXPECT_EQ(names(storedSettings(aliceId)), QStringList{QStringLiteral("V:ONE")});
    // Replacing the large value with another one of the same size still fits.
    command(alice, Cmd::CmdSaveSetting, SettingParams::save(QStringLiteral("V:ONE"), QByteArray(20000, 'y')));
    // A replacement is measured in place of the old value, not on top of it, so a value of equal
    // size still fits.
    EXPECT_EQ(storedSettings(aliceId).value(0).value.at(0), 'y');
    FakeLink again(aliceId, QStringLiteral("alice"));
    // The login data is still sent and still carries only V:ONE.
    EXPECT_EQ(logOn(again).settings.size(), 1);
}

TEST_F(ServerCommands, LoginDataThatCannotBeSentEndsTheSession) {
    // A record grown beyond one packet by hand.
    UserRecord r = store->record(aliceId);
    r.settings = {{QStringLiteral("V:ONE"), QByteArray(20000, 'x')}, {QStringLiteral("V:TWO"), QByteArray(20000, 'x')}};
    ASSERT_TRUE(store->save(r, nullptr));
    FakeLink alice(aliceId, QStringLiteral("alice"));
    // Login data too large for one packet is not sent at all; the session is ended once instead.
    handler->sessionStarted(alice);
    EXPECT_TRUE(alice.take().isEmpty());
    EXPECT_EQ(alice.ended, 1);
}

TEST_F(ServerCommands, StatusNoticesReachTheUsersWhoListTheUser) {
    // bob watches alice and carl watches bob. alice logs on last, so bob and carl are already
    // present when her status changes.
    lists(bobId, aliceId);
    lists(carlId, bobId);
    FakeLink alice(aliceId, QStringLiteral("alice")), bob(bobId, QStringLiteral("bob")), carl(carlId, QStringLiteral("carl"));
    logOn(bob);
    logOn(carl);
    logOn(alice);
    using Notices = QList<QPair<qint32, qint16>>;

    // Each step pairs what alice announces with what bob is told. A change that leaves her shown
    // status the same sends nothing. 13 is shown as 0, so going from 13 to 0 is no change for bob.
    const struct {
        qint16 announced;
        Notices bobSees;
    } steps[] = {
        {1, {{aliceId, 1}}},
        {1, {}},               // nothing changed for bob
        {9, {{aliceId, 9}}},
        {13, {{aliceId, 0}}},  // invisible shows as offline
        {0, {}},
        {5, {{aliceId, 5}}},
    };
    for (const auto& s : steps) {
        status(alice, s.announced);
        EXPECT_EQ(bob.statusNotices(), s.bobSees) << "after " << s.announced;
        // carl does not list alice, and alice is not told of her own change.
        EXPECT_TRUE(carl.take().isEmpty());
        EXPECT_TRUE(alice.take().isEmpty());
    }
    // The presence keeps the last shown status, 5.
    EXPECT_EQ(handler->presence().shownStatusOf(aliceId), 5);

    // Carl lists bob: bob's own changes reach carl, not alice.
    status(bob, 1);
    EXPECT_EQ(carl.statusNotices(), (Notices{{bobId, 1}}));
    EXPECT_TRUE(alice.take().isEmpty());

    // A watcher who is not logged on hears nothing; a session that ends shows offline.
    handler->sessionEnded(carl);
    status(bob, 9);
    handler->sessionEnded(alice);
    EXPECT_EQ(bob.statusNotices(), (Notices{{aliceId, 0}}));
    EXPECT_EQ(handler->presence().shownStatusOf(aliceId), 0);
}

TEST_F(ServerCommands, ASecondLogonEndsTheFirstWithADuplicatedLoginNotice) {
    lists(bobId, aliceId);
    // second shares alice's id under a name in a different case.
    FakeLink bob(bobId, QStringLiteral("bob")), first(aliceId, QStringLiteral("alice")),
        second(aliceId, QStringLiteral("ALICE"));
    logOn(bob);
    logOn(first);
    status(first, 1);
    bob.take();

    // The new login gets its data, while the old link gets one empty CmdDuplicatedLogin packet and
    // is ended. The new link stays up.
    EXPECT_EQ(logOn(second).userId, aliceId);
    const QList<CommandPacket> toFirst = first.take();
    ASSERT_EQ(toFirst.size(), 1);
    EXPECT_EQ(toFirst[0].command, Cmd::CmdDuplicatedLogin);
    EXPECT_EQ(toFirst[0].userId, aliceId);
    EXPECT_TRUE(toFirst[0].params.isEmpty());
    EXPECT_EQ(first.ended, 1);
    EXPECT_EQ(second.ended, 0);

    // The ended session neither speaks for the user nor takes the user offline.
    status(first, 9);
    handler->sessionEnded(first);
    EXPECT_TRUE(bob.take().isEmpty());
    EXPECT_EQ(handler->presence().sessionOf(aliceId), &second);
    EXPECT_EQ(handler->presence().shownStatusOf(aliceId), 1);
    status(second, 5);
    EXPECT_EQ(bob.statusNotices(), (QList<QPair<qint32, qint16>>{{aliceId, 5}}));
}

TEST_F(ServerCommands, ConversationRecordsAreKeptWhileTheServerAsksForThem) {
    FakeLink alice(aliceId, QStringLiteral("alice"));
    logOn(alice);
    LogRecord r;
    r.kind = 101;
    r.contactId = bobId;
    r.username = QStringLiteral("bob");
    r.what = QStringLiteral("Message Sent");
    r.text = QStringLiteral("hi\nthere");
    r.direction = 1;
    // With no REC among alice's server settings, the record is dropped and no log file is created.
    command(alice, Cmd::CmdSaveToLog, r.build());
    EXPECT_FALSE(QFile::exists(log->pathOf(aliceId)));

    UserRecord rec = store->record(aliceId);
    // REC=1 as a per-user server setting turns recording on. The handler shares this store, so the
    // change takes effect without a new login.
    rec.serverSettings = {{QStringLiteral("REC"), QByteArray::fromHex("01000000")}};
    ASSERT_TRUE(store->save(rec, nullptr));
    command(alice, Cmd::CmdSaveToLog, r.build());
    const QString text = QString::fromUtf8(fileBytes(log->pathOf(aliceId)));
    // Each record is one tab-separated line. After a leading field the test does not pin come the
    // kind 101, bob's id 1002, his name, the action and the text with its newline written as \n,
    // then the direction 1.
    EXPECT_TRUE(text.endsWith(QStringLiteral("\t101\t1002\tbob\tMessage Sent\thi\\nthere\t1\n"))) << text.toStdString();
    // The first save, made before recording was on, left nothing behind, so there is exactly one
    // line.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(alice.take().isEmpty());
}

TEST_F(ServerCommands, ProfileSavesAnswerWithTheirResult) {
    FakeLink alice(aliceId, QStringLiteral("alice"));
    logOn(alice);
    ProfileParams p;
    p.firstName = QStringLiteral("Ana");
    p.lastName = QStringLiteral("Lopez");
    p.email = QStringLiteral("ana@example.org");
    p.loginPassword = QStringLiteral("pw");
    p.currentPassword = QStringLiteral("pw");
    p.requireAuthorization = true;
    // currentPassword matches loginPassword, so the password stays pw. The save succeeds and
    // requireAuthorization reaches the stored profile.
    EXPECT_EQ(profileResult(alice, p.build()), SessionCommandHandler::kProfileSaved);
    UserStore reread(data);
    ASSERT_TRUE(reread.load(nullptr));
    EXPECT_EQ(reread.record(aliceId).profile,
              (UserProfile{QStringLiteral("Ana"), QStringLiteral("Lopez"), QStringLiteral("ana@example.org"), true}));

    // A new password needs the one it replaces.
    ProfileParams wrongOld = p;
    wrongOld.loginPassword = QStringLiteral("guess");
    wrongOld.currentPassword = QStringLiteral("mine now");
    wrongOld.firstName = QStringLiteral("Eve");
    ProfileParams emptyNew = p;
    emptyNew.currentPassword = QString();
    // wrongOld must change nothing, not even the first name Eve. An empty new password, truncated
    // params and absent params are all answered with kProfileRefused.
    const struct {
        const char* what;
        QByteArray params;
        qint16 result;
    } refused[] = {
        {"wrong old password", wrongOld.build(), SessionCommandHandler::kProfileWrongPassword},
        {"empty new password", emptyNew.build(), SessionCommandHandler::kProfileRefused},
        {"cut short", p.build().left(20), SessionCommandHandler::kProfileRefused},
        {"no parameters", QByteArray(), SessionCommandHandler::kProfileRefused},
    };
    for (const auto& c : refused) EXPECT_EQ(profileResult(alice, c.params), c.result) << c.what;
    // None of the refused saves changed the profile or the password.
    EXPECT_EQ(store->record(aliceId).profile.firstName, QStringLiteral("Ana"));
    EXPECT_EQ(accounts->check(QStringLiteral("alice"), QStringLiteral("pw")), Accounts::Check::Accepted);

    ProfileParams change = p;
    // currentPassword carries the new password, and loginPassword must still hold the old one.
    change.currentPassword = QStringLiteral("new pw");
    EXPECT_EQ(profileResult(alice, change.build()), SessionCommandHandler::kProfileSaved);
    EXPECT_EQ(accounts->check(QStringLiteral("alice"), QStringLiteral("new pw")), Accounts::Check::Accepted);
    EXPECT_EQ(accounts->check(QStringLiteral("alice"), QStringLiteral("pw")), Accounts::Check::WrongPassword);
}

TEST_F(ServerCommands, TheContactListHoldsTheListedUsersWithTheStatusTheyShow) {
    lists(bobId, aliceId);
    // 4242 names no account, and the reply leaves it out.
    lists(bobId, 4242);  // an account that is gone
    lists(bobId, carlId);
    UserRecord carlRecord = store->record(carlId);
    // This first name contains "|", the separator of a contact record.
    carlRecord.profile = UserProfile{QStringLiteral("Carl|os"), QStringLiteral("Diaz"), QStringLiteral("c@example.org"), false};
    ASSERT_TRUE(store->save(carlRecord, nullptr));
    FakeLink alice(aliceId, QStringLiteral("alice")), bob(bobId, QStringLiteral("bob"));
    logOn(alice);
    // alice is invisible before bob asks, so she must be listed with status 0.
    status(alice, 13);
    logOn(bob);

    // The reply is a root folder item under parent 0, then the listed contacts under that folder,
    // then an empty completed packet.
    command(bob, Cmd::CmdRequestContactList, ContactListParams::requestList());
    const QList<CommandPacket> sent = bob.take();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].command, Cmd::CmdContactListItems);
    const ContactListParams root = ContactListParams::parse(sent[0].params);
    EXPECT_EQ(root.parentId, 0);
    EXPECT_EQ(root.items, (QList<ContactListItem>{{ContactListParams::kFolder, ContactListReply::kRootFolderId, QString()}}));

    EXPECT_EQ(sent[1].command, Cmd::CmdContactListItems);
    const ContactListParams listed = ContactListParams::parse(sent[1].params);
    EXPECT_EQ(listed.parentId, ContactListReply::kRootFolderId);
    ASSERT_EQ(listed.items.size(), 2);
    EXPECT_EQ(listed.items[0].type, ContactListParams::kPrivateContact);
    EXPECT_EQ(listed.items[0].id, aliceId);
    // Invisible alice is listed offline; carl's "|" cannot split his record.
    EXPECT_EQ(listed.items[0].text, QStringLiteral("Alice|Alice||||0|11|0"));
    EXPECT_EQ(listed.items[1].id, carlId);
    // ContactRecord::fields splits the text back into eight fields, with carl's "|" now "-".
    EXPECT_EQ(ContactRecord::fields(listed.items[1].text),
              (QStringList{QStringLiteral("carl"), QStringLiteral("carl"), QStringLiteral("Carl-os"), QStringLiteral("Diaz"),
                           QStringLiteral("c@example.org"), QStringLiteral("0"), QStringLiteral("11"), QStringLiteral("0")}));

    EXPECT_EQ(sent[2].command, Cmd::CmdContactListCompleted);
    EXPECT_TRUE(sent[2].params.isEmpty());
    // The client's receipt needs no answer.
    command(bob, Cmd::CmdContactListReceived, QByteArray());
    EXPECT_TRUE(bob.take().isEmpty());
}

// 400 contacts with 100-character first names cannot fit in one packet, so itemPackets must split
// them into batches.
TEST(ContactListReply, ALongListTakesSeveralPacketsThatEachFit) {
    QList<ContactListReply::Contact> contacts;
    for (int i = 0; i < 400; ++i)
        contacts.append({1001 + i, QStringLiteral("user") + QString::number(i),
                         UserProfile{QString(100, QLatin1Char('f')), QString(), QString(), false}, 1});
    const QList<QByteArray> packets = ContactListReply::itemPackets(contacts);
    ASSERT_GT(packets.size(), 2);
    QList<qint32> ids;
    // From packet 1 onward, each batch must fit the one-packet limit, sit under the root folder
    // and have a count equal to its items.
    for (int p = 1; p < packets.size(); ++p) {
        EXPECT_TRUE(LoginDataBuilder::fitsOnePacket(int(packets[p].size()))) << p;
        const ContactListParams batch = ContactListParams::parse(packets[p]);
        EXPECT_EQ(batch.parentId, ContactListReply::kRootFolderId);
        EXPECT_EQ(batch.count, batch.items.size());
        for (const ContactListItem& item : batch.items) ids.append(item.id);
    }
    ASSERT_EQ(ids.size(), 400);
    // The ids come back complete and in the given order, with no contact lost or repeated across
    // batches.
    for (int i = 0; i < 400; ++i) EXPECT_EQ(ids[i], 1001 + i);
}

TEST_F(ServerCommands, LogonMessagesFollowTheLoginDataOfTheirUsers) {
    // Three messages are set: one for every user, a URL for ALICE that matches alice regardless of
    // case, and bob's message with two buttons, the second of which has an empty URL.
    handler->setLogonMessages({*LogonMessage::parseMessage(QStringLiteral("*:Welcome|Hello: all"), nullptr),
                               *LogonMessage::parseUrl(QStringLiteral("ALICE:http://example.org/news"), nullptr),
                               *LogonMessage::parseMessage(QStringLiteral("bob:Notice|Read|Open|http://a|Later|"), nullptr)});
    FakeLink alice(aliceId, QStringLiteral("alice")), bob(bobId, QStringLiteral("bob"));
    handler->sessionStarted(alice);
    handler->sessionStarted(bob);
    // Expects login data first, then formats each following server message as kind, title/message,
    // two buttons and url, so that a whole message compares as one string.
    const auto kindsAndTexts = [](FakeLink& link) {
        QStringList out;
        const QList<CommandPacket> sent = link.take();
        EXPECT_EQ(sent.value(0).command, Cmd::CmdLoginData);
        for (int i = 1; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].command, Cmd::CmdServerMessage);
            const ServerMessageParams m = ServerMessageParams::parse(sent[i].params);
            out << QString::number(m.kind) + QLatin1Char(' ') + m.title + QLatin1Char('/') + m.message +
                       QLatin1Char('/') + m.buttonText[0] + QLatin1Char('>') + m.buttonUrl[0] + QLatin1Char('/') +
                       m.buttonText[1] + QLatin1Char('>') + m.buttonUrl[1] + QLatin1Char('/') + m.url;
        }
        return out;
    };
    // The messages follow the login data in the order they were set, each only for its own user:
    // 20 is plain, 22 is an address and 21 has buttons.
    EXPECT_EQ(kindsAndTexts(alice), (QStringList{QStringLiteral("20 Welcome/Hello: all/>/>/"),
                                                 QStringLiteral("22 //>/>/http://example.org/news")}));
    EXPECT_EQ(kindsAndTexts(bob), (QStringList{QStringLiteral("20 Welcome/Hello: all/>/>/"),
                                               QStringLiteral("21 Notice/Read/Open>http://a/Later>/")}));
}
