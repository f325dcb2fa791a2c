/*
 * Runs a Jabber client component on XmppGateway: Connect checks the account, port and priority,
 * clears the session state and starts signing on. xmppOnline then asks for the roster. The first
 * complete roster of a connection marks it loaded and sends the own presence with the stored
 * priority. A bounded copy of the roster, kept by JID, decides whether Subscribe writes a new
 * entry and whether a contact must still be asked for its presence. The subscription mode chooses
 * between raising incoming requests, which wait in a bounded list, and granting them at once.
 */
#include "Gatefennel.h"

#include "platform/gateways/JabberMap.h"

namespace gateways {
namespace {

// Requests waiting for an answer are kept up to this number (oldest dropped).
constexpr qsizetype kMaxPendingRequests = 256;
// Roster entries kept: a server cannot make the copy grow without end.
constexpr size_t kMaxRosterEntries = 4096;

}  // namespace

std::shared_ptr<Gatefennel> Gatefennel::create() { return std::make_shared<Gatefennel>(Token{}); }

Gatefennel::Gatefennel(Token)
    : XmppGateway({QStringLiteral("Gatefennel"), {}}),
      m_presence(jabber::kOnline),
      m_subscriptionMode(jabber::kAskForSubscriptions) {}

void Gatefennel::Connect(const QString& user, const QString& password, const QString& resource, qint32 priority,
                         qint32 port) {
    const QString account = contactJid(user, "Gatefennel.Connect");
    if (!account.contains(QLatin1Char('@'))) fail("Gatefennel.Connect", __LINE__, QStringLiteral("Invalid user name"));
    // The port is checked before the cast to quint16, so it cannot wrap; -128..127 is the range of
    // an XMPP presence priority.
    if (port < 0 || port > 65535) fail("Gatefennel.Connect", __LINE__, QStringLiteral("Invalid port"));
    if (priority < -128 || priority > 127) fail("Gatefennel.Connect", __LINE__, QStringLiteral("Invalid priority"));
    m_priority = priority;
    m_rosterLoaded = false;
    m_pendingRequests.clear();
    m_roster.clear();
    startConnect(account, password, resource.trimmed(), quint16(port));
}

void Gatefennel::Disconnect() {
    // Unavailable is announced only on a connection that is still usable; m_rosterLoaded is
    // cleared here as in xmppClosed.
    if (client().online() && !client().closing()) client().sendPresence({}, QStringLiteral("unavailable"));
    client().close();
    m_rosterLoaded = false;
}

void Gatefennel::SendMessage(const QString& user, const QString& text) {
    client().sendMessage(contactJid(user, "Gatefennel.SendMessage"), text, QStringLiteral("active"));
}

void Gatefennel::SendTyping(const QString& user, qint32 state) {
    client().sendMessage(contactJid(user, "Gatefennel.SendTyping"), {}, jabber::chatStateFor(state));
}

void Gatefennel::Subscribe(const QString& user) {
    const QString jid = contactJid(user, "Gatefennel.Subscribe");
    // An entry the roster holds keeps its name and groups (every connection of
    // the account sees them): only a new contact is written.
    if (m_roster.find(jid) == m_roster.end()) client().setRosterItem(jid, false);
    client().sendPresence(jid, QStringLiteral("subscribe"));
    // Both sides now ask for each other's presence, so a waiting request of that user is granted
    // and removed from the list.
    if (m_pendingRequests.removeAll(jid) > 0) grant(jid);
}

void Gatefennel::RemoveContact(const QString& user) {
    const QString jid = contactJid(user, "Gatefennel.RemoveContact");
    client().setRosterItem(jid, true);
    m_pendingRequests.removeAll(jid);
    m_roster.erase(jid);
    forgetPresence(jid);
}

// presenceFor accepts the code before it is stored, so sendOwnPresence can dereference its result.
// Before the roster has loaded, the code waits to be sent from xmppRoster.
void Gatefennel::SetPresence(qint32 code) {
    if (!jabber::presenceFor(code)) fail("Gatefennel.SetPresence", __LINE__, QStringLiteral("Invalid presence code"));
    m_presence = code;
    if (m_rosterLoaded && client().online()) sendOwnPresence();
}

void Gatefennel::SetSubscriptionMode(qint32 mode) {
    if (mode != jabber::kAskForSubscriptions && mode != jabber::kApproveSubscriptions)
        fail("Gatefennel.SetSubscriptionMode", __LINE__, QStringLiteral("Invalid subscription mode"));
    m_subscriptionMode = mode;
    // Switching to granting at once empties the waiting list and grants every request in it. While
    // offline, the requests stay in the list.
    if (mode == jabber::kApproveSubscriptions && client().online())
        for (const QString& jid : std::exchange(m_pendingRequests, {})) grantAndAsk(jid);
}

void Gatefennel::sendOwnPresence() {
    const jabber::PresenceShape shape = *jabber::presenceFor(m_presence);
    if (shape.available)
        client().sendPresence({}, {}, shape.show, m_priority);
    else
        client().sendPresence({}, QStringLiteral("unavailable"));
}

void Gatefennel::grant(const QString& jid) { client().sendPresence(jid, QStringLiteral("subscribed")); }

void Gatefennel::grantAndAsk(const QString& jid) {
    grant(jid);
    // The contact joins the user's roster: its presence is asked for too, so
    // that it does not show offline while it is online.
    const auto known = m_roster.find(jid);
    // "to" or "both" means the presence is already received, and a set ask flag means a subscribe
    // is still outstanding; in each case no second subscribe is sent.
    const bool subscribed = known != m_roster.end() &&
                            (known->second.subscription == QLatin1String("to") ||
                             known->second.subscription == QLatin1String("both") || known->second.asking);
    if (!subscribed) client().sendPresence(jid, QStringLiteral("subscribe"));
}

void Gatefennel::xmppOnline() {
    // The contact list first, the own presence with it: presences then arrive
    // for contacts already announced.
    client().requestRoster();
    raise([&] { emit Connected(); });
}

void Gatefennel::xmppClosed(const QString& reason) {
    m_rosterLoaded = false;
    m_roster.clear();
    forgetAllPresence();
    raise([&] { emit Disconnection(reason); });
}

void Gatefennel::xmppRoster(const QList<RosterItem>& items, bool complete) {
    // A complete roster replaces the copy. A new JID is kept only below 4096 entries, while known
    // entries are always updated.
    if (complete) m_roster.clear();
    for (const RosterItem& item : items) {
        if (item.subscription == QLatin1String("remove"))
            m_roster.erase(item.jid);
        else if (m_roster.size() < kMaxRosterEntries || m_roster.count(item.jid))
            m_roster[item.jid] = item;
    }
    // The copy is updated before any event, so a Subscribe called from a handler finds the new
    // entries. Each raise may let a handler close the connection, so closing is checked before
    // going on.
    for (const RosterItem& item : items) {
        if (client().closing()) return;
        if (item.subscription == QLatin1String("remove")) {
            forgetPresence(item.jid);
            continue;
        }
        // A nameless item is announced by JID only; a named one also carries its name and group.
        if (item.name.isEmpty())
            raise([&] { emit ContactArrived(item.jid); });
        else
            raise([&] { emit ContactArrived2(item.jid, item.name, item.group); });
    }
    if (!complete || client().closing()) return;
    raise([&] { emit ContactListCompleted(); });
    // Ready work is done once per connection: a repeated complete roster raises
    // ContactListCompleted again but sends no presence.
    if (client().closing() || m_rosterLoaded) return;
    m_rosterLoaded = true;
    sendOwnPresence();
    // Contacts granted at once earlier whose presence was never asked for are asked now.
    if (m_subscriptionMode != jabber::kApproveSubscriptions) return;
    for (const auto& [jid, item] : m_roster)
        if (item.subscription == QLatin1String("from") && !item.asking)
            client().sendPresence(jid, QStringLiteral("subscribe"));
}

void Gatefennel::xmppPresence(const IncomingPresence& presence) {
    if (presence.from == client().account()) return;  // the own other connections
    if (presence.type == QLatin1String("subscribe")) {
        // In granting mode no event is raised. Otherwise a repeated request is raised again but
        // kept once in the list.
        if (m_subscriptionMode == jabber::kApproveSubscriptions) return grantAndAsk(presence.from);
        if (!m_pendingRequests.contains(presence.from)) {
            if (m_pendingRequests.size() >= kMaxPendingRequests) m_pendingRequests.removeFirst();
            m_pendingRequests.append(presence.from);
        }
        raise([&] { emit SubscriptionRequest(presence.from); });
        return;
    }
    const std::optional<qint32> code = jabber::presenceCode(presence.type, presence.show);
    if (!code) return;
    // The status raised is what notePresence returns for this resource's code, with kOffline
    // passed as its default.
    const qint32 status = notePresence(presence.from, presence.resource, *code, jabber::kOffline);
    raise([&] { emit ContactStatusChange(presence.from, status); });
}

void Gatefennel::xmppMessage(const IncomingMessage& message) {
    if (jabber::deliversText(message.type, message.hasBody)) {
        raise([&] { emit MessageReceived(message.from, message.body); });
        return;
    }
    // Messages with a body that deliversText refused, errors and group chat carry no typing notice
    // worth raising.
    if (message.hasBody || message.type == QLatin1String("error") || message.type == QLatin1String("groupchat"))
        return;
    const std::optional<qint32> typing = jabber::typingState(message.chatState);
    if (!typing) return;
    // UserIsTyping reports only a start; UserIsTyping2 reports every state unless the first
    // handler closed the connection.
    if (*typing == jabber::kTypingStarted) raise([&] { emit UserIsTyping(message.from); });
    if (!client().closing()) raise([&] { emit UserIsTyping2(message.from, *typing); });
}

}  // namespace gateways
