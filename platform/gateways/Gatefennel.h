#pragma once
// The Jabber gateway component: accounts and contacts are bare JIDs
// ("user@domain", compared lower-cased). Events are raised from inside Poll
// only; operations that need the connection fail with a platform::Error while
// it is not up. The numbers of presence, typing and subscription mode are
// those of JabberMap.h.
#include "platform/gateways/XmppGateway.h"

#include <QStringList>

namespace gateways {

class Gatefennel : public XmppGateway {
    Q_OBJECT
    struct Token {};

public:
    static std::shared_ptr<Gatefennel> create();
    explicit Gatefennel(Token);

    // Poll (XmppGateway): every pump tick.
    // Ends the connection; no event follows.
    void Disconnect();
    // A chat message with this text (the caller cuts long texts).
    void SendMessage(const QString& user, const QString& text);
    // 0 typing, any other value stopped.
    void SendTyping(const QString& user, qint32 state);
    // Adds the user to the roster (an entry there already keeps its name and
    // groups), asks for the user's presence and grants a request of that user
    // still waiting.
    void Subscribe(const QString& user);
    void RemoveContact(const QString& user);
    // The own presence (1 online, 2 free to chat, 3 away, 4 busy, 5 extended
    // away, 6 unavailable); before the contact list has arrived it is kept and
    // sent with it.
    void SetPresence(qint32 code);
    // Starts signing on and returns; then Connected, or Disconnection before it.
    // `resource`: the connection's resource, empty for one chosen by the server;
    // `priority`: the presence priority; `port`: the server port, 0 for the
    // component's settings or the standard port.
    void Connect(const QString& user, const QString& password, const QString& resource, qint32 priority,
                 qint32 port);
    // 0: subscription requests are raised as SubscriptionRequest; 1: granted at
    // once, and the requester's presence asked for in return (at sign-on also
    // that of every entry granted without it).
    void SetSubscriptionMode(qint32 mode);

signals:
    void Connected();
    void ContactArrived(QString contact);
    void ContactArrived2(QString Username, QString DisplayName, QString group);
    void ContactListCompleted();
    void ContactStatusChange(QString contact, qint32 status);
    void Disconnection(QString ErrorMsg);
    void MessageReceived(QString From, QString msg);
    void SubscriptionRequest(QString contact);
    void UserIsTyping(QString contact);
    void UserIsTyping2(QString contact, qint32 Begin);

protected:
    void xmppOnline() override;
    void xmppClosed(const QString& reason) override;
    void xmppRoster(const QList<RosterItem>& items, bool complete) override;
    void xmppPresence(const IncomingPresence& presence) override;
    void xmppMessage(const IncomingMessage& message) override;

private:
    void sendOwnPresence();
    void grant(const QString& jid);
    void grantAndAsk(const QString& jid);

    qint32 m_presence;
    qint32 m_priority = 0;
    qint32 m_subscriptionMode;
    bool m_rosterLoaded = false;
    QStringList m_pendingRequests;  // requests waiting for the application, oldest first
    std::map<QString, RosterItem> m_roster;  // by JID, as the server last gave it (bounded)
};

}  // namespace gateways
