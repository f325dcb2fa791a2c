#include "Gatequill.h"

namespace gateways {

std::shared_ptr<Gatequill> Gatequill::create() { return std::make_shared<Gatequill>(Token{}); }

Gatequill::Gatequill(Token) : NetworkGateway(QStringLiteral("Gatequill"), QStringLiteral("aol.localhost")), m_permitMode(1) {}

void Gatequill::Login(const QString& user, const QString& password) {}

void Gatequill::Logout() {}

void Gatequill::SendIM(const QString& screenName, const QString& text) {}

void Gatequill::RemoveBuddy(const QString& user, const QString& group) {}

void Gatequill::AddBuddy(const QString& user, const QString& group, const QString& displayName) {}

void Gatequill::SetIdle(qint32 seconds) {}

void Gatequill::SetICQStatus(qint32 code) {}

void Gatequill::SendTyping(const QString& user, qint32 typing) {}

void Gatequill::GoInvisible() {}

void Gatequill::SetAwayMessage(const QString& text) {}

void Gatequill::SendICQMessage(const QString& uin, const QString& text) {}

void Gatequill::RequestICQInfo(const QString& uin) {}

void Gatequill::SetPermitMode(qint32 mode) {}

qint32 Gatequill::GetPermitMode() { return 0; }

void Gatequill::DeclineFile(const QString& fileId) {}

void Gatequill::xmppOnline() {}

void Gatequill::xmppClosed(const QString& reason) {}

void Gatequill::xmppRoster(const QList<RosterItem>& items, bool complete) {}

void Gatequill::xmppPresence(const IncomingPresence& presence) {}

void Gatequill::xmppMessage(const IncomingMessage& message) {}

}  // namespace gateways
