#pragma once
// Command 1401: a user asks the server to relay a file to a contact that can only
// follow a link. Granted, the web relay starts fetching the file from the user's
// client and the answer 2401 carries the port of the download link; refused (no
// web relay, an id that cannot be used or is already taken, a transfer that
// cannot start), it carries port 0. Both carry the transfer id as it came.
#include <QByteArray>

namespace netserver {

class FileRelay;
class SessionLink;

class FileRelayCommands {
public:
    // Without a relay every request is refused.
    void setRelay(FileRelay* relay) { m_relay = relay; }

    // Throws platform::Error for parameters that cannot be read (nothing is answered).
    void request(SessionLink& session, const QByteArray& params);

private:
    FileRelay* m_relay = nullptr;
};

}  // namespace netserver
