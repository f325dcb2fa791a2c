#pragma once
// The Yahoo gateway component as the gateway manager drives it (the operations
// called so far).
#include <QString>
#include <QtGlobal>

class Gatebramble {
public:
    virtual ~Gatebramble() = default;
    virtual void Logout() = 0;
    virtual void Poll() = 0;
    virtual void SetState(qint32 code) = 0;
    // Renames a group of the user's Yahoo list; a gateway without it ignores it.
    virtual void RenameGroup(const QString& /*oldName*/, const QString& /*newName*/) {}
};
