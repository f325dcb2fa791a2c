/*
 * Connects MSN-style calls and signals to the Jabber client that NetworkGateway wraps. Public
 * operations become roster, presence and iq traffic through client(), and the xmpp* callbacks turn
 * incoming traffic back into MSN signals through raise or later. Group numbers live in m_groups
 * and m_nextGroup: saveSettings writes them to private storage, storedSettingsArrived reads them
 * back, and numberGroups numbers roster groups the table lacks. xmppOnline fetches the stored
 * table before it asks for the roster. The first complete roster while m_online is false runs
 * announceList. m_blocked filters incoming traffic and m_friendly caches the contacts' nicks.
 */
#include "Gatemorrow.h"

#include "platform/gateways/JabberMap.h"
#include "platform/gateways/NetworkMaps.h"

namespace gateways {
namespace {

// Both the user name and the password are cut to this length in Login.
constexpr qsizetype kMaxNameLength = 128;
// Caps m_groups in AddGroup, numberGroups and storedSettingsArrived; a group past the cap gets no
// number.
constexpr qsizetype kMaxGroups = 1000;
// When m_blocked is full, AllowUser drops its oldest entry.
constexpr qsizetype kMaxBlocked = 1024;
// Only caps new keys of m_friendly; a contact already present is still updated.
constexpr size_t kMaxFriendlyNames = 4096;
// Caps group names, the own friendly name and contacts' nicks.
constexpr qsizetype kMaxFriendlyLength = 256;
const QString kPrivateNs = QStringLiteral("jabber:iq:private");
const QString kSettingsNs = QStringLiteral("urn:toolkit:gateways:msn");
const QString kNickNs = QStringLiteral("http://jabber.org/protocol/nick");

// Used both for the get with an empty settings element and for the set with the full table.
XmlElement privateQuery(XmlElement settings) {
    XmlElement query = XmlElement::make(QStringLiteral("query"), kPrivateNs);
    query.add(std::move(settings));
    return query;
}

}  // namespace

// Token is private, so instances are only built here, always owned by a shared_ptr.
std::shared_ptr<Gatemorrow> Gatemorrow::create() { return std::make_shared<Gatemorrow>(Token{}); }

Gatemorrow::Gatemorrow(Token)
    : NetworkGateway(QStringLiteral("Gatemorrow"), QStringLiteral("msn.localhost")), m_state(msn::kOnline) {}

void Gatemorrow::Login(const QString& user, const QString& password) {
    QString name = user.left(kMaxNameLength);
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    m_groups.clear();
    m_nextGroup = 1;
    m_friendlyName.clear();
    m_blocked.clear();
    m_friendly.clear();
    m_online = false;
    signOn(name, password.left(kMaxNameLength), "Gatemorrow.Login");
}

void Gatemorrow::Logout() {
    m_online = false;
    signOff();
}

// An empty text sends only a chat state with no body.
void Gatemorrow::SendMessage(const QString& user, const QString& text) {
    const QString jid = jidOf(user, "Gatemorrow.SendMessage");
    if (text.isEmpty())
        client().sendMessage(jid, {}, jabber::chatStateFor(jabber::kTypingStarted));
    else
        sendText(jid, text, false);
}

// A name that jidOf rejects is answered asynchronously through later, not by a thrown error.
void Gatemorrow::AddToForwardList(const QString& user) {
    QString jid;
    try {
        jid = jidOf(user, "Gatemorrow.AddToForwardList");
    } catch (const std::exception&) {
        // The network answers an invalid name with its error 205.
        later([this] { emit MSNError(QStringLiteral("205:Invalid user name")); });
        return;
    }
    const ListEntry* known = entry(jid);
    // An entry with no groups yields one pair with an empty name, which raiseEntries reports as
    // group "0".
    if (known && known->listed()) {
        // Already listed: the server changes nothing, so the entry is confirmed here.
        QList<QPair<QString, QString>> memberships;
        for (const QString& name : known->groups.isEmpty() ? QStringList{QString()} : known->groups)
            memberships.append({jid, name});
        later([this, memberships] { raiseEntries(memberships); });
    }
    // A stored name wins over the given one, and existing groups are kept.
    storeEntry(jid, known && !known->name.isEmpty() ? known->name : user.trimmed(), known ? known->groups : QStringList{});
    // A subscribe goes out for a new entry, or one whose subscription gives no view of the
    // contact; "to" and "both" skip it.
    if (!known || known->subscription == QLatin1String("none") || known->subscription == QLatin1String("from"))
        client().sendPresence(jid, QStringLiteral("subscribe"));
}

// An unknown user is ignored without a signal.
void Gatemorrow::RemoveFromForwardList(const QString& user) {
    const QString jid = jidOf(user, "Gatemorrow.RemoveFromForwardList");
    const ListEntry* known = entry(jid);
    if (!known) return;
    if (known->subscription == QLatin1String("from") || known->subscription == QLatin1String("both")) {
        // The user still has the account in his list: only the own side goes.
        client().sendPresence(jid, QStringLiteral("unsubscribe"));
        // The entry is stored with no groups, so it stays in the root group.
        storeEntry(jid, known->name, {});
    } else {
        removeEntry(jid);
        forgetPresence(jid);
    }
}

// Negative states are rejected. sendOwnPresence sends nothing until the list has loaded.
void Gatemorrow::SetState(qint32 state) {
    if (state < 0) fail("Gatemorrow.SetState", __LINE__, QStringLiteral("Invalid state"));
    m_state = state;
    sendOwnPresence();
}

// Group 0 and unknown numbers are ignored. The name is copied first because found points into
// m_groups, which removeIf changes.
void Gatemorrow::RemoveGroup(qint32 number) {
    const Group* found = group(number);
    if (!found || number == 0) return;
    const QString name = found->name;
    m_groups.removeIf([&](const Group& g) { return g.number == number; });
    saveSettings();
    // Matching entries are copied first, so storeEntry is never called while entries() is being
    // iterated.
    QList<QPair<QString, ListEntry>> changed;
    for (const auto& [jid, known] : entries())
        if (known.groups.contains(name)) changed.append({jid, known});
    for (auto& [jid, known] : changed) {
        known.groups.removeAll(name);
        storeEntry(jid, known.name, known.groups);
    }
}

// The name is trimmed and cut; an exact match reuses its number without saving. Example: with {1
// "Work"} and next 2, AddGroup(" Home ") appends {2 "Home"}, answers "2", sets next to 3 and
// saves; AddGroup("Work") answers "1".
void Gatemorrow::AddGroup(const QString& name) {
    const QString trimmed = name.trimmed().left(kMaxFriendlyLength);
    if (trimmed.isEmpty()) fail("Gatemorrow.AddGroup", __LINE__, QStringLiteral("Invalid group name"));
    QString number = numberOf(trimmed);
    if (number.isEmpty()) {
        if (m_groups.size() >= kMaxGroups) fail("Gatemorrow.AddGroup", __LINE__, QStringLiteral("Too many groups"));
        m_groups.append({m_nextGroup, trimmed});
        number = QString::number(m_nextGroup++);
        saveSettings();
    }
    // The number comes from the table, so group() finds it here.
    const QString groupName = group(number.toInt())->name;
    later([this, groupName, number] { emit MSNAddGroup(groupName, number); });
}

void Gatemorrow::AddUserToGroup(const QString& user, qint32 number) {
    const QString jid = jidOf(user, "Gatemorrow.AddUserToGroup");
    if (number == 0) return;  // the root group: every listed entry is in it
    const Group* target = group(number);
    // An unknown group number is rejected before any entry changes.
    if (!target) fail("Gatemorrow.AddUserToGroup", __LINE__, QStringLiteral("Unknown group"));
    const ListEntry* known = entry(jid);
    QStringList groups = known ? known->groups : QStringList{};
    if (groups.contains(target->name)) return;
    groups.append(target->name);
    storeEntry(jid, known && !known->name.isEmpty() ? known->name : user.trimmed(), groups);
    // A user not yet listed is added to the roster and asked for a subscription.
    if (!known) client().sendPresence(jid, QStringLiteral("subscribe"));
}

// Unknown group, unknown entry or non-membership are silent no-ops. Removing the last group leaves
// the entry in root; it is not removed.
void Gatemorrow::RemoveUserFromGroup(const QString& user, qint32 number) {
    const QString jid = jidOf(user, "Gatemorrow.RemoveUserFromGroup");
    const Group* target = group(number);
    const ListEntry* known = entry(jid);
    if (!target || !known || !known->groups.contains(target->name)) return;
    QStringList groups = known->groups;
    groups.removeAll(target->name);
    storeEntry(jid, known->name, groups);
}

// The name is both stored in the settings and sent as the nick of the own presence.
void Gatemorrow::SetFriendlyName(const QString& ownUser, const QString& name) {
    (void)ownUser;  // always the account signed on
    m_friendlyName = name.left(kMaxFriendlyLength);
    saveSettings();
    sendOwnPresence();
}

void Gatemorrow::AllowUser(const QString& user, qint32 allow) {
    const QString jid = jidOf(user, "Gatemorrow.AllowUser");
    // Removing first keeps each JID at most once in m_blocked. Allowing also unblocks.
    m_blocked.removeAll(jid);
    if (allow == 1) {
        client().sendPresence(jid, QStringLiteral("subscribed"));
        return;
    }
    // Any value other than 1 blocks the user.
    if (m_blocked.size() >= kMaxBlocked) m_blocked.removeFirst();
    m_blocked.append(jid);
    client().sendPresence(jid, QStringLiteral("unsubscribed"));
}

void Gatemorrow::DeclineFile(const QString& fileId) { declineFile(fileId, "Gatemorrow.DeclineFile"); }

// An exact, case-sensitive linear search; empty when no group has that name.
QString Gatemorrow::numberOf(const QString& groupName) const {
    for (const Group& g : m_groups)
        if (g.name == groupName) return QString::number(g.number);
    return {};
}

// The pointer is only valid until m_groups next changes.
const Gatemorrow::Group* Gatemorrow::group(qint32 number) const {
    for (const Group& g : m_groups)
        if (g.number == number) return &g;
    return nullptr;
}

// Prefers the nick from presence, then the roster name, then the user part of the JID.
QString Gatemorrow::friendlyOf(const QString& jid) const {
    if (const auto found = m_friendly.find(jid); found != m_friendly.end() && !found->second.isEmpty())
        return found->second;
    const ListEntry* known = entry(jid);
    return known && !known->name.isEmpty() ? known->name : userOf(jid);
}

// Numbers are handed out from m_nextGroup in the order entries are walked. A name beyond
// kMaxGroups stays unnumbered, and raiseEntries skips it.
bool Gatemorrow::numberGroups() {
    bool added = false;
    for (const auto& [jid, known] : entries())
        for (const QString& name : known.groups)
            if (numberOf(name).isEmpty() && m_groups.size() < kMaxGroups) {
                m_groups.append({m_nextGroup++, name});
                added = true;
            }
    return added;
}

// Without a settings element nothing changes, so m_groups stays as Login left it.
void Gatemorrow::storedSettingsArrived(const XmlElement& stored) {
    const XmlElement* settings = stored.child(QStringLiteral("settings"), kSettingsNs);
    if (!settings) return;
    m_friendlyName = settings->childText(QStringLiteral("friendly")).left(kMaxFriendlyLength);
    // A missing or non-numeric "next" gives 0, raised to 1.
    m_nextGroup = qMax(1, settings->attribute(QStringLiteral("next")).toInt());
    for (const XmlElement& element : settings->children) {
        if (element.name != QLatin1String("group") || m_groups.size() >= kMaxGroups) continue;
        bool ok = false;
        const qint32 number = element.attribute(QStringLiteral("id")).toInt(&ok);
        const QString name = element.attribute(QStringLiteral("name")).trimmed();
        // Skips unparseable or non-positive ids, empty names, and ids or names already held. The
        // first occurrence wins.
        if (!ok || number <= 0 || name.isEmpty() || group(number) || !numberOf(name).isEmpty()) continue;
        m_groups.append({number, name});
        // Keeps new numbers past every stored id. Example: next="3" with a group id 5 leaves
        // m_nextGroup at 6.
        m_nextGroup = qMax(m_nextGroup, number + 1);
    }
}

// Writes the whole table each time; the reply is not awaited.
void Gatemorrow::saveSettings() {
    XmlElement settings = XmlElement::make(QStringLiteral("settings"), kSettingsNs);
    settings.set(QStringLiteral("next"), QString::number(m_nextGroup));
    settings.add(XmlElement::make(QStringLiteral("friendly"), {}, m_friendlyName));
    for (const Group& g : m_groups)
        settings.add(XmlElement::make(QStringLiteral("group")))
            .set(QStringLiteral("id"), QString::number(g.number))
            .set(QStringLiteral("name"), g.name);
    client().sendIq(QStringLiteral("set"), {}, privateQuery(std::move(settings)), {});
}

// Signals go out in a fixed order, and each step stops if the client is closing. m_online and
// noteListLoaded come before sendOwnPresence, which otherwise returns early.
void Gatemorrow::announceList() {
    for (const Group& g : m_groups) {
        if (client().closing()) return;
        raise([&] { emit MSNAddGroup(g.name, QString::number(g.number)); });
    }
    QList<QPair<QString, QString>> memberships;
    for (const auto& [jid, known] : entries())
        if (known.listed())
            for (const QString& name : known.groups.isEmpty() ? QStringList{QString()} : known.groups)
                memberships.append({jid, name});
    // Groups are raised before memberships, so every number in MSNAddToFL2 was already announced.
    raiseEntries(memberships);
    for (const auto& [jid, known] : entries()) {
        if (client().closing()) return;
        // Only contacts that see the user ("from" or "both") go to the allow list.
        if (known.subscription != QLatin1String("from") && known.subscription != QLatin1String("both")) continue;
        const QString user = userOf(jid);
        const QString friendly = friendlyOf(jid);
        raise([&] { emit MSNAddToAL(user, friendly); });
    }
    if (client().closing()) return;
    raise([&] { emit MyFriendlyNameReceived(m_friendlyName); });
    if (client().closing()) return;
    m_online = true;
    noteListLoaded();
    raise([&] { emit MSNOnline(); });
    sendOwnPresence();
}

// An empty group name maps to "0"; a name without a number is skipped.
void Gatemorrow::raiseEntries(const QList<QPair<QString, QString>>& memberships) {
    for (const auto& [jid, name] : memberships) {
        if (client().closing()) return;
        const QString number = name.isEmpty() ? QStringLiteral("0") : numberOf(name);
        if (number.isEmpty()) continue;  // beyond the number of groups kept
        const QString user = userOf(jid);
        const QString friendly = friendlyOf(jid);
        raise([&] { emit MSNAddToFL2(user, friendly, number); });
    }
}

// An unavailable state sends "unavailable". Otherwise the show is sent, with a nick element only
// when the own friendly name is set.
void Gatemorrow::sendOwnPresence() {
    if (!listLoaded() || !client().online() || client().closing()) return;
    const Availability presence = msn::presence(m_state);
    if (!presence.available) return client().sendPresence({}, QStringLiteral("unavailable"));
    QList<XmlElement> extensions;
    if (!m_friendlyName.isEmpty()) extensions.append(XmlElement::make(QStringLiteral("nick"), kNickNs, m_friendlyName));
    client().sendPresence({}, {}, presence.show, std::nullopt, {}, extensions);
}

// A configured loginFault closes the client at once. "NoPassport" has its own signal, and any
// other text goes out as MSNError.
void Gatemorrow::xmppOnline() {
    if (!loginFault().isEmpty()) {
        // The test switch: the network refuses the sign-on with this error.
        client().close();
        const QString error = loginFault();
        if (error == QLatin1String("NoPassport"))
            raise([&] { emit MSNNoPassport(); });
        else
            raise([&] { emit MSNError(error); });
        return;
    }
    // The stored group numbers first, then the list that uses them.
    client().sendIq(QStringLiteral("get"), {},
                    privateQuery(XmlElement::make(QStringLiteral("settings"), kSettingsNs)),
                    [this](bool ok, const XmlElement& stored) {
                        if (ok) storedSettingsArrived(stored);
                        if (!client().closing()) client().requestRoster();
                    });
}

// wasOnline is read before the reset. Auth failure and sign-on elsewhere are checked first; any
// other close before announceList gives "20004:" plus the reason, and after it MSNLostConnection.
void Gatemorrow::xmppClosed(const QString& reason) {
    const bool wasOnline = m_online;
    m_online = false;
    noteClosed();
    if (authenticationFailed(reason))
        raise([&] { emit MSNError(QStringLiteral("20003:Authentication failed")); });
    else if (signedOnElsewhere(reason))
        raise([&] { emit MSNError(QStringLiteral("20005:Signed on from another place")); });
    else if (!wasOnline)
        raise([&] { emit MSNError(QStringLiteral("20004:") + reason); });
    else
        raise([&] { emit MSNLostConnection(); });
}

// known is the group count before numbering, so the loop raises only groups numberGroups just
// added. The first complete roster while offline goes to announceList instead, which raises
// everything.
void Gatemorrow::xmppRoster(const QList<RosterItem>& items, bool complete) {
    const QList<QPair<QString, QString>> added = applyRoster(items, complete);
    const qsizetype known = m_groups.size();
    if (numberGroups()) saveSettings();
    if (complete && !m_online) return announceList();
    for (qsizetype i = known; i < m_groups.size(); ++i) {
        if (client().closing()) return;
        const Group g = m_groups.at(i);
        raise([&] { emit MSNAddGroup(g.name, QString::number(g.number)); });
    }
    raiseEntries(added);
}

// Presence from an empty user, the own account or a blocked JID is dropped. A subscribe only
// raises AuthorizationRequest.
void Gatemorrow::xmppPresence(const IncomingPresence& presence) {
    const QString user = userOf(presence.from);
    if (user.isEmpty() || presence.from == client().account() || m_blocked.contains(presence.from)) return;
    if (presence.type == QLatin1String("subscribe")) {
        raise([&] { emit AuthorizationRequest(user); });
        return;
    }
    const std::optional<qint32> code = jabber::presenceCode(presence.type, presence.show);
    if (!code) return;
    for (const XmlElement& extension : presence.extensions)
        if (extension.name == QLatin1String("nick") && extension.ns == kNickNs &&
            (m_friendly.count(presence.from) || m_friendly.size() < kMaxFriendlyNames))
            m_friendly[presence.from] = extension.text.trimmed().left(kMaxFriendlyLength);
    // The state reported is the one notePresence returns for the contact, mapped through
    // presenceFor and msn::state.
    const qint32 best = notePresence(presence.from, presence.resource, *code, jabber::kOffline);
    const jabber::PresenceShape shape = *jabber::presenceFor(best);
    const qint32 state = msn::state({shape.available, shape.show});
    const QString friendly = friendlyOf(presence.from);
    raise([&] { emit MSNUserStatus2(user, state, friendly); });
}

// Errors, group chat and blocked senders are dropped. Then declines, file offers, bodies and
// typing are tried in turn.
void Gatemorrow::xmppMessage(const IncomingMessage& message) {
    const QString user = userOf(message.from);
    if (user.isEmpty() || m_blocked.contains(message.from) || message.type == QLatin1String("error") ||
        message.type == QLatin1String("groupchat"))
        return;
    if (handledDecline(message)) return;
    if (const std::optional<FileOffer> offer = fileOfferIn(message)) {
        raise([&] { emit FileTransferReceived(user, offer->name, offer->size, offer->id); });
        return;
    }
    if (message.hasBody && !message.body.isEmpty()) {
        const QString text = textOf(message);
        raise([&] { emit MSNIMReceived(user, text); });
        return;
    }
    // Typing is raised only for a message without a body element.
    if (!message.hasBody && message.chatState == QLatin1String("composing")) raise([&] { emit MSNTyping(user); });
}

}  // namespace gateways
