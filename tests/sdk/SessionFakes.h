/*
 * Scaffolding for session tests. ScriptedTransport implements SessionTransport by recording each
 * call as a 'T:' entry in a shared timeline and keeping every login and sent packet. Its script
 * methods emit the transport's signals as if a server had answered. SessionFixture gives each test
 * its own library folder and a fixed local IP, creates an IMApp whose transport factory makes a
 * new ScriptedTransport on each request, and records the application's signals into the same
 * timeline, so transport calls and events interleave in the order they happened. logOn drives a
 * complete connect, and failureOf turns a thrown platform::Error into a value.
 */
#pragma once
// A scripted transport for the session object and a fixture that records what
// the session does: every event it raises and every packet it hands the
// transport, in one timeline.
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/Util.h"
#include "sdk/model/IMSettings.h"
#include "sdk/model/IMUserProfile.h"
#include "sdk/model/WinInet.h"
#include "sdk/codec/CommandNumbers.h"
#include "sdk/codec/CommandPacket.h"
#include "sdk/session/IMApp.h"
#include "sdk/codec/LoginData.h"
#include "sdk/session/SessionTransport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace session_test {

// One Login5 call with every argument kept, so tests can check the host, the version and the
// optional create data.
struct LoginCall {
    QString nick, pass, host, backupDomain;
    qint32 appVersion = 0;
    int connMode = 0;
    std::optional<QByteArray> createData;
};

class ScriptedTransport : public SessionTransport {
public:
    explicit ScriptedTransport(QStringList* timeline) : m_timeline(timeline) {}

    void SetNetPath(const QString& folder) override { note(QStringLiteral("SetNetPath:") + folder); }
    void setTCPSERVER(const QString& host) override { note(QStringLiteral("TCPSERVER:[") + host + QLatin1Char(']')); }
    void setTCPBACKUPSERVER(const QString& host) override {
        note(QStringLiteral("TCPBACKUPSERVER:[") + host + QLatin1Char(']'));
    }
    void setTCPPORT(qint32 port) override { note(QStringLiteral("TCPPORT:") + QString::number(port)); }
    void setFirewallTimeout(qint32 seconds) override { note(QStringLiteral("FirewallTimeout:") + QString::number(seconds)); }
    bool Login5(const QString& Nick, const QString& Pass, const QString& sLoginIp, const QString& BackupDomain,
                qint32 AppVersion, int ConnMode, const std::optional<QByteArray>& CreateData) override {
        // Always reports success; a failed login is scripted afterwards through refuse or fail.
        logins.append(LoginCall{Nick, Pass, sLoginIp, BackupDomain, AppVersion, ConnMode, CreateData});
        note(QStringLiteral("Login5"));
        return true;
    }
    void SendPacket(const QByteArray& Packet) override {
        sent.append(Packet);
        // Each packet is parsed only to note its command number, e.g. 'T:Send:12'; the raw bytes
        // stay in sent.
        const CommandPacket p = CommandPacket::parse(Packet);
        note(QStringLiteral("Send:") + QString::number(p.command));
    }
    void PostLogout() override { note(QStringLiteral("PostLogout")); }

    // The packets of one command, parameters only.
    QList<QByteArray> paramsOf(qint16 command) const {
        // Parses every stored packet again on each call and keeps the order of sending; a command
        // never sent gives an empty list.
        QList<QByteArray> out;
        for (const QByteArray& packet : sent) {
            const CommandPacket p = CommandPacket::parse(packet);
            if (p.command == command) out.append(p.params);
        }
        return out;
    }

    // Script: what the transport reports to the session.
    void acceptLogin(qint32 userId, const QString& webServer = QString()) { emit LoginOK(userId, 0, webServer); }
    void deliver(const QByteArray& packet) { emit PacketReceived(packet); }
    void refuse(const QByteArray& reply) { emit LoginCmd(reply); }
    void fail() { emit LoginFailed(); }
    void lose() { emit LostConnection(); }
    void trace(const QString& text) { emit DebugString(text); }

    QList<LoginCall> logins;
    QList<QByteArray> sent;

private:
    void note(const QString& text) {
        // The 'T:' prefix is what events() uses to separate transport calls from application
        // events in the shared timeline.
        if (m_timeline) m_timeline->append(QStringLiteral("T:") + text);
    }
    QStringList* m_timeline;
};

// Reasons appear as numbers, e.g. a reason of 3 becomes '3', so timeline texts do not depend on
// enum names.
inline QString reasonText(IMErrorCode reason) { return QString::number(qint32(reason)); }

class SessionFixture : public ::testing::Test {
protected:
    // The default user of packet() and loginData(), so packets built without a user ID are
    // addressed to the logged-on user.
    static constexpr qint32 kUserId = 4711;

    void SetUp() override {
        // The folder is named after the running test, so tests do not share files such as
        // Error.log.
        folder = testing_support::freshFolder(QStringLiteral("session-") +
                                              QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        platform::setLibraryFolder(folder);
        Nodrix::Util::SetLocalIPOverride(0x0A00A8C0u);  // 192.168.0.10
        // The factory runs each time the application asks for a transport; transports grows by one
        // per call, and server() refers to the newest.
        app = IMApp::create([this] {
            auto t = std::make_unique<ScriptedTransport>(&timeline);
            transports.append(t.get());
            return t;
        });
        // Connected right after creation so the first connect's events are already recorded.
        record();
    }

    void TearDown() override {
        // The application is released before the overrides are reset, so anything it does while
        // being destroyed still sees the test's IP and folder.
        app.reset();
        Nodrix::Util::SetLocalIPOverride(std::nullopt);
        platform::setLibraryFolder(QString());
    }

    // Requires at least one transport, i.e. a prior Connect; last() on an empty list is undefined.
    ScriptedTransport& server() { return *transports.last(); }

    void record() {
        IMApp* a = app.get();
        QObject::connect(a, &IMApp::Connected, [this] { timeline << QStringLiteral("Connected"); });
        QObject::connect(a, &IMApp::ConnectionFailed, [this](IMErrorCode r, const QString& d) {
            timeline << QStringLiteral("ConnectionFailed:") + reasonText(r) + QLatin1Char(':') + d;
        });
        QObject::connect(a, &IMApp::ConnectionLost,
                         [this](IMErrorCode r) { timeline << QStringLiteral("ConnectionLost:") + reasonText(r); });
        // Debug text goes to its own list, so timeline comparisons are not affected by it.
        QObject::connect(a, &IMApp::DebugMsg, [this](const QString& t) { debug << t; });
        QObject::connect(a, &IMApp::ServerMessage, [this](const QString& title, const QString& message) {
            timeline << QStringLiteral("ServerMessage:") + title + QLatin1Char('|') + message;
        });
        QObject::connect(a, &IMApp::ServerMessageAdvanced,
                         [this](const QString& t, const QString& m, const QString& b1, const QString& u1,
                                const QString& b2, const QString& u2, const QString& b3, const QString& u3) {
                             // The title and the seven other strings are joined with '|', giving
                             // eight fields even when some are empty.
                             timeline << QStringList{QStringLiteral("ServerMessageAdvanced:") + t, m, b1, u1, b2, u2,
                                                     b3, u3}
                                             .join(QLatin1Char('|'));
                         });
        QObject::connect(a, &IMApp::ServerURL, [this](const QString& u) { timeline << QStringLiteral("ServerURL:") + u; });
        QObject::connect(a, &IMApp::InternalCommandReceived, [this](qint16 cmd, const QByteArray& params) {
            // Parameters are written as lowercase hex, e.g. bytes 01 ab become '01ab'.
            timeline << QStringLiteral("Internal:") + QString::number(cmd) + QLatin1Char(':') +
                            QString::fromLatin1(params.toHex());
        });
    }

    // Only the application events of the timeline (no transport calls).
    QStringList events() const {
        QStringList out;
        for (const QString& e : timeline)
            if (!e.startsWith(QStringLiteral("T:"))) out << e;
        return out;
    }

    // userId defaults to the logged-on user; pass another one to test packets addressed to someone
    // else.
    QByteArray packet(qint16 command, const QByteArray& params = {}, qint32 userId = kUserId) const {
        return CommandPacket::build(userId, command, params);
    }

    static LoginData loginData(QList<SettingEntry> settings = {}) {
        LoginData d;
        d.userId = kUserId;
        d.username = QStringLiteral("pedro");
        d.firstName = QStringLiteral("Pedro");
        d.lastName = QStringLiteral("Alonso");
        d.email = QStringLiteral("pedro@example.org");
        d.extraDate = QDateTime(QDate(2001, 2, 3), QTime(0, 0));
        d.settings = std::move(settings);
        return d;
    }

    static QByteArray func(quint32 bits) {
        // Four bytes written by Util::PutInt32 at offset 0, the form the FUNC setting is given in.
        QByteArray v(4, '\0');
        Nodrix::Util u;
        u.PutInt32(v, 0, qint32(bits));
        return v;
    }

    // Connect, the accepted login and the login data.
    void logOn(QList<SettingEntry> settings = {}, IMUserStatus status = IMUserStatusOnline) {
        // The WinInet override set to true is held only until logOn returns.
        WinInetOverrideScope online(true);
        app->Connect(QStringLiteral("pedro"), QStringLiteral("secret"), status);
        // The order a server would use: accept the login, then deliver the login data; the session
        // must be active after the data arrives.
        server().acceptLogin(kUserId, QStringLiteral("localhost"));
        server().deliver(packet(SessionCommands::CmdLoginData, loginData(std::move(settings)).build()));
        ASSERT_TRUE(app->SessionActive());
    }

    QString errorLog() const {
        QFile f(QDir(folder).filePath(QStringLiteral("Error.log")));
        // Empty when no Error.log was written or it cannot be opened.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QString folder;
    testing_support::DialogRecorder dialogs;
    QStringList timeline;
    QStringList debug;
    // QPointer because the application owns the transports; an entry becomes null once its
    // transport is destroyed.
    QList<QPointer<ScriptedTransport>> transports;
    std::shared_ptr<IMApp> app;
};

// The failure a call raises, for assertions on number, description and source.
template <typename F>
std::optional<platform::Error> failureOf(F&& call) {
    // Returns the platform::Error the call throws, or nullopt if it returns normally; other
    // exception types pass through.
    try {
        call();
    } catch (const platform::Error& e) {
        return e;
    }
    return std::nullopt;
}

}  // namespace session_test
