#include "Gatemorrow.h"

namespace gateways {

std::shared_ptr<Gatemorrow> Gatemorrow::create() { return std::make_shared<Gatemorrow>(Token{}); }

Gatemorrow::Gatemorrow(Token) : NetworkGateway(QStringLiteral("Gatemorrow"), QStringLiteral("msn.localhost")), m_state(0) {}

void Gatemorrow::Login(const QString& user, const QString& password) {}

void Gatemorrow::Logout() {}

void Gatemorrow::SendMessage(const QString& user, const QString& text) {}

void Gatemorrow::AddToForwardList(const QString& user) {}

void Gatemorrow::RemoveFromForwardList(const QString& user) {}

void Gatemorrow::SetState(qint32 state) {}

void Gatemorrow::RemoveGroup(qint32 group) {}

void Gatemorrow::AddGroup(const QString& name) {}

void Gatemorrow::AddUserToGroup(const QString& user, qint32 group) {}

void Gatemorrow::RemoveUserFromGroup(const QString& user, qint32 group) {}

void Gatemorrow::SetFriendlyName(const QString& ownUser, const QString& name) {}

void Gatemorrow::AllowUser(const QString& user, qint32 allow) {}

void Gatemorrow::DeclineFile(const QString& fileId) {}

void Gatemorrow::xmppOnline() {}

void Gatemorrow::xmppClosed(const QString& reason) {}

void Gatemorrow::xmppRoster(const QList<RosterItem>& items, bool complete) {}

void Gatemorrow::xmppPresence(const IncomingPresence& presence) {}

void Gatemorrow::xmppMessage(const IncomingMessage& message) {}

}  // namespace gateways
