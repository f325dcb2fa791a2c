// The program's presence against the local server program: registration and the
// stored account, the retries after refusals and a lost connection, the idle
// countdown, availability switching and the server's messages. The program's logic
// runs in this process on the offscreen platform, the fast clock in both processes.
#include "ServerProcess.h"
#include "TrayRig.h"
#include "platform/Clock.h"
#include "platform/TickTimer.h"
#include "sdk/model/WinInet.h"
#include "sdk/session/IMApp.h"
#include "support/TestClock.h"
#include "transport/TCPPacketMan.h"
#include "tray/SDKInter.h"
#include "tray/SrvMessage.h"
#include "tray/frmMensaje.h"

#include <QCursor>
#include <QPushButton>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QTextEdit>

using namespace tray_test;
using testing_support::ServerProcess;
using testing_support::waitUntil;

namespace {

// The keep-alive's answer is the shortest time-out that must not run out.
constexpr double kSpeed = testing_support::fastestSpeedFor(Pelorin::TCPPacketMan::kKeepAliveAnswerMs);
constexpr int kEventWaitMs = testing_support::failureLimitMs(kSpeed);  // a limit for failures only

// The shared clock counts whole real milliseconds: a measured nominal interval may fall
// short of the armed one by a few nominal milliseconds.
constexpr int kClockGrainMs = 50;

const QString kAttentionTitle = QStringLiteral("Attention");
const QRegularExpression kUserName(QStringLiteral("^Sabrel[A-Za-z0-9]{14}$"));

// An icon shown, when the test saw it, and when the program's retry and activity
// timers that were running then had started their periods (the program's own
// readings, taken before the icon: the start of a span that is never too late).
struct IconEvent {
    int st;
    qint64 atMs;  // nominal
    qint64 retryStartMs = -1;
    qint64 activityStartMs = -1;
};

qint64 periodStart(const Tickwell::TickTimer* timer) {
    return timer && timer->Enabled() ? timer->periodStartMs() : -1;
}

class PresenceTest : public TrayTest {
protected:
    void TearDown() override {
        TrayTest::TearDown();
        if (m_server) m_server->stop();
    }

    // Starts the server on the test's address, puts its key file in the program
    // folder and points the settings at it.
    void startServer(const QString& address, const QStringList& extra = {}) {
        m_server = std::make_unique<ServerProcess>(address);
        ASSERT_TRUE(m_server->start(extra)) << m_server->diagnostics().toStdString();
        QFile::remove(m_folder + QStringLiteral("/net.dll"));
        ASSERT_TRUE(QFile::copy(m_server->keyFolder() + QStringLiteral("/net.dll"), m_folder + QStringLiteral("/net.dll")));
        setSetting(QStringLiteral("IP"), address);
        setSetting(QStringLiteral("Network"), QStringLiteral("0"));
    }
    void storeAccount(const QString& user, const QString& pass) {
        setSetting(QStringLiteral("User"), user);
        setSetting(QStringLiteral("Pass"), *DataProtection::Protect(pass));
    }
    // Principal::Main, recording the icon states from then on.
    void startProgram() {
        ASSERT_TRUE(Principal::Main());
        QObject::connect(Principal::Presence.get(), &SDKInter::IconShown, Principal::Presence.get(),
                         [this](int st) {
                             const SDKInter& p = *Principal::Presence;
                             m_icons.append({st, testing_support::nowMs(), periodStart(p.retryTimer()),
                                             periodStart(p.activityTimer())});
                         });
    }
    bool waitForIcons(int count) {
        return waitUntil([&] { return m_icons.size() >= count; }, kEventWaitMs);
    }
    QList<int> iconStates() const {
        QList<int> out;
        for (const IconEvent& e : m_icons) out << e.st;
        return out;
    }
    bool waitForAvailable() {
        return waitUntil([] { return frmEmail::loaded() && frmEmail::instance().IconState() == frmEmail::kAvailable &&
                                     Principal::IsConnected(); },
                         kEventWaitMs);
    }
    int serverLines(const QString& text) { return m_server->countOutput(text); }
    std::string dump() {
        return QString(m_server->output().join(QLatin1Char('\n')) + QStringLiteral("\nicons:") +
                       QString::number(m_icons.size()))
            .toStdString();
    }
    IMApp* session() const { return Principal::Presence->session(); }

    platform::ClockSpeedScope m_speed{kSpeed};
    // The session logs on only where the machine has a network beside loopback.
    WinInetOverrideScope m_online{true};
    std::unique_ptr<ServerProcess> m_server;
    QList<IconEvent> m_icons;
};

TEST_F(PresenceTest, FirstRunRegistersStoresAfterTheFirstLogonAndARestartUsesTheStoredAccount) {
    startServer(QStringLiteral("127.0.14.1"));
    startProgram();
    const QString user = Principal::UserName;
    const QString pass = Principal::Password;
    EXPECT_TRUE(kUserName.match(user).hasMatch()) << user.toStdString();
    EXPECT_EQ(setting(QStringLiteral("User")), QString());

    ASSERT_TRUE(waitForAvailable()) << dump();
    EXPECT_EQ(serverLines(QStringLiteral("user \"") + user + QStringLiteral("\": registered and accepted")), 1);
    EXPECT_EQ(setting(QStringLiteral("User")), user);
    const QString storedPass = setting(QStringLiteral("Pass"));
    EXPECT_TRUE(storedPass.startsWith(QLatin1String(DataProtection::kPrefix))) << storedPass.toStdString();
    EXPECT_EQ(DataProtection::Unprotect(storedPass), pass);
    EXPECT_EQ(m_dialogs->count(kAttentionTitle), 1);
    ASSERT_EQ(m_dialogs->windows<frmMensaje>().size(), 1);
    EXPECT_TRUE(m_dialogs->windows<frmMensaje>().first()->IsInstallNotice());
    EXPECT_EQ(m_dialogs->requests().first().text, frmMensaje::kInstallNotice);
    EXPECT_EQ(iconStates(), QList<int>{frmEmail::kAvailable});
    EXPECT_EQ(Principal::getEstado(), IMUserStatusOnline);
    EXPECT_EQ(Principal::WebHost, QStringLiteral("127.0.14.1"));
    ASSERT_NE(Principal::Presence->activityTimer(), nullptr);
    EXPECT_TRUE(Principal::Presence->activityTimer()->Enabled());
    EXPECT_FALSE(Principal::Presence->retryTimer()->Enabled());

    // A restart: the stored account logs on; no new account, no message, no entry.
    Principal::Shutdown();
    ASSERT_TRUE(waitUntil([&] { return serverLines(QStringLiteral("closed")) >= 1; }, kEventWaitMs)) << dump();
    RegistryAccess reg;
    reg.DeleteKeyValue(reg.HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"),
                       QStringLiteral("Sabrel"));
    m_icons.clear();
    startProgram();
    EXPECT_EQ(Principal::UserName, user);
    EXPECT_EQ(Principal::Password, pass);
    ASSERT_TRUE(waitForAvailable()) << dump();
    EXPECT_EQ(serverLines(QStringLiteral("user \"") + user + QStringLiteral("\": accepted")), 1);
    EXPECT_EQ(serverLines(QStringLiteral("registered")), 1);
    EXPECT_EQ(setting(QStringLiteral("User")), user);
    EXPECT_EQ(setting(QStringLiteral("Pass")), storedPass);  // not written again
    EXPECT_EQ(m_dialogs->count(kAttentionTitle), 1);
    EXPECT_EQ(reg.GetKeyValue(reg.HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"),
                              QStringLiteral("Sabrel")),
              QString());
}

TEST_F(PresenceTest, AWrongAccountIsDeletedAndANewOneRegisteredFourSecondsLater) {
    startServer(QStringLiteral("127.0.14.2"));
    storeAccount(QStringLiteral("SabrelGone"), QStringLiteral("SabrelAb12"));
    startProgram();
    EXPECT_EQ(Principal::UserName, QStringLiteral("SabrelGone"));

    // The refusal: the connecting icon, the account deleted, the 4 s retry armed.
    ASSERT_TRUE(waitForIcons(1)) << dump();
    EXPECT_EQ(m_icons.at(0).st, frmEmail::kConnecting);
    EXPECT_EQ(setting(QStringLiteral("User")), QString());
    EXPECT_EQ(setting(QStringLiteral("Pass")), QString());
    EXPECT_EQ(Principal::Presence->retryTimer()->Interval(), SDKInter::kWrongAccountRetryMs);
    EXPECT_TRUE(Principal::Presence->retryTimer()->Enabled());
    EXPECT_FALSE(Principal::IsConnected());

    // The next attempt registers a fresh account, which is stored after its logon.
    ASSERT_TRUE(waitForAvailable()) << dump();
    ASSERT_GE(m_icons.size(), 3);
    EXPECT_EQ(iconStates().mid(0, 3),
              (QList<int>{frmEmail::kConnecting, frmEmail::kConnecting, frmEmail::kAvailable}));
    ASSERT_GE(m_icons.at(0).retryStartMs, 0);
    EXPECT_GE(m_icons.at(1).atMs - m_icons.at(0).retryStartMs, SDKInter::kWrongAccountRetryMs - kClockGrainMs);
    const QString fresh = Principal::UserName;
    EXPECT_TRUE(kUserName.match(fresh).hasMatch()) << fresh.toStdString();
    EXPECT_EQ(serverLines(QStringLiteral("user \"SabrelGone\": unknown user")), 1);
    EXPECT_EQ(serverLines(QStringLiteral("user \"") + fresh + QStringLiteral("\": registered and accepted")), 1);
    EXPECT_EQ(setting(QStringLiteral("User")), fresh);
    EXPECT_EQ(DataProtection::Unprotect(setting(QStringLiteral("Pass"))), Principal::Password);
    EXPECT_EQ(m_dialogs->count(kAttentionTitle), 1);
}

// Any other refusal, here the wrong-account text in other letters, keeps the account
// and tries it again 10 s later. Switching availability meanwhile shows the
// connecting icon (status 0).
TEST_F(PresenceTest, AnotherRefusalRetriesTheStoredAccountTenSecondsLater) {
    startServer(QStringLiteral("127.0.14.3"),
                {QStringLiteral("--reply"), QStringLiteral("*:40:your username and/or password is incorrect")});
    storeAccount(QStringLiteral("SabrelKept"), QStringLiteral("SabrelCd34"));
    startProgram();
    ASSERT_TRUE(waitForIcons(1)) << dump();
    EXPECT_EQ(Principal::Presence->retryTimer()->Interval(), SDKInter::kFailedRetryMs);
    EXPECT_TRUE(Principal::Presence->retryTimer()->Enabled());
    EXPECT_EQ(setting(QStringLiteral("User")), QStringLiteral("SabrelKept"));
    frmEmail::instance().ChangeIcon(frmEmail::kAvailable);
    Principal::CambioE();
    EXPECT_EQ(frmEmail::instance().IconState(), frmEmail::kConnecting);

    const IMApp* first = session();
    ASSERT_TRUE(waitUntil([&] { return serverLines(QStringLiteral("user \"SabrelKept\"")) >= 2; }, kEventWaitMs))
        << dump();
    EXPECT_NE(session(), first);
    ASSERT_GE(m_icons.size(), 3);  // the refusal, the switch, the next attempt
    ASSERT_GE(m_icons.at(0).retryStartMs, 0);
    EXPECT_EQ(m_icons.at(1).retryStartMs, m_icons.at(0).retryStartMs);  // the switch left the retry alone
    EXPECT_GE(m_icons.at(2).atMs - m_icons.at(0).retryStartMs, SDKInter::kFailedRetryMs - kClockGrainMs);
    EXPECT_EQ(Principal::UserName, QStringLiteral("SabrelKept"));
    EXPECT_EQ(Principal::Password, QStringLiteral("SabrelCd34"));
    EXPECT_EQ(serverLines(QStringLiteral("registered")), 0);
    EXPECT_EQ(m_dialogs->count(kAttentionTitle), 0);
}

// A password an earlier installation stored as plain text still logs on; a lost
// connection stops the activity timer and retries 15 s later with a new session.
TEST_F(PresenceTest, ALostConnectionRetriesFifteenSecondsLaterWithANewSession) {
    const QStringList account{QStringLiteral("--user"), QStringLiteral("SabrelLost:SabrelEf56")};
    startServer(QStringLiteral("127.0.14.4"), account);
    setSetting(QStringLiteral("User"), QStringLiteral("SabrelLost"));
    setSetting(QStringLiteral("Pass"), QStringLiteral("SabrelEf56"));
    startProgram();
    ASSERT_TRUE(waitForAvailable()) << dump();
    const IMApp* first = session();

    m_server->kill();
    ASSERT_TRUE(waitUntil([&] { return !Principal::IsConnected(); }, kEventWaitMs));
    ASSERT_GE(m_icons.size(), 2);
    const IconEvent lost = m_icons.last();
    EXPECT_EQ(lost.st, frmEmail::kConnecting);
    EXPECT_EQ(Principal::Presence->retryTimer()->Interval(), SDKInter::kLostRetryMs);
    EXPECT_TRUE(Principal::Presence->retryTimer()->Enabled());
    EXPECT_FALSE(Principal::Presence->activityTimer()->Enabled());

    ASSERT_TRUE(m_server->start(account)) << m_server->diagnostics().toStdString();
    ASSERT_TRUE(waitForAvailable()) << dump();
    EXPECT_NE(session(), first);
    qint64 nextAttemptMs = -1;
    for (const IconEvent& e : m_icons)
        if (e.atMs > lost.atMs && e.st == frmEmail::kConnecting && nextAttemptMs < 0) nextAttemptMs = e.atMs;
    ASSERT_GE(nextAttemptMs, 0);
    ASSERT_GE(lost.retryStartMs, 0);
    EXPECT_GE(nextAttemptMs - lost.retryStartMs, SDKInter::kLostRetryMs - kClockGrainMs);
    EXPECT_EQ(setting(QStringLiteral("Pass")), QStringLiteral("SabrelEf56"));  // the stored account is kept as it was
    EXPECT_EQ(m_dialogs->count(kAttentionTitle), 0);
}

// A new account whose password cannot be protected is not stored, but it lasts for the
// run: after a lost connection the next attempt logs on with it; nothing registers anew and
// "Attention" is not shown again. A forced new account (the retry after a wrong-account
// refusal) still replaces it.
TEST_F(PresenceTest, AnAccountThatCannotBeStoredLastsForTheRun) {
    startServer(QStringLiteral("127.0.14.8"));
    DataProtection::SetKeyFile(m_folder + QStringLiteral("/missing/Sabrel.key"));
    startProgram();
    ASSERT_TRUE(waitForAvailable()) << dump();
    const QString user = Principal::UserName;
    const QString pass = Principal::Password;
    EXPECT_EQ(setting(QStringLiteral("User")), QString());
    EXPECT_EQ(m_dialogs->count(kAttentionTitle), 1);

    m_server->kill();
    ASSERT_TRUE(waitUntil([&] { return !Principal::IsConnected(); }, kEventWaitMs));
    ASSERT_TRUE(m_server->start()) << m_server->diagnostics().toStdString();
    ASSERT_TRUE(waitForAvailable()) << dump();
    EXPECT_EQ(Principal::UserName, user);
    EXPECT_EQ(Principal::Password, pass);
    EXPECT_EQ(serverLines(QStringLiteral("user \"") + user + QStringLiteral("\": accepted")), 1) << dump();
    EXPECT_EQ(serverLines(QStringLiteral("registered")), 0) << "the restarted server saw no registration";
    EXPECT_EQ(m_dialogs->count(kAttentionTitle), 1);
    EXPECT_EQ(setting(QStringLiteral("User")), QString());
    EXPECT_EQ(setting(QStringLiteral("Pass")), QString());

    Principal::Start(true);
    ASSERT_TRUE(waitForAvailable()) << dump();
    EXPECT_NE(Principal::UserName, user);
    EXPECT_EQ(serverLines(QStringLiteral("user \"") + Principal::UserName + QStringLiteral("\": registered and accepted")),
              1)
        << dump();
    EXPECT_EQ(m_dialogs->count(kAttentionTitle), 2);
}

// "TimeAway" 1: a minute without movement sets away once, the next movement sets
// available again; switching availability while away changes nothing.
TEST_F(PresenceTest, IdleCountdownAwayAndBackAndSwitchingAvailability) {
    startServer(QStringLiteral("127.0.14.5"), {QStringLiteral("--user"), QStringLiteral("SabrelIdle:SabrelGh78")});
    storeAccount(QStringLiteral("SabrelIdle"), QStringLiteral("SabrelGh78"));
    setSetting(QStringLiteral("TimeAway"), QStringLiteral("1"));
    QCursor::setPos(QPoint(40, 30));
    startProgram();
    EXPECT_EQ(Principal::AwaySeconds, 60);
    ASSERT_TRUE(waitForAvailable()) << dump();
    const qint64 countdownFrom = m_icons.last().activityStartMs;  // the activity timer's first period
    ASSERT_GE(countdownFrom, 0);

    ASSERT_TRUE(waitUntil([] { return Principal::IsAway; }, kEventWaitMs)) << dump();
    EXPECT_EQ(Principal::getEstado(), IMUserStatusBusy);
    EXPECT_EQ(frmEmail::instance().IconState(), frmEmail::kNotAvailable);
    // The first tick sees the cursor away from 0,0 and starts the countdown afresh.
    EXPECT_GE(m_icons.last().atMs - countdownFrom, 60 * SDKInter::kActivityTickMs - kClockGrainMs);
    EXPECT_TRUE(waitUntil([&] { return serverLines(QStringLiteral("status 9")) == 1; }, kEventWaitMs)) << dump();

    Principal::CambioE();  // while away: nothing changes
    EXPECT_EQ(Principal::getEstado(), IMUserStatusBusy);
    testing_support::runFor(3 * SDKInter::kActivityTickMs);
    EXPECT_EQ(iconStates().count(frmEmail::kNotAvailable), 1);

    QCursor::setPos(QPoint(41, 30));
    ASSERT_TRUE(waitUntil([] { return !Principal::IsAway; }, kEventWaitMs)) << dump();
    EXPECT_EQ(Principal::getEstado(), IMUserStatusOnline);
    EXPECT_EQ(frmEmail::instance().IconState(), frmEmail::kAvailable);
    EXPECT_GT(Principal::AwaySeconds, 50);  // the countdown started again (the tick of the movement counts)
    EXPECT_EQ(iconStates().mid(iconStates().size() - 2), (QList<int>{frmEmail::kNotAvailable, frmEmail::kAvailable}));

    // Available -> not available stops the activity timer; and back.
    Principal::CambioE();
    EXPECT_EQ(Principal::getEstado(), IMUserStatusNotAvailable);
    EXPECT_EQ(frmEmail::instance().IconState(), frmEmail::kNotAvailable);
    EXPECT_FALSE(Principal::Presence->activityTimer()->Enabled());
    Principal::CambioE();
    EXPECT_EQ(Principal::getEstado(), IMUserStatusOnline);
    EXPECT_EQ(frmEmail::instance().IconState(), frmEmail::kAvailable);
    EXPECT_TRUE(Principal::Presence->activityTimer()->Enabled());
    EXPECT_TRUE(waitUntil([&] { return serverLines(QStringLiteral("status 5")) == 1; }, kEventWaitMs)) << dump();
}

// Plain messages carry the fixed caption; messages with buttons their title and the
// buttons their texts give. A key file that cannot be made stores no account.
TEST_F(PresenceTest, ServerMessagesAndAnAccountThatCannotBeProtected) {
    startServer(QStringLiteral("127.0.14.6"),
                {QStringLiteral("--server-message"), QStringLiteral("*:Notice|Hello there"),
                 QStringLiteral("--server-message"),
                 QStringLiteral("*:Update|Two buttons|Get it|http://web.example.net/get|Later|http://web.example.net/l"),
                 QStringLiteral("--server-message"),
                 QStringLiteral("*:Gaps|No first text||http://a.example/|B|http://b.example/|C|http://c.example/")});
    DataProtection::SetKeyFile(m_folder + QStringLiteral("/missing/Sabrel.key"));
    startProgram();
    ASSERT_TRUE(waitForAvailable()) << dump();
    ASSERT_TRUE(waitUntil([&] { return m_dialogs->requests().size() >= 4; }, kEventWaitMs));
    testing_support::runFor(500);

    EXPECT_EQ(setting(QStringLiteral("User")), QString());  // never the plain password
    EXPECT_EQ(setting(QStringLiteral("Pass")), QString());
    EXPECT_EQ(m_dialogs->count(kAttentionTitle), 1);

    EXPECT_EQ(m_dialogs->count(QStringLiteral("Notice")), 0);
    ASSERT_EQ(m_dialogs->count(QStringLiteral("Message from System Administrator")), 1);
    for (const auto& r : m_dialogs->requests()) {
        if (r.title == QStringLiteral("Message from System Administrator")) {
            EXPECT_EQ(r.text, QStringLiteral("Hello there"));
        }
    }

    QMap<QString, QStringList> buttons;  // caption -> visible button texts, left to right
    QMap<QString, QString> texts;
    for (SrvMessage* w : m_dialogs->windows<SrvMessage>()) {
        QStringList shown;
        for (QPushButton* b : {w->SrvCmd3, w->SrvCmd2, w->SrvCmd1})
            if (b->isVisible()) shown << b->text();
        buttons[w->windowTitle()] = shown;
        texts[w->windowTitle()] = w->Msgtxt->toPlainText();
    }
    EXPECT_EQ(buttons.value(QStringLiteral("Update")), (QStringList{QStringLiteral("Get it"), QStringLiteral("Later")}));
    EXPECT_EQ(texts.value(QStringLiteral("Update")), QStringLiteral("Two buttons"));
    ASSERT_TRUE(buttons.contains(QStringLiteral("Gaps")));
    EXPECT_EQ(buttons.value(QStringLiteral("Gaps")), QStringList());
}

}  // namespace
