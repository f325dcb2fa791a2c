#pragma once
// The Jabber component's numbers and their XMPP counterparts, one table used in
// both directions: presence codes <-> presence type and <show/>, typing states
// <-> chat states, and which messages reach the application.
#include <QString>

#include <optional>

namespace gateways::jabber {

// Presence codes of contacts and of the own presence.
inline constexpr qint32 kOnline = 1, kChat = 2, kAway = 3, kBusy = 4, kExtendedAway = 5, kOffline = 6;
// Typing: 0 the contact started typing, any other value stopped.
inline constexpr qint32 kTypingStarted = 0, kTypingStopped = 1;
// Subscription modes: 0 requests go to the application, 1 they are approved at once.
inline constexpr qint32 kAskForSubscriptions = 0, kApproveSubscriptions = 1;

// What a presence stanza carries: no type is available, "unavailable" is offline.
struct PresenceShape {
    bool available = true;
    QString show;  // empty, "chat", "away", "dnd" or "xa"
};

// The code of a presence that reports availability (type absent or
// "unavailable"); nothing for subscription, probe and error presences.
// An unknown <show/> counts as plain available.
std::optional<qint32> presenceCode(const QString& type, const QString& show);
// The presence to send for a code; nothing for a code outside 1..6.
std::optional<PresenceShape> presenceFor(qint32 code);

// The typing state of a chat state: "composing" started; "paused", "active",
// "inactive" and "gone" stopped; anything else is not a typing notice.
std::optional<qint32> typingState(const QString& chatState);
// The chat state to send: 0 "composing", any other value "paused".
QString chatStateFor(qint32 state);

// Chat and normal messages (a missing type is normal) with a body are delivered.
bool deliversText(const QString& type, bool hasBody);

}  // namespace gateways::jabber
