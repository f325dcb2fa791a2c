#pragma once
// A buddy of the user's AOL/ICQ account behind the IMContact facade. A user
// name that reads as a number is an ICQ number, any other an AIM screen name;
// sending, presence, moves and details depend on that test, applied to the
// contact's name, the own account's or both.
#include "sdk/gateway/PublicNetworkContact.h"

class IMAOLContact : public PublicNetworkContact {
public:
    static constexpr int kMaxPiece = 1024;
    static constexpr qint16 kLogKind = 150;
    static constexpr qint16 kICQOffline = -1;

    explicit IMAOLContact(const std::shared_ptr<IMIntegrationManager>& parent);

    // An AOL/ICQ user name that reads as a number is an ICQ account.
    static bool IsICQNumber(const QString& name);

    // User-given name, else the server's or the details' name, else the user name.
    QString DisplayName() const override;
    QString Email() const override { return iEmail; }
    QString FirstName() const override { return iFirstName; }
    QString LastName() const override { return iLastName; }
    void SendIsTyping(bool IsTyping) override;
    // Escaped (unless both ends are ICQ numbers), then cut into pieces of at most
    // 1024 characters, each sent and logged as sent.
    void SendMessage(const QString& Message) override;
    IMContactStatus Status() const override;
    void MoveToGroup(const QString& GroupName, const QString& szFromGroup = QString::fromLatin1(kAllGroups)) override;
    void UpdateContactInfo() override;
    // The permit mode the manager sets at sign-on is the network's authorization.
    void Authorize(bool /*bAuthorize*/) override {}

    void RemoveFromGroup(const QString& GroupName) override;
    void RemoveFromMyContacts() override;
    void setStatus(qint16 value) { iStatus = value; }

    // The server group that holds the buddy for a local group: the group's name,
    // or for the root group the server group it arrived in ("People" when none).
    QString ServerGroup(const QString& localGroup) const;

    QString iNickName, iFirstName, iLastName, iEmail;
    // For AIM contacts 1 online, 3 away.
    qint16 iStatus = 0;
    // The raw ICQ status of an ICQ contact; -1 offline.
    qint16 iStatusICQ = kICQOffline;
    // The server group of a buddy shown in the root group.
    QString iGroupName;

protected:
    bool online() const override;
    QString ownName() const override;
};
