// The SDK's session object IMApp, with its real transport, against the server
// program over loopback, the fast clock running in both processes.
#include "ServerProcess.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "sdk/model/IMContact.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/IMSetting.h"
#include "sdk/model/IMSettings.h"
#include "sdk/model/IMUserProfile.h"
#include "sdk/model/WinInet.h"
#include "sdk/session/IMApp.h"
#include "sdk/session/SessionTransport.h"
#include "support/TestSupport.h"
#include "transport/TCPPacketMan.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>
#include <ostream>
#include <memory>
#include <optional>

using testing_support::ServerProcess;
using testing_support::waitUntil;

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Nominal milliseconds per real millisecond: the keep-alive's answer is the shortest
// time-out that must not run out while a session is on.
constexpr double kSpeed = testing_support::fastestSpeedFor(Pelorin::TCPPacketMan::kKeepAliveAnswerMs);
constexpr int kEventWaitMs = testing_support::failureLimitMs(kSpeed);  // a limit for failures only
// Longer than the transport's wait before its one reconnection (15 s) and its wait
// for the answer (30 s): whatever a dropped connection leads to has happened by then.
constexpr int kReconnectionOverMs = 60000;

// Shared by the Rig's two --user options and by Client::connect. Because restart keeps the stored
// accounts, a test that changes the password must log on with the new one afterwards.
const QString kPass = QStringLiteral("pw");

// One application: a session object and everything it raised.
struct Client {
    // Made by IMApp::create in the constructor. Every signal below uses this IMApp as its context
    // object, so the handlers are disconnected when it is destroyed, which is why the destructor
    // releases it before the lists the handlers write to.
    std::shared_ptr<IMApp> app;
    // The entries keep the order in which they were emitted. protocolLines and sawTrace read this
    // list, and the first test's order checks depend on it.
    QStringList trace;  // DebugMsg texts, and "[Event]" for the connection events
    // outcome counts any value above zero as an accepted logon. When the same Client logs on a
    // second time, this must first be set back to zero, or the wait would end on the old count.
    int connected = 0;
    // Each ConnectionLost adds one entry, so a test can check that a session ended exactly once
    // and for which reason.
    QList<IMErrorCode> lost;
    // Each ConnectionFailed adds one reason and description pair. The refused-logon test compares
    // both halves against its table.
    QList<QPair<IMErrorCode, QString>> failed;
    // Counts ContactListCompleted. MyContacts is read only after this is above zero.
    int listCompleted = 0;
    QStringList serverTexts;  // what ServerMessage, ServerMessageAdvanced and ServerURL carried
    // sawStatus looks for an exact pair. Tests clear the list before each step so that an equal
    // pair from an earlier step cannot end a later wait.
    QList<QPair<qint32, IMContactStatus>> statusChanges;  // contact id, new status

    // The key folder and the server address are set before any Connect. Each handler captures
    // this, so the Client must outlive every emission of the IMApp.
    explicit Client(ServerProcess& server) {
        app = IMApp::create();
        app->GetServer().SetNetPath(server.keyFolder());
        app->setServerAddress(server.address());
        IMApp* a = app.get();
        QObject::connect(a, &IMApp::DebugMsg, a, [this](const QString& t) { trace << t; });
        QObject::connect(a, &IMApp::Connected, a, [this] {
            ++connected;
            trace << QStringLiteral("[Connected]");
        });
        QObject::connect(a, &IMApp::ConnectionLost, a, [this](IMErrorCode reason) {
            lost << reason;
            trace << QStringLiteral("[ConnectionLost]");
        });
        QObject::connect(a, &IMApp::ConnectionFailed, a, [this](IMErrorCode reason, const QString& description) {
            failed << qMakePair(reason, description);
            trace << QStringLiteral("[ConnectionFailed]");
        });
        QObject::connect(a, &IMApp::ContactListCompleted, a, [this] { ++listCompleted; });
        // The title and the message are joined with '/'. For example, the option "*:Welcome|Hello
        // there" arrives here as "Welcome/Hello there".
        QObject::connect(a, &IMApp::ServerMessage, a, [this](const QString& title, const QString& message) {
            serverTexts << title + QLatin1Char('/') + message;
        });
        QObject::connect(a, &IMApp::ServerMessageAdvanced, a,
                         [this](const QString& title, const QString& message, const QString& text1, const QString& url1,
                                const QString& text2, const QString& url2, const QString&, const QString&) {
                             // The two last parameters are ignored. With no second button text or
                             // URL, the string ends in "/>", as the first test expects for the
                             // Update message.
                             serverTexts << title + QLatin1Char('/') + message + QLatin1Char('/') + text1 +
                                                QLatin1Char('>') + url1 + QLatin1Char('/') + text2 + QLatin1Char('>') +
                                                url2;
                         });
        QObject::connect(a, &IMApp::ServerURL, a, [this](const QString& url) { serverTexts << url; });
        // The contact's ID and Status are read at emission time. A later change to the same
        // contact object therefore does not alter the recorded pair.
        QObject::connect(a, &IMApp::StatusChanged, a, [this](const std::shared_ptr<IMContact>& contact) {
            statusChanges << qMakePair(contact->ID(), contact->Status());
        });
    }

    // The session is released first: on its way out it still raises events.
    ~Client() { app.reset(); }

    // Waits for the end of a logon attempt; true when it was accepted.
    bool outcome() {
        // Any of the three events ends the wait. The result is true only if Connected came, so a
        // failure, a loss or the time limit all give false.
        return waitUntil([this] { return connected > 0 || !failed.isEmpty() || !lost.isEmpty(); }, kEventWaitMs) &&
               connected > 0;
    }
    // Starts the logon, by default with kPass and the Online status, and blocks until its outcome.
    bool connect(const QString& user, const QString& pass = kPass, IMUserStatus status = IMUserStatusOnline) {
        app->Connect(user, pass, status);
        return outcome();
    }
    // Captures by reference safely, since the wait ends before this function returns.
    bool sawStatus(qint32 contactId, IMContactStatus status) {
        return waitUntil([&] { return statusChanges.contains(qMakePair(contactId, status)); }, kEventWaitMs);
    }
    bool sawTrace(const QString& text) {
        return waitUntil([&] { return trace.contains(text); }, kEventWaitMs);
    }
    // The whole trace, one entry per line, for failure messages.
    QString dump() const { return trace.join(QLatin1Char('\n')); }
};

// Returns the platform::Error the call throws, or nullopt if it returns normally. Any other
// exception type passes through. Tests use it to check that a call on an ended session throws
// IMErrorCode_NotConnected.
std::optional<platform::Error> failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const platform::Error& e) {
        return e;
    }
    return std::nullopt;
}

// A server on its own address (at the one port the session uses) and the
// environment of an application that is online.
struct Rig {
    // Members are built in declaration order and destroyed in reverse. The fast clock is therefore
    // in force before the server starts and stays until after the server is gone.
    platform::ClockSpeedScope fast{kSpeed};
    // Records dialog requests. A clean run in these tests expects none.
    testing_support::DialogRecorder dialogs;
    WinInetOverrideScope online{true};
    ServerProcess server;
    // Kept so that restart can pass the same options again.
    QStringList args;
    bool started = false;

    // The base options create the accounts alice and bob, both with kPass, and a FUNC setting for
    // every user ('*'). The test's own options follow them.
    Rig(const QString& address, const QStringList& extra)
        : server(address),
          args(QStringList{QStringLiteral("--user"), QStringLiteral("alice:") + kPass, QStringLiteral("--user"),
                           QStringLiteral("bob:") + kPass, QStringLiteral("--setting"), QStringLiteral("*:FUNC=0x1C1")} +
               extra) {
        // Is false when the server process did not start. Each test asserts on it before anything
        // else.
        started = server.start(args);
        // Set once here, before any Client is made through client().
        platform::setLibraryFolder(server.keyFolder());
    }
    // Clears the folder so that the next test does not inherit this server's one.
    ~Rig() { platform::setLibraryFolder(QString()); }
    // Starts the server again without the --user options (which would reset the
    // passwords): the accounts come from its data folder.
    bool restart() {
        // Drops each "--user" together with the value after it. For example, {--user, alice:pw,
        // --user, bob:pw, --setting, *:FUNC=0x1C1} becomes {--setting, *:FUNC=0x1C1}, and every
        // other option is passed again.
        QStringList again;
        for (int i = 0; i < args.size(); ++i) {
            if (args.at(i) == QLatin1String("--user"))
                ++i;
            else
                again << args.at(i);
        }
        return server.start(again);
    }
    // Ownership goes to the caller. A client declared after its Rig is destroyed before it, so the
    // server outlives the session.
    std::unique_ptr<Client> client() { return std::make_unique<Client>(server); }
    QString dialogTexts() const { return dialogs.texts().join(QLatin1Char('\n')); }
};

// Keeps only the sent and received lines, the Setting lines and the bracketed connection events.
// The first test's count of six then ignores any other debug text.
QStringList protocolLines(const QStringList& trace) {
    QStringList out;
    for (const QString& t : trace)
        if (t.startsWith(QLatin1String("Snd: ")) || t.startsWith(QLatin1String("Rcv: ")) ||
            t.startsWith(QLatin1String("Setting: ")) || t.startsWith(QLatin1Char('[')))
            out << t;
    return out;
}

}  // namespace

TEST(SessionEndToEnd, ConnectAnnouncesTheStatusThenConnectsThenAsksForTheList) {
    // Three messages are meant for alice, one for everyone and two for her by name. Bob's message
    // must not reach her, and alice also gets REC=1 on top of the FUNC setting.
    Rig rig(QStringLiteral("127.0.0.60"),
            {QStringLiteral("--setting"), QStringLiteral("alice:REC=1"), QStringLiteral("--server-message"),
             QStringLiteral("*:Welcome|Hello there"), QStringLiteral("--server-message"),
             QStringLiteral("alice:Update|Version 2 is out|Get it|http://example.org/get"),
             QStringLiteral("--server-url"), QStringLiteral("alice:http://example.org/news"),
             QStringLiteral("--server-message"), QStringLiteral("bob:Not|for alice")});
    ASSERT_TRUE(rig.started) << rig.server.diagnostics().toStdString();
    auto c = rig.client();
    // Logs on as Busy, so the status announced before Connected is that of Busy.
    ASSERT_TRUE(c->connect(QStringLiteral("alice"), kPass, IMUserStatusBusy)) << c->dump().toStdString();
    ASSERT_TRUE(c->sawTrace(QStringLiteral("[Connected]")));
    // The result is not checked here, since the size assertion below reports a short list together
    // with the whole trace.
    waitUntil([&] { return protocolLines(c->trace).size() >= 6; }, kEventWaitMs);

    // The login data, its two settings, the status, Connected, the request for the list.
    const QStringList lines = protocolLines(c->trace).mid(0, 6);
    ASSERT_EQ(lines.size(), 6) << c->dump().toStdString();
    // The first protocol line is the login data received, with a number after the dash.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Rcv: 200 - \\d+$")).match(lines[0]).hasMatch()) << lines[0].toStdString();
    // The user's own server setting first, then the one for every user.
    EXPECT_EQ(lines[1], QStringLiteral("Setting: REC - 4"));
    EXPECT_EQ(lines[2], QStringLiteral("Setting: FUNC - 4"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Snd: 1021 - 13\\. Time:\\d+$")).match(lines[3]).hasMatch())
        << lines[3].toStdString();
    // Connected is raised after the status is sent and before the list is asked for.
    EXPECT_EQ(lines[4], QStringLiteral("[Connected]"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Snd: 1020 - 9\\. Time:\\d+$")).match(lines[5]).hasMatch())
        << lines[5].toStdString();

    // The id comes from the server's answer to the logon, so it must match the profile and the
    // server's own output.
    const qint32 id = c->app->UserId();
    EXPECT_GT(id, 0);
    EXPECT_EQ(c->app->ConnectedUserProfile()->ID(), id);
    EXPECT_EQ(c->app->ConnectedUserProfile()->Username(), QStringLiteral("alice"));
    EXPECT_TRUE(c->app->AreCompatAllowed() && c->app->AVEnabled() && c->app->FTEnabled() && c->app->VideoEnabled());
    // The server reports the Busy logon as status 9. The duplicate-logon test waits for the same
    // text after SetStatus(IMUserStatusBusy).
    EXPECT_TRUE(rig.server.waitForOutput(QStringLiteral("user ") + QString::number(id) + QStringLiteral(": status 9")));
    // The server's messages for alice, after the login data.
    EXPECT_TRUE(waitUntil([&] { return c->serverTexts.size() >= 3; }, kEventWaitMs));
    // Bob's message is absent. The order is that of the options on the command line, with the
    // server URL last.
    EXPECT_EQ(c->serverTexts, (QStringList{QStringLiteral("Welcome/Hello there"),
                                           QStringLiteral("Update/Version 2 is out/Get it>http://example.org/get/>"),
                                           QStringLiteral("http://example.org/news")}));
    // No dialog may have been raised during a successful logon.
    EXPECT_TRUE(rig.dialogs.requests().isEmpty()) << rig.dialogTexts().toStdString();
}

TEST(SessionEndToEnd, ConversationRecordsReachTheUsersLogOnTheServer) {
    // REC=1 is set for alice alone.
    Rig rig(QStringLiteral("127.0.0.71"), {QStringLiteral("--setting"), QStringLiteral("alice:REC=1")});
    ASSERT_TRUE(rig.started) << rig.server.diagnostics().toStdString();
    auto c = rig.client();
    ASSERT_TRUE(c->connect(QStringLiteral("alice"))) << c->dump().toStdString();
    // The message text holds a real tab, which must not break the log's tab-separated fields.
    c->app->SaveToLog(101, 77, QStringLiteral("bob"), QStringLiteral("Message Sent"), QStringLiteral("hi\tthere"), 1);
    // Each user has one log in the data folder, named by user id.
    const QString path = rig.server.dataFolder() + QStringLiteral("/logs/") + QString::number(c->app->UserId()) +
                         QStringLiteral(".log");
    QString text;
    // Polls until the file ends in a newline, so that a line that is only partly written is never
    // compared.
    EXPECT_TRUE(waitUntil([&] {
        QFile f(path);
        text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        return text.endsWith(QLatin1Char('\n'));
    }, kEventWaitMs)) << rig.server.diagnostics().toStdString();
    // The tab inside the text is written as a backslash and a t. The other fields follow
    // SaveToLog's arguments in order, after a leading field this test does not check.
    EXPECT_TRUE(text.endsWith(QStringLiteral("\t101\t77\tbob\tMessage Sent\thi\\tthere\t1\n"))) << text.toStdString();
}

TEST(SessionEndToEnd, ARegisteredAccountLogsOnAgainAfterTheServerRestarts) {
    Rig rig(QStringLiteral("127.0.0.65"), {});
    ASSERT_TRUE(rig.started) << rig.server.diagnostics().toStdString();
    qint32 id = 0;
    {
        auto c = rig.client();
        // The first name " Ana " is stored trimmed as "Ana", and "Lopez|Diaz" comes back as
        // "Lopez-Diaz" after the restart.
        c->app->RegisterAndConnect(QStringLiteral("Newbie42"), QStringLiteral("pw42"), IMUserStatusOnline,
                                   QStringLiteral(" Ana "), QStringLiteral("Lopez|Diaz"), QStringLiteral("ana@example.org"),
                                   true);
        // RegisterAndConnect reports through the same events as Connect, so outcome serves for
        // both.
        ASSERT_TRUE(c->outcome()) << c->dump().toStdString();
        id = c->app->UserId();
        EXPECT_EQ(c->app->ConnectedUserProfile()->Username(), QStringLiteral("Newbie42"));
        EXPECT_EQ(c->app->ConnectedUserProfile()->FirstName(), QStringLiteral("Ana"));
        // Ends the session before the restart, while this client still exists.
        c->app->Disconnect();
    }
    // Without the --user options, Newbie42 can log on again only if the registration was stored in
    // the server's data folder.
    ASSERT_TRUE(rig.restart()) << rig.server.diagnostics().toStdString();

    auto again = rig.client();
    // The name is given in lowercase, but the profile keeps the case it was registered with.
    ASSERT_TRUE(again->connect(QStringLiteral("newbie42"), QStringLiteral("pw42"))) << again->dump().toStdString();
    const std::shared_ptr<IMUserProfile> profile = again->app->ConnectedUserProfile();
    EXPECT_EQ(again->app->UserId(), id);
    EXPECT_EQ(profile->Username(), QStringLiteral("Newbie42"));
    EXPECT_EQ(profile->FirstName(), QStringLiteral("Ana"));
    EXPECT_EQ(profile->LastName(), QStringLiteral("Lopez-Diaz"));
    EXPECT_EQ(profile->Email(), QStringLiteral("ana@example.org"));
    EXPECT_TRUE(rig.dialogs.requests().isEmpty()) << rig.dialogTexts().toStdString();
}

TEST(SessionEndToEnd, RefusedLogonsFailWithTheirReasons) {
    // Each --reply option reads as user:code:text. The server answers that user's logon with that
    // code and text.
    Rig rig(QStringLiteral("127.0.0.66"),
            {QStringLiteral("--reply"), QStringLiteral("later:50:300"), QStringLiteral("--reply"),
             QStringLiteral("down:42:Closed for maintenance"), QStringLiteral("--reply"),
             QStringLiteral("gone:40:Account closed")});
    ASSERT_TRUE(rig.started) << rig.server.diagnostics().toStdString();
    const QString wrongAccount = QStringLiteral("Your username and/or password is incorrect");
    // code is the number the session traces as "LoginCmd <code>". reason and description are what
    // ConnectionFailed must carry.
    const struct {
        const char* what;
        bool registration;
        const char* user;
        const char* pass;
        int code;
        IMErrorCode reason;
        QString description;
    } cases[] = {
        {"wrong password", false, "alice", "nope", 10, IMErrorCode_ServerRefused, wrongAccount},
        {"unknown user", false, "nobody", "pw", 10, IMErrorCode_ServerRefused, wrongAccount},
        {"taken name", true, "Alice", "pw", 11, IMErrorCode_ServerRefused, QStringLiteral("This user name is already taken")},
        {"retry later", false, "later", "x", 50, IMErrorCode_DeferredRetry, QStringLiteral("300")},
        {"server failure", false, "down", "x", 42, IMErrorCode_Other, QStringLiteral("Closed for maintenance")},
        {"refused by the server", false, "gone", "x", 40, IMErrorCode_ServerRefused, QStringLiteral("Account closed")},
    };
    // A new client for each case, so failed holds only that case's event.
    for (const auto& k : cases) {
        auto c = rig.client();
        if (k.registration)
            c->app->RegisterAndConnect(QString::fromUtf8(k.user), QString::fromUtf8(k.pass));
        else
            c->app->Connect(QString::fromUtf8(k.user), QString::fromUtf8(k.pass));
        EXPECT_FALSE(c->outcome()) << k.what;
        // Exactly one ConnectionFailed per refused attempt.
        ASSERT_EQ(c->failed.size(), 1) << k.what << "\n" << c->dump().toStdString();
        EXPECT_EQ(c->failed[0].first, k.reason) << k.what;
        EXPECT_EQ(c->failed[0].second, k.description) << k.what;
        EXPECT_TRUE(c->trace.contains(QStringLiteral("LoginCmd ") + QString::number(k.code))) << k.what;
        // After a refusal, the session object is left inactive.
        EXPECT_FALSE(c->app->SessionActive()) << k.what;
    }
    // The refused registration changed nothing: alice logs on as before.
    auto alice = rig.client();
    // The "taken name" case tried to register "Alice". Alice's account still accepts her password.
    EXPECT_TRUE(alice->connect(QStringLiteral("alice"))) << alice->dump().toStdString();
}

TEST(SessionEndToEnd, ASecondLogonElsewhereEndsTheFirstSession) {
    Rig rig(QStringLiteral("127.0.0.67"), {});
    ASSERT_TRUE(rig.started) << rig.server.diagnostics().toStdString();
    auto first = rig.client();
    ASSERT_TRUE(first->connect(QStringLiteral("alice"))) << first->dump().toStdString();
    auto second = rig.client();
    // "ALICE" reaches the same account as "alice", so this second logon replaces the first
    // session.
    ASSERT_TRUE(second->connect(QStringLiteral("ALICE"))) << second->dump().toStdString();

    // Only the first session must end. Its reason is a duplicated login, and it received "Rcv: 220
    // - 5".
    ASSERT_TRUE(waitUntil([&] { return !first->lost.isEmpty(); }, kEventWaitMs)) << first->dump().toStdString();
    EXPECT_EQ(first->lost[0], IMErrorCode_DuplicatedLogin);
    EXPECT_TRUE(first->trace.contains(QStringLiteral("Rcv: 220 - 5")));
    EXPECT_FALSE(first->app->SessionActive());
    // Once its session has ended, Settings throws instead of answering.
    const auto e = failureOf([&] { first->app->Settings(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number(), IMErrorCode_NotConnected);

    // The closed connection of the first session brings no further event, and the
    // second session goes on.
    testing_support::runFor(kReconnectionOverMs);
    EXPECT_EQ(first->lost.size(), 1) << first->dump().toStdString();
    EXPECT_TRUE(second->lost.isEmpty()) << second->dump().toStdString();
    // The second session still carries commands. The server logs Busy as status 9.
    second->app->SetStatus(IMUserStatusBusy);
    EXPECT_TRUE(rig.server.waitForOutput(QStringLiteral("user ") + QString::number(second->app->UserId()) +
                                         QStringLiteral(": status 9")));
}

TEST(SessionEndToEnd, SettingsAndProfileAreReadBackAtTheNextLogon) {
    Rig rig(QStringLiteral("127.0.0.68"), {});
    ASSERT_TRUE(rig.started) << rig.server.diagnostics().toStdString();
    {
        auto c = rig.client();
        ASSERT_TRUE(c->connect(QStringLiteral("alice"))) << c->dump().toStdString();
        const std::shared_ptr<IMSettings> settings = c->app->Settings();
        // Stored under "colour" and found after the restart as "COLOUR", so item lookup does not
        // depend on case.
        settings->Add(QStringLiteral("colour"), 5);
        settings->Add(QStringLiteral("gone"), QStringLiteral("soon"));
        // The removal is given as "V:GONE", and after the restart no "gone" item is expected.
        settings->Remove(QStringLiteral("V:GONE"));
        // The server's own setting cannot be changed by the user.
        settings->AddInternal(QStringLiteral("FUNC"), QByteArray(4, '\0'));
        const std::shared_ptr<IMUserProfile> profile = c->app->ConnectedUserProfile();
        profile->setFirstName(QStringLiteral("Ana"));
        profile->setEmail(QStringLiteral("ana@example.org"));
        // After the restart, the old password must fail and "pw2" must work.
        profile->setPassword(QStringLiteral("pw2"));
        profile->Save();
        // Commands are taken in order: once the profile is answered, the settings are stored.
        ASSERT_TRUE(c->sawTrace(QStringLiteral("Profile result:0"))) << c->dump().toStdString();
        // The settings' answer was received by the time the profile's answer came.
        EXPECT_TRUE(c->trace.contains(QStringLiteral("Rcv: 2222 - 7")));
        c->app->Disconnect();
    }
    // The restart without --user keeps the changed password and settings stored in the data
    // folder.
    ASSERT_TRUE(rig.restart()) << rig.server.diagnostics().toStdString();

    auto oldPassword = rig.client();
    // Refused, because the profile's Save changed the password.
    EXPECT_FALSE(oldPassword->connect(QStringLiteral("alice"), kPass));
    auto c = rig.client();
    ASSERT_TRUE(c->connect(QStringLiteral("alice"), QStringLiteral("pw2"))) << c->dump().toStdString();
    const std::shared_ptr<IMSettings> settings = c->app->Settings();
    ASSERT_TRUE(settings->Item(QStringLiteral("COLOUR")));
    EXPECT_EQ(settings->Item(QStringLiteral("COLOUR"))->Value(), QVariant(5));
    EXPECT_FALSE(settings->Item(QStringLiteral("gone")));
    ASSERT_TRUE(settings->Item(QStringLiteral("FUNC")));
    // The four bytes c1 01 00 00 are 0x1C1 in little-endian order. That is the server's value, not
    // the four zero bytes the user tried to set.
    EXPECT_EQ(settings->Item(QStringLiteral("FUNC"))->Value().toByteArray().toHex(), QByteArray("c1010000"));
    // Two items remain, COLOUR and FUNC. "gone" was removed.
    EXPECT_EQ(settings->Count(), 2);
    EXPECT_EQ(c->app->ConnectedUserProfile()->FirstName(), QStringLiteral("Ana"));
    EXPECT_EQ(c->app->ConnectedUserProfile()->Email(), QStringLiteral("ana@example.org"));
    EXPECT_TRUE(rig.dialogs.requests().isEmpty()) << rig.dialogTexts().toStdString();
}

TEST(SessionEndToEnd, StatusChangesReachAUserWhoListsTheUserAndOfflineEndsTheSession) {
    // --contact bob:alice puts alice on bob's contact list.
    Rig rig(QStringLiteral("127.0.0.69"), {QStringLiteral("--contact"), QStringLiteral("bob:alice")});
    ASSERT_TRUE(rig.started) << rig.server.diagnostics().toStdString();
    auto bob = rig.client();
    ASSERT_TRUE(bob->connect(QStringLiteral("bob"))) << bob->dump().toStdString();
    // MyContacts is read only once the list is complete.
    ASSERT_TRUE(waitUntil([&] { return bob->listCompleted > 0; }, kEventWaitMs)) << bob->dump().toStdString();
    const std::shared_ptr<IMContact> listed = bob->app->MyContacts()->Item(QStringLiteral("alice"));
    ASSERT_TRUE(listed) << bob->dump().toStdString();
    // Alice has not logged on yet, so she is listed as offline.
    EXPECT_EQ(listed->Status(), IMContactStatusOffline);

    auto alice = rig.client();
    ASSERT_TRUE(alice->connect(QStringLiteral("alice"))) << alice->dump().toStdString();
    const qint32 id = alice->app->UserId();
    // The listed contact object is the same one whose status is compared in each step below.
    EXPECT_EQ(listed->ID(), id);
    EXPECT_TRUE(bob->sawStatus(id, IMContactStatusOnline)) << bob->dump().toStdString();

    const struct {
        IMUserStatus set;
        IMContactStatus seen;
    } steps[] = {
        {IMUserStatusBusy, IMContactStatusBusy},
        {IMUserStatusInvisible, IMContactStatusOffline},  // invisible looks offline
        {IMUserStatusNotAvailable, IMContactStatusNotAvailable},
    };
    // Each step clears bob's record, changes alice's status, and waits for bob to see the matching
    // contact status.
    for (const auto& s : steps) {
        bob->statusChanges.clear();
        alice->app->SetStatus(s.set);
        EXPECT_TRUE(bob->sawStatus(id, s.seen)) << s.set << "\n" << bob->dump().toStdString();
        EXPECT_EQ(listed->Status(), s.seen);
        EXPECT_EQ(alice->app->GetStatus(), s.set);
    }

    // Offline ends alice's session without an event; bob sees her offline.
    bob->statusChanges.clear();
    // The session ends at once inside SetStatus, without an event.
    alice->app->SetStatus(IMUserStatusOffline);
    EXPECT_FALSE(alice->app->SessionActive());
    EXPECT_EQ(alice->app->GetStatus(), IMUserStatusOffline);
    EXPECT_TRUE(bob->sawStatus(id, IMContactStatusOffline)) << bob->dump().toStdString();
    const auto e = failureOf([&] { alice->app->Settings(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number(), IMErrorCode_NotConnected);
    // Runs past the reconnection waits. The ended session must raise neither a loss nor a failure.
    testing_support::runFor(kReconnectionOverMs);
    EXPECT_TRUE(alice->lost.isEmpty() && alice->failed.isEmpty()) << alice->dump().toStdString();

    // The same session object logs on again.
    bob->statusChanges.clear();
    // Without this, outcome would accept the earlier Connected count and return before the new
    // logon ends.
    alice->connected = 0;
    ASSERT_TRUE(alice->connect(QStringLiteral("alice"))) << alice->dump().toStdString();
    EXPECT_TRUE(bob->sawStatus(id, IMContactStatusOnline)) << bob->dump().toStdString();
    EXPECT_TRUE(rig.dialogs.requests().isEmpty()) << rig.dialogTexts().toStdString();
}

TEST(SessionEndToEnd, AServerThatDiesEndsTheSessionWithConnectionLost) {
    Rig rig(QStringLiteral("127.0.0.70"), {});
    ASSERT_TRUE(rig.started) << rig.server.diagnostics().toStdString();
    auto c = rig.client();
    ASSERT_TRUE(c->connect(QStringLiteral("alice"))) << c->dump().toStdString();
    // The server process ends while the session is logged on.
    rig.server.kill();
    ASSERT_TRUE(waitUntil([&] { return !c->lost.isEmpty(); }, kEventWaitMs)) << c->dump().toStdString();
    // Exactly one loss, with the reason Other. failed stays empty because the logon had already
    // succeeded.
    EXPECT_EQ(c->lost, QList<IMErrorCode>{IMErrorCode_Other});
    EXPECT_FALSE(c->app->SessionActive());
    EXPECT_TRUE(c->failed.isEmpty());
}
