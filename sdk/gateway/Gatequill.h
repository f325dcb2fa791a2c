#pragma once
// The AOL/ICQ gateway component as the gateway manager drives it. Only the
// operations the manager calls so far are listed; a gateway raises its events
// from inside Poll.
#include <QString>
#include <QtGlobal>

class Gatequill {
public:
    virtual ~Gatequill() = default;
    // Starts signing on; a gateway without it ignores it (as for the optional
    // operations below).
    virtual void Login(const QString& /*user*/, const QString& /*password*/) {}
    virtual void Logout() = 0;
    virtual void Poll() = 0;
    virtual void SetIdle(qint32 seconds) = 0;
    virtual void SetICQStatus(qint32 code) = 0;
    virtual void GoInvisible() = 0;
    virtual void SetAwayMessage(const QString& text) = 0;
    // Who may contact the user: 5 only people the user granted, 1 anyone.
    virtual void SetPermitMode(qint32 mode) = 0;
    virtual qint32 GetPermitMode() = 0;
    // The user's server list: a buddy in a server group.
    virtual void AddBuddy(const QString& /*user*/, const QString& /*group*/, const QString& /*displayName*/) {}
    virtual void RemoveBuddy(const QString& /*user*/, const QString& /*group*/) {}
};
