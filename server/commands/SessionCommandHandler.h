#pragma once
// The server's side of the command protocol of logged-on users:
//   at the start of a session: the duplicated-login notice (220) to the user's
//   session before, then the login data (200) and the user's logon messages (210)
//   to the new one;
//   100, 101  store or remove one of the user's own settings (the server's
//             settings, such as "FUNC" and "REC", stay as they are);
//   120       a conversation record for the user's log, while "REC" is in force;
//   1020, 1201-1203, 1205, 1226  the contact list (ContactListCommands);
//   1040, 1041, 1060, 1061, 1046, 1301  messages and SMS (MessageRouting);
//   1200, 1210, 1220, 1224  search and users' information (UserDirectory);
//   1021      the user's status, passed on as 2021 to the users who list the user;
//   1222      the profile (and a new password), answered with 2222;
//   1401      a file for the web relay, answered with 2401 (FileRelayCommands).
// Packets that are malformed, or carry another user's id, are logged and dropped.
// Other commands are logged as not handled, or (a test switch) echoed back with
// command + 1000 and the same parameters.
#include "server/commands/CommandHandler.h"
#include "server/commands/ContactListCommands.h"
#include "server/commands/FileRelayCommands.h"
#include "server/commands/LogonMessage.h"
#include "server/commands/MessageRouting.h"
#include "server/commands/Presence.h"
#include "server/commands/UserDirectory.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace netserver {

class Accounts;
class ConversationLog;
class FileRelay;
class OfflineMessages;
class ServerOwnedSettings;
class UserStore;
struct UserRecord;

class SessionCommandHandler : public CommandHandler {
public:
    // Results of a profile save (2222).
    static constexpr qint16 kProfileSaved = 0;
    static constexpr qint16 kProfileWrongPassword = 1;  // a new password without the right old one
    static constexpr qint16 kProfileRefused = 2;        // unreadable, too large, or not stored
    // The echo of a command nothing handles: this much higher.
    static constexpr int kEchoOffset = 1000;

    SessionCommandHandler(Accounts& accounts, UserStore& store, const ServerOwnedSettings& serverSettings,
                          ConversationLog& log);

    void sessionStarted(SessionLink& session) override;
    void packetReceived(SessionLink& session, const QByteArray& commandPacket) override;
    void sessionEnded(SessionLink& session) override;

    void setLogonMessages(const QList<LogonMessage>& messages) { m_logonMessages = messages; }
    // Where messages for users who are not logged on are kept; without one they are dropped.
    void setOfflineStore(OfflineMessages* store) { m_messages.setOfflineStore(store); }
    const Presence& presence() const { return m_presence; }
    // The web relay that takes files for 1401; without one every request is refused.
    void setFileRelay(FileRelay* relay) { m_fileRelay.setRelay(relay); }
    // Test switch: a command nothing handles is answered with command + 1000 (when
    // that is still a positive 16-bit number) and the same parameters.
    void setEchoUnknown(bool echo) { m_echoUnknown = echo; }

private:
    void saveSetting(SessionLink& session, const QByteArray& params);
    void removeSetting(SessionLink& session, const QByteArray& params);
    void saveToLog(SessionLink& session, const QByteArray& params);
    void setStatus(SessionLink& session, const QByteArray& params);
    void saveProfile(SessionLink& session, const QByteArray& params);
    void notHandled(SessionLink& session, qint16 command, const QByteArray& params);
    qint16 profileResult(SessionLink& session, const QByteArray& params);

    // Writes the record when its login data still fits; logs why not otherwise.
    bool store(SessionLink& session, const UserRecord& record, const QString& what);
    QString nameOf(const SessionLink& session) const;
    void send(SessionLink& session, qint16 command, const QByteArray& params = {});

    Accounts& m_accounts;
    UserStore& m_store;
    const ServerOwnedSettings& m_serverSettings;
    ConversationLog& m_log;
    Presence m_presence;
    ContactListCommands m_contactList;
    MessageRouting m_messages;
    UserDirectory m_directory;
    FileRelayCommands m_fileRelay;
    QList<LogonMessage> m_logonMessages;
    bool m_echoUnknown = false;
};

}  // namespace netserver
