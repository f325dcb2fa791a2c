/*
 * Wraps one Gatequill component so the integration manager can drive it. The constructor creates
 * the component and wires ten of its signals to the manager's AOL_ handlers, so events flow from
 * the component to the manager. Every other method forwards one call to the component with its
 * arguments unchanged, and returns what the component returns.
 */
#include "AolGateway.h"

#include "platform/gateways/Gatequill.h"
#include "sdk/gateway/IMIntegrationManager.h"

// The component is created in the initializer list, so every connection in the body has a live
// sender.
AolGateway::AolGateway(IMIntegrationManager& manager) : m_component(gateways::Gatequill::create()) {
    using G = gateways::Gatequill;
    using M = IMIntegrationManager;
    // The manager is the context: its handlers are never called after it is gone.
    G* c = m_component.get();
    // Each signal goes to the handler of the same name with the AOL_ prefix; a signal reaches the
    // manager only if it is connected here.
    QObject::connect(c, &G::AddToListAndGroup2, &manager, &M::AOL_AddToListAndGroup2);
    QObject::connect(c, &G::AOLError, &manager, &M::AOL_AOLError);
    QObject::connect(c, &G::FileTransferReceived, &manager, &M::AOL_FileTransferReceived);
    QObject::connect(c, &G::GotICQICQInfo, &manager, &M::AOL_GotICQICQInfo);
    QObject::connect(c, &G::GotICQInfo, &manager, &M::AOL_GotICQInfo);
    QObject::connect(c, &G::IMReceived, &manager, &M::AOL_IMReceived);
    QObject::connect(c, &G::LostConnection, &manager, &M::AOL_LostConnection);
    QObject::connect(c, &G::Online, &manager, &M::AOL_Online);
    QObject::connect(c, &G::UserStatus2, &manager, &M::AOL_UserStatus2);
    QObject::connect(c, &G::UserTyping, &manager, &M::AOL_UserTyping);
}

// Member destruction releases m_component; Qt drops a sender's connections when that sender object
// is destroyed.
AolGateway::~AolGateway() = default;

void AolGateway::Login(const QString& user, const QString& password) { m_component->Login(user, password); }
void AolGateway::Logout() { m_component->Logout(); }
void AolGateway::SendIM(const QString& user, const QString& text) { m_component->SendIM(user, text); }
void AolGateway::Poll() { m_component->Poll(); }
void AolGateway::RemoveBuddy(const QString& user, const QString& group) { m_component->RemoveBuddy(user, group); }
void AolGateway::AddBuddy(const QString& user, const QString& group, const QString& displayName) {
    m_component->AddBuddy(user, group, displayName);
}
void AolGateway::SetIdle(qint32 seconds) { m_component->SetIdle(seconds); }
void AolGateway::SetICQStatus(qint32 code) { m_component->SetICQStatus(code); }
void AolGateway::SendTyping(const QString& user, qint32 typing) { m_component->SendTyping(user, typing); }
void AolGateway::GoInvisible() { m_component->GoInvisible(); }
void AolGateway::SetAwayMessage(const QString& text) { m_component->SetAwayMessage(text); }
void AolGateway::SendICQMessage(const QString& uin, const QString& text) { m_component->SendICQMessage(uin, text); }
void AolGateway::RequestICQInfo(const QString& uin) { m_component->RequestICQInfo(uin); }
void AolGateway::SetPermitMode(qint32 mode) { m_component->SetPermitMode(mode); }
// This is the only forwarded call that returns a value, and the mode comes straight from the
// component.
qint32 AolGateway::GetPermitMode() { return m_component->GetPermitMode(); }
// The file id is passed on as given.
void AolGateway::DeclineFile(const QString& fileId) { m_component->DeclineFile(fileId); }
