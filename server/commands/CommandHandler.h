#pragma once
// The hook between the gateways and the command protocol: every decrypted command
// packet of a logged-on user, in order, once.
#include "server/commands/SessionLink.h"

#include <QByteArray>

namespace netserver {

class CommandHandler {
public:
    virtual ~CommandHandler() = default;
    virtual void sessionStarted(SessionLink& session) { Q_UNUSED(session); }
    virtual void packetReceived(SessionLink& session, const QByteArray& commandPacket) = 0;
    virtual void sessionEnded(SessionLink& session) { Q_UNUSED(session); }
};

}  // namespace netserver
