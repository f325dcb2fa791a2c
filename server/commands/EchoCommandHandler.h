#pragma once
// Test-only command handler: answers every command packet [user id][command][params]
// with [user id][command + 1000][params], so end-to-end tests can drive traffic in
// both directions before the real command protocol exists.
#include "server/commands/CommandHandler.h"

namespace netserver {

class EchoCommandHandler : public CommandHandler {
public:
    static constexpr int kEchoOffset = 1000;
    void packetReceived(SessionLink& session, const QByteArray& commandPacket) override;
};

}  // namespace netserver
