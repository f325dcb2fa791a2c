#pragma once
// The Jabber gateway the manager uses by default: the XMPP component of the
// gateways library behind the manager's own Gatefennel interface. Its events go
// to the manager's JAB_ handlers; a handler's failure ends that handler and
// comes back out of Poll once the pass is over.
#include "sdk/gateway/Gatefennel.h"

#include <memory>

namespace gateways {
class Gatefennel;
}

class IMIntegrationManager;

class JabberGateway : public Gatefennel {
public:
    explicit JabberGateway(IMIntegrationManager& manager);
    ~JabberGateway() override;

    void Poll() override;
    void Disconnect() override;
    void SendMessage(const QString& user, const QString& text) override;
    void SendTyping(const QString& user, qint32 state) override;
    void Subscribe(const QString& user) override;
    void RemoveContact(const QString& user) override;
    void SetPresence(qint32 code) override;
    void Connect(const QString& user, const QString& password, const QString& resource, qint32 priority,
                 qint32 port) override;
    void SetSubscriptionMode(qint32 mode) override;

private:
    std::shared_ptr<gateways::Gatefennel> m_component;
};
