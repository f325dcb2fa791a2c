#pragma once
// How the AOL/ICQ, MSN and Yahoo networks map onto XMPP: user names onto JID
// nodes, and each network's presence codes onto presence (type and <show/>).
// Each network has one table of codes and shows used in both directions: a
// code goes out as the show of its first row, a show comes back as the code
// of its first row.
#include <QString>

#include <optional>

namespace gateways {

// A network user name as a JID node: lower-cased, with the characters a node
// cannot hold escaped ("\20" blank, "\22" ", "\26" &, "\27" ', "\2f" /,
// "\3a" :, "\3c" <, "\3e" >, "\40" @, "\5c" \). Empty for an empty name.
QString jidNode(const QString& user);
// The user name of a node (escapes undone).
QString userOfNode(const QString& node);

// What a presence stanza says: not available, or available with this show.
struct Availability {
    bool available = true;
    QString show;  // "", "chat", "away", "xa" or "dnd"
};

namespace aol {
// Server groups that stand for the root group (group names do not count case).
bool isRootGroup(const QString& group);
// The root group of an entry without group: "Contact List" on an ICQ account, else "People".
QString rootGroup(bool icqAccount);
// A name of digits only is an ICQ number.
bool isIcqNumber(const QString& user);
inline constexpr qint32 kIcqOnline = 0, kIcqAway = 1, kIcqNotAvailable = 5, kIcqBusy = 17, kIcqFreeForChat = 32,
                        kIcqInvisible = 256;
inline constexpr qint32 kPermitAll = 1, kPermitAsk = 5;
// The own presence for an ICQ status code (invisible: not available).
Availability icqPresence(qint32 code);
// The ICQ status of an available contact's show.
qint32 icqStatus(const QString& show);
// An AIM contact's bOnline (1 online, 3 away, 0 offline) and iIdle (1 idle).
struct AimStatus {
    qint32 online;
    qint32 idle;
};
AimStatus aimStatus(const Availability& presence);
}  // namespace aol

namespace msn {
inline constexpr qint32 kOnline = 0, kOffline = 1, kInvisible = 2, kBusy = 3, kBeRightBack = 4, kAway = 6;
Availability presence(qint32 state);
qint32 state(const Availability& presence);
}  // namespace msn

namespace yahoo {
inline constexpr qint32 kAvailable = 0, kBeRightBack = 1, kBusy = 2, kInvisible = 12, kIdle = 999;
// Received: 12 also means offline.
inline constexpr qint32 kOffline = 12;
Availability presence(qint32 state);
qint32 state(const Availability& presence);
}  // namespace yahoo

}  // namespace gateways
