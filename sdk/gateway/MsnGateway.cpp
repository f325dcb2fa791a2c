/*
 * Wraps the gateways library's Gatemorrow component in the manager's Gatemorrow interface. The
 * constructor creates the component and connects each of its thirteen signals to the manager
 * handler with the matching name and an MSN_ prefix, using the manager as the receiving context.
 * Every method then forwards its arguments unchanged to the component. No state is kept besides
 * the shared component pointer, so any needed order, such as Login before the list calls, is the
 * component's to enforce.
 */
#include "MsnGateway.h"

#include "platform/gateways/Gatemorrow.h"
#include "sdk/gateway/IMIntegrationManager.h"

MsnGateway::MsnGateway(IMIntegrationManager& manager) : m_component(gateways::Gatemorrow::create()) {
    using G = gateways::Gatemorrow;
    using M = IMIntegrationManager;
    // The manager is the context: its handlers are never called after it is gone.
    G* c = m_component.get();
    // c is a non-owning pointer used only for these connect calls. m_component keeps the component
    // alive for as long as this gateway exists.
    QObject::connect(c, &G::AuthorizationRequest, &manager, &M::MSN_AuthorizationRequest);
    QObject::connect(c, &G::FileTransferReceived, &manager, &M::MSN_FileTransferReceived);
    QObject::connect(c, &G::MSNAddGroup, &manager, &M::MSN_MSNAddGroup);
    QObject::connect(c, &G::MSNAddToAL, &manager, &M::MSN_MSNAddToAL);
    QObject::connect(c, &G::MSNAddToFL2, &manager, &M::MSN_MSNAddToFL2);
    QObject::connect(c, &G::MSNError, &manager, &M::MSN_MSNError);
    QObject::connect(c, &G::MSNIMReceived, &manager, &M::MSN_MSNIMReceived);
    QObject::connect(c, &G::MSNLostConnection, &manager, &M::MSN_MSNLostConnection);
    QObject::connect(c, &G::MSNNoPassport, &manager, &M::MSN_MSNNoPassport);
    QObject::connect(c, &G::MSNOnline, &manager, &M::MSN_MSNOnline);
    QObject::connect(c, &G::MSNTyping, &manager, &M::MSN_MSNTyping);
    // MyFriendlyNameReceived is connected to a handler whose name has no MSN prefix on the signal
    // side.
    QObject::connect(c, &G::MSNUserStatus2, &manager, &M::MSN_MSNUserStatus2);
    QObject::connect(c, &G::MyFriendlyNameReceived, &manager, &M::MSN_MyFriendlyNameReceived);
}

// Destroying the gateway releases its share of the component. Qt drops the connections to the
// manager once the component itself is destroyed.
MsnGateway::~MsnGateway() = default;

void MsnGateway::Login(const QString& user, const QString& password) { m_component->Login(user, password); }
void MsnGateway::Logout() { m_component->Logout(); }
void MsnGateway::SendMessage(const QString& user, const QString& text) { m_component->SendMessage(user, text); }
void MsnGateway::Poll() { m_component->Poll(); }
void MsnGateway::AddToForwardList(const QString& user) { m_component->AddToForwardList(user); }
void MsnGateway::RemoveFromForwardList(const QString& user) { m_component->RemoveFromForwardList(user); }
void MsnGateway::SetState(qint32 code) { m_component->SetState(code); }
// In this interface a group is removed and addressed by its number, but created by name through
// AddGroup.
void MsnGateway::RemoveGroup(qint32 groupNumber) { m_component->RemoveGroup(groupNumber); }
void MsnGateway::AddGroup(const QString& name) { m_component->AddGroup(name); }
void MsnGateway::AddUserToGroup(const QString& user, qint32 groupNumber) {
    m_component->AddUserToGroup(user, groupNumber);
}
void MsnGateway::RemoveUserFromGroup(const QString& user, qint32 groupNumber) {
    m_component->RemoveUserFromGroup(user, groupNumber);
}
// Both the own account and the new name are passed. Nothing here checks that ownUser is the
// signed-on account.
void MsnGateway::SetFriendlyName(const QString& ownUser, const QString& name) {
    m_component->SetFriendlyName(ownUser, name);
}
// allow is an integer flag handed through untouched.
void MsnGateway::AllowUser(const QString& user, qint32 allow) { m_component->AllowUser(user, allow); }
// The transfer is identified by the string id it carried, not by a sender name.
void MsnGateway::DeclineFile(const QString& fileId) { m_component->DeclineFile(fileId); }
