#include "Gatebramble.h"

namespace gateways {

std::shared_ptr<Gatebramble> Gatebramble::create() { return std::make_shared<Gatebramble>(Token{}); }

Gatebramble::Gatebramble(Token) : NetworkGateway(QStringLiteral("Gatebramble"), QStringLiteral("yahoo.localhost")), m_state(0) {}

void Gatebramble::Login(const QString& user, const QString& password) {}

void Gatebramble::Logout() {}

void Gatebramble::SendMessage(const QString& user, const QString& text) {}

void Gatebramble::SetState(qint32 state) {}

void Gatebramble::SendTyping(const QString& user, qint32 typing) {}

void Gatebramble::RemoveBuddy(const QString& user, const QString& group) {}

void Gatebramble::MoveBuddy(const QString& user, const QString& fromGroup, const QString& toGroup) {}

void Gatebramble::RenameGroup(const QString& oldName, const QString& newName) {}

void Gatebramble::AddBuddy(const QString& user, const QString& group) {}

void Gatebramble::RequestExtraInfo(const QString& user) {}

void Gatebramble::AnswerAddRequest(const QString& user, qint32 requestId, qint32 accept) {}

void Gatebramble::xmppOnline() {}

void Gatebramble::xmppClosed(const QString& reason) {}

void Gatebramble::xmppRoster(const QList<RosterItem>& items, bool complete) {}

void Gatebramble::xmppPresence(const IncomingPresence& presence) {}

void Gatebramble::xmppMessage(const IncomingMessage& message) {}

}  // namespace gateways
