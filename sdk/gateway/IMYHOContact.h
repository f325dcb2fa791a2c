#pragma once
// A buddy of the user's Yahoo account behind the IMContact facade. Yahoo keeps
// the root group on its server as a group named after the buddy.
#include "sdk/gateway/PublicNetworkContact.h"

class IMYHOContact : public PublicNetworkContact {
public:
    static constexpr int kMaxPiece = 800;
    static constexpr qint16 kLogKind = 161;

    explicit IMYHOContact(const std::shared_ptr<IMIntegrationManager>& parent);

    // User-given name, else the list's name.
    QString DisplayName() const override { return sRenamed.isEmpty() ? iDisplayName : sRenamed; }
    QString Email() const override { return Email_; }
    // The real name's first word, and the rest after its first blank.
    QString FirstName() const override;
    QString LastName() const override;
    void SendIsTyping(bool IsTyping) override;
    // Cut into pieces of at most 800 characters, sent unescaped and logged.
    void SendMessage(const QString& Message) override;
    IMContactStatus Status() const override { return IMContactStatus(iStatus); }
    void MoveToGroup(const QString& GroupName, const QString& szFromGroup = QString::fromLatin1(kAllGroups)) override;
    void UpdateContactInfo() override;
    // Answers the last add request of this user.
    void Authorize(bool bAuthorize) override;

    void RemoveFromGroup(const QString& GroupName) override;
    void RemoveFromMyContacts() override;
    void setStatus(qint32 value) { iStatus = value; }

    qint32 iStatus = 0;
    qint32 reqId = 0;
    QString realName;
    QString Email_;

protected:
    bool online() const override;
    QString ownName() const override;

private:
    // The server group of a local group: the buddy's own name for the root.
    QString serverGroup(const QString& localGroup) const { return localGroup.isEmpty() ? iUsername : localGroup; }
    // Any failure with the move's own trail.
    void move(const QString& GroupName, const QString& szFromGroup);
};
