#pragma once
// The unit of the private-network protocol, both directions:
//   [user id, signed 32-bit][command, signed 16-bit][parameters, 0 or more bytes]
// The packet carries no length of its own: its length is the envelope's.
#include <QByteArray>
#include <QtGlobal>

struct CommandPacket {
    static constexpr int kHeaderBytes = 6;
    static constexpr int kCommandOffset = 4;

    qint32 userId = 0;
    qint16 command = 0;
    QByteArray params;

    // The header followed by the first `length` bytes of `params`; a negative
    // length, or one of params.size() or more, takes the whole array.
    static QByteArray build(qint32 userId, qint16 command, const QByteArray& params = {}, int length = -1);

    // Throws platform::Error (9, "Subscript out of range") when the packet is
    // shorter than the header.
    static CommandPacket parse(const QByteArray& packet);
};
