#include "server/commands/CommandPacketHeader.h"

#include "transport/ByteLayout.h"

namespace netserver {

QByteArray CommandPacketHeader::build(qint32 userId, qint16 command, const QByteArray& params) {
    QByteArray packet;
    Pelorin::ByteLayout::appendInt32(packet, userId);
    Pelorin::ByteLayout::appendInt16(packet, command);
    return packet + params;
}

std::optional<qint16> CommandPacketHeader::commandOf(const QByteArray& packet) {
    if (packet.size() < kBytes) return std::nullopt;
    return Pelorin::ByteLayout::readInt16(packet, kCommandOffset);
}

QByteArray CommandPacketHeader::paramsOf(const QByteArray& packet) { return packet.mid(kBytes); }

}  // namespace netserver
