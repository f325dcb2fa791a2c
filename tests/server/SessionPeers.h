/*
 * Test fixtures for the contact and messaging end-to-end tests. Rig sets the clock speed, starts a
 * server process with three accounts and points the library folder at the server's key folder.
 * Each Peer makes an IMApp against that server's address, appends one line per signal to events
 * and each DebugMsg text to debug. A test logs on with logOn, then uses saw and sawDebug, which
 * keep checking until the exact line appears or kEventWaitMs of nominal time passes. dump puts
 * both lists into a failure message.
 */
#pragma once
// Sessions of the SDK against the server program for the contact and messaging
// end-to-end tests: each Peer is one application that records what its session
// raised, as "Event argument..." lines.
#include "ServerProcess.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "sdk/model/IMContact.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/WinInet.h"
#include "sdk/session/IMApp.h"
#include "sdk/session/IMPrvContact.h"
#include "sdk/session/SessionTransport.h"
#include "support/TestSupport.h"
#include "transport/TCPPacketMan.h"

#include <QStringList>

#include <memory>

namespace session_peers {

// Nominal milliseconds per real millisecond: the keep-alive's answer is the shortest
// time-out that must not run out while a session is on.
inline constexpr double kSpeed = testing_support::fastestSpeedFor(Pelorin::TCPPacketMan::kKeepAliveAnswerMs);
// The bound for saw and sawDebug. Passing it fails the check; it is not meant to be waited out.
inline constexpr int kEventWaitMs = testing_support::failureLimitMs(kSpeed);  // a limit for failures only
// Every Rig account is created with this password, and logOn always uses it.
inline const QString kPass = QStringLiteral("pw");

struct Peer {
    // Made in the constructor and released first in the destructor; see ~Peer.
    std::shared_ptr<IMApp> app;
    // Event lines in arrival order. logOn clears them.
    QStringList events;
    // DebugMsg texts. They are never cleared.
    QStringList debug;

    explicit Peer(testing_support::ServerProcess& server) {
        app = IMApp::create();
        app->GetServer().SetNetPath(server.keyFolder());
        app->setServerAddress(server.address());
        // The app is both sender and context of every connection, so the connections end when the
        // app is destroyed.
        IMApp* a = app.get();
        // A null contact shows as "?", so each line keeps its fields.
        const auto name = [](const std::shared_ptr<IMContact>& c) { return c ? c->Username() : QStringLiteral("?"); };
        // Captures this, and the later lambdas copy add, so every handler appends to this Peer's
        // events.
        const auto add = [this](const QString& line) { events << line; };
        QObject::connect(a, &IMApp::DebugMsg, a, [this](const QString& t) { debug << t; });
        QObject::connect(a, &IMApp::Connected, a, [add] { add(QStringLiteral("Connected")); });
        QObject::connect(a, &IMApp::ContactListCompleted, a, [add] { add(QStringLiteral("ContactListCompleted")); });
        QObject::connect(a, &IMApp::GroupReceived, a, [add](const QString& g) { add(QStringLiteral("GroupReceived ") + g); });
        QObject::connect(a, &IMApp::ContactReceivedToGroup, a, [=](const std::shared_ptr<IMContact>& c, const QString& g) {
            add(QStringLiteral("ContactReceivedToGroup ") + name(c) + QLatin1Char(' ') + g);
        });
        QObject::connect(a, &IMApp::ContactReceivedToMyContacts, a, [=](const std::shared_ptr<IMContact>& c) {
            add(QStringLiteral("ContactReceivedToMyContacts ") + name(c));
        });
        QObject::connect(a, &IMApp::ContactReceivedToHisContacts, a, [=](const std::shared_ptr<IMContact>& c) {
            add(QStringLiteral("ContactReceivedToHisContacts ") + name(c));
        });
        QObject::connect(a, &IMApp::ContactRemovedFromMyContacts, a, [=](const std::shared_ptr<IMContact>& c) {
            add(QStringLiteral("ContactRemovedFromMyContacts ") + name(c));
        });
        QObject::connect(a, &IMApp::ContactRemovedFromHisContacts, a, [=](const std::shared_ptr<IMContact>& c) {
            add(QStringLiteral("ContactRemovedFromHisContacts ") + name(c));
        });
        QObject::connect(a, &IMApp::AddContactSuccessful, a, [=](const std::shared_ptr<IMContact>& c) {
            add(QStringLiteral("AddContactSuccessful ") + name(c));
        });
        QObject::connect(a, &IMApp::AddContactFailed, a, [add](const QString& user, IMNetworkType type) {
            add(QStringLiteral("AddContactFailed ") + user + QLatin1Char(' ') + QString::number(int(type)));
        });
        QObject::connect(a, &IMApp::AuthorizationRequestReceived, a, [=](const std::shared_ptr<IMContact>& c) {
            add(QStringLiteral("AuthorizationRequestReceived ") + name(c));
        });
        QObject::connect(a, &IMApp::SearchCompleted, a, [add] { add(QStringLiteral("SearchCompleted")); });
        QObject::connect(a, &IMApp::MessageReceived, a,
                         [=](const std::shared_ptr<IMContact>& c, const QString& text, bool offline, const QDateTime&) {
                             // Stored deliveries get a trailing " offline", e.g. "MessageReceived
                             // bob hi offline", so tests can tell them from live ones.
                             add(QStringLiteral("MessageReceived ") + name(c) + QLatin1Char(' ') + text +
                                 (offline ? QStringLiteral(" offline") : QString()));
                         });
        QObject::connect(a, &IMApp::MessageAckReceived, a, [=](const std::shared_ptr<IMContact>& c) {
            add(QStringLiteral("MessageAckReceived ") + name(c));
        });
        QObject::connect(a, &IMApp::IsTypingReceived, a, [=](const std::shared_ptr<IMContact>& c, bool typing) {
            add(QStringLiteral("IsTypingReceived ") + name(c) + (typing ? QStringLiteral(" 1") : QStringLiteral(" 0")));
        });
        QObject::connect(a, &IMApp::DataReceived, a,
                         [=](const std::shared_ptr<IMContact>& c, const QString& n, const QVariant& d, bool offline,
                             const QDateTime&) {
                             // Written as name=value, e.g. "DataReceived bob k=5".
                             add(QStringLiteral("DataReceived ") + name(c) + QLatin1Char(' ') + n + QLatin1Char('=') +
                                 d.toString() + (offline ? QStringLiteral(" offline") : QString()));
                         });
        QObject::connect(a, &IMApp::VoiceChatRequestReceived, a, [=](const std::shared_ptr<IMContact>& c, const QString& url) {
            add(QStringLiteral("VoiceChatRequestReceived ") + name(c) + QLatin1Char(' ') + url);
        });
        QObject::connect(a, &IMApp::VideoChatRequestReceived, a, [=](const std::shared_ptr<IMContact>& c, const QString& url) {
            add(QStringLiteral("VideoChatRequestReceived ") + name(c) + QLatin1Char(' ') + url);
        });
        QObject::connect(a, &IMApp::InternalCommandReceived, a, [add](qint16 cmd, const QByteArray& params) {
            // The parameters are shown in lower-case hex so any bytes stay on one line: bytes 01
            // and FF give "01ff".
            add(QStringLiteral("InternalCommandReceived ") + QString::number(cmd) + QLatin1Char(' ') +
                QString::fromLatin1(params.toHex()));
        });
    }
    // app is the first member, so by default it would be destroyed after events and debug. A
    // signal raised during its teardown would then write to lists already destroyed.
    ~Peer() { app.reset(); }

    bool saw(const QString& line) {
        // contains compares whole lines, so "Connected" does not match "ContactListCompleted".
        return testing_support::waitUntil([&] { return events.contains(line); }, kEventWaitMs);
    }
    bool sawDebug(const QString& line) {
        return testing_support::waitUntil([&] { return debug.contains(line); }, kEventWaitMs);
    }
    // Logs on and waits until the contact list is complete.
    bool logOn(const QString& user) {
        // Cleared first so the wait below cannot match a ContactListCompleted from an earlier
        // log-on.
        events.clear();
        app->Connect(user, kPass, IMUserStatusOnline);
        return saw(QStringLiteral("ContactListCompleted"));
    }
    std::shared_ptr<IMContact> contact(const QString& user) { return app->AllContacts()->Item(user); }
    qint16 flagsOf(const QString& user) {
        // Looks up the private-network entry and casts it to IMPrvContact. Gives -1 when there is
        // no such entry or it is of another type.
        const auto c = std::dynamic_pointer_cast<IMPrvContact>(app->AllContacts()->ItemInterface(user, IMNetworkTypePrivate));
        return c ? c->Flags() : qint16(-1);
    }
    // The events, then a "--" line, then the debug texts.
    QString dump() const { return events.join(QLatin1Char('\n')) + QStringLiteral("\n--\n") + debug.join(QLatin1Char('\n')); }
};

// A server of alice, bob and carol on its own address, at the test's fast clock.
struct Rig {
    // Members are built in order, so the clock runs at kSpeed before the server starts. They are
    // torn down in reverse, so the server is stopped before the clock speed is restored.
    platform::ClockSpeedScope fast{kSpeed};
    testing_support::DialogRecorder dialogs;
    WinInetOverrideScope online{true};
    testing_support::ServerProcess server;
    bool started = false;

    Rig(const QString& address, const QStringList& extra = {}) : server(address) {
        // Passed on both start and restart. The value is used as it stands.
        QStringList args{QStringLiteral("--setting"), QStringLiteral("*:FUNC=0x1C1")};
        for (const char* user : {"alice", "bob", "carol"})
            args << QStringLiteral("--user") << QLatin1String(user) + QLatin1Char(':') + kPass;
        // The result is kept in started rather than thrown, so a test can check it itself.
        started = server.start(args + extra);
        // Set to the server's key folder even when start failed.
        platform::setLibraryFolder(server.keyFolder());
    }
    // Cleared so a later test does not use this server's folder.
    ~Rig() { platform::setLibraryFolder(QString()); }
    // Starts the server again from its data folder alone.
    bool restart() {
        server.stop();
        // No --user arguments this time, so the accounts must come from what the first run stored
        // in its data folder.
        return server.start({QStringLiteral("--setting"), QStringLiteral("*:FUNC=0x1C1")});
    }
};

}  // namespace session_peers
