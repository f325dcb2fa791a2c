/*
 * Encodes and decodes tunnel frames with Nodrix::Util. Each builder writes its first byte at
 * offset 0 and passes -1 for the later fields, which land where ReadHeader and ReadInitId read
 * them at offsets 1, 3 and 3.
 */
#include "TunnelWire.h"

#include "platform/Util.h"

namespace Brumel::TunnelWire {

QByteArray InitFrame(const QString& tunnelId) {
    // n counts UTF-8 bytes, not characters, plus the terminator. The buffer is one byte longer and
    // zero-filled, so the terminator is its last byte. For example, "abc" gives n = 4 and a 7-byte
    // frame.
    const int idBytes = int(tunnelId.toUtf8().size());
    QByteArray frame(kInitHeaderBytes + idBytes + 1, '\0');
    Nodrix::Util u;
    u.PutByte(frame, 0, TunnelCmdInit);
    u.PutInt16(frame, -1, qint16(idBytes + 1));
    u.PutString(frame, -1, tunnelId);
    return frame;
}

QByteArray PacketFrame(quint8 command, int idCn, const QByteArray& payload) {
    // Without payload the frame is 6 bytes: the 5-byte header and the trailing zero left by the
    // fill.
    QByteArray frame(payload.isEmpty() ? kEmptyPacketBytes : kPacketHeaderBytes + int(payload.size()), '\0');
    Nodrix::Util u;
    u.PutByte(frame, 0, command);
    u.PutInt16(frame, -1, qint16(payload.size()));
    u.PutInt16(frame, -1, qint16(idCn));
    if (!payload.isEmpty()) u.PutBytes(frame, payload, -1);
    return frame;
}

PacketHeader ReadHeader(const QByteArray& bytes) {
    Nodrix::Util u;
    PacketHeader h;
    h.command = u.GetByte(bytes, 0);
    h.length = u.GetInt16(bytes, 1);
    h.idCn = u.GetInt16(bytes, 3);
    return h;
}

int ReadInitLength(const QByteArray& bytes) {
    Nodrix::Util u;
    return u.GetInt16(bytes, 1);
}

// n = 1 is an empty id, and 1025 is the longest accepted.
bool IsValidInitLength(int n) { return n >= 1 && n <= kMaxTunnelIdBytes + 1; }

QString ReadInitId(const QByteArray& frame) {
    Nodrix::Util u;
    return u.GetString(frame, kInitHeaderBytes);
}

bool IsValidDataLength(int length) { return length >= 1 && length <= kRecvBufBytes; }

}  // namespace Brumel::TunnelWire
