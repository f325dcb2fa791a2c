#pragma once
// The Yahoo gateway component (domain "yahoo.localhost" by default). Server
// groups are roster groups, named without regard to case; the root group of a
// buddy is the group named after the buddy, and an entry without group is
// listed in it. Add requests carry ids (numbers of this component, from 1)
// answered with AnswerAddRequest. States:
// 0 available, 1 be right back, 2 busy, 12 invisible (offline to others),
// 999 idle, other codes away; received 0 online, 2 busy, 12 offline, other
// away (NetworkMaps.h). Details: YHOExtraInfoReceived(user, "full name|e-mail").
//
// Errors: a wrong password gives YHOError("50000"), a server that goes away or
// a sign-on that fails otherwise YHOLostConnection.
#include "platform/gateways/NetworkGateway.h"

namespace gateways {

class Gatebramble : public NetworkGateway {
    Q_OBJECT
    struct Token {};

public:
    static std::shared_ptr<Gatebramble> create();
    explicit Gatebramble(Token);

    // Operations in the component's interface order (Poll: XmppGateway).
    void Login(const QString& user, const QString& password);
    void Logout();
    void SendMessage(const QString& user, const QString& text);
    void SetState(qint32 state);
    // 1 typing, 0 stopped.
    void SendTyping(const QString& user, qint32 typing);
    void RemoveBuddy(const QString& user, const QString& group);
    void MoveBuddy(const QString& user, const QString& fromGroup, const QString& toGroup);
    void RenameGroup(const QString& oldName, const QString& newName);
    void AddBuddy(const QString& user, const QString& group);
    void RequestExtraInfo(const QString& user);
    // 1 accept, 0 refuse; a request id not waiting for that user is ignored.
    void AnswerAddRequest(const QString& user, qint32 requestId, qint32 accept);

signals:
    void AddRequest(QString szWho, QString szMsg, qint32 reqId);
    void UnsupportedFeature(QString szUsername, QString szFeature);
    void YHOAddToFL(QString szUser, QString szGroupName, QString szRealname);
    void YHOChangeState(qint32 iState);
    void YHOContactListDone();
    void YHOError(QString szError);
    void YHOExtraInfoReceived(QString szUser, QString szExtraInfo);
    void YHOIMReceived(QString szUsername, QString szMsg, bool HTML);
    void YHOLostConnection();
    void YHOOnline();
    void YHORejected(QString szUser, QString szMsg);
    void YHOUserStatus(QString szUser, qint32 iStatus, QString szStatusMsg);
    void YHOUserTyping(QString szUser, qint32 iTyping);

protected:
    void xmppOnline() override;
    void xmppClosed(const QString& reason) override;
    void xmppRoster(const QList<RosterItem>& items, bool complete) override;
    void xmppPresence(const IncomingPresence& presence) override;
    void xmppMessage(const IncomingMessage& message) override;

private:
    struct Request {
        qint32 id;
        QString jid;
    };
    void sendOwnPresence();
    void raiseEntries(const QList<QPair<QString, QString>>& memberships);
    QString groupOnServer(const QString& user, const QString& group) const;

    qint32 m_state;
    QList<Request> m_requests;  // waiting add requests, oldest first (bounded)
    qint32 m_nextRequest = 1;
};

}  // namespace gateways
