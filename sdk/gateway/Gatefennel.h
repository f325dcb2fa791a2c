#pragma once
// The Jabber gateway component as the gateway manager drives it (the operations
// called so far). Presence codes: 1 online, 4 away.
#include <QtGlobal>

class Gatefennel {
public:
    virtual ~Gatefennel() = default;
    virtual void Poll() = 0;
    virtual void Disconnect() = 0;
    virtual void SetPresence(qint32 code) = 0;
};
