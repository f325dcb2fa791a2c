/*
 * Provides the helpers the command groups share. sendTo finds the user's live session through
 * Presence, and send wraps the parameters in a command packet addressed with that session's user
 * id. save writes a record and logs the failure when it cannot. nameOf turns a missing account
 * into an empty string.
 */
#include "server/commands/CommandContext.h"

#include "sdk/codec/CommandPacket.h"
#include "server/accounts/Accounts.h"
#include "server/commands/Presence.h"
#include "server/commands/SessionLink.h"
#include "server/core/ServerLog.h"
#include "server/store/UserStore.h"

namespace netserver {

QString userTag(qint32 userId) { return QStringLiteral("user ") + QString::number(userId); }

bool CommandContext::sendTo(qint32 userId, qint16 command, const QByteArray& params) const {
    SessionLink* link = presence.sessionOf(userId);
    if (!link) return false;
    send(*link, command, params);
    return true;
}

void CommandContext::send(SessionLink& session, qint16 command, const QByteArray& params) const {
    // The header carries the user id of the session the packet goes to.
    session.sendPacket(CommandPacket::build(session.userId(), command, params));
}

bool CommandContext::save(const UserRecord& record, const QString& what) const {
    QString error;
    if (store.save(record, &error)) return true;
    // Logs a line such as "user 1001: folder not stored: <error>".
    serverLog(userTag(record.id) + QStringLiteral(": ") + what + QStringLiteral(" not stored: ") + error);
    return false;
}

QString CommandContext::nameOf(qint32 userId) const { return accounts.nameOf(userId).value_or(QString()); }

}  // namespace netserver
