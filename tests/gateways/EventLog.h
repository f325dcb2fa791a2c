/*
 * Connects to every signal of one Gatefennel component as soon as it is built and appends one text
 * per event to events, in the order raised. Tests then look for exact texts with has and count.
 * Disconnection is logged without its reason: the reason goes to lastError instead, so the event
 * text stays the same whatever the cause, and the cause can still be checked on its own.
 */
#pragma once
// Records a Jabber component's events as texts, "Name(arg,arg)", in order.
#include "platform/gateways/Gatefennel.h"

#include <QStringList>

namespace gateway_tests {

struct EventLog {
    // The connections capture this and have no context object, so the log must stay alive as long
    // as the component can raise signals.
    explicit EventLog(gateways::Gatefennel& component) {
        using G = gateways::Gatefennel;
        G* c = &component;
        QObject::connect(c, &G::Connected, [this] { add(QStringLiteral("Connected()")); });
        QObject::connect(c, &G::ContactArrived, [this](const QString& who) { add(QStringLiteral("ContactArrived(%1)").arg(who)); });
        QObject::connect(c, &G::ContactArrived2, [this](const QString& who, const QString& name, const QString& group) {
            add(QStringLiteral("ContactArrived2(%1,%2,%3)").arg(who, name, group));
        });
        QObject::connect(c, &G::ContactListCompleted, [this] { add(QStringLiteral("ContactListCompleted()")); });
        QObject::connect(c, &G::ContactStatusChange, [this](const QString& who, qint32 status) {
            add(QStringLiteral("ContactStatusChange(%1,%2)").arg(who).arg(status));
        });
        QObject::connect(c, &G::Disconnection, [this](const QString& why) {
            add(QStringLiteral("Disconnection()"));
            // Only the last reason is kept; an earlier one is overwritten.
            lastError = why;
        });
        QObject::connect(c, &G::MessageReceived, [this](const QString& from, const QString& msg) {
            add(QStringLiteral("MessageReceived(%1,%2)").arg(from, msg));
        });
        QObject::connect(c, &G::SubscriptionRequest, [this](const QString& who) { add(QStringLiteral("SubscriptionRequest(%1)").arg(who)); });
        QObject::connect(c, &G::UserIsTyping, [this](const QString& who) { add(QStringLiteral("UserIsTyping(%1)").arg(who)); });
        QObject::connect(c, &G::UserIsTyping2, [this](const QString& who, qint32 begin) {
            add(QStringLiteral("UserIsTyping2(%1,%2)").arg(who).arg(begin));
        });
    }
    void add(const QString& event) { events.append(event); }
    // Matches a whole event text exactly, arguments included; count gives the number of exact
    // repeats.
    bool has(const QString& event) const { return events.contains(event); }
    qsizetype count(const QString& event) const { return events.count(event); }

    QStringList events;
    QString lastError;
};

}  // namespace gateway_tests
