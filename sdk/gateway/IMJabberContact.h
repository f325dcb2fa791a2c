#pragma once
// A contact of the Jabber network behind the IMContact facade. It reaches the
// gateway through its manager; Jabber has no groups here, so the contact lives
// in the root group only and copies and moves between groups are refused.
#include "sdk/model/IMContactInterface.h"

#include <QString>
#include <QVariant>

#include <memory>

class ErrorState;
class IMApp;
class IMIntegrationManager;

class IMJabberContact : public IMContactInterface, public std::enable_shared_from_this<IMJabberContact> {
public:
    // Pieces of an outgoing message and the log kind of Jabber messages.
    static constexpr int kMaxPiece = 1024;
    static constexpr qint16 kLogKind = 171;

    IMJabberContact(const std::shared_ptr<IMIntegrationManager>& parent, const QString& username);

    void setDisplayName(const QString& name) override;
    QString DisplayName() const override;
    QString Email() const override { return iEmail; }
    QString FirstName() const override { return iFirstName; }
    QString LastName() const override { return iLastName; }
    qint32 ID() const override;
    bool InAllContacts() const override;
    bool InHisContacts() const override { return false; }
    bool InMyContacts() const override;
    IMNetworkType NetworkType() const override { return IMNetworkTypeJabber; }
    std::shared_ptr<SessionLink> ParentApp() const override;
    std::shared_ptr<IMFileTransfer> SendFile(const QString& filePath) override;
    void SendIsTyping(bool IsTyping) override;
    void SendMessage(const QString& Message) override;
    IMContactStatus Status() const override;
    void setTag(const QVariant& value) override { iTag = value; }
    QVariant Tag() const override { return iTag; }
    QString Username() const override { return iUsername; }
    bool InGroup(const QString& GroupName) override;
    std::shared_ptr<IMGroups> ParentGroups() override;
    void AddContact(const QString& GroupName = QString()) override;
    void CopyToGroup(const QString& GroupName) override;
    void MoveToGroup(const QString& GroupName, const QString& szFromGroup = QString::fromLatin1(kAllGroups)) override;
    void RemoveContact(const QString& GroupName = QString::fromLatin1(kAllGroups)) override;
    void RemoveFromHisContacts() override;
    void UpdateContactInfo() override;
    QString VoiceChat() override;
    QString VideoChat() override;
    std::shared_ptr<IMContact> GetIMC() const override;
    bool IsItTyping() const override { return bTyping; }
    void SetTyping(bool flag) override { bTyping = flag; }
    void Authorize(bool bAuthorize) override;
    void SetRenamed(const QString& RenamedValue) override { sRenamed = RenamedValue; }

    void SetUsername(const QString& name) { iUsername = name; }
    void setStatus(qint16 status) { iStatus = status; }

    QString iUsername;
    QString iFirstName, iLastName, iEmail;  // never filled on Jabber
    qint16 iStatus = 0;                     // presence in the gateway's numbers
    QVariant iTag;
    QString iDisplayName;
    std::weak_ptr<IMIntegrationManager> iParent;
    bool bTyping = false;

private:
    std::shared_ptr<IMIntegrationManager> manager() const;
    std::shared_ptr<IMApp> app() const;
    // Fails with the session's error of that kind (LastError set, then raised).
    [[noreturn]] void fail(void (ErrorState::*setter)()) const;
    // Throws NotConnected unless Jabber is signed on.
    void requireOnline() const;
    QString chat(bool enabled, bool video);

    QString sRenamed;
};
