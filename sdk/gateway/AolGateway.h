#pragma once
// The AOL/ICQ gateway the manager uses by default: the component of the
// gateways library behind the manager's Gatequill interface, its events to the
// manager's AOL_ handlers.
#include "sdk/gateway/Gatequill.h"

#include <memory>

namespace gateways {
class Gatequill;
}

class IMIntegrationManager;

class AolGateway : public Gatequill {
public:
    explicit AolGateway(IMIntegrationManager& manager);
    ~AolGateway() override;

    void Login(const QString& user, const QString& password) override;
    void Logout() override;
    void SendIM(const QString& user, const QString& text) override;
    void Poll() override;
    void RemoveBuddy(const QString& user, const QString& group) override;
    void AddBuddy(const QString& user, const QString& group, const QString& displayName) override;
    void SetIdle(qint32 seconds) override;
    void SetICQStatus(qint32 code) override;
    void SendTyping(const QString& user, qint32 typing) override;
    void GoInvisible() override;
    void SetAwayMessage(const QString& text) override;
    void SendICQMessage(const QString& uin, const QString& text) override;
    void RequestICQInfo(const QString& uin) override;
    void SetPermitMode(qint32 mode) override;
    qint32 GetPermitMode() override;
    void DeclineFile(const QString& fileId) override;

private:
    std::shared_ptr<gateways::Gatequill> m_component;
};
