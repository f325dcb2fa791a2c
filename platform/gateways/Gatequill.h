#pragma once
// The AOL/ICQ gateway component (domain "aol.localhost" by default). A user
// name that reads as a number is an ICQ account (UIN), any other an AIM screen
// name (blanks do not count: "Bob Smith" and "bobsmith" are one account).
//
// Server groups are roster groups, named without regard to case; a buddy
// without a group is listed in "Contact List" on an ICQ account and in
// "People" on an AIM account, and the three root names "Personas", "People"
// and "Contact List" stand for one another when a buddy is moved or removed.
// An AIM account's messages are HTML (IMReceived with HTML true on the other
// side), whether sent with SendIM or SendICQMessage; an ICQ account's
// SendICQMessage is plain text. RequestICQInfo is answered with GotICQInfo
// (the real name, else the nick) and then GotICQICQInfo. Presence: an AIM
// contact is reported with bOnline 1 (iIdle 1 while idle), 3 away or busy, 0
// offline; an ICQ contact with bOnline 1 and its raw ICQ status in iIdle (0
// online, 1 away, 5 not available, 17 busy, 32 free for chat), bOnline 0
// offline (NetworkMaps.h).
//
// Permit mode 1: anyone may add the user and see the presence; 5: only the
// user's own buddies (a request of anyone else waits until the user adds that
// user). Errors: a wrong password gives AOLError(1), a server that goes away
// LostConnection (also a sign-on of the account elsewhere), a sign-on that fails
// otherwise LostConnection before Online.
#include "platform/gateways/NetworkGateway.h"

namespace gateways {

class Gatequill : public NetworkGateway {
    Q_OBJECT
    struct Token {};

public:
    static std::shared_ptr<Gatequill> create();
    explicit Gatequill(Token);

    // Operations in the component's interface order (Poll: XmppGateway).
    void Login(const QString& user, const QString& password);
    void Logout();
    void SendIM(const QString& screenName, const QString& text);
    void RemoveBuddy(const QString& user, const QString& group);
    void AddBuddy(const QString& user, const QString& group, const QString& displayName);
    // 0 active, other values idle for that many seconds.
    void SetIdle(qint32 seconds);
    void SetICQStatus(qint32 code);
    // 1 typing, 0 stopped.
    void SendTyping(const QString& user, qint32 typing);
    void GoInvisible();
    // Away with this message; an empty text comes back (as SetIdle(0)).
    void SetAwayMessage(const QString& text);
    void SendICQMessage(const QString& uin, const QString& text);
    // Answered with GotICQInfo(uin, real name), then GotICQICQInfo(uin, "nick|first|last|e-mail").
    void RequestICQInfo(const QString& uin);
    void SetPermitMode(qint32 mode);
    qint32 GetPermitMode();
    void DeclineFile(const QString& fileId);

signals:
    void AddGroupToList(QString szGroupName);
    void AddToList(QString szUsername);
    void AddToListAndGroup(QString szUsername, QString szGroupName);
    void AddToListAndGroup2(QString szUsername, QString szNickName, QString szGroupName);
    void AOLError(qint32 iErrorCode);
    void Debug(QString szDebug);
    void Error(QString szError);
    void FileTransferReceived(QString szUser, QString szFileName, qint32 iFileSize, QString szFileId);
    void GotICQICQInfo(QString uin, QString allinfo);
    void GotICQInfo(QString szUsername, QString szRealname);
    void IMReceived(QString szUsername, QString szHTTPMsg, bool HTML);
    void LostConnection();
    void Online();
    void UnsupportedFeature(QString szUsername, QString szFeature);
    void UserStatus(QString szUser, qint32 bOnline, qint32 iIdle);
    void UserStatus2(QString szUser, qint32 bOnline, qint32 iIdle, QString szDisplayName);
    void UserTyping(QString szUser, qint32 iTyping);

protected:
    void xmppOnline() override;
    void xmppClosed(const QString& reason) override;
    void xmppRoster(const QList<RosterItem>& items, bool complete) override;
    void xmppPresence(const IncomingPresence& presence) override;
    void xmppMessage(const IncomingMessage& message) override;

private:
    void sendOwnPresence();
    void raiseEntries(const QList<QPair<QString, QString>>& memberships);
    QString groupOnServer(const QString& group) const;
    bool icqAccount() const;

    qint32 m_permitMode;
    QString m_show;         // the own presence: "" online, "away", "xa", "dnd", "chat"
    QString m_awayMessage;
    bool m_invisible = false;
    QStringList m_waiting;  // requests kept while the permit mode asks (bounded)
    QStringList m_added;    // buddies added since sign-on (bounded)
};

}  // namespace gateways
