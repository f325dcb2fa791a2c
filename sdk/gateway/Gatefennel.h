#pragma once
// The Jabber gateway component as the gateway manager drives it. Presence codes:
// 1 online, 4 away; typing state 0 typing, 1 stopped; subscription mode 0 asks
// the application, 1 grants at once. The component raises its events by calling
// the manager's JAB_ handlers, from inside Poll.
#include <QString>
#include <QtGlobal>

class Gatefennel {
public:
    virtual ~Gatefennel() = default;
    virtual void Poll() = 0;
    virtual void Disconnect() = 0;
    virtual void SendMessage(const QString& user, const QString& text) = 0;
    virtual void SendTyping(const QString& user, qint32 state) = 0;
    virtual void Subscribe(const QString& user) = 0;
    virtual void RemoveContact(const QString& user) = 0;
    virtual void SetPresence(qint32 code) = 0;
    virtual void Connect(const QString& user, const QString& password, const QString& resource, qint32 priority,
                         qint32 port) = 0;
    virtual void SetSubscriptionMode(qint32 mode) = 0;
};
