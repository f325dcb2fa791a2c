/*
 * Runs the sessions of logged-on users on the server side. When a session starts, Presence makes
 * it the user's current one, the session it replaces gets 220 and is ended, and the new one gets
 * its login data and then the logon messages meant for its user. Each incoming packet is parsed
 * and checked to carry the session's own user id. It is then handled here (settings, the
 * conversation log, status, profile) or passed to the contact list, message, directory or file
 * relay parts, which share the accounts, the store and the presence through a CommandContext.
 * Every change to a user record goes through store(), which refuses a change that would make the
 * login data too large for one packet, so that the user's next logon can still be answered.
 */
#include "server/commands/SessionCommandHandler.h"

#include "platform/Error.h"
#include "sdk/codec/CommandNumbers.h"
#include "sdk/codec/CommandPacket.h"
#include "sdk/codec/LogRecord.h"
#include "sdk/codec/ProfileParams.h"
#include "sdk/codec/SettingParams.h"
#include "sdk/codec/StatusParams.h"
#include "server/accounts/Accounts.h"
#include "server/commands/LoginDataBuilder.h"
#include "server/core/ServerLog.h"
#include "server/store/ConversationLog.h"
#include "server/store/ServerOwnedSettings.h"
#include "server/store/UserStore.h"

#include <QDateTime>

#include <limits>

namespace netserver {

namespace Cmd = SessionCommands;

namespace {

// A log prefix that names the user by id only, the same way for every message in this file.
QString who(const SessionLink& s) { return QStringLiteral("user ") + QString::number(s.userId()); }

}  // namespace

// m_presence is declared before the three parts whose contexts name it, so it is already built
// when they are given it.
SessionCommandHandler::SessionCommandHandler(Accounts& accounts, UserStore& store,
                                             const ServerOwnedSettings& serverSettings, ConversationLog& log)
    : m_accounts(accounts), m_store(store), m_serverSettings(serverSettings), m_log(log), m_presence(store),
      m_contactList(CommandContext{accounts, store, m_presence}),
      m_messages(CommandContext{accounts, store, m_presence}),
      m_directory(CommandContext{accounts, store, m_presence}) {}

// The account's name for the session's user id; only when the accounts know no such id does the
// name the session carries stand in.
QString SessionCommandHandler::nameOf(const SessionLink& session) const {
    return m_accounts.nameOf(session.userId()).value_or(session.userName());
}

void SessionCommandHandler::send(SessionLink& session, qint16 command, const QByteArray& params) {
    session.sendPacket(CommandPacket::build(session.userId(), command, params));
}

void SessionCommandHandler::sessionStarted(SessionLink& session) {
    // The replaced session is told of the duplicate logon before it is ended. Its later
    // sessionEnded is ignored by Presence, because it is no longer its user's current session, so
    // watchers do not see the user go offline.
    if (SessionLink* before = m_presence.sessionStarted(session)) {
        serverLog(who(session) + QStringLiteral(" logged on again; the session before gets 220"));
        send(*before, Cmd::CmdDuplicatedLogin);
        before->endSession();
    }
    const UserRecord record = m_store.record(session.userId());
    QByteArray params;
    try {
        // The builder may throw; params is then cleared so that the check below ends the session
        // the same way as for oversized data.
        params = LoginDataBuilder::build(nameOf(session), record, m_serverSettings, QDateTime::currentDateTime()).build();
    } catch (const platform::Error& e) {
        params.clear();
        serverLog(who(session) + QStringLiteral(": login data not built: ") + e.description());
    }
    // Both an empty result and one too large for a single packet end the session, and nothing is
    // sent to it.
    if (params.isEmpty() || !LoginDataBuilder::fitsOnePacket(int(params.size()))) {
        // Without its login data a client would wait for ever: the session ends instead.
        serverLog(who(session) + QStringLiteral(": the login data does not fit one packet; session ended"));
        session.endSession();
        return;
    }
    send(session, Cmd::CmdLoginData, params);
    const QString name = nameOf(session);
    // The logon messages follow the login data, in list order, and only those whose isFor accepts
    // the user's name are sent.
    for (const LogonMessage& m : std::as_const(m_logonMessages))
        if (m.isFor(name)) send(session, Cmd::CmdServerMessage, m.message.build());
}

// Presence decides whether this end changes what watchers see.
void SessionCommandHandler::sessionEnded(SessionLink& session) { m_presence.sessionEnded(session); }

// A packet that cannot be parsed is dropped without any answer, and the session stays open.
void SessionCommandHandler::packetReceived(SessionLink& session, const QByteArray& commandPacket) {
    CommandPacket packet;
    try {
        packet = CommandPacket::parse(commandPacket);
    } catch (const platform::Error&) {
        serverLog(who(session) + QStringLiteral(": packet of ") + QString::number(commandPacket.size()) +
                  QStringLiteral(" bytes has no command header; dropped"));
        return;
    }
    // The id in the header must be the session's own, so one session cannot make another user's
    // record or contacts change.
    if (packet.userId != session.userId()) {
        serverLog(who(session) + QStringLiteral(": command ") + QString::number(packet.command) +
                  QStringLiteral(" carries user id ") + QString::number(packet.userId) + QStringLiteral("; dropped"));
        return;
    }
    // A platform::Error thrown by any handler below is caught here, logged with the command
    // number, and the packet is dropped; whatever that handler did before it threw stays done.
    try {
        switch (packet.command) {
        case Cmd::CmdSaveSetting: saveSetting(session, packet.params); break;
        case Cmd::CmdRemoveSetting: removeSetting(session, packet.params); break;
        case Cmd::CmdSaveToLog: saveToLog(session, packet.params); break;
        case Cmd::CmdSetStatus: setStatus(session, packet.params); break;
        case Cmd::CmdRequestContactList: m_contactList.sendList(session); break;
        // The client has its list: the senders of kept messages are known to it by now.
        case Cmd::CmdContactListReceived: m_messages.deliverStored(session); break;
        case Cmd::CmdAddObject: m_contactList.addObject(session, packet.params); break;
        case Cmd::CmdRemoveObject: m_contactList.removeObject(session, packet.params); break;
        case Cmd::CmdRenameObject: m_contactList.renameObject(session, packet.params); break;
        case Cmd::CmdAuthorize: m_contactList.authorize(session, packet.params); break;
        case Cmd::CmdRemoveFromHisContacts: m_contactList.leaveHisList(session, packet.params); break;
        case Cmd::CmdSendMsg:
        case Cmd::CmdSendMsgStored:
        case Cmd::CmdSendMsgToName:
        // The four send commands share one router, which is told by the command number which
        // variant it got.
        case Cmd::CmdSendMsgToNameStored: m_messages.route(session, packet.command, packet.params); break;
        case Cmd::CmdSendSMS: m_messages.sms(session, packet.params); break;
        case Cmd::CmdSearchContacts: m_directory.search(session, packet.params); break;
        case Cmd::CmdSearchContactsAdvanced: m_directory.advancedSearch(session, packet.params); break;
        case Cmd::CmdRequestUserInfo: m_directory.userInfo(session, packet.params); break;
        case Cmd::CmdAddContact: m_directory.addContact(session, packet.params); break;
        case Cmd::CmdSaveProfile: saveProfile(session, packet.params); break;
        case Cmd::CmdRequestFileRelay: m_fileRelay.request(session, packet.params); break;
        default: notHandled(session, packet.command, packet.params); break;
        }
    } catch (const platform::Error& e) {
        serverLog(who(session) + QStringLiteral(": command ") + QString::number(packet.command) +
                  QStringLiteral(" malformed (") + e.description() + QStringLiteral("); dropped"));
    }
}

// For example, command 1500 is echoed as 2500. Command 32000 would give 33000, past the qint16
// maximum, and command -1000 would give 0, so both of those are only logged.
void SessionCommandHandler::notHandled(SessionLink& session, qint16 command, const QByteArray& params) {
    const int echo = int(command) + kEchoOffset;
    if (m_echoUnknown && echo > 0 && echo <= std::numeric_limits<qint16>::max()) {
        serverLog(who(session) + QStringLiteral(": command ") + QString::number(command) +
                  QStringLiteral(" not handled; echoed as ") + QString::number(echo));
        send(session, qint16(echo), params);
        return;
    }
    serverLog(who(session) + QStringLiteral(": command ") + QString::number(command) + QStringLiteral(" not handled"));
}

bool SessionCommandHandler::store(SessionLink& session, const UserRecord& record, const QString& what) {
    // This is the same fit check sessionStarted needs, with the same name and server settings, so
    // a stored record is always one the next logon can send.
    if (!LoginDataBuilder::fits(nameOf(session), record, m_serverSettings)) {
        serverLog(who(session) + QStringLiteral(": ") + what +
                  QStringLiteral(" refused: the login data would not fit one packet"));
        return false;
    }
    QString error;
    if (!m_store.save(record, &error)) {
        serverLog(who(session) + QStringLiteral(": ") + what + QStringLiteral(" not stored: ") + error);
        return false;
    }
    return true;
}

void SessionCommandHandler::saveSetting(SessionLink& session, const QByteArray& params) {
    SettingEntry entry = SettingParams::parseSave(params);
    // The name is upper-cased before any check, so "func" and "FUNC" name one setting for both the
    // server-owned test and the stored list.
    entry.name = entry.name.toUpper();
    if (entry.name.isEmpty() || entry.name.size() > SettingParams::kUserNameChars) {
        serverLog(who(session) + QStringLiteral(": setting name \"") + entry.name +
                  QStringLiteral("\" is empty or too long; dropped"));
        return;
    }
    UserRecord record = m_store.record(session.userId());
    // A server-owned name is refused before the record changes, so the client cannot overwrite a
    // setting such as the conversation-log switch.
    if (m_serverSettings.isServerOwned(record, entry.name)) {
        serverLog(who(session) + QStringLiteral(": setting ") + entry.name +
                  QStringLiteral(" belongs to the server; left unchanged"));
        return;
    }
    UserRecord::put(record.settings, entry);
    // The result is not used: a refused or failed write is only logged, and the client gets no
    // answer either way.
    store(session, record, QStringLiteral("setting ") + entry.name);
}

void SessionCommandHandler::removeSetting(SessionLink& session, const QByteArray& params) {
    // The name is upper-cased as in saveSetting, so a removal matches what was stored.
    const QString name = SettingParams::parseRemove(params).toUpper();
    UserRecord record = m_store.record(session.userId());
    if (m_serverSettings.isServerOwned(record, name)) {
        serverLog(who(session) + QStringLiteral(": setting ") + name +
                  QStringLiteral(" belongs to the server; left unchanged"));
        return;
    }
    const int at = UserRecord::indexOf(record.settings, name);
    // Removing a setting the user does not have changes nothing, writes nothing and logs nothing.
    if (at < 0) return;
    record.settings.removeAt(at);
    store(session, record, QStringLiteral("removal of setting ") + name);
}

void SessionCommandHandler::saveToLog(SessionLink& session, const QByteArray& params) {
    // Parsing comes first, so a malformed record is reported as malformed even for a user whose
    // log is off.
    const LogRecord record = LogRecord::parse(params);
    // Whether the log is on is decided per user from that user's stored record, so seeded server
    // settings can switch it for one user only.
    if (!m_serverSettings.inForce(m_store.record(session.userId()), QLatin1String(ServerOwnedSettings::kConversationLog))) {
        serverLog(who(session) + QStringLiteral(": conversation record dropped: the log is off for this user"));
        return;
    }
    QString error;
    // Records are stamped with the server's time of arrival, not any time the client sends.
    if (!m_log.append(session.userId(), record, QDateTime::currentDateTime(), &error))
        serverLog(who(session) + QStringLiteral(": conversation record not stored: ") + error);
}

void SessionCommandHandler::setStatus(SessionLink& session, const QByteArray& params) {
    const StatusParams status = StatusParams::parse(params);
    serverLog(who(session) + QStringLiteral(": status ") + QString::number(status.status));
    // Presence ignores the status unless this is the user's current session, and tells watchers
    // only when what they see changes.
    m_presence.statusAnnounced(session, status.status);
}

void SessionCommandHandler::saveProfile(SessionLink& session, const QByteArray& params) {
    // Every 2222 answer is sent, whether the save succeeded or not, with the result code carried
    // in its parameters.
    send(session, Cmd::CmdProfileSaved, ProfileParams::buildResult(profileResult(session, params)));
}

// The steps run in order: parse, then check the old password when the password is to change, then
// store the profile, then store the new password.
qint16 SessionCommandHandler::profileResult(SessionLink& session, const QByteArray& params) {
    ProfileParams p;
    try {
        p = ProfileParams::parse(params);
    } catch (const platform::Error& e) {
        serverLog(who(session) + QStringLiteral(": profile malformed (") + e.description() + QLatin1Char(')'));
        return kProfileRefused;
    }
    const QString name = nameOf(session);
    // currentPassword is the one wanted from now on and loginPassword the one in use. For example,
    // "a" and "b" give a change, and "a" is checked against the account before "b" is set; when
    // both are "a", no password is checked at all.
    const bool newPassword = p.currentPassword != p.loginPassword;
    if (newPassword) {
        if (p.currentPassword.isEmpty()) {
            serverLog(who(session) + QStringLiteral(": profile refused: empty new password"));
            return kProfileRefused;
        }
        // Changing the password takes the one it replaces.
        if (m_accounts.check(name, p.loginPassword) != Accounts::Check::Accepted) {
            serverLog(who(session) + QStringLiteral(": profile refused: the old password does not match"));
            return kProfileWrongPassword;
        }
    }
    UserRecord record = m_store.record(session.userId());
    record.profile.firstName = p.firstName;
    record.profile.lastName = p.lastName;
    record.profile.email = p.email;
    record.profile.requireAuthorization = p.requireAuthorization;
    // The profile is written before the password, so a password write that fails leaves the new
    // profile stored while the answer is kProfileRefused.
    if (!store(session, record, QStringLiteral("profile"))) return kProfileRefused;
    if (newPassword) {
        QString error;
        if (!m_accounts.setUser(name, p.currentPassword, &error)) {
            serverLog(who(session) + QStringLiteral(": new password not stored: ") + error);
            return kProfileRefused;
        }
    }
    serverLog(who(session) + QStringLiteral(": profile saved"));
    return kProfileSaved;
}

}  // namespace netserver
