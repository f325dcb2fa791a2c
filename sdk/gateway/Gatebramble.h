#pragma once
// The Yahoo gateway component as the gateway manager drives it (the operations
// called so far).
#include <QString>
#include <QtGlobal>

class Gatebramble {
public:
    virtual ~Gatebramble() = default;
    // Starts signing on; a gateway without it ignores it.
    virtual void Login(const QString& /*user*/, const QString& /*password*/) {}
    virtual void Logout() = 0;
    virtual void Poll() = 0;
    virtual void SetState(qint32 code) = 0;
    // Renames a group of the user's Yahoo list; a gateway without it ignores it.
    virtual void RenameGroup(const QString& /*oldName*/, const QString& /*newName*/) {}
    // A buddy in a server group of the user's list.
    virtual void AddBuddy(const QString& /*user*/, const QString& /*group*/) {}
    virtual void RemoveBuddy(const QString& /*user*/, const QString& /*group*/) {}
};
