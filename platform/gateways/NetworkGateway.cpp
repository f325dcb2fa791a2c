/*
 * Runs one network component over an XMPP connection. signOn resets the per-account state and
 * connects, and the derived class feeds incoming roster items, presences and messages through
 * applyRoster, availabilityOf, fileOfferIn, typingOf and textOf. Roster writes are tracked in
 * m_written until the server has answered and pushed them back, so entry and entries show the
 * component's latest write over the confirmed m_entries. Received file offers are kept by id with
 * their sender, oldest dropped first, so declineFile can answer them, and events caused by calls
 * wait in m_later until pollStarted raises them.
 */
#include "NetworkGateway.h"

#include "platform/gateways/JabberMap.h"
#include "platform/gateways/NetworkMaps.h"
#include "platform/gateways/ServerSettings.h"

namespace gateways {
namespace {

constexpr const char* kDefaultHost = "127.0.0.1";
constexpr quint16 kDefaultPort = 5222;
constexpr const char* kResource = "gateway";
const QString kVcardNs = QStringLiteral("vcard-temp");
const QString kFileNs = QStringLiteral("urn:toolkit:gateways:file");
const QString kFormatNs = QStringLiteral("urn:toolkit:gateways:format");
// Offers kept for DeclineFile and roster entries kept: a peer cannot make them grow without end.
constexpr size_t kMaxOffers = 256;
constexpr size_t kMaxEntries = 4096;
// Limit on the escaped JID node and on received offer ids and file names.
constexpr qsizetype kMaxNameLength = 256;

}  // namespace

NetworkGateway::NetworkGateway(const QString& component, const QString& defaultDomain)
    : XmppGateway({component, defaultDomain}), m_defaultDomain(defaultDomain), m_domain(defaultDomain) {}

NetworkGateway::~NetworkGateway() = default;

// The name is trimmed and escaped before the length check, so escapes count toward the limit: 100
// "@" signs become a 300-character node and fail. For example, " Bob " gives "bob@" plus the
// current domain.
QString NetworkGateway::jidOf(const QString& user, const char* where) const {
    const QString node = jidNode(user.trimmed());
    if (node.isEmpty() || node.size() > kMaxNameLength) fail(where, __LINE__, QStringLiteral("Invalid user name"));
    return node + QLatin1Char('@') + m_domain;
}

QString NetworkGateway::userOf(const QString& jid) const {
    const qsizetype at = jid.lastIndexOf(QLatin1Char('@'));
    // lastIndexOf fits because jidNode escapes every "@" in a name. A JID with no "@", an empty
    // node (at of -1 or 0) or another domain gives an empty name.
    if (at <= 0 || jid.mid(at + 1) != m_domain) return {};
    return userOfNode(jid.left(at));
}

void NetworkGateway::signOn(const QString& user, const QString& password, const char* where) {
    const ServerSettings settings = ServerSettings::load(network().component);
    // The domain is read again at each sign-on, and jidOf on the next line already uses it; an
    // empty setting falls back to the constructor's default.
    m_domain = settings.domain.isEmpty() ? m_defaultDomain : settings.domain;
    // This runs before any state is reset, so a name that jidOf rejects leaves the previous user,
    // list and offers as they were.
    const QString account = jidOf(user, where);
    m_ownUser = user.trimmed();
    m_loginFault = settings.loginFault;
    m_later.clear();
    m_listLoaded = false;
    m_entries.clear();
    m_written.clear();
    m_offers.clear();
    m_offerOrder.clear();
    forgetAllPresence();
    const XmppEndpoint endpoint{settings.host.isEmpty() ? QString::fromLatin1(kDefaultHost) : settings.host,
                                settings.port != 0 ? settings.port : kDefaultPort, settings.caFile};
    // One resource for every sign-on: as on the networks themselves, a second
    // sign-on of the account ends the first (the server reports a conflict to it).
    client().connect(account + QLatin1String("/") + QLatin1String(kResource), password, endpoint);
}

void NetworkGateway::requireOnline(const char* where) const {
    // A closing connection counts as offline, so calls made between close and the closed event
    // also fail.
    if (!client().online() || client().closing())
        fail(where, __LINE__, QStringLiteral("Not connected"));
}

void NetworkGateway::signOff() {
    // The unavailable presence goes out only over a live connection. noteClosed runs here directly
    // because signing off raises no closed event.
    if (client().online() && !client().closing()) client().sendPresence({}, QStringLiteral("unavailable"));
    client().close();
    noteClosed();
}

void NetworkGateway::pollStarted() {
    // std::exchange empties the queue before raising, so an event queued while these run waits for
    // the next Poll instead of joining this loop.
    for (const std::function<void()>& event : std::exchange(m_later, {})) raise(event);
}

bool NetworkGateway::authenticationFailed(const QString& reason) {
    return reason == QLatin1String("Authentication failed");
}

bool NetworkGateway::signedOnElsewhere(const QString& reason) {
    return reason.startsWith(QLatin1String("Stream error: conflict"));
}

void NetworkGateway::noteClosed() {
    // The list must be loaded again after a reconnect. Pending writes are dropped, while m_entries
    // is kept until the next complete roster or sign-on clears it.
    m_listLoaded = false;
    m_written.clear();
    forgetAllPresence();
}

const ListEntry* NetworkGateway::entry(const QString& jid) const {
    // A pending write overrides the confirmed entry, so a pending removal reads as absent even
    // while the server still lists the JID.
    if (const auto written = m_written.find(jid); written != m_written.end())
        return written->second.entry ? &*written->second.entry : nullptr;
    const auto found = m_entries.find(jid);
    return found == m_entries.end() ? nullptr : &found->second;
}

std::map<QString, ListEntry> NetworkGateway::entries() const {
    std::map<QString, ListEntry> merged = m_entries;
    for (const auto& [jid, written] : m_written) {
        if (written.entry)
            merged[jid] = *written.entry;
        else
            merged.erase(jid);
    }
    return merged;
}

QList<QPair<QString, QString>> NetworkGateway::applyRoster(const QList<RosterItem>& items, bool complete) {
    QList<QPair<QString, QString>> added;
    // A complete roster starts from an empty copy, so every listed entry's groups come back as new
    // memberships.
    if (complete) m_entries.clear();
    for (const RosterItem& item : items) {
        if (userOf(item.jid).isEmpty()) continue;  // another network's account
        // Only a roster push, not a complete list, settles one answered write for a JID with
        // pending writes.
        if (const auto written = m_written.find(item.jid); written != m_written.end() && !complete) {
            if (written->second.unpushed > 0) --written->second.unpushed;
            settleWritten(item.jid);
        }
        if (item.subscription == QLatin1String("remove")) {
            m_entries.erase(item.jid);
            forgetPresence(item.jid);
            continue;
        }
        auto found = m_entries.find(item.jid);
        if (found == m_entries.end()) {
            // New JIDs beyond kMaxEntries are skipped, but updates and removals of known ones
            // still apply.
            if (m_entries.size() >= kMaxEntries) continue;
            found = m_entries.emplace(item.jid, ListEntry{}).first;
        }
        ListEntry& known = found->second;
        // An entry counts as already in its groups only if it was listed and had a subscription. A
        // new default entry has an empty subscription, so all groups of a newly seen JID are new.
        // An entry without groups belongs to the group "".
        const QStringList before = !known.listed() || known.subscription.isEmpty()
                                       ? QStringList{}
                                       : (known.groups.isEmpty() ? QStringList{QString()} : known.groups);
        known = ListEntry{item.name, item.groups, item.subscription, item.asking};
        if (!known.listed()) continue;
        // Example: an entry known in "Friends" whose item lists "Friends" and "Work" returns only
        // (jid, "Work"); a group the item drops is not reported.
        for (const QString& group : item.groups.isEmpty() ? QStringList{QString()} : item.groups)
            if (!before.contains(group)) added.append({item.jid, group});
    }
    return added;
}

qsizetype NetworkGateway::removeGroupNamed(QStringList& groups, const QString& name) {
    // Example: removing "friends" from ["Friends", "Work", "FRIENDS"] leaves ["Work"] and returns
    // 2.
    return groups.removeIf([&](const QString& g) { return g.compare(name, Qt::CaseInsensitive) == 0; });
}

void NetworkGateway::storeEntry(const QString& jid, const QString& name, const QStringList& groups) {
    const ListEntry* known = entry(jid);
    // A JID never seen starts as subscription "none" and not asking. A known one keeps its
    // subscription and asking flag, and only its name and groups change.
    ListEntry written = known ? *known : ListEntry{{}, {}, QStringLiteral("none"), false};
    written.name = name;
    written.groups = groups;
    writeEntry(jid, written);
}

void NetworkGateway::removeEntry(const QString& jid) { writeEntry(jid, std::nullopt); }

void NetworkGateway::writeEntry(const QString& jid, std::optional<ListEntry> written) {
    XmlElement query = XmlElement::make(QStringLiteral("query"), QStringLiteral("jabber:iq:roster"));
    XmlElement& item = query.add(XmlElement::make(QStringLiteral("item")));
    item.set(QStringLiteral("jid"), jid);
    if (!written) {
        item.set(QStringLiteral("subscription"), QStringLiteral("remove"));
    } else {
        // An empty name is left out, and groups are trimmed with blank ones dropped. The slot
        // below keeps the groups as given.
        if (!written->name.isEmpty()) item.set(QStringLiteral("name"), written->name);
        for (const QString& group : written->groups)
            if (!group.trimmed().isEmpty()) item.add(XmlElement::make(QStringLiteral("group"), {}, group.trimmed()));
    }
    // The server answers, then pushes the change (nothing when it refused):
    // from then on its view counts again.
    client().sendIq(QStringLiteral("set"), {}, query, [this, jid](bool ok, const XmlElement&) {
        const auto found = m_written.find(jid);
        if (found == m_written.end()) return;
        --found->second.unanswered;
        if (ok) ++found->second.unpushed;
        settleWritten(jid);
    });
    // The slot keeps only the latest write but counts every unanswered write, so an older answer
    // does not drop a newer write.
    Written& slot = m_written[jid];
    slot.entry = std::move(written);
    ++slot.unanswered;
}

void NetworkGateway::settleWritten(const QString& jid) {
    const auto found = m_written.find(jid);
    // The slot is erased only once no answer and no push is outstanding; after that, entry and
    // entries read m_entries again.
    if (found != m_written.end() && found->second.unanswered <= 0 && found->second.unpushed <= 0) m_written.erase(found);
}

void NetworkGateway::requestDetails(const QString& jid, std::function<void(const ContactDetails&)> answer) {
    client().sendIq(QStringLiteral("get"), jid, XmlElement::make(QStringLiteral("vCard"), kVcardNs),
                    [answer = std::move(answer)](bool ok, const XmlElement& card) {
                        ContactDetails details;  // empty when the user stored none
                        // A failed request, or a reply that is not a vCard element, answers with
                        // empty details.
                        if (!ok || card.name != QLatin1String("vCard")) return answer(details);
                        details.nick = card.childText(QStringLiteral("NICKNAME"));
                        if (const XmlElement* n = card.child(QStringLiteral("N"))) {
                            details.first = n->childText(QStringLiteral("GIVEN"));
                            details.last = n->childText(QStringLiteral("FAMILY"));
                        }
                        if (const XmlElement* email = card.child(QStringLiteral("EMAIL")))
                            details.email = email->childText(QStringLiteral("USERID"));
                        answer(details);
                    });
}

void NetworkGateway::publishDetails(const ContactDetails& details) {
    XmlElement card = XmlElement::make(QStringLiteral("vCard"), kVcardNs);
    // FN joins first and last name and then trims, so an empty first name gives just "Smith".
    card.add(XmlElement::make(QStringLiteral("FN"), {}, QString(details.first + QLatin1Char(' ') + details.last).trimmed()));
    card.add(XmlElement::make(QStringLiteral("NICKNAME"), {}, details.nick));
    XmlElement& n = card.add(XmlElement::make(QStringLiteral("N")));
    n.add(XmlElement::make(QStringLiteral("FAMILY"), {}, details.last));
    n.add(XmlElement::make(QStringLiteral("GIVEN"), {}, details.first));
    XmlElement& email = card.add(XmlElement::make(QStringLiteral("EMAIL")));
    email.add(XmlElement::make(QStringLiteral("INTERNET")));
    email.add(XmlElement::make(QStringLiteral("USERID"), {}, details.email));
    client().sendIq(QStringLiteral("set"), {}, card, {});
}

QString NetworkGateway::offerFile(const QString& user, const QString& fileName, qint32 size) {
    const QString jid = jidOf(user, "NetworkGateway.offerFile");
    if (size < 0) fail("NetworkGateway.offerFile", __LINE__, QStringLiteral("Invalid file size"));
    // Pre-increment makes the first id "f1". The counter is not reset at sign-on, so ids keep
    // rising across sign-ons.
    const QString id = QStringLiteral("f%1").arg(++m_nextOffer);
    XmlElement offer = XmlElement::make(QStringLiteral("offer"), kFileNs);
    offer.set(QStringLiteral("id"), id).set(QStringLiteral("name"), fileName).set(QStringLiteral("size"),
                                                                                 QString::number(size));
    client().sendMessage(jid, {}, {}, {offer});
    return id;
}

std::optional<FileOffer> NetworkGateway::fileOfferIn(const IncomingMessage& message) {
    for (const XmlElement& element : message.extensions) {
        if (element.ns != kFileNs || element.name != QLatin1String("offer")) continue;
        // Id and name are cut to kMaxNameLength characters. An empty id or a missing, non-numeric
        // or negative size drops the offer, and only the first offer element is looked at.
        FileOffer offer{element.attribute(QStringLiteral("id")).left(kMaxNameLength),
                        element.attribute(QStringLiteral("name")).left(kMaxNameLength), 0};
        bool ok = false;
        offer.size = element.attribute(QStringLiteral("size")).toInt(&ok);
        if (offer.id.isEmpty() || !ok || offer.size < 0) return std::nullopt;
        // The id the application sees names the sender too: two senders' ids never clash.
        offer.id = userOf(message.from) + QLatin1Char('/') + offer.id;
        // A repeated id only updates the sender. Beyond kMaxOffers, a new id evicts the oldest,
        // and a later decline of that one fails as unknown.
        if (!m_offers.count(offer.id)) {
            if (m_offers.size() >= kMaxOffers) m_offers.erase(m_offerOrder.takeFirst());
            m_offerOrder.append(offer.id);
        }
        m_offers[offer.id] = message.from;
        return offer;
    }
    return std::nullopt;
}

void NetworkGateway::declineFile(const QString& fileId, const char* where) {
    const auto found = m_offers.find(fileId);
    if (found == m_offers.end()) fail(where, __LINE__, QStringLiteral("Unknown file offer"));
    const QString jid = found->second;
    m_offers.erase(found);
    m_offerOrder.removeAll(fileId);
    XmlElement decline = XmlElement::make(QStringLiteral("decline"), kFileNs);
    // Only the part after the last slash goes back, so "bob/f3" sends "f3", the id the sender
    // gave.
    decline.set(QStringLiteral("id"), fileId.section(QLatin1Char('/'), -1));
    client().sendMessage(jid, {}, {}, {decline});
}

bool NetworkGateway::handledDecline(const IncomingMessage& message) {
    for (const XmlElement& element : message.extensions)
        if (element.ns == kFileNs && element.name == QLatin1String("decline")) {
            const QString id = element.attribute(QStringLiteral("id"));
            // The id is passed as the sender gave it, without a sender prefix, matching what
            // offerFile returned.
            raise([&] { emit fileOfferDeclined(userOf(message.from), id); });
            return true;
        }
    return false;
}

std::optional<Availability> NetworkGateway::availabilityOf(const IncomingPresence& presence) {
    const std::optional<qint32> code = jabber::presenceCode(presence.type, presence.show);
    if (!code) return std::nullopt;
    // presenceFor is dereferenced unchecked, so notePresence must return a code in 1..6.
    const qint32 best = notePresence(presence.from, presence.resource, *code, jabber::kOffline);
    const jabber::PresenceShape shape = *jabber::presenceFor(best);
    return Availability{shape.available, shape.show};
}

QString NetworkGateway::senderOf(const IncomingMessage& message) const {
    if (message.type == QLatin1String("error") || message.type == QLatin1String("groupchat")) return {};
    return userOf(message.from);
}

std::optional<qint32> NetworkGateway::typingOf(const IncomingMessage& message) {
    // A message with a body is never a typing notice, even if it carries a chat state.
    if (message.hasBody) return std::nullopt;
    const std::optional<qint32> typing = jabber::typingState(message.chatState);
    if (!typing) return std::nullopt;
    // The numbering is reversed: kTypingStarted (0) gives 1 and kTypingStopped (1) gives 0.
    return *typing == jabber::kTypingStarted ? 1 : 0;
}

void NetworkGateway::sendText(const QString& jid, const QString& text, bool html) {
    QList<XmlElement> extensions;
    if (html) extensions.append(XmlElement::make(QStringLiteral("text"), kFormatNs).set(QStringLiteral("type"), QStringLiteral("html")));
    // A text with carriage returns, such as "a\r\nb", also travels as base64 of its UTF-8 bytes.
    if (text.contains(QLatin1Char('\r')))
        extensions.append(XmlElement::make(QStringLiteral("original"), kFormatNs,
                                           QString::fromLatin1(text.toUtf8().toBase64())));
    client().sendMessage(jid, text, QStringLiteral("active"), extensions);
}

QString NetworkGateway::textOf(const IncomingMessage& message) {
    for (const XmlElement& element : message.extensions) {
        if (element.ns != kFormatNs || element.name != QLatin1String("original")) continue;
        const QString original = QString::fromUtf8(QByteArray::fromBase64(element.text.toLatin1()));
        // Used only when it is the body itself with its carriage returns.
        QString lines = original;
        lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QString body = message.body;
        body.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (lines == body) return original;
    }
    return message.body;
}

bool NetworkGateway::carriesHtml(const IncomingMessage& message) {
    for (const XmlElement& element : message.extensions)
        if (element.ns == kFormatNs && element.attribute(QStringLiteral("type")) == QLatin1String("html")) return true;
    return false;
}

}  // namespace gateways
