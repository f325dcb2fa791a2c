/*
 * Wraps the gateways library's Gatebramble component in the manager's Gatebramble interface. The
 * constructor creates the component and connects each of its ten signals to the manager handler
 * with the matching name and a YHO_ prefix, using the manager as the receiving context. Every
 * method afterwards forwards its arguments unchanged to the component. The shared component
 * pointer is the only state kept here.
 */
#include "YahooGateway.h"

#include "platform/gateways/Gatebramble.h"
#include "sdk/gateway/IMIntegrationManager.h"

YahooGateway::YahooGateway(IMIntegrationManager& manager) : m_component(gateways::Gatebramble::create()) {
    using G = gateways::Gatebramble;
    using M = IMIntegrationManager;
    // The manager is the context: its handlers are never called after it is gone.
    G* c = m_component.get();
    // c only serves the connect calls; ownership stays with m_component.
    QObject::connect(c, &G::AddRequest, &manager, &M::YHO_AddRequest);
    QObject::connect(c, &G::YHOAddToFL, &manager, &M::YHO_YHOAddToFL);
    QObject::connect(c, &G::YHOContactListDone, &manager, &M::YHO_YHOContactListDone);
    QObject::connect(c, &G::YHOError, &manager, &M::YHO_YHOError);
    QObject::connect(c, &G::YHOExtraInfoReceived, &manager, &M::YHO_YHOExtraInfoReceived);
    QObject::connect(c, &G::YHOIMReceived, &manager, &M::YHO_YHOIMReceived);
    QObject::connect(c, &G::YHOLostConnection, &manager, &M::YHO_YHOLostConnection);
    QObject::connect(c, &G::YHOOnline, &manager, &M::YHO_YHOOnline);
    QObject::connect(c, &G::YHOUserStatus, &manager, &M::YHO_YHOUserStatus);
    QObject::connect(c, &G::YHOUserTyping, &manager, &M::YHO_YHOUserTyping);
}

// Releasing the last share of the component also ends its connections to the manager.
YahooGateway::~YahooGateway() = default;

void YahooGateway::Login(const QString& user, const QString& password) { m_component->Login(user, password); }
void YahooGateway::Logout() { m_component->Logout(); }
void YahooGateway::SendMessage(const QString& user, const QString& text) { m_component->SendMessage(user, text); }
// Nothing is checked at this level, so call order, such as Login before sending, is left to the
// component.
void YahooGateway::Poll() { m_component->Poll(); }
void YahooGateway::SetState(qint32 code) { m_component->SetState(code); }
void YahooGateway::SendTyping(const QString& user, qint32 typing) { m_component->SendTyping(user, typing); }
// In this interface groups are addressed by name in every buddy call, so a buddy is removed from
// one named group at a time.
void YahooGateway::RemoveBuddy(const QString& user, const QString& group) { m_component->RemoveBuddy(user, group); }
// Both groups are named, so the caller must know the buddy's current group.
void YahooGateway::MoveBuddy(const QString& user, const QString& fromGroup, const QString& toGroup) {
    m_component->MoveBuddy(user, fromGroup, toGroup);
}
void YahooGateway::RenameGroup(const QString& oldName, const QString& newName) {
    m_component->RenameGroup(oldName, newName);
}
void YahooGateway::AddBuddy(const QString& user, const QString& group) { m_component->AddBuddy(user, group); }
void YahooGateway::RequestExtraInfo(const QString& user) { m_component->RequestExtraInfo(user); }
// requestId and accept are handed through as given, with no check that the id matches any request.
void YahooGateway::AnswerAddRequest(const QString& user, qint32 requestId, qint32 accept) {
    m_component->AnswerAddRequest(user, requestId, accept);
}
