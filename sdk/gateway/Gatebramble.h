#pragma once
// The Yahoo gateway component as the gateway manager drives it (the operations
// called so far).
#include <QtGlobal>

class Gatebramble {
public:
    virtual ~Gatebramble() = default;
    virtual void Logout() = 0;
    virtual void Poll() = 0;
    virtual void SetState(qint32 code) = 0;
};
