/*
 * Handles command 1401. The transfer id is checked, the web relay set by setRelay is asked to
 * fetch the file from the user's client, and the outcome is logged. Every request that parses is
 * answered with 2401, carrying the relay's port or 0 and the transfer id.
 */
#include "server/commands/FileRelayCommands.h"

#include "sdk/codec/CommandNumbers.h"
#include "sdk/codec/CommandPacket.h"
#include "sdk/codec/FileRelayParams.h"
#include "server/commands/CommandContext.h"
#include "server/commands/FileRelay.h"
#include "server/commands/SessionLink.h"
#include "server/core/ServerLog.h"

namespace netserver {

namespace {
constexpr qint16 kRefused = 0;
}  // namespace

void FileRelayCommands::request(SessionLink& session, const QByteArray& params) {
    const FileRelayRequest r = FileRelayRequest::parse(params);
    // The id is checked before anything else, so both the log and the relay see only ids of 1 to
    // 20 ASCII digits.
    const bool usable = FileRelay::isUsableId(r.transferId);
    // An id that is not digits is not written to the log as it came.
    const QString what = userTag(session.userId()) + QStringLiteral(": file relay ") +
                         (usable ? r.transferId : QStringLiteral("(unusable id)"));
    // Only the granted branch replaces this 0; every refusal is answered with it.
    qint16 port = kRefused;
    if (!m_relay) {
        serverLog(what + QStringLiteral(" refused: the web relay is off"));
    } else if (!usable) {
        serverLog(what + QStringLiteral(" refused: the transfer id is not 1 to ") +
                  QString::number(FileRelay::kMaxIdDigits) + QStringLiteral(" digits"));
    } else if (!m_relay->startTransfer(session.userId(), session.peerIP(), r.transferId, r.key)) {
        serverLog(what + QStringLiteral(" refused: the id is taken or the transfer did not start"));
    } else {
        port = qint16(m_relay->port());
        serverLog(what + QStringLiteral(" granted on port ") + QString::number(port));
    }
    // The id goes back as parsed, even when it was not usable.
    session.sendPacket(CommandPacket::build(session.userId(), SessionCommands::CmdFileRelayReply,
                                            FileRelayReply{port, r.transferId}.build()));
}

}  // namespace netserver
