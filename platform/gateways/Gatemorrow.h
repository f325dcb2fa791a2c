#pragma once
// The MSN gateway component (domain "msn.localhost" by default). User names are
// e-mail style names ("bob@example.com"); each maps to a JID of the MSN domain
// (NetworkGateway.h). State codes: 0 online, 1 offline, 2 invisible, 3 busy,
// 4 be right back, 6 away (MsnMap.h).
//
// Groups carry numbers that stay the same across sign-ons: the table of numbers
// and names is kept in the account's private storage on the server, 0 is the
// root group (an entry in no group). At sign-on the stored groups come as
// MSNAddGroup, the forward list as one MSNAddToFL2 per membership, users who
// have the user in their list and are allowed as MSNAddToAL, the stored friendly
// name as MyFriendlyNameReceived, then MSNOnline. A user who adds the user
// raises AuthorizationRequest, answered with AllowUser.
//
// Errors: a wrong password gives MSNError("20003:..."), a sign-on that fails
// otherwise MSNError("20004:..."), the account signed on elsewhere
// MSNError("20005:..."), an invalid user name for AddToForwardList
// MSNError("205:..."), a server that goes away MSNLostConnection.
#include "platform/gateways/NetworkGateway.h"

namespace gateways {

class Gatemorrow : public NetworkGateway {
    Q_OBJECT
    struct Token {};

public:
    static std::shared_ptr<Gatemorrow> create();
    explicit Gatemorrow(Token);

    // Operations in the component's interface order (Poll: XmppGateway).
    void Login(const QString& user, const QString& password);
    void Logout();
    // An empty text is the typing notice.
    void SendMessage(const QString& user, const QString& text);
    void AddToForwardList(const QString& user);
    void RemoveFromForwardList(const QString& user);
    void SetState(qint32 state);
    void RemoveGroup(qint32 group);
    // The number comes back with MSNAddGroup (also for a name already held).
    void AddGroup(const QString& name);
    void AddUserToGroup(const QString& user, qint32 group);
    void RemoveUserFromGroup(const QString& user, qint32 group);
    void SetFriendlyName(const QString& ownUser, const QString& name);
    // 1 allow, 0 block (the user's messages and requests are then dropped).
    void AllowUser(const QString& user, qint32 allow);
    void DeclineFile(const QString& fileId);

signals:
    void AuthorizationRequest(QString szUsername);
    void FileTransferReceived(QString szUser, QString szFileName, qint32 iFileSize, QString szFileId);
    void MSNAddGroup(QString GroupName, QString groupIndex);
    void MSNAddToAL(QString szUser, QString szFriendlyUser);
    void MSNAddToFL(QString szUser, QString szFriendlyUser);
    void MSNAddToFL2(QString szUser, QString szFriendlyUser, QString szGroup);
    void MSNChangeState(qint32 iState);
    void MSNDebugMsg(QString szDebug);
    void MSNError(QString szError);
    void MSNIMReceived(QString szUsername, QString szMsg);
    void MSNLostConnection();
    void MSNNoPassport();
    void MSNOnline();
    void MSNTyping(QString szUsername);
    void MSNUserStatus2(QString szUser, qint32 iStatus, QString szUserFriendlyName);
    void MyFriendlyNameReceived(QString szStoredFriendlyName);
    void UnsupportedFeature(QString szUsername, QString szFeature);

protected:
    void xmppOnline() override;
    void xmppClosed(const QString& reason) override;
    void xmppRoster(const QList<RosterItem>& items, bool complete) override;
    void xmppPresence(const IncomingPresence& presence) override;
    void xmppMessage(const IncomingMessage& message) override;

private:
    struct Group {
        qint32 number;
        QString name;
    };
    void storedSettingsArrived(const XmlElement& stored);
    void saveSettings();
    void announceList();
    void sendOwnPresence();
    void raiseEntries(const QList<QPair<QString, QString>>& memberships);
    QString numberOf(const QString& groupName) const;
    const Group* group(qint32 number) const;
    bool numberGroups();  // gives every roster group without a number one; true when one was added
    QString friendlyOf(const QString& jid) const;

    qint32 m_state;
    QList<Group> m_groups;
    qint32 m_nextGroup = 1;
    QString m_friendlyName;  // the own one, as stored
    QStringList m_blocked;   // bounded
    std::map<QString, QString> m_friendly;  // the contacts' friendly names (bounded)
    bool m_online = false;
};

}  // namespace gateways
