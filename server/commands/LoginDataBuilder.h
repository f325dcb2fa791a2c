#pragma once
// The login data (command 200) of a user: the profile, then the server's settings
// in force for the user, then the user's own settings. The fields the client does
// not read are sent empty (texts and the number) and as the time of the login
// (the date).
#include "sdk/codec/LoginData.h"
#include "server/store/UserRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace netserver {

class ServerOwnedSettings;

class LoginDataBuilder {
public:
    static LoginData build(const QString& userName, const UserRecord& record, const ServerOwnedSettings& server,
                           const QDateTime& loginTime);

    // Whether a command packet with these parameters fits the one envelope of a
    // server frame. A store that would make the login data larger is refused, so a
    // user can always log on.
    static bool fitsOnePacket(int parameterBytes);
    // The same for a record: its login data must fit.
    static bool fits(const QString& userName, const UserRecord& record, const ServerOwnedSettings& server);
};

}  // namespace netserver
