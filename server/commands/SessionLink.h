#pragma once
// What a command handler sees of a logged-on user's session, whatever gateway
// carries it: who the user is and a way to send command packets back.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace netserver {

class SessionLink {
public:
    virtual ~SessionLink() = default;
    virtual qint32 userId() const = 0;
    virtual QString userName() const = 0;
    // Sends one command packet to the user in the session's next envelope.
    virtual void sendPacket(const QByteArray& commandPacket) = 0;
    // Ends the session once what was sent has been written: the connection closes,
    // a reconnection is refused, and the handler's sessionEnded follows later.
    virtual void endSession() = 0;
    // Where the user's client connects from (IPv4, socket-address order); 0 when unknown.
    virtual quint32 peerIP() const { return 0; }
};

}  // namespace netserver
