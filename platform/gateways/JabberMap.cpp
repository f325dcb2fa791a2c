/*
 * Converts between the component's presence and typing codes and XMPP presence types, <show/>
 * values and chat states; both presence directions scan one table, so a code and its show stay
 * paired.
 */
#include "JabberMap.h"

#include <array>

namespace gateways::jabber {
namespace {

struct Row {
    qint32 code;
    bool available;
    const char* show;
};
// The first row of an availability wins when mapping a code to a presence.
constexpr std::array<Row, 6> kPresenceTable{{
    {kOnline, true, ""},
    {kChat, true, "chat"},
    {kAway, true, "away"},
    {kBusy, true, "dnd"},
    {kExtendedAway, true, "xa"},
    {kOffline, false, ""},
}};

}  // namespace

std::optional<qint32> presenceCode(const QString& type, const QString& show) {
    if (type == QLatin1String("unavailable")) return kOffline;
    // Subscription, probe and error presences carry a type other than "unavailable", so they
    // report no availability.
    if (!type.isEmpty()) return std::nullopt;
    // Only available rows take part, so an empty <show/> hits the first row and yields kOnline,
    // "chat" yields kChat, and an unmatched show such as "foo" falls through to kOnline.
    for (const Row& row : kPresenceTable)
        if (row.available && show == QLatin1String(row.show)) return row.code;
    return kOnline;
}

std::optional<PresenceShape> presenceFor(qint32 code) {
    for (const Row& row : kPresenceTable)
        if (row.code == code) return PresenceShape{row.available, QString::fromLatin1(row.show)};
    return std::nullopt;
}

std::optional<qint32> typingState(const QString& chatState) {
    if (chatState == QLatin1String("composing")) return kTypingStarted;
    if (chatState == QLatin1String("paused") || chatState == QLatin1String("active") ||
        chatState == QLatin1String("inactive") || chatState == QLatin1String("gone"))
        return kTypingStopped;
    return std::nullopt;
}

QString chatStateFor(qint32 state) {
    return state == kTypingStarted ? QStringLiteral("composing") : QStringLiteral("paused");
}

bool deliversText(const QString& type, bool hasBody) {
    // A bodiless message never counts, and a "headline" or "groupchat" type is excluded even with
    // a body.
    return hasBody && (type.isEmpty() || type == QLatin1String("chat") || type == QLatin1String("normal"));
}

}  // namespace gateways::jabber
