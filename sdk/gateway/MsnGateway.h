#pragma once
// The MSN gateway the manager uses by default: the component of the gateways
// library behind the manager's Gatemorrow interface, its events to the
// manager's MSN_ handlers.
#include "sdk/gateway/Gatemorrow.h"

#include <memory>

namespace gateways {
class Gatemorrow;
}

class IMIntegrationManager;

class MsnGateway : public Gatemorrow {
public:
    explicit MsnGateway(IMIntegrationManager& manager);
    ~MsnGateway() override;

    void Login(const QString& user, const QString& password) override;
    void Logout() override;
    void SendMessage(const QString& user, const QString& text) override;
    void Poll() override;
    void AddToForwardList(const QString& user) override;
    void RemoveFromForwardList(const QString& user) override;
    void SetState(qint32 code) override;
    void RemoveGroup(qint32 groupNumber) override;
    void AddGroup(const QString& name) override;
    void AddUserToGroup(const QString& user, qint32 groupNumber) override;
    void RemoveUserFromGroup(const QString& user, qint32 groupNumber) override;
    void SetFriendlyName(const QString& ownUser, const QString& name) override;
    void AllowUser(const QString& user, qint32 allow) override;
    void DeclineFile(const QString& fileId) override;

private:
    std::shared_ptr<gateways::Gatemorrow> m_component;
};
