/*
 * Maps network user names to escaped, lower-cased JID nodes and back, and each network's status
 * codes to and from an availability with a <show/> value. Each network's table is scanned linearly
 * in both directions, so the first row matching a code or show wins. Values a table lacks fall
 * back to a default for that network.
 */
#include "NetworkMaps.h"

#include <array>
#include <span>

namespace gateways {
namespace {

struct ShowRow {
    qint32 code;
    const char* show;
};

std::optional<QString> showOf(std::span<const ShowRow> table, qint32 code) {
    for (const ShowRow& row : table)
        if (row.code == code) return QString::fromLatin1(row.show);
    return std::nullopt;
}

std::optional<qint32> codeOf(std::span<const ShowRow> table, const QString& show) {
    for (const ShowRow& row : table)
        if (show == QLatin1String(row.show)) return row.code;
    return std::nullopt;
}

constexpr std::array<ShowRow, 5> kIcqTable{{
    {aol::kIcqOnline, ""},
    {aol::kIcqFreeForChat, "chat"},
    {aol::kIcqAway, "away"},
    {aol::kIcqNotAvailable, "xa"},
    {aol::kIcqBusy, "dnd"},
}};

// kOnline appears twice: showOf gives its first row, "", while "chat" still maps back to kOnline.
// kAvailable in the next table works the same way.
constexpr std::array<ShowRow, 5> kMsnTable{{
    {msn::kOnline, ""},
    {msn::kBusy, "dnd"},
    {msn::kAway, "away"},
    {msn::kBeRightBack, "xa"},
    {msn::kOnline, "chat"},
}};

constexpr std::array<ShowRow, 5> kYahooTable{{
    {yahoo::kAvailable, ""},
    {yahoo::kBeRightBack, "away"},
    {yahoo::kBusy, "dnd"},
    {yahoo::kIdle, "xa"},
    {yahoo::kAvailable, "chat"},
}};

constexpr std::array<std::pair<char16_t, const char*>, 10> kEscapes{{
    {u'\\', "\\5c"},
    {u' ', "\\20"},
    {u'"', "\\22"},
    {u'&', "\\26"},
    {u'\'', "\\27"},
    {u'/', "\\2f"},
    {u':', "\\3a"},
    {u'<', "\\3c"},
    {u'>', "\\3e"},
    {u'@', "\\40"},
}};

}  // namespace

QString jidNode(const QString& user) {
    QString node;
    for (const QChar c : user.toLower()) {
        bool escaped = false;
        for (const auto& [plain, escape] : kEscapes)
            if (c.unicode() == plain) {
                node += QLatin1String(escape);
                escaped = true;
                break;
            }
        if (!escaped) node += c;
    }
    return node;
}

QString userOfNode(const QString& node) {
    QString user;
    for (qsizetype i = 0; i < node.size(); ++i) {
        bool undone = false;
        // Only the table's three-character escapes are undone, and only in lower-case form; any
        // other backslash sequence, such as "\41" or "\2F", stays as it is.
        if (node.at(i) == QLatin1Char('\\'))
            for (const auto& [plain, escape] : kEscapes)
                if (node.mid(i, 3) == QLatin1String(escape)) {
                    user += QChar(plain);
                    i += 2;
                    undone = true;
                    break;
                }
        if (!undone) user += node.at(i);
    }
    return user;
}

namespace aol {

bool isRootGroup(const QString& group) {
    for (const char* root : {"Personas", "People", "Contact List"})
        if (group.compare(QLatin1String(root), Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString rootGroup(bool icqAccount) {
    return icqAccount ? QStringLiteral("Contact List") : QStringLiteral("People");
}

bool isIcqNumber(const QString& user) {
    if (user.isEmpty()) return false;
    // Only ASCII digits count, so a sign, a blank or a non-ASCII digit makes the result false.
    for (const QChar c : user)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

Availability icqPresence(qint32 code) {
    // The invisible flag overrides every other bit.
    if (code & kIcqInvisible) return {false, {}};
    if (const std::optional<QString> show = showOf(kIcqTable, code)) return {true, *show};
    // Combined flags: the strongest one shown.
    if (code & 0x12) return {true, QStringLiteral("dnd")};
    if (code & 0x04) return {true, QStringLiteral("xa")};
    if (code & 0x01) return {true, QStringLiteral("away")};
    if (code & 0x20) return {true, QStringLiteral("chat")};
    return {true, {}};
}

// A show missing from the table, such as "foo", gives kIcqOnline.
qint32 icqStatus(const QString& show) { return codeOf(kIcqTable, show).value_or(kIcqOnline); }

AimStatus aimStatus(const Availability& presence) {
    if (!presence.available) return {0, 0};
    if (presence.show == QLatin1String("away") || presence.show == QLatin1String("dnd")) return {3, 0};
    if (presence.show == QLatin1String("xa")) return {1, 1};
    return {1, 0};
}

}  // namespace aol

namespace msn {

Availability presence(qint32 state) {
    if (state == kOffline || state == kInvisible) return {false, {}};
    // A state that is not offline, not invisible and not in the table reads as "away".
    return {true, showOf(kMsnTable, state).value_or(QStringLiteral("away"))};
}

qint32 state(const Availability& presence) {
    if (!presence.available) return kOffline;
    return codeOf(kMsnTable, presence.show).value_or(kOnline);
}

}  // namespace msn

namespace yahoo {

Availability presence(qint32 state) {
    // Only kInvisible reads as unavailable here, and any state missing from the table reads as
    // "away".
    if (state == kInvisible) return {false, {}};
    return {true, showOf(kYahooTable, state).value_or(QStringLiteral("away"))};
}

qint32 state(const Availability& presence) {
    if (!presence.available) return kOffline;
    return codeOf(kYahooTable, presence.show).value_or(kAvailable);
}

}  // namespace yahoo

}  // namespace gateways
