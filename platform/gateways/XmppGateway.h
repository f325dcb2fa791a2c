#pragma once
// The part every public-network gateway component shares: one XMPP connection
// of its own, the network it speaks for (a component name for its settings and
// the domain of its accounts), the poll operation, and the presence of its
// contacts' resources. A network's component derives from it and maps its own
// operations and events onto the connection.
//
// Components are held by std::shared_ptr (create() of the derived class): one
// released by a handler during its own Poll is deleted once Poll returns.
#include "platform/gateways/XmppClient.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>

namespace gateways {

struct XmppNetwork {
    QString component;  // the registry key of its server settings
    QString domain;     // appended to account and contact names; empty: they are JIDs already
};

class XmppGateway : public QObject, public XmppClient::Listener, public std::enable_shared_from_this<XmppGateway> {
    Q_OBJECT

public:
    ~XmppGateway() override;

    // Runs the connection's pending work once without waiting; the component's
    // events are raised from inside. A failure thrown by an event handler ends
    // that handler only and is thrown from here once the pass is over.
    void Poll();

    const XmppNetwork& network() const { return m_network; }

protected:
    explicit XmppGateway(XmppNetwork network);

    XmppClient& client() { return *m_client; }
    // The JID for a name on this network (lower-cased, bare); throws a
    // platform::Error naming `where` when the name is not one.
    QString contactJid(const QString& user, const char* where) const;
    // Starts signing on with the server of the account's domain or of the
    // component's settings; `port` other than 0 wins over the settings.
    void startConnect(const QString& account, const QString& password, const QString& resource, quint16 port);
    // Raises one event: a handler's failure ends that handler only; the next
    // events still come, and Poll throws the first failure once its pass is over.
    void raise(const std::function<void()>& event) { m_client->shield(event); }
    [[noreturn]] void fail(const char* where, int line, const QString& description) const;
    // Runs at the start of every Poll, before the connection's work (events
    // raised there are shielded like the others).
    virtual void pollStarted() {}

    // Presence per contact and resource. A contact's code is the most available
    // of its resources; the offline code when none is left. Bounded in size.
    qint32 notePresence(const QString& jid, const QString& resource, qint32 code, qint32 offlineCode);
    void forgetPresence(const QString& jid) { m_resources.erase(jid); }
    void forgetAllPresence() { m_resources.clear(); }

private:
    const XmppNetwork m_network;
    std::map<QString, std::map<QString, qint32>> m_resources;
    std::unique_ptr<XmppClient> m_client;
};

}  // namespace gateways
