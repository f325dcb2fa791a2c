/*
 * Delegates header building and parsing to the session codec; the static_asserts stop the build if
 * this header's size or command offset ever differs from the codec's.
 */
#include "server/commands/CommandPacketHeader.h"

#include "sdk/codec/CommandPacket.h"

namespace netserver {

static_assert(CommandPacketHeader::kBytes == CommandPacket::kHeaderBytes);
static_assert(CommandPacketHeader::kCommandOffset == CommandPacket::kCommandOffset);

QByteArray CommandPacketHeader::build(qint32 userId, qint16 command, const QByteArray& params) {
    return CommandPacket::build(userId, command, params);
}

std::optional<qint16> CommandPacketHeader::commandOf(const QByteArray& packet) {
    // The length is checked first, so the codec is never asked to parse a packet shorter than six
    // bytes.
    if (packet.size() < kBytes) return std::nullopt;
    return CommandPacket::parse(packet).command;
}

// For a packet of six bytes or fewer, this gives an empty array.
QByteArray CommandPacketHeader::paramsOf(const QByteArray& packet) { return packet.mid(kBytes); }

}  // namespace netserver
