/*
 * Builds and reads the six-byte header of a command packet; whatever follows the header is the
 * parameters.
 */
#include "CommandPacket.h"

#include "platform/Util.h"

QByteArray CommandPacket::build(qint32 userId, qint16 command, const QByteArray& params, int length) {
    qsizetype n = params.size();
    // Only a shorter non-negative length cuts the parameters: 10 bytes with length 3 give a 9-byte
    // packet.
    if (length >= 0 && length < n) n = length;
    QByteArray packet(kHeaderBytes + n, '\0');
    Nodrix::Util u;
    u.PutInt32(packet, 0, userId);
    u.PutInt16(packet, -1, command);
    if (n > 0) u.PutBytes(packet, params, -1, 0, int(n));
    return packet;
}

CommandPacket CommandPacket::parse(const QByteArray& packet) {
    Nodrix::Util u;
    CommandPacket out;
    out.userId = u.GetInt32(packet, 0);
    out.command = u.GetInt16(packet, -1);
    out.params = packet.mid(kHeaderBytes);
    return out;
}
