/*
 * Implements the shared gateway base: Poll keeps the component alive across the client's poll,
 * failures become platform::Error with a trail, names become bare JIDs on the network's domain,
 * sign-on uses the component's server settings, and per-resource presence sits in a bounded
 * two-level map whose smallest code is the contact's.
 */
#include "XmppGateway.h"

#include "platform/Error.h"
#include "platform/gateways/ServerSettings.h"

#include <algorithm>

namespace gateways {
namespace {

// Bounds of the presence book: a peer cannot make it grow without end.
constexpr size_t kMaxTrackedContacts = 4096;
constexpr size_t kMaxResourcesPerContact = 16;

}  // namespace

XmppGateway::XmppGateway(XmppNetwork network)
    : m_network(std::move(network)), m_client(std::make_unique<XmppClient>(*this)) {}

XmppGateway::~XmppGateway() = default;

void XmppGateway::Poll() {
    // A strong reference held for the whole call, so a handler that releases the component inside
    // the poll cannot destroy it mid-call.
    const std::shared_ptr<XmppGateway> keep = weak_from_this().lock();
    pollStarted();
    m_client->poll();
}

void XmppGateway::fail(const char* where, int line, const QString& description) const {
    platform::Error error(platform::kRuntimeErrorNumber, description, QStringLiteral("Gateways"));
    error.prependTrail(QString::fromLatin1(where), line);
    throw error;
}

QString XmppGateway::contactJid(const QString& user, const char* where) const {
    QString name = user.trimmed();
    if (!m_network.domain.isEmpty() && !name.isEmpty()) name += QLatin1Char('@') + m_network.domain;
    const QString jid = bareJid(name);
    if (jid.isEmpty() || jid.contains(QLatin1Char(' '))) fail(where, __LINE__, QStringLiteral("Invalid user name"));
    return jid;
}

void XmppGateway::startConnect(const QString& account, const QString& password, const QString& resource,
                               quint16 port) {
    const ServerSettings settings = ServerSettings::load(m_network.component);
    XmppEndpoint endpoint{settings.host, port != 0 ? port : settings.port, settings.caFile};
    // Presence from an earlier connection must not outlive it.
    forgetAllPresence();
    const QString jid = resource.isEmpty() ? account : account + QLatin1Char('/') + resource;
    m_client->connect(jid, password, endpoint);
}

qint32 XmppGateway::notePresence(const QString& jid, const QString& resource, qint32 code, qint32 offlineCode) {
    auto contact = m_resources.find(jid);
    if (code == offlineCode) {
        // An offline report for an untracked contact creates no entry.
        if (contact == m_resources.end()) return offlineCode;
        contact->second.erase(resource);
        if (contact->second.empty()) {
            m_resources.erase(contact);
            return offlineCode;
        }
    } else {
        if (contact == m_resources.end()) {
            // At the contact limit a new contact is not stored, and its own code is returned.
            if (m_resources.size() >= kMaxTrackedContacts) return code;
            contact = m_resources.emplace(jid, std::map<QString, qint32>{}).first;
        }
        // A contact at its resource limit only updates resources it already has.
        if (contact->second.size() < kMaxResourcesPerContact || contact->second.count(resource))
            contact->second[resource] = code;
    }
    // The smallest code wins: with resources {a:2, b:5}, the result is 2.
    const auto best = std::min_element(contact->second.begin(), contact->second.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return best->second;
}

}  // namespace gateways
