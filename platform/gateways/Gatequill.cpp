/*
 * Connects AOL/ICQ-style calls and signals to the Jabber client of NetworkGateway. Names are
 * compacted before they become JIDs. The own presence is kept in m_show, m_awayMessage and
 * m_invisible, and sendOwnPresence sends it only once the list has loaded. Subscription requests
 * follow m_permitMode: in ask mode they wait in m_waiting until AddBuddy or a switch to
 * permit-all. m_added approves buddies added this session before the server confirms them.
 * xmppRoster raises every membership and, on the first complete roster, Online followed by the own
 * presence.
 */
#include "Gatequill.h"

#include "platform/gateways/JabberMap.h"
#include "platform/gateways/NetworkMaps.h"

namespace gateways {
namespace {

// Caps both m_waiting and m_added; the oldest JID is dropped when full.
constexpr qsizetype kMaxWaiting = 256;

// AOL/ICQ names do not count their blanks.
QString compact(const QString& name) {
    QString result = name;
    result.remove(QLatin1Char(' '));
    return result;
}

// A details field as one field of the "|"-joined answer.
QString field(const QString& value) {
    QString result = value;
    result.replace(QLatin1Char('|'), QLatin1Char(' '));
    return result;
}

}  // namespace

std::shared_ptr<Gatequill> Gatequill::create() { return std::make_shared<Gatequill>(Token{}); }

Gatequill::Gatequill(Token)
    : NetworkGateway(QStringLiteral("Gatequill"), QStringLiteral("aol.localhost")), m_permitMode(aol::kPermitAll) {}

// Decided from the own user name on each call.
bool Gatequill::icqAccount() const { return aol::isIcqNumber(ownUser()); }

// Resets the own presence and both pending lists before signOn. Case is kept; only blanks are
// removed.
void Gatequill::Login(const QString& user, const QString& password) {
    m_show.clear();
    m_awayMessage.clear();
    m_invisible = false;
    m_waiting.clear();
    m_added.clear();
    signOn(compact(user), password, "Gatequill.Login");
}

void Gatequill::Logout() { signOff(); }

void Gatequill::SendIM(const QString& screenName, const QString& text) {
    const QString jid = jidOf(compact(screenName), "Gatequill.SendIM");
    // Text from SendIM is always sent as markup.
    sendText(jid, text, true);
}

void Gatequill::SendICQMessage(const QString& uin, const QString& text) {
    // An AIM account writes markup to an ICQ number as to anyone; the receiver
    // converts it. Only a message between ICQ numbers is plain text.
    sendText(jidOf(compact(uin), "Gatequill.SendICQMessage"), text, !icqAccount());
}

// A blank group means the root name for this account type.
QString Gatequill::groupOnServer(const QString& group) const {
    const QString name = group.trimmed();
    return name.isEmpty() ? aol::rootGroup(icqAccount()) : name;
}

// An entry with no groups counts as being in root. Example: {"People","Work"} with group ""
// removes "People" and stores {"Work"}.
void Gatequill::RemoveBuddy(const QString& user, const QString& group) {
    const QString jid = jidOf(compact(user), "Gatequill.RemoveBuddy");
    const ListEntry* known = entry(jid);
    if (!known) return;
    const QString target = groupOnServer(group);
    QStringList groups = known->groups.isEmpty() ? QStringList{aol::rootGroup(icqAccount())} : known->groups;
    // The root group goes by three names: the buddy leaves it whichever it is listed under.
    const qsizetype removed = aol::isRootGroup(target)
                                  ? groups.removeIf([](const QString& g) { return aol::isRootGroup(g); })
                                  : removeGroupNamed(groups, target);
    if (removed == 0) return;  // not in that group
    // With no group left, the whole entry goes and both pending lists forget the JID.
    if (groups.isEmpty()) {
        removeEntry(jid);
        forgetPresence(jid);
        m_waiting.removeAll(jid);
        m_added.removeAll(jid);
    } else {
        storeEntry(jid, known->name, groups);
    }
}

// The group check ignores case. An empty display name keeps the stored name.
void Gatequill::AddBuddy(const QString& user, const QString& group, const QString& displayName) {
    const QString jid = jidOf(compact(user), "Gatequill.AddBuddy");
    const ListEntry* known = entry(jid);
    QStringList groups = known ? known->groups : QStringList{};
    const QString target = groupOnServer(group);
    if (!groups.contains(target, Qt::CaseInsensitive)) groups.append(target);
    const QString name = displayName.trimmed().isEmpty() && known ? known->name : displayName.trimmed();
    // Read before storeEntry changes the entry.
    const bool subscribed = subscribedTo(known);
    storeEntry(jid, name, groups);
    // Recorded so that a subscribe arriving before the roster push is still approved.
    if (!m_added.contains(jid)) {
        if (m_added.size() >= kMaxWaiting) m_added.removeFirst();
        m_added.append(jid);
    }
    if (!subscribed) client().sendPresence(jid, QStringLiteral("subscribe"));
    // A buddy of the user may always see the user.
    if (m_waiting.removeAll(jid) > 0) client().sendPresence(jid, QStringLiteral("subscribed"));
}

// Clears invisibility and any away text. Above 0 shows "xa"; 0 shows plain online.
void Gatequill::SetIdle(qint32 seconds) {
    if (seconds < 0) fail("Gatequill.SetIdle", __LINE__, QStringLiteral("Invalid idle time"));
    m_invisible = false;
    m_awayMessage.clear();
    m_show = seconds > 0 ? QStringLiteral("xa") : QString();
    sendOwnPresence();
}

// A code that maps to unavailable makes the user invisible.
void Gatequill::SetICQStatus(qint32 code) {
    if (code < 0) fail("Gatequill.SetICQStatus", __LINE__, QStringLiteral("Invalid status code"));
    const Availability presence = aol::icqPresence(code);
    m_invisible = !presence.available;
    m_show = presence.show;
    m_awayMessage.clear();
    sendOwnPresence();
}

void Gatequill::SendTyping(const QString& user, qint32 typing) {
    // Only 1 means started; every other value sends stopped.
    client().sendMessage(jidOf(compact(user), "Gatequill.SendTyping"), {},
                         jabber::chatStateFor(typing == 1 ? jabber::kTypingStarted : jabber::kTypingStopped));
}

void Gatequill::GoInvisible() {
    m_invisible = true;
    sendOwnPresence();
}

void Gatequill::SetAwayMessage(const QString& text) {
    if (text.isEmpty()) return SetIdle(0);
    m_invisible = false;
    m_show = QStringLiteral("away");
    m_awayMessage = text;
    sendOwnPresence();
}

// The number is captured compacted. GotICQInfo comes first, then GotICQICQInfo unless the client
// is closing.
void Gatequill::RequestICQInfo(const QString& uin) {
    const QString number = compact(uin);
    requestDetails(jidOf(number, "Gatequill.RequestICQInfo"), [this, number](const ContactDetails& details) {
        const QString all = QStringList{field(details.nick), field(details.first), field(details.last),
                                        field(details.email)}
                                .join(QLatin1Char('|'));
        // Example: first "Ann", last "" gives "Ann"; with both empty the nick is used.
        QString realName = QString(details.first + QLatin1Char(' ') + details.last).trimmed();
        if (realName.isEmpty()) realName = details.nick;
        raise([&] { emit GotICQInfo(number, realName); });
        if (!client().closing()) raise([&] { emit GotICQICQInfo(number, all); });
    });
}

// Only kPermitAll and kPermitAsk are accepted. Switching to all while online approves and empties
// every waiting request; offline the queue stays.
void Gatequill::SetPermitMode(qint32 mode) {
    if (mode != aol::kPermitAll && mode != aol::kPermitAsk)
        fail("Gatequill.SetPermitMode", __LINE__, QStringLiteral("Invalid permit mode"));
    m_permitMode = mode;
    if (mode == aol::kPermitAll && client().online())
        for (const QString& jid : std::exchange(m_waiting, {})) client().sendPresence(jid, QStringLiteral("subscribed"));
}

qint32 Gatequill::GetPermitMode() { return m_permitMode; }

void Gatequill::DeclineFile(const QString& fileId) { declineFile(fileId, "Gatequill.DeclineFile"); }

// Invisible sends "unavailable". Otherwise the show is sent together with the away text.
void Gatequill::sendOwnPresence() {
    if (!listLoaded() || !client().online() || client().closing()) return;
    if (m_invisible)
        client().sendPresence({}, QStringLiteral("unavailable"));
    else
        client().sendPresence({}, {}, m_show, std::nullopt, m_awayMessage);
}

// The nick falls back to the user name, and an empty group to the root name.
void Gatequill::raiseEntries(const QList<QPair<QString, QString>>& memberships) {
    for (const auto& [jid, group] : memberships) {
        if (client().closing()) return;
        const QString user = userOf(jid);
        const ListEntry* known = entry(jid);
        const QString nick = known && !known->name.isEmpty() ? known->name : user;
        const QString server = group.isEmpty() ? aol::rootGroup(icqAccount()) : group;
        raise([&] { emit AddToListAndGroup2(user, nick, server); });
    }
}

void Gatequill::xmppOnline() {
    if (!loginFault().isEmpty()) {
        // The test switch: the network refuses the sign-on with this code.
        client().close();
        // The fault text is parsed as the error code; non-numeric text gives 0.
        const qint32 code = loginFault().toInt();
        raise([&] { emit AOLError(code); });
        return;
    }
    client().requestRoster();
}

// Only a failed authentication is told apart; every other close raises LostConnection.
void Gatequill::xmppClosed(const QString& reason) {
    noteClosed();
    if (authenticationFailed(reason))
        raise([&] { emit AOLError(1); });
    else
        raise([&] { emit LostConnection(); });
}

// Memberships are raised for every push. Online is raised once, on the first complete roster.
void Gatequill::xmppRoster(const QList<RosterItem>& items, bool complete) {
    raiseEntries(applyRoster(items, complete));
    if (!complete || listLoaded() || client().closing()) return;
    noteListLoaded();
    raise([&] { emit Online(); });
    sendOwnPresence();
}

void Gatequill::xmppPresence(const IncomingPresence& presence) {
    const QString user = userOf(presence.from);
    if (user.isEmpty() || presence.from == client().account()) return;
    if (presence.type == QLatin1String("subscribe")) {
        // A request is approved in permit-all, for a listed buddy, or for one added this session.
        // Otherwise it is queued once.
        const ListEntry* known = entry(presence.from);
        // A buddy may always see the user, also one whose entry the server has not confirmed yet.
        if (m_permitMode == aol::kPermitAll || (known && known->listed()) || m_added.contains(presence.from))
            return client().sendPresence(presence.from, QStringLiteral("subscribed"));
        if (!m_waiting.contains(presence.from)) {
            if (m_waiting.size() >= kMaxWaiting) m_waiting.removeFirst();
            m_waiting.append(presence.from);
        }
        return;
    }
    const std::optional<Availability> found = availabilityOf(presence);
    if (!found) return;
    const Availability availability = *found;
    const ListEntry* known = entry(presence.from);
    const QString name = known && !known->name.isEmpty() ? known->name : user;
    qint32 online = 0;
    qint32 idle = 0;
    // An ICQ contact reports 1/0 and its raw status; an AIM contact goes through aimStatus.
    if (aol::isIcqNumber(user)) {
        online = availability.available ? 1 : 0;
        idle = availability.available ? aol::icqStatus(availability.show) : 0;
    } else {
        const aol::AimStatus status = aol::aimStatus(availability);
        online = status.online;
        idle = status.idle;
    }
    raise([&] { emit UserStatus2(user, online, idle, name); });
}

void Gatequill::xmppMessage(const IncomingMessage& message) {
    // Messages with no resolvable sender are dropped. Then declines, file offers, bodies and
    // typing are tried in that order.
    const QString user = senderOf(message);
    if (user.isEmpty()) return;
    if (handledDecline(message)) return;
    if (const std::optional<FileOffer> offer = fileOfferIn(message)) {
        raise([&] { emit FileTransferReceived(user, offer->name, offer->size, offer->id); });
        return;
    }
    if (message.hasBody && !message.body.isEmpty()) {
        const bool html = carriesHtml(message);
        const QString text = textOf(message);
        raise([&] { emit IMReceived(user, text, html); });
        return;
    }
    if (const std::optional<qint32> typing = typingOf(message)) raise([&] { emit UserTyping(user, *typing); });
}

}  // namespace gateways
