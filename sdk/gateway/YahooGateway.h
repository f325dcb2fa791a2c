#pragma once
// The Yahoo gateway the manager uses by default: the component of the gateways
// library behind the manager's Gatebramble interface, its events to the
// manager's YHO_ handlers.
#include "sdk/gateway/Gatebramble.h"

#include <memory>

namespace gateways {
class Gatebramble;
}

class IMIntegrationManager;

class YahooGateway : public Gatebramble {
public:
    explicit YahooGateway(IMIntegrationManager& manager);
    ~YahooGateway() override;

    void Login(const QString& user, const QString& password) override;
    void Logout() override;
    void SendMessage(const QString& user, const QString& text) override;
    void Poll() override;
    void SetState(qint32 code) override;
    void SendTyping(const QString& user, qint32 typing) override;
    void RemoveBuddy(const QString& user, const QString& group) override;
    void MoveBuddy(const QString& user, const QString& fromGroup, const QString& toGroup) override;
    void RenameGroup(const QString& oldName, const QString& newName) override;
    void AddBuddy(const QString& user, const QString& group) override;
    void RequestExtraInfo(const QString& user) override;
    void AnswerAddRequest(const QString& user, qint32 requestId, qint32 accept) override;

private:
    std::shared_ptr<gateways::Gatebramble> m_component;
};
