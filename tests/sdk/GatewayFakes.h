/*
 * Stands in for the four public-network gateway classes. Each fake overrides its gateway's calls
 * so that each call appends one line to a GatewayLog shared by all four, made of the network tag
 * and the arguments joined by colons, e.g. "MSN.Login:me:pw". ScriptedGateways owns the log and
 * gives IMIntegrationManager one factory per network. A factory makes a new fake on every call and
 * stores it, so the test reaches the latest one. Poll logs first and then runs at most one queued
 * step, so scripted events happen inside the poll that brings them, in queue order.
 */
#pragma once
// Scripted gateways of the four public networks: each writes its calls,
// prefixed with its network, to one shared log.
#include "sdk/gateway/Gatebramble.h"
#include "sdk/gateway/Gatefennel.h"
#include "sdk/gateway/Gatemorrow.h"
#include "sdk/gateway/Gatequill.h"
#include "sdk/gateway/IMIntegrationManager.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

namespace session_test {

// Every gateway writes its calls, prefixed with its network, to one list.
struct GatewayLog {
    QStringList calls;
};

// The script of the next polls: each step runs inside one Poll, as a gateway's
// events do.
struct PollScript {
    void next() {
        // The step is removed before it runs, so a step that polls again does not run itself a
        // second time. An empty script does nothing.
        if (!steps.isEmpty()) steps.takeFirst()();
    }
    QList<std::function<void()>> steps;
};

class FakeAol : public Gatequill {
public:
    explicit FakeAol(GatewayLog& log) : m_log(log) {}
    // Login logs the user name and password just as they are given.
    void Login(const QString& u, const QString& p) override { m_log.calls << "AOL.Login:" + u + ":" + p; }
    void Logout() override { m_log.calls << QStringLiteral("AOL.Logout"); }
    void SendIM(const QString& u, const QString& t) override { m_log.calls << "AOL.SendIM:" + u + ":" + t; }
    void Poll() override {
        m_log.calls << QStringLiteral("AOL.Poll");
        script.next();
    }
    void SetIdle(qint32 s) override { m_log.calls << QStringLiteral("AOL.SetIdle:%1").arg(s); }
    void SetICQStatus(qint32 c) override { m_log.calls << QStringLiteral("AOL.SetICQStatus:%1").arg(c); }
    // The user and the typing state are written as "AOL.SendTyping:user:state".
    void SendTyping(const QString& u, qint32 t) override { m_log.calls << QStringLiteral("AOL.SendTyping:%1:%2").arg(u).arg(t); }
    void GoInvisible() override { m_log.calls << QStringLiteral("AOL.GoInvisible"); }
    void SetAwayMessage(const QString& t) override { m_log.calls << QStringLiteral("AOL.SetAwayMessage:") + t; }
    void SendICQMessage(const QString& u, const QString& t) override { m_log.calls << "AOL.SendICQMessage:" + u + ":" + t; }
    void RequestICQInfo(const QString& u) override { m_log.calls << "AOL.RequestICQInfo:" + u; }
    // The mode is both logged and kept, so a later GetPermitMode returns it. FakeAol is the only
    // fake that reads back state it stored.
    void SetPermitMode(qint32 m) override {
        m_log.calls << QStringLiteral("AOL.SetPermitMode:%1").arg(m);
        permitMode = m;
    }
    qint32 GetPermitMode() override { return permitMode; }
    void DeclineFile(const QString& id) override { m_log.calls << "AOL.DeclineFile:" + id; }
    void AddBuddy(const QString& u, const QString& g, const QString& d) override {
        m_log.calls << "AOL.AddBuddy:" + u + ":" + g + ":" + d;
    }
    void RemoveBuddy(const QString& u, const QString& g) override { m_log.calls << "AOL.RemoveBuddy:" + u + ":" + g; }

    // The value reported before any SetPermitMode call.
    qint32 permitMode = 1;
    PollScript script;

private:
    GatewayLog& m_log;
};

class FakeMsn : public Gatemorrow {
public:
    explicit FakeMsn(GatewayLog& log) : m_log(log) {}
    void Login(const QString& u, const QString& p) override { m_log.calls << "MSN.Login:" + u + ":" + p; }
    void Logout() override { m_log.calls << QStringLiteral("MSN.Logout"); }
    void SendMessage(const QString& u, const QString& t) override { m_log.calls << "MSN.SendMessage:" + u + ":" + t; }
    void Poll() override {
        m_log.calls << QStringLiteral("MSN.Poll");
        script.next();
    }
    void SetState(qint32 c) override { m_log.calls << QStringLiteral("MSN.SetState:%1").arg(c); }
    // Both the own account and the new name are logged, in that order.
    void SetFriendlyName(const QString& own, const QString& name) override {
        m_log.calls << QStringLiteral("MSN.SetFriendlyName:") + own + QLatin1Char(':') + name;
    }
    // The group is logged by its number.
    void AddUserToGroup(const QString& u, qint32 g) override { m_log.calls << QStringLiteral("MSN.AddUserToGroup:%1:%2").arg(u).arg(g); }
    void RemoveUserFromGroup(const QString& u, qint32 g) override {
        m_log.calls << QStringLiteral("MSN.RemoveUserFromGroup:%1:%2").arg(u).arg(g);
    }
    void RemoveGroup(qint32 g) override { m_log.calls << QStringLiteral("MSN.RemoveGroup:%1").arg(g); }
    void AddToForwardList(const QString& u) override { m_log.calls << "MSN.AddToForwardList:" + u; }
    void RemoveFromForwardList(const QString& u) override { m_log.calls << "MSN.RemoveFromForwardList:" + u; }
    void AddGroup(const QString& n) override { m_log.calls << "MSN.AddGroup:" + n; }
    void AllowUser(const QString& u, qint32 a) override { m_log.calls << QStringLiteral("MSN.AllowUser:%1:%2").arg(u).arg(a); }
    void DeclineFile(const QString& id) override { m_log.calls << "MSN.DeclineFile:" + id; }

    PollScript script;

private:
    GatewayLog& m_log;
};

class FakeYahoo : public Gatebramble {
public:
    explicit FakeYahoo(GatewayLog& log) : m_log(log) {}
    void Login(const QString& u, const QString& p) override { m_log.calls << "YHO.Login:" + u + ":" + p; }
    void Logout() override { m_log.calls << QStringLiteral("YHO.Logout"); }
    void SendMessage(const QString& u, const QString& t) override { m_log.calls << "YHO.SendMessage:" + u + ":" + t; }
    void Poll() override {
        m_log.calls << QStringLiteral("YHO.Poll");
        script.next();
    }
    void SetState(qint32 c) override { m_log.calls << QStringLiteral("YHO.SetState:%1").arg(c); }
    void SendTyping(const QString& u, qint32 t) override { m_log.calls << QStringLiteral("YHO.SendTyping:%1:%2").arg(u).arg(t); }
    void AddBuddy(const QString& u, const QString& g) override { m_log.calls << "YHO.AddBuddy:" + u + ":" + g; }
    void RemoveBuddy(const QString& u, const QString& g) override { m_log.calls << "YHO.RemoveBuddy:" + u + ":" + g; }
    void MoveBuddy(const QString& u, const QString& f, const QString& t) override {
        m_log.calls << "YHO.MoveBuddy:" + u + ":" + f + ":" + t;
    }
    void RenameGroup(const QString& o, const QString& n) override { m_log.calls << "YHO.RenameGroup:" + o + ":" + n; }
    void RequestExtraInfo(const QString& u) override { m_log.calls << "YHO.RequestExtraInfo:" + u; }
    // The user, the request id and the answer are logged in that order.
    void AnswerAddRequest(const QString& u, qint32 id, qint32 a) override {
        m_log.calls << QStringLiteral("YHO.AnswerAddRequest:%1:%2:%3").arg(u).arg(id).arg(a);
    }

    PollScript script;

private:
    GatewayLog& m_log;
};

class FakeJabber : public Gatefennel {
public:
    explicit FakeJabber(GatewayLog& log) : m_log(log) {}
    // The script of the next polls: each runs inside one Poll, as a gateway's events do.
    void Poll() override {
        m_log.calls << QStringLiteral("JAB.Poll");
        // Pops the front of its own list before running it, the same way PollScript does.
        if (!script.isEmpty()) script.takeFirst()();
    }
    void Disconnect() override { m_log.calls << QStringLiteral("JAB.Disconnect"); }
    void SetPresence(qint32 c) override { m_log.calls << QStringLiteral("JAB.SetPresence:%1").arg(c); }
    void SendMessage(const QString& u, const QString& t) override { m_log.calls << "JAB.SendMessage:" + u + ":" + t; }
    void SendTyping(const QString& u, qint32 s) override { m_log.calls << QStringLiteral("JAB.SendTyping:%1:%2").arg(u).arg(s); }
    void Subscribe(const QString& u) override { m_log.calls << "JAB.Subscribe:" + u; }
    void RemoveContact(const QString& u) override { m_log.calls << "JAB.RemoveContact:" + u; }
    void Connect(const QString& u, const QString& p, const QString& r, qint32 prio, qint32 port) override {
        // The three strings fill %1 to %3 in one pass, and then prio and port fill %4 and %5.
        m_log.calls << QStringLiteral("JAB.Connect:%1:%2:%3:%4:%5").arg(u, p, r).arg(prio).arg(port);
    }
    void SetSubscriptionMode(qint32 m) override { m_log.calls << QStringLiteral("JAB.SetSubscriptionMode:%1").arg(m); }

    QList<std::function<void()>> script;

private:
    GatewayLog& m_log;
};

// Factories that make the scripted gateways and keep the last one of each.
struct ScriptedGateways {
    GatewayLog log;
    std::shared_ptr<FakeAol> aol;
    std::shared_ptr<FakeMsn> msn;
    std::shared_ptr<FakeYahoo> yho;
    std::shared_ptr<FakeJabber> jab;

    IMIntegrationManager::GatewayFactories factories() {
        // The lambdas are brace-initialized in the order AOL, MSN, Yahoo, Jabber, which must match
        // the order of GatewayFactories' members. Each one captures this, so this object must
        // outlive every use of the factories, and each assigns the new fake to its member before
        // returning it.
        return {[this](IMIntegrationManager&) { return aol = std::make_shared<FakeAol>(log); },
                [this](IMIntegrationManager&) { return msn = std::make_shared<FakeMsn>(log); },
                [this](IMIntegrationManager&) { return yho = std::make_shared<FakeYahoo>(log); },
                [this](IMIntegrationManager&) { return jab = std::make_shared<FakeJabber>(log); }};
    }
};

}  // namespace session_test
