/*
 * Translates the Yahoo-style calls of this component into XMPP traffic on the client kept by
 * NetworkGateway, and XMPP callbacks back into YHO signals. Buddy groups are the groups of roster
 * entries, and an entry without groups stands in the root group named after the buddy. Incoming
 * subscribe presences become numbered add requests, held in a bounded list until AnswerAddRequest
 * answers them or the connection closes. The own state is stored by SetState but sent only while
 * the list is loaded and the client is online and not closing.
 */
#include "Gatebramble.h"

#include "platform/gateways/JabberMap.h"
#include "platform/gateways/NetworkMaps.h"

namespace gateways {
namespace {

constexpr qsizetype kMaxRequests = 256;

// Replaces each '|' with a space, so the '|' joining the fields of YHOExtraInfoReceived stays the
// only separator: "Ann|B" becomes "Ann B".
QString field(const QString& value) {
    QString result = value;
    result.replace(QLatin1Char('|'), QLatin1Char(' '));
    return result;
}

}  // namespace

std::shared_ptr<Gatebramble> Gatebramble::create() { return std::make_shared<Gatebramble>(Token{}); }

Gatebramble::Gatebramble(Token)
    : NetworkGateway(QStringLiteral("Gatebramble"), QStringLiteral("yahoo.localhost")), m_state(yahoo::kAvailable) {}

void Gatebramble::Login(const QString& user, const QString& password) {
    // Request ids of an earlier session cannot be answered after a new sign-on.
    m_requests.clear();
    signOn(user, password, "Gatebramble.Login");
}

void Gatebramble::Logout() { signOff(); }

void Gatebramble::SendMessage(const QString& user, const QString& text) {
    sendText(jidOf(user, "Gatebramble.SendMessage"), text, false);
}

// A negative state is refused through fail; other codes are stored, and sendOwnPresence decides
// whether they are sent now.
void Gatebramble::SetState(qint32 state) {
    if (state < 0) fail("Gatebramble.SetState", __LINE__, QStringLiteral("Invalid state"));
    m_state = state;
    sendOwnPresence();
}

void Gatebramble::SendTyping(const QString& user, qint32 typing) {
    client().sendMessage(jidOf(user, "Gatebramble.SendTyping"), {},
                         jabber::chatStateFor(typing == 1 ? jabber::kTypingStarted : jabber::kTypingStopped));
}

// A blank group means the buddy's root group: ("alice", "  ") gives "alice", while ("alice", "
// Friends ") gives "Friends".
QString Gatebramble::groupOnServer(const QString& user, const QString& group) const {
    const QString name = group.trimmed();
    return name.isEmpty() ? user.trimmed() : name;
}

void Gatebramble::RemoveBuddy(const QString& user, const QString& group) {
    const QString jid = jidOf(user, "Gatebramble.RemoveBuddy");
    const ListEntry* known = entry(jid);
    if (!known) return;
    // An entry without groups is counted in the root group, so removing from the root group
    // empties the list and drops the whole entry.
    QStringList groups = known->groups.isEmpty() ? QStringList{user.trimmed()} : known->groups;
    if (removeGroupNamed(groups, groupOnServer(user, group)) == 0) return;  // not in that group
    if (groups.isEmpty()) {
        removeEntry(jid);
        forgetPresence(jid);
    } else {
        storeEntry(jid, known->name, groups);
    }
}

void Gatebramble::MoveBuddy(const QString& user, const QString& fromGroup, const QString& toGroup) {
    const QString jid = jidOf(user, "Gatebramble.MoveBuddy");
    const ListEntry* known = entry(jid);
    if (!known) return;
    QStringList groups = known->groups.isEmpty() ? QStringList{user.trimmed()} : known->groups;
    // The removal's result is ignored: moving from a group the buddy is not in still adds the
    // target. For example, {"Work"} moved from "Home" to "Friends" gives {"Work", "Friends"}.
    removeGroupNamed(groups, groupOnServer(user, fromGroup));
    const QString target = groupOnServer(user, toGroup);
    if (!groups.contains(target, Qt::CaseInsensitive)) groups.append(target);
    storeEntry(jid, known->name, groups);
}

void Gatebramble::RenameGroup(const QString& oldName, const QString& newName) {
    const QString from = oldName.trimmed();
    const QString to = newName.trimmed();
    if (from.isEmpty() || to.isEmpty()) fail("Gatebramble.RenameGroup", __LINE__, QStringLiteral("Invalid group name"));
    // Affected entries are copied out first, so the walk over entries() ends before any entry is
    // stored. Entries without groups match no named group and are left as they are.
    QList<QPair<QString, ListEntry>> changed;
    for (const auto& [jid, known] : entries())
        if (known.groups.contains(from, Qt::CaseInsensitive)) changed.append({jid, known});
    for (auto& [jid, known] : changed) {
        removeGroupNamed(known.groups, from);
        if (!known.groups.contains(to, Qt::CaseInsensitive)) known.groups.append(to);
        storeEntry(jid, known.name, known.groups);
    }
}

void Gatebramble::AddBuddy(const QString& user, const QString& group) {
    const QString jid = jidOf(user, "Gatebramble.AddBuddy");
    const ListEntry* known = entry(jid);
    QStringList groups = known ? known->groups : QStringList{};
    const QString target = groupOnServer(user, group);
    if (!groups.contains(target, Qt::CaseInsensitive)) groups.append(target);
    // Read before storeEntry, which rewrites the entry `known` points at; a subscribe is sent only
    // when none is already in place.
    const bool subscribed = subscribedTo(known);
    storeEntry(jid, known ? known->name : QString(), groups);
    if (!subscribed) client().sendPresence(jid, QStringLiteral("subscribe"));
}

void Gatebramble::RequestExtraInfo(const QString& user) {
    // The trimmed name is captured by value because the details arrive in a later callback. The
    // full name is first and last name; when both are empty it is the nick.
    const QString name = user.trimmed();
    requestDetails(jidOf(name, "Gatebramble.RequestExtraInfo"), [this, name](const ContactDetails& details) {
        QString full = QString(details.first + QLatin1Char(' ') + details.last).trimmed();
        if (full.isEmpty()) full = details.nick;
        const QString info = field(full) + QLatin1Char('|') + field(details.email);
        raise([&] { emit YHOExtraInfoReceived(name, info); });
    });
}

// Both the id and the buddy must match, so an id answered for another user is ignored. The request
// leaves the list before the answer is sent.
void Gatebramble::AnswerAddRequest(const QString& user, qint32 requestId, qint32 accept) {
    const QString jid = jidOf(user, "Gatebramble.AnswerAddRequest");
    for (qsizetype i = 0; i < m_requests.size(); ++i) {
        if (m_requests.at(i).id != requestId || m_requests.at(i).jid != jid) continue;
        m_requests.removeAt(i);
        client().sendPresence(jid, accept == 1 ? QStringLiteral("subscribed") : QStringLiteral("unsubscribed"));
        return;
    }
}

void Gatebramble::sendOwnPresence() {
    if (!listLoaded() || !client().online() || client().closing()) return;
    const Availability presence = yahoo::presence(m_state);
    if (presence.available)
        client().sendPresence({}, {}, presence.show);
    else
        client().sendPresence({}, QStringLiteral("unavailable"));
}

void Gatebramble::raiseEntries(const QList<QPair<QString, QString>>& memberships) {
    for (const auto& [jid, group] : memberships) {
        // A handler of an earlier signal may have closed the connection, and then the rest is not
        // announced.
        if (client().closing()) return;
        const QString user = userOf(jid);
        const ListEntry* known = entry(jid);
        const QString realName = known ? known->name : QString();
        const QString server = group.isEmpty() ? user : group;
        raise([&] { emit YHOAddToFL(user, server, realName); });
    }
}

void Gatebramble::xmppOnline() {
    // The connection is closed before the error is raised, so a handler already sees it closed.
    if (!loginFault().isEmpty()) {
        // The test switch: the network refuses the sign-on with this error.
        client().close();
        const QString error = loginFault();
        raise([&] { emit YHOError(error); });
        return;
    }
    raise([&] { emit YHOOnline(); });
    if (!client().closing()) client().requestRoster();
}

void Gatebramble::xmppClosed(const QString& reason) {
    noteClosed();
    m_requests.clear();
    // A failed authentication is the wrong-password error "50000"; any other close is a lost
    // connection.
    if (authenticationFailed(reason))
        raise([&] { emit YHOError(QStringLiteral("50000")); });
    else
        raise([&] { emit YHOLostConnection(); });
}

void Gatebramble::xmppRoster(const QList<RosterItem>& items, bool complete) {
    // Every batch is announced. The list-done signal and the first own presence follow only the
    // first complete batch of a sign-on.
    raiseEntries(applyRoster(items, complete));
    if (!complete || listLoaded() || client().closing()) return;
    noteListLoaded();
    raise([&] { emit YHOContactListDone(); });
    sendOwnPresence();
}

void Gatebramble::xmppPresence(const IncomingPresence& presence) {
    const QString user = userOf(presence.from);
    if (user.isEmpty() || presence.from == client().account()) return;
    if (presence.type == QLatin1String("subscribe")) {
        // An id of 0 means no waiting request, because ids start at 1. When 256 requests are
        // waiting, the oldest is dropped so that a new one can be kept.
        qint32 id = 0;
        for (const Request& request : m_requests)
            if (request.jid == presence.from) id = request.id;  // asked again: the same request
        if (id == 0) {
            if (m_requests.size() >= kMaxRequests) m_requests.removeFirst();
            id = m_nextRequest++;
            m_requests.append({id, presence.from});
        }
        raise([&] { emit AddRequest(user, presence.status, id); });
        return;
    }
    if (presence.type == QLatin1String("unsubscribed")) {
        raise([&] { emit YHORejected(user, presence.status); });
        return;
    }
    // Presences that availabilityOf cannot map give no status.
    const std::optional<Availability> availability = availabilityOf(presence);
    if (!availability) return;
    const qint32 state = yahoo::state(*availability);
    raise([&] { emit YHOUserStatus(user, state, presence.status); });
}

void Gatebramble::xmppMessage(const IncomingMessage& message) {
    const QString user = senderOf(message);
    if (user.isEmpty()) return;
    // A message with a non-empty body is delivered as text; any other message can only carry a
    // typing notice.
    if (message.hasBody && !message.body.isEmpty()) {
        const bool html = carriesHtml(message);
        const QString text = textOf(message);
        raise([&] { emit YHOIMReceived(user, text, html); });
        return;
    }
    if (const std::optional<qint32> typing = typingOf(message)) raise([&] { emit YHOUserTyping(user, *typing); });
}

}  // namespace gateways
