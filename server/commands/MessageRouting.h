#pragma once
// Messages between logged-on users, and the SMS test phone:
//   1040, 1060        to a user (by id or by name): 2040 to the user's session,
//                     dropped when the user is not logged on;
//   1041, 1061        the same, kept for a user who is not logged on and handed
//                     over as 2041 (with the date of sending) when the user's
//                     client has received its contact list (1046);
//   1301              an SMS: the server's test phone answers every message with
//                     an SMS of the same text from the same number (2304).
// The sender is always the session's own user; the body travels unchanged.
#include "server/commands/CommandContext.h"

#include <QByteArray>
#include <QtGlobal>

namespace netserver {

class OfflineMessages;
class SessionLink;

class MessageRouting {
public:
    explicit MessageRouting(const CommandContext& context) : m_c(context) {}
    void setOfflineStore(OfflineMessages* store) { m_offline = store; }

    void route(SessionLink& session, qint16 command, const QByteArray& params);
    void deliverStored(SessionLink& session);
    void sms(SessionLink& session, const QByteArray& params);

private:
    CommandContext m_c;
    OfflineMessages* m_offline = nullptr;
};

}  // namespace netserver
