/*
 * Routes the messages users send each other. route finds the recipient by id or by name and drops
 * a message whose recipient is unknown or that is too large. It then sends the message as 2040 to
 * a logged-on recipient, or keeps a storable one in the offline store. deliverStored hands kept
 * messages over as 2041 and empties the user's store, and sms answers an SMS with its own number
 * and text. Without an offline store, storable messages for absent users are dropped and nothing
 * is delivered.
 */
#include "server/commands/MessageRouting.h"

#include "sdk/codec/CommandNumbers.h"
#include "sdk/codec/MessageParams.h"
#include "sdk/codec/SmsParams.h"
#include "server/accounts/Accounts.h"
#include "server/commands/LoginDataBuilder.h"
#include "server/commands/Presence.h"
#include "server/commands/SessionLink.h"
#include "server/core/ServerLog.h"
#include "server/store/OfflineMessages.h"

#include <QDateTime>

#include <optional>

namespace netserver {

namespace Cmd = SessionCommands;

namespace {
// What the date adds to a message kept for later, taken from the codec once (a live
// message is checked for both forms without reading the clock).
int storedDateBytes() {
    // The date's share is the difference between two encodings of the same empty message, one with
    // a date and one without; it is computed once and kept in the static.
    static const int bytes =
        int(IncomingMessage::build(0, QDateTime::fromSecsSinceEpoch(0, Qt::UTC), {}, 0, {}).size() -
            IncomingMessage::build(0, std::nullopt, {}, 0, {}).size());
    return bytes;
}
}  // namespace

void MessageRouting::route(SessionLink& session, qint16 command, const QByteArray& params) {
    const bool byName = command == Cmd::CmdSendMsgToName || command == Cmd::CmdSendMsgToNameStored;
    const bool storable = command == Cmd::CmdSendMsgStored || command == Cmd::CmdSendMsgToNameStored;
    const OutgoingMessage m = byName ? OutgoingMessage::parseToName(params) : OutgoingMessage::parseToId(params);
    // The recipient by id: one logged on has an account; only the others are looked up.
    SessionLink* online = byName ? nullptr : m_c.presence.sessionOf(m.destinationId);
    const std::optional<qint32> to =
        byName ? m_c.accounts.userId(m.destinationName)
               : (online || m_c.accounts.contains(m.destinationId) ? std::optional<qint32>(m.destinationId)
                                                                   : std::nullopt);
    const auto from = [&session] { return userTag(session.userId()); };
    if (!to) {
        serverLog(from() + QStringLiteral(": message on \"") + m.channel +
                  QStringLiteral("\" to an unknown user dropped"));
        return;
    }
    const QByteArray live = IncomingMessage::build(session.userId(), std::nullopt, m.channel, m.kind, m.body);
    // Both forms are checked because a message that fits live may no longer fit once a date is
    // added for storing.
    if (!LoginDataBuilder::fitsOnePacket(int(live.size())) ||
        !LoginDataBuilder::fitsOnePacket(int(live.size()) + storedDateBytes())) {
        serverLog(from() + QStringLiteral(": message too large to pass on; dropped"));
        return;
    }
    // By name, the session can only be looked up once the id is known.
    if (byName) online = m_c.presence.sessionOf(*to);
    if (online) {
        m_c.send(*online, Cmd::CmdMsgReceived, live);
        return;
    }
    // Only 1041 and 1061 are kept; 1040 and 1060 to an absent user are dropped, as is every
    // message when no store is set.
    if (!storable || !m_offline) {
        serverLog(from() + QStringLiteral(": ") + userTag(*to) + QStringLiteral(" is not logged on; message dropped"));
        return;
    }
    QString error;
    // The message is stored with the current time as its date of sending; a failure is only
    // logged, and the sender is not told.
    if (!m_offline->add(*to, {session.userId(), QDateTime::currentDateTime(), m.channel, m.kind, m.body}, &error))
        serverLog(from() + QStringLiteral(": message for ") + userTag(*to) + QStringLiteral(" not stored: ") + error);
}

void MessageRouting::deliverStored(SessionLink& session) {
    if (!m_offline) return;
    const QList<StoredMessage> messages = m_offline->of(session.userId());
    if (messages.isEmpty()) return;
    // Each kept message goes out with its own sender and sending date.
    for (const StoredMessage& m : messages)
        m_c.send(session, Cmd::CmdStoredMsgReceived, IncomingMessage::build(m.sender, m.sent, m.channel, m.kind, m.body));
    QString error;
    // Sent already: a store that cannot be emptied would send them again at the next login.
    if (!m_offline->clear(session.userId(), &error))
        serverLog(userTag(session.userId()) + QStringLiteral(": delivered messages not removed: ") + error);
}

void MessageRouting::sms(SessionLink& session, const QByteArray& params) {
    const SmsParams in = SmsParams::parse(params);
    // A message without a number is logged and gets no answer.
    if (in.phone.isEmpty()) {
        serverLog(userTag(session.userId()) + QStringLiteral(": SMS without a number dropped"));
        return;
    }
    // Only the number and the text are copied into the answer.
    SmsParams answer;
    answer.phone = in.phone;
    answer.text = in.text;
    m_c.send(session, Cmd::CmdSMSReceived, answer.build());
}

}  // namespace netserver
