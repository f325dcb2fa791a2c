#pragma once
// The MSN gateway component as the gateway manager drives it (the operations
// called so far). State codes: 0 online, 1 offline, 2 invisible, 3 busy, 6 away.
#include <QString>
#include <QtGlobal>

class Gatemorrow {
public:
    virtual ~Gatemorrow() = default;
    // Starts signing on; a gateway without it ignores it.
    virtual void Login(const QString& /*user*/, const QString& /*password*/) {}
    virtual void Logout() = 0;
    virtual void Poll() = 0;
    virtual void SetState(qint32 code) = 0;
    virtual void SetFriendlyName(const QString& ownUser, const QString& name) = 0;
    // Group operations of the user's MSN list; a gateway without them ignores them.
    virtual void AddUserToGroup(const QString& /*user*/, qint32 /*groupNumber*/) {}
    virtual void RemoveUserFromGroup(const QString& /*user*/, qint32 /*groupNumber*/) {}
    virtual void RemoveGroup(qint32 /*groupNumber*/) {}
    virtual void AddToForwardList(const QString& /*user*/) {}
    virtual void RemoveFromForwardList(const QString& /*user*/) {}
    virtual void AddGroup(const QString& /*name*/) {}
};
