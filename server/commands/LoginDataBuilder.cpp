/*
 * Builds a user's login data from the record and the settings the server owns. It also checks a
 * packet's size against the one envelope of a server frame, a check that other commands use for
 * their own replies.
 */
#include "server/commands/LoginDataBuilder.h"

#include "platform/Error.h"
#include "sdk/codec/CommandPacket.h"
#include "server/store/ServerOwnedSettings.h"
#include "transport/PacketEnvelope.h"
#include "transport/TcpFrame.h"

namespace netserver {

LoginData LoginDataBuilder::build(const QString& userName, const UserRecord& record,
                                  const ServerOwnedSettings& server, const QDateTime& loginTime) {
    LoginData data;
    data.userId = record.id;
    data.username = userName;
    data.firstName = record.profile.firstName;
    data.lastName = record.profile.lastName;
    data.email = record.profile.email;
    data.extraDate = loginTime;
    // The server's settings in force for the user come first; the user's own settings follow,
    // skipping any name the server owns for this record.
    data.settings = server.effectiveFor(record);
    for (const SettingEntry& own : record.settings)
        if (!server.isServerOwned(record, own.name)) data.settings.append(own);
    return data;
}

bool LoginDataBuilder::fitsOnePacket(int parameterBytes) {
    // A packet must pass two limits: its own size under the envelope maximum, and its sealed size
    // under the TCP frame's payload maximum.
    const int packet = CommandPacket::kHeaderBytes + parameterBytes;
    return packet <= Pelorin::PacketEnvelope::kMaxPacketBytes &&
           Pelorin::PacketEnvelope::sealedLength(packet) <= Pelorin::TcpFrame::kMaxPayloadBytes;
}

bool LoginDataBuilder::fits(const QString& userName, const UserRecord& record, const ServerOwnedSettings& server) {
    try {
        // The login data is built and encoded in full, and only the resulting size is checked.
        return fitsOnePacket(int(build(userName, record, server, QDateTime::currentDateTime()).build().size()));
    } catch (const platform::Error&) {
        return false;  // a value or a count beyond the 16-bit fields
    }
}

}  // namespace netserver
