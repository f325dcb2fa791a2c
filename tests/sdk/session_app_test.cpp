// The session object against a scripted transport: logging on and registering,
// how each attempt ends, presence, release, and the send primitive.
#include "SessionFakes.h"

#include "sdk/gateway/IMIntegrationManager.h"
#include "sdk/model/IMContacts.h"
#include "sdk/codec/CreateData.h"
#include "sdk/codec/LoginRefusal.h"
#include "sdk/codec/StatusParams.h"

#include <QRegularExpression>

#include <functional>

namespace {

using namespace session_test;
using SessionCommands::CmdRequestContactList;
using SessionCommands::CmdSetStatus;

// Reads only the status field from the params of a CmdSetStatus packet.
qint16 statusSent(const QByteArray& params) { return StatusParams::parse(params).status; }

// The timeline mixes session events with transport calls. This keeps the entries marked "T:", with
// the mark removed.
QStringList transportCalls(const QStringList& timeline) {
    QStringList out;
    for (const QString& e : timeline)
        if (e.startsWith(QStringLiteral("T:"))) out << e.mid(2);
    return out;
}

class SessionApp : public SessionFixture {};

// A fresh session has its defaults and has made exactly one transport call.
TEST_F(SessionApp, NewSessionDefaults) {
    EXPECT_EQ(app->Build(), 1661);
    EXPECT_EQ(app->Version(), 99);
    EXPECT_EQ(app->LastError(), IMErrorCode_OK);
    EXPECT_EQ(app->LastErrorMsg(), QStringLiteral("OK"));
    EXPECT_EQ(app->ServerAddress(), QString::fromLatin1(IMApp::kDefaultServerHost));
    EXPECT_EQ(app->UserId(), 0);
    EXPECT_EQ(app->GetStatus(), IMUserStatusOffline);
    // The transport got the library's folder for its key file.
    EXPECT_EQ(transportCalls(timeline), QStringList{QStringLiteral("SetNetPath:") + folder});

    // Both reads need a logged-on session and fail the same way while offline.
    for (const auto& read : {std::function<void()>([&] { app->Settings(); }),
                             std::function<void()>([&] { app->ConnectedUserProfile(); })}) {
        const auto e = failureOf(read);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->number(), IMErrorCode_NotConnected);
        EXPECT_EQ(e->description(), QStringLiteral("Operation invalid when user is offline"));
    }
    const auto e = failureOf([&] { app->Settings(); });
    // The error's source names the procedure together with its property access, and ends with a
    // fixed suffix after the closing parenthesis.
    EXPECT_TRUE(e->source().startsWith(QStringLiteral("IMApp.Settings(Get)("))) << e->source().toStdString();
    EXPECT_TRUE(e->source().endsWith(QStringLiteral("):Kelmora")));
    // The failing call also updates LastErrorMsg.
    EXPECT_EQ(app->LastErrorMsg(), QStringLiteral("Operation invalid when user is offline"));
}

// With the network check forced to pass, Connect hands the transport the nick, password, default
// hosts and the build as the application version. The create data is the single byte 4, and the
// status is set at once, but the session is not active yet.
TEST_F(SessionApp, ConnectHandsTheTransportItsSettingsAndTheLogonBlock) {
    WinInetOverrideScope online(true);
    app->setBuild(1700);
    app->Connect(QStringLiteral("pedro"), QStringLiteral("secret"));
    ASSERT_EQ(server().logins.size(), 1);
    const LoginCall& call = server().logins[0];
    EXPECT_EQ(call.nick, QStringLiteral("pedro"));
    EXPECT_EQ(call.pass, QStringLiteral("secret"));
    EXPECT_EQ(call.host, QString::fromLatin1(IMApp::kDefaultServerHost));
    EXPECT_EQ(call.backupDomain, QString::fromLatin1(IMApp::kDefaultBackupDomain));
    EXPECT_EQ(call.appVersion, 1700);
    EXPECT_EQ(call.connMode, 2);
    EXPECT_EQ(call.createData, QByteArray(1, char(4)));
    EXPECT_TRUE(debug.contains(QStringLiteral("LP Login")));
    EXPECT_TRUE(transportCalls(timeline).contains(QStringLiteral("TCPPORT:12890")));
    EXPECT_TRUE(transportCalls(timeline).contains(QStringLiteral("FirewallTimeout:30")));
    EXPECT_EQ(app->GetStatus(), IMUserStatusOnline);
    EXPECT_FALSE(app->SessionActive());

    debug.clear();
    // Passing true as the fourth argument changes the create data byte to 5 and the trace from LP
    // to HP.
    app->Connect(QStringLiteral("pedro"), QStringLiteral("secret"), IMUserStatusBusy, true);
    EXPECT_EQ(server().logins.last().createData, QByteArray(1, char(5)));
    EXPECT_TRUE(debug.contains(QStringLiteral("HP Login")));
    EXPECT_EQ(app->GetStatus(), IMUserStatusBusy);
}

TEST_F(SessionApp, ServerAddressBecomesEveryHostAndOnlyTheTcpHostsAreTrimmed) {
    // A blank address is refused with Invalid_Call and the default stays.
    const auto blank = failureOf([&] { app->setServerAddress(QStringLiteral("   ")); });
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->number(), IMErrorCode_Invalid_Call);
    EXPECT_TRUE(blank->source().startsWith(QStringLiteral("IMApp.ServerAddress(Let)(")));
    EXPECT_EQ(app->ServerAddress(), QString::fromLatin1(IMApp::kDefaultServerHost));

    // The address is stored with its spaces, and the login call gets it untouched; only the TCP
    // server settings receive the trimmed host.
    app->setServerAddress(QStringLiteral("  im.example.org "));
    EXPECT_EQ(app->ServerAddress(), QStringLiteral("  im.example.org "));
    WinInetOverrideScope online(true);
    app->Connect(QStringLiteral("pedro"), QStringLiteral("secret"));
    EXPECT_TRUE(transportCalls(timeline).contains(QStringLiteral("TCPSERVER:[im.example.org]")));
    EXPECT_TRUE(transportCalls(timeline).contains(QStringLiteral("TCPBACKUPSERVER:[im.example.org]")));
    EXPECT_EQ(server().logins[0].host, QStringLiteral("  im.example.org "));
    EXPECT_EQ(server().logins[0].backupDomain, QStringLiteral("  im.example.org "));
}

TEST_F(SessionApp, LogonAnnouncesTheStatusThenConnectedThenAsksForTheList) {
    WinInetOverrideScope online(true);
    app->Connect(QStringLiteral("pedro"), QStringLiteral("secret"), IMUserStatusBusy);
    // Accepting the login sets the user id and takes the web server's host from the address,
    // without its scheme. No event is raised, and the session waits for the login data.
    server().acceptLogin(kUserId, QStringLiteral("http://localhost"));
    EXPECT_EQ(app->UserId(), kUserId);
    EXPECT_EQ(app->WebServer(), QStringLiteral("localhost"));
    EXPECT_EQ(app->IntegrationManager()->sWebSolver, QStringLiteral("localhost"));
    EXPECT_FALSE(app->SessionActive()) << "logged on only once the login data arrived";
    EXPECT_TRUE(events().isEmpty());

    timeline.clear();
    server().deliver(packet(SessionCommands::CmdLoginData, loginData().build()));
    EXPECT_EQ(transportCalls(timeline).filter(QStringLiteral("Send:")).size(), 2);
    const QStringList order = timeline.filter(QRegularExpression(QStringLiteral("^(T:Send:|Connected)")));
    // Once the login data arrives, the status (1021) goes out before Connected is raised, and the
    // list request (1020) after it. The list request carries four zero bytes.
    EXPECT_EQ(order, (QStringList{QStringLiteral("T:Send:1021"), QStringLiteral("Connected"), QStringLiteral("T:Send:1020")}));
    EXPECT_EQ(statusSent(server().paramsOf(CmdSetStatus).last()), IMUserStatusBusy);
    EXPECT_EQ(server().paramsOf(CmdRequestContactList).last(), QByteArray(4, '\0'));
    EXPECT_TRUE(app->SessionActive());
    EXPECT_EQ(app->ConnectedUserProfile()->Username(), QStringLiteral("pedro"));
    EXPECT_EQ(app->ConnectedUserProfile()->ID(), kUserId);
    EXPECT_EQ(app->ConnectedUserProfile()->Password(), QStringLiteral("secret"));
    EXPECT_EQ(app->Settings()->Count(), 0);
    // Every packet carries the id the login gave.
    for (const QByteArray& sent : server().sent) EXPECT_EQ(CommandPacket::parse(sent).userId, kUserId);
    // The web server's address arrives through the manager's lookup.
    EXPECT_TRUE(testing_support::waitUntil([&] { return app->WebServerIP() == 0x0100007Fu; }));
}

// Each send traces "Snd: command - index. Time:n". The goldens fix the index for each call, and
// the third argument of SendCommand changes both the index and the size of the packet.
TEST_F(SessionApp, SendTraceNamesTheCommandAndTheLastIndex) {
    logOn();
    debug.clear();
    app->SetStatus(IMUserStatusBusy);
    app->SendCommand(SessionCommands::CmdContactListReceived, {});
    app->SendCommand(100, QByteArray(10, 'x'), 3);
    ASSERT_EQ(debug.size(), 3);
    const QRegularExpression pattern(QStringLiteral("^Snd: (\\d+) - (\\d+)\\. Time:\\d+$"));
    const char* expected[][2] = {{"1021", "13"}, {"1046", "5"}, {"100", "8"}};
    for (int i = 0; i < 3; ++i) {
        const auto m = pattern.match(debug[i]);
        ASSERT_TRUE(m.hasMatch()) << debug[i].toStdString();
        EXPECT_EQ(m.captured(1), QLatin1String(expected[i][0]));
        EXPECT_EQ(m.captured(2), QLatin1String(expected[i][1]));
    }
    EXPECT_EQ(server().sent.last().size(), 9);
}

TEST_F(SessionApp, BeforeTheFirstLoginPacketsCarryUserIdZero) {
    // Before any login the packet's user id is 0.
    app->SendCommand(1046, {});
    EXPECT_EQ(CommandPacket::parse(server().sent.last()).userId, 0);
}

TEST_F(SessionApp, RefusalCodesEndTheAttemptWithTheirReason) {
    // Pads the reply with zero bytes to a multiple of 8. A 1-byte code with a 5-byte rest is 6
    // bytes and gets 2 zeros, while a reply already a multiple of 8 gets none, through the outer %
    // 8.
    const auto reply = [](quint8 code, const QByteArray& rest) {
        QByteArray r = QByteArray(1, char(code)) + rest;
        r.append(QByteArray((8 - r.size() % 8) % 8, '\0'));
        return r;
    };
    const struct {
        const char* name;
        QByteArray reply;
        const char* outcome;
    } cases[] = {
        {"refused with its text", reply(40, LoginRefusal::textRest(QStringLiteral("Your username and/or password is incorrect"))),
         "ConnectionFailed:1:Your username and/or password is incorrect"},
        {"account refused", reply(255, LoginRefusal::textRest(QStringLiteral("closed"))), "ConnectionFailed:1:closed"},
        {"retry later", reply(50, LoginRefusal::retryRest(300)), "ConnectionFailed:4:300"},
        {"failed by the server", reply(42, LoginRefusal::textRest(QStringLiteral("busy"))), "ConnectionFailed:1000:busy"},
        // A code without a listed meaning still ends the attempt.
        {"unlisted code", reply(20, {}), "ConnectionFailed:1000:"},
        {"retry value missing", QByteArray(1, char(50)), "ConnectionFailed:4:0"},
        {"text missing", QByteArray(1, char(10)), "ConnectionFailed:1:"},
    };
    WinInetOverrideScope online(true);
    // Codes 40, 255 and 10 fail with reason 1 and the refusal's text, and 50 with reason 4 and the
    // retry seconds. Code 42 and any unlisted code give 1000, and a missing retry value or text
    // reads as 0 or empty.
    for (const auto& c : cases) {
        app->Connect(QStringLiteral("pedro"), QStringLiteral("secret"));
        timeline.clear();
        debug.clear();
        server().refuse(c.reply);
        EXPECT_EQ(events(), QStringList{QString::fromLatin1(c.outcome)}) << c.name;
        // Cleaned up before the event.
        ASSERT_FALSE(timeline.isEmpty()) << c.name;
        // Clean-up comes first: PostLogout precedes the event, and the status returns to offline.
        EXPECT_EQ(timeline.first(), QStringLiteral("T:PostLogout")) << c.name;
        EXPECT_TRUE(debug.contains(QStringLiteral("LoginCmd ") + QString::number(quint8(c.reply[0])))) << c.name;
        EXPECT_EQ(app->GetStatus(), IMUserStatusOffline) << c.name;
        EXPECT_FALSE(app->SessionActive()) << c.name;
    }
    // A reply without even a code is reported and changes nothing: no event, no clean-up.
    app->Connect(QStringLiteral("pedro"), QStringLiteral("secret"));
    timeline.clear();
    server().refuse(QByteArray());
    EXPECT_TRUE(events().isEmpty()) << events().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(timeline.contains(QStringLiteral("T:PostLogout")));
    // The status set by Connect is still online, since the empty reply changed nothing.
    EXPECT_EQ(app->GetStatus(), IMUserStatusOnline);
    // The short replies were reported, and nothing else.
    const QString log = errorLog();
    // Three reports: the empty reply plus the two replies that stop after their code.
    EXPECT_EQ(log.count(QStringLiteral("Procedure: \tIMApp.Server_LoginCmd\r\n")), 3) << log.toStdString();
}

TEST_F(SessionApp, NoAnswerGivesNetworkErrorBeforeTheCleanUp) {
    WinInetOverrideScope online(true);
    app->Connect(QStringLiteral("pedro"), QStringLiteral("secret"));
    timeline.clear();
    // With no answer at all, the failure event (reason 2) comes before the clean-up, the reverse
    // of a refusal.
    server().fail();
    EXPECT_EQ(timeline, (QStringList{QStringLiteral("ConnectionFailed:2:"), QStringLiteral("T:PostLogout")}));
}

TEST_F(SessionApp, LostConnectionCleansUpThenTellsAndKeepsTheUserId) {
    logOn();
    timeline.clear();
    // A lost connection cleans up first and then raises reason 1000. The user id and login name
    // are kept, while the manager and the contacts are dropped.
    server().lose();
    EXPECT_EQ(timeline, (QStringList{QStringLiteral("T:PostLogout"), QStringLiteral("ConnectionLost:1000")}));
    EXPECT_FALSE(app->SessionActive());
    EXPECT_EQ(app->UserId(), kUserId);
    EXPECT_EQ(app->LoginName(), QStringLiteral("pedro"));
    EXPECT_FALSE(app->IntegrationManager());
    EXPECT_EQ(app->AllContactsStore()->Count(), 0);
}

TEST_F(SessionApp, DuplicatedLoginEndsTheSessionWithItsReason) {
    logOn();
    timeline.clear();
    // A duplicated login ends the session with reason 3, and afterwards the session reads as
    // offline.
    server().deliver(packet(SessionCommands::CmdDuplicatedLogin));
    EXPECT_EQ(timeline, (QStringList{QStringLiteral("T:PostLogout"), QStringLiteral("ConnectionLost:3")}));
    EXPECT_FALSE(app->SessionActive());
    EXPECT_EQ(failureOf([&] { app->Settings(); })->number(), IMErrorCode_NotConnected);
}

TEST_F(SessionApp, TransportTracesAreRaisedWithTheirPrefix) {
    server().trace(QStringLiteral("(0) Security: Init Session"));
    EXPECT_EQ(debug, QStringList{QStringLiteral("Server: (0) Security: Init Session")});
}

// Busy goes out as status 9 along with the local address. Going offline sends status 0 first, then
// logs out without an event and replaces the contacts store with a new object.
TEST_F(SessionApp, StatusChangesAreAnnouncedAndOfflineEndsTheSession) {
    logOn();
    app->SetStatus(IMUserStatusBusy);
    EXPECT_EQ(statusSent(server().paramsOf(CmdSetStatus).last()), 9);
    EXPECT_EQ(StatusParams::parse(server().paramsOf(CmdSetStatus).last()).localIP, 0x0A00A8C0u);
    EXPECT_EQ(app->GetStatus(), IMUserStatusBusy);
    EXPECT_TRUE(app->SessionActive());

    const std::shared_ptr<IMContacts> before = app->AllContactsStore();
    timeline.clear();
    app->SetStatus(IMUserStatusOffline);
    EXPECT_EQ(transportCalls(timeline).first(), QStringLiteral("Send:1021"));
    EXPECT_EQ(statusSent(server().paramsOf(CmdSetStatus).last()), 0);
    EXPECT_TRUE(transportCalls(timeline).contains(QStringLiteral("PostLogout")));
    EXPECT_TRUE(events().isEmpty()) << "no event for a logoff of one's own";
    EXPECT_FALSE(app->SessionActive());
    EXPECT_FALSE(app->ContactListComplete());
    EXPECT_EQ(app->GetStatus(), IMUserStatusOffline);
    EXPECT_NE(app->AllContactsStore(), before);
}

TEST_F(SessionApp, StatusRequestsThatCannotBeMet) {
    // Not logged on.
    const auto offline = failureOf([&] { app->SetStatus(IMUserStatusOnline); });
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->number(), IMErrorCode_NotConnected);
    EXPECT_TRUE(offline->source().startsWith(QStringLiteral("IMApp.SetStatus(")));
    // No manager yet: the public networks cannot be asked.
    EXPECT_EQ(failureOf([&] { app->GetStatus(IMNetworkTypeMSN); })->number(), 91);
    EXPECT_EQ(failureOf([&] { app->GetStatus(IMNetworkTypeAll); })->number(), IMErrorCode_Invalid_Call);

    logOn();
    const int sentBefore = server().sent.size();
    // Setting a public network's status is refused once logged on, and reading it gives offline
    // while SMS follows the session.
    EXPECT_EQ(failureOf([&] { app->SetStatus(IMUserStatusOnline, IMNetworkTypeMSN); })->number(),
              IMErrorCode_Invalid_Call);
    EXPECT_EQ(app->GetStatus(IMNetworkTypeMSN), IMUserStatusOffline);
    EXPECT_EQ(app->GetStatus(IMNetworkTypeSMS), IMUserStatusOnline);
    // Outside the 16-bit range nothing is sent.
    EXPECT_EQ(failureOf([&] { app->SetStatus(IMUserStatus(70000)); })->number(), 6);
    EXPECT_EQ(server().sent.size(), sentBefore);
    EXPECT_TRUE(app->SessionActive());
}

TEST_F(SessionApp, OfflineForAllNetworksEndsLoggedOffWithoutAnError) {
    logOn();
    // Offline for all networks ends the session without throwing and sends status 0.
    app->SetStatus(IMUserStatusOffline, IMNetworkTypeAll);
    EXPECT_FALSE(app->SessionActive());
    EXPECT_EQ(statusSent(server().paramsOf(CmdSetStatus).last()), 0);
}

TEST_F(SessionApp, DisconnectWhileLoggedOnSendsOfflineBeforeTheLogout) {
    logOn();
    timeline.clear();
    // Disconnecting while logged on sends offline, then logs out, and keeps the same transport
    // object.
    app->Disconnect();
    const QStringList calls = transportCalls(timeline);
    ASSERT_GE(calls.size(), 2);
    EXPECT_EQ(calls[0], QStringLiteral("Send:1021"));
    EXPECT_EQ(calls[1], QStringLiteral("PostLogout"));
    EXPECT_EQ(transports.size(), 1) << "the transport is kept";
}

TEST_F(SessionApp, DisconnectDuringALogonAbandonsItForANewTransport) {
    WinInetOverrideScope online(true);
    app->Connect(QStringLiteral("pedro"), QStringLiteral("secret"));
    // QPointer observes the first transport, so its later deletion can be detected.
    QPointer<ScriptedTransport> old = transports.first();
    timeline.clear();
    // Disconnecting mid-logon replaces the transport. The new one gets SetNetPath again, and no
    // event is raised.
    app->Disconnect();
    ASSERT_EQ(transports.size(), 2);
    // The new object reads the key file from the library's folder as the first did.
    EXPECT_EQ(transportCalls(timeline), QStringList{QStringLiteral("SetNetPath:") + folder});
    EXPECT_TRUE(events().isEmpty());

    // The abandoned attempt no longer reaches the session.
    ASSERT_TRUE(old);
    old->acceptLogin(99);
    old->refuse(QByteArray(1, char(40)));
    EXPECT_EQ(app->UserId(), 0);
    EXPECT_TRUE(events().isEmpty());
    // It is dropped once control returns to the event loop.
    EXPECT_TRUE(testing_support::waitUntil([&] { return old.isNull(); }));
}

TEST_F(SessionApp, DisconnectFromInsideTheTransportsOwnEventIsSafe) {
    WinInetOverrideScope online(true);
    // Disconnect runs inside the transport's own refusal callback. The old object is not destroyed
    // there; it disappears only after waitUntil lets the event loop run.
    QObject::connect(app.get(), &IMApp::ConnectionFailed, app.get(), [this] { app->Disconnect(); });
    app->Connect(QStringLiteral("pedro"), QStringLiteral("secret"));
    server().refuse(QByteArray(1, char(10)));
    EXPECT_EQ(transports.size(), 2);
    EXPECT_TRUE(testing_support::waitUntil([&] { return transports.first().isNull(); }));
}

TEST_F(SessionApp, ReleasingALoggedOnSessionSendsOfflineFirst) {
    logOn();
    timeline.clear();
    // Destroying a logged-on session sends offline, then logs out.
    app.reset();
    const QStringList calls = transportCalls(timeline);
    ASSERT_GE(calls.size(), 2);
    EXPECT_EQ(calls[0], QStringLiteral("Send:1021"));
    EXPECT_EQ(calls[1], QStringLiteral("PostLogout"));
}

TEST_F(SessionApp, ConnectWithoutANetworkChangesNothingButTheLastError) {
    logOn();
    WinInetOverrideScope offline(false);
    const int sentBefore = server().sent.size();
    // Without a network Connect throws NetworkError and sets LastError, leaving the live session,
    // its sends and the login count untouched.
    const auto e = failureOf([&] { app->Connect(QStringLiteral("ana"), QStringLiteral("pw")); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number(), IMErrorCode_NetworkError);
    EXPECT_EQ(e->description(), QStringLiteral("Network Error"));
    EXPECT_TRUE(e->source().startsWith(QStringLiteral("IMApp.Connect(")));
    EXPECT_EQ(app->LastError(), IMErrorCode_NetworkError);
    EXPECT_TRUE(app->SessionActive());
    EXPECT_EQ(server().sent.size(), sentBefore);
    EXPECT_EQ(server().logins.size(), 1);
}

TEST_F(SessionApp, ConnectWithAnEmptyNameOrPasswordLeavesALiveSessionAlone) {
    logOn();
    const int sentBefore = server().sent.size();
    WinInetOverrideScope online(true);
    for (const auto& [user, password] : {std::pair{QString(), QStringLiteral("pw")}, std::pair{QStringLiteral("ana"), QString()}}) {
        // An empty name or password is refused as an invalid call before the live session is
        // touched.
        const auto e = failureOf([&] { app->Connect(user, password); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->number(), IMErrorCode_Invalid_Call);
        EXPECT_EQ(e->description(), QStringLiteral("Invalid Call"));
    }
    EXPECT_TRUE(app->SessionActive());
    EXPECT_EQ(app->LoginName(), QStringLiteral("pedro"));
    EXPECT_EQ(server().sent.size(), sentBefore);
}

TEST_F(SessionApp, AStatusBeyondSixteenBitsIsRefusedBeforeALiveSessionIsTouched) {
    // The status goes out in a 16-bit field once logged on; refused at once, it
    // cannot end in a logon that never announced a status.
    logOn();
    const int sentBefore = server().sent.size();
    WinInetOverrideScope online(true);
    const std::function<void()> calls[] = {
        [&] { app->Connect(QStringLiteral("ana"), QStringLiteral("pw"), IMUserStatus(70000)); },
        [&] { app->RegisterAndConnect(QStringLiteral("ana"), QStringLiteral("pw"), IMUserStatus(-40000)); },
    };
    for (const auto& call : calls) {
        const auto e = failureOf(call);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->number(), 6);
        EXPECT_EQ(e->description(), QStringLiteral("Overflow"));
    }
    EXPECT_TRUE(app->SessionActive());
    EXPECT_EQ(app->LoginName(), QStringLiteral("pedro"));
    EXPECT_EQ(server().sent.size(), sentBefore);
    EXPECT_EQ(server().logins.size(), 1);
    // The limits themselves are statuses like any other.
    app->Connect(QStringLiteral("ana"), QStringLiteral("pw"), IMUserStatus(32767));
    EXPECT_EQ(server().logins.size(), 2);
}

TEST_F(SessionApp, ConnectAgainWhileLoggedOnLogsOffFirst) {
    logOn();
    timeline.clear();
    WinInetOverrideScope online(true);
    // Connecting again while logged on first sends offline and logs out before the new login call,
    // and the login name switches to ana.
    app->Connect(QStringLiteral("ana"), QStringLiteral("pw"));
    const QStringList calls = transportCalls(timeline);
    EXPECT_EQ(calls.indexOf(QStringLiteral("Send:1021")), 0);
    EXPECT_LT(calls.indexOf(QStringLiteral("PostLogout")), calls.indexOf(QStringLiteral("Login5")));
    EXPECT_FALSE(app->SessionActive());
    EXPECT_EQ(app->LoginName(), QStringLiteral("ana"));
}

TEST_F(SessionApp, RegisterChecksTheAccountBeforeAnythingIsReset) {
    logOn();
    const struct {
        const char* user;
        const char* password;
    } refused[] = {
        {"ana maria", "pw"}, {"ana", "p w"}, {"", "pw"}, {"ana_maria", "pw"}, {"jos\u00e9", "pw"}, {"ana", ""},
    };
    // Spaces, underscores, non-ASCII letters, an empty name or an empty password are all refused
    // before the live session is reset. The empty name is refused here although the name check
    // below accepts it.
    for (const auto& c : refused) {
        const auto e = failureOf([&] {
            app->RegisterAndConnect(QString::fromUtf8(c.user), QString::fromUtf8(c.password));
        });
        ASSERT_TRUE(e) << c.user;
        EXPECT_EQ(e->number(), IMErrorCode_Invalid_Call) << c.user;
        EXPECT_TRUE(e->source().startsWith(QStringLiteral("IMApp.RegisterAndConnect("))) << c.user;
    }
    EXPECT_TRUE(app->SessionActive());
    EXPECT_EQ(app->LoginName(), QStringLiteral("pedro"));
    EXPECT_EQ(server().logins.size(), 1);
}

TEST_F(SessionApp, RegisterSendsTheAccountBlock) {
    // The first name is sent with "|" replaced by "-" and cut to 30 characters: "Ana|" plus 36 z
    // becomes "Ana-" plus 26 z. The requested status and the password are kept.
    app->RegisterAndConnect(QStringLiteral("AnaMaria42"), QStringLiteral("pw"), IMUserStatusNotAvailable,
                            QStringLiteral("Ana|") + QString(36, QLatin1Char('z')), QStringLiteral("Li"),
                            QStringLiteral("a@b"));
    ASSERT_EQ(server().logins.size(), 1);
    const CreateData block = CreateData::parse(*server().logins[0].createData);
    EXPECT_EQ(block.kind, CreateData::LoginKindNewAccount);
    EXPECT_EQ(block.firstName, QStringLiteral("Ana-") + QString(26, QLatin1Char('z')));
    EXPECT_EQ(block.username, QStringLiteral("AnaMaria42"));
    EXPECT_FALSE(block.requireAuthorization);
    EXPECT_EQ(app->GetStatus(), IMUserStatusNotAvailable);
    EXPECT_EQ(app->LoginPassword(), QStringLiteral("pw"));
}

// Only ASCII letters and digits pass, and the empty name counts as valid for this check.
TEST(SessionNames, OnlyAsciiLettersAndDigits) {
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"AnaMaria42", true}, {"", true},       {"ana_maria", false}, {"jos\u00e9", false},
        {"ana-", false},      {"a b", false},   {"\u00e9ana", false}, {"Z9", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IMApp::ValidarNombreUsuario(QString::fromUtf8(c.name)), c.valid) << c.name;
}

}  // namespace
