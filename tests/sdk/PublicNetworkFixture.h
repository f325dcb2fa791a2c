/*
 * Builds on SessionFixture. SetUp logs on with two settings, fetches the application's integration
 * manager, installs the scripted gateway factories and connects the public-network signals of both
 * the application and the manager to lambdas. Each lambda appends one tagged text per event to
 * events. Tests then drive gateways through gw and read three records: events for what was raised,
 * calls (an alias of gw.log.calls) for gateway calls, and logRecords for the save-to-log packets
 * the session sent. The remaining helpers query the contact stores and group membership so
 * assertions stay short.
 */
#pragma once
// A logged-on session whose manager makes scripted gateways, with the
// application's events of the public networks written to one list.
#include "GatewayFakes.h"
#include "QtPrinters.h"
#include "SessionFakes.h"

#include "sdk/codec/LogRecord.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/IMGroup.h"
#include "sdk/model/IMSettings.h"
#include "sdk/model/IMUserProfile.h"

namespace session_test {

class PublicNetworkFixture : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        logOn({{QStringLiteral("REC"), {}}, {QStringLiteral("FUNC"), func(0x1)}});
        manager = app->IntegrationManager();
        ASSERT_TRUE(manager);
        // Installed in SetUp, before any test connects an account, so the gateways the manager
        // makes come from gw.
        manager->setGatewayFactories(gw.factories());
        IMApp* a = app.get();
        // A null contact is written as '?', so an event without a contact still shows up in the
        // list instead of being dereferenced.
        const auto name = [](const std::shared_ptr<IMContact>& c) { return c ? c->Username() : QStringLiteral("?"); };
        QObject::connect(a, &IMApp::ContactReceivedToMyContacts, [=, this](auto c) { events << "Mine:" + name(c); });
        QObject::connect(a, &IMApp::ContactReceivedToHisContacts, [=, this](auto c) { events << "His:" + name(c); });
        QObject::connect(a, &IMApp::ContactReceivedToGroup,
                         [=, this](auto c, const QString& g) { events << "Group:" + name(c) + ":" + g; });
        QObject::connect(a, &IMApp::GroupReceived, [this](const QString& g) { events << "GroupReceived:" + g; });
        QObject::connect(a, &IMApp::StatusChanged, [=, this](auto c) { events << "Status:" + name(c); });
        // Each event is a tag and its fields joined by colons, e.g. message 'hi' from bob becomes
        // 'Msg:bob:hi'; tests compare the whole list in order.
        QObject::connect(a, &IMApp::MessageReceived,
                         [=, this](auto c, const QString& m, bool, auto) { events << "Msg:" + name(c) + ":" + m; });
        QObject::connect(a, &IMApp::IsTypingReceived,
                         [=, this](auto c, bool t) { events << "Typing:" + name(c) + (t ? ":1" : ":0"); });
        QObject::connect(a, &IMApp::PublicNetworkConnectionFailed,
                         [this](IMNetworkType n, IMErrorCode r, const QString& d) {
                             // Network and reason are written as their numeric values followed by
                             // the description, e.g. 'Failed:2:5:' and then the text.
                             events << QStringLiteral("Failed:%1:%2:").arg(n).arg(r) + d;
                         });
        QObject::connect(a, &IMApp::PublicNetworkLostConnection,
                         [this](IMNetworkType n) { events << QStringLiteral("Lost:%1").arg(n); });
        QObject::connect(a, &IMApp::PublicNetworkContactListCompleted,
                         [this](IMNetworkType n) { events << QStringLiteral("ListDone:%1").arg(n); });
        QObject::connect(a, &IMApp::AuthorizationRequestReceived, [=, this](auto c) { events << "Auth:" + name(c); });
        QObject::connect(a, &IMApp::AddContactSuccessful, [=, this](auto c) { events << "AddOk:" + name(c); });
        QObject::connect(a, &IMApp::AddContactFailed,
                         [this](const QString& u, IMNetworkType n) { events << QStringLiteral("AddFailed:%1:").arg(n) + u; });
        QObject::connect(a, &IMApp::ContactInformationUpdated, [=, this](auto c) { events << "Info:" + name(c); });
        // The manager's own signals get distinct tags (Connected, ManagerFailed, Disconnected) so
        // a test can tell which object reported a failure.
        QObject::connect(manager.get(), &IMIntegrationManager::Connected,
                         [this](IMNetworkType n) { events << QStringLiteral("Connected:%1").arg(n); });
        QObject::connect(manager.get(), &IMIntegrationManager::ConnectionFailed,
                         [this](IMNetworkType n, IMErrorCode r, const QString& d) {
                             events << QStringLiteral("ManagerFailed:%1:%2:").arg(n).arg(r) + d;
                         });
        QObject::connect(manager.get(), &IMIntegrationManager::Disconnected,
                         [this](IMNetworkType n) { events << QStringLiteral("Disconnected:%1").arg(n); });
    }

    // The profile's account of a network, with or without authorization required.
    void account(IMNetworkType network, const QString& user, bool requireAuthorization = false) {
        // The password is always 'pw' and the fourth argument is always true; only the user name
        // and the authorization flag vary.
        app->ConnectedUserProfile()->SetPublicNetworkAccount(network, user, QStringLiteral("pw"), true,
                                                             requireAuthorization);
    }
    template <typename C>
    std::shared_ptr<C> contact(const QString& name, IMNetworkType network) {
        // Null when no contact of that name and network is stored, or when the stored one is not
        // of type C.
        return std::dynamic_pointer_cast<C>(app->AllContactsStore()->ItemInterface(name, network));
    }
    // True only if MyContactsStore holds the name for that network; being in AllContacts is not
    // enough.
    bool mine(const QString& name, IMNetworkType network) { return bool(app->MyContactsStore()->Item2(name, network)); }
    bool inGroup(const IMContactInterface& c, const QString& group) {
        // Membership is looked up by network and numeric ID; for FakePublicContact that ID is the
        // CRC of its network and name.
        return app->IsUserInGroup(c.NetworkType(), c.ID(), group);
    }
    QList<LogRecord> logRecords() const {
        QList<LogRecord> out;
        // The const_cast is needed because server() is not const. It reads the last transport, so
        // after a reconnect only the newest transport's packets are parsed.
        for (const QByteArray& p : const_cast<PublicNetworkFixture*>(this)->server().paramsOf(SessionCommands::CmdSaveToLog))
            out << LogRecord::parse(p);
        return out;
    }
    // Only the calls of one gateway (its prefix, e.g. "AOL.").
    QStringList callsOf(const QString& prefix) const {
        QStringList out;
        for (const QString& c : gw.log.calls)
            if (c.startsWith(prefix) && !c.endsWith(QStringLiteral(".Poll"))) out << c;
        return out;
    }
    template <typename F>
    IMErrorCode failure(F&& call) {
        // Gives IMErrorCode_OK when the call throws nothing, otherwise the error's number as an
        // IMErrorCode; exceptions other than platform::Error propagate through failureOf.
        const std::optional<platform::Error> e = failureOf(std::forward<F>(call));
        return e ? IMErrorCode(e->number()) : IMErrorCode_OK;
    }

    ScriptedGateways gw;
    // A reference into gw; it is declared after gw, so gw is constructed first and the reference
    // stays valid for the fixture's lifetime.
    QStringList& calls = gw.log.calls;
    QStringList events;
    std::shared_ptr<IMIntegrationManager> manager;
};

}  // namespace session_test
