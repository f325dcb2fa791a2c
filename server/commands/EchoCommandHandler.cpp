/*
 * Echoes each command packet to its own session under the command number plus 1000, with the
 * session's user id and the parameters unchanged.
 */
#include "server/commands/EchoCommandHandler.h"

#include "server/commands/CommandPacketHeader.h"
#include "server/core/ServerLog.h"

namespace netserver {

void EchoCommandHandler::packetReceived(SessionLink& session, const QByteArray& commandPacket) {
    const std::optional<qint16> command = CommandPacketHeader::commandOf(commandPacket);
    // A packet too short for a header is logged by its size only and gets no answer.
    if (!command) {
        serverLog(QStringLiteral("echo: packet of ") + QString::number(commandPacket.size()) +
                  QStringLiteral(" bytes has no command header"));
        return;
    }
    session.sendPacket(CommandPacketHeader::build(session.userId(), qint16(*command + kEchoOffset),
                                                  CommandPacketHeader::paramsOf(commandPacket)));
}

}  // namespace netserver
