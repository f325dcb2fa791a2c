/*
 * Wraps the gateways library's Gatefennel component in the manager's own Gatefennel interface. The
 * constructor creates the component and wires each of its ten signals to the IMIntegrationManager
 * slot with the same name and a JAB_ prefix. After that, every method hands its arguments
 * unchanged to the component.
 */
#include "JabberGateway.h"

#include "platform/gateways/Gatefennel.h"
#include "sdk/gateway/IMIntegrationManager.h"

// The manager is taken by reference and used only as the receiving QObject. It is never stored, so
// m_component is this object's only state.
JabberGateway::JabberGateway(IMIntegrationManager& manager) : m_component(gateways::Gatefennel::create()) {
    using G = gateways::Gatefennel;
    using M = IMIntegrationManager;
    // The manager is the context: its handlers are never called after it is gone.
    QObject::connect(m_component.get(), &G::Connected, &manager, &M::JAB_Connected);
    QObject::connect(m_component.get(), &G::ContactArrived, &manager, &M::JAB_ContactArrived);
    // ContactArrived and ContactArrived2 are separate signals with separate handlers. Each fires
    // on its own and neither replaces the other.
    QObject::connect(m_component.get(), &G::ContactArrived2, &manager, &M::JAB_ContactArrived2);
    QObject::connect(m_component.get(), &G::ContactListCompleted, &manager, &M::JAB_ContactListCompleted);
    QObject::connect(m_component.get(), &G::ContactStatusChange, &manager, &M::JAB_ContactStatusChange);
    QObject::connect(m_component.get(), &G::Disconnection, &manager, &M::JAB_Disconnection);
    QObject::connect(m_component.get(), &G::MessageReceived, &manager, &M::JAB_MessageReceived);
    QObject::connect(m_component.get(), &G::SubscriptionRequest, &manager, &M::JAB_SubscriptionRequest);
    QObject::connect(m_component.get(), &G::UserIsTyping, &manager, &M::JAB_UserIsTyping);
    QObject::connect(m_component.get(), &G::UserIsTyping2, &manager, &M::JAB_UserIsTyping2);
}

// Releasing m_component drops this gateway's share of the component. When the last share goes, Qt
// removes its connections to the manager.
JabberGateway::~JabberGateway() = default;

// No state is checked at this level, so call order, such as Connect before SendMessage, is left to
// the component.
void JabberGateway::Poll() { m_component->Poll(); }
void JabberGateway::Disconnect() { m_component->Disconnect(); }
void JabberGateway::SendMessage(const QString& user, const QString& text) { m_component->SendMessage(user, text); }
void JabberGateway::SendTyping(const QString& user, qint32 state) { m_component->SendTyping(user, state); }
void JabberGateway::Subscribe(const QString& user) { m_component->Subscribe(user); }
void JabberGateway::RemoveContact(const QString& user) { m_component->RemoveContact(user); }
void JabberGateway::SetPresence(qint32 code) { m_component->SetPresence(code); }
void JabberGateway::SetSubscriptionMode(qint32 mode) { m_component->SetSubscriptionMode(mode); }

// All five connection settings go through as given. Priority and port are not range-checked here.
void JabberGateway::Connect(const QString& user, const QString& password, const QString& resource, qint32 priority,
                            qint32 port) {
    m_component->Connect(user, password, resource, priority, port);
}
