#pragma once
// The six-byte header of a command packet, [user id 4][command 2], then the
// parameters, as the server's parts and tests use it. The layout itself is the
// session's own codec (sdk/codec/CommandPacket.h).
#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace netserver {

struct CommandPacketHeader {
    static constexpr int kBytes = 6;
    static constexpr int kCommandOffset = 4;

    static QByteArray build(qint32 userId, qint16 command, const QByteArray& params = {});
    // Nothing when the packet is shorter than the header.
    static std::optional<qint16> commandOf(const QByteArray& packet);
    static QByteArray paramsOf(const QByteArray& packet);
};

}  // namespace netserver
