#pragma once
// A mobile phone number in the user's contact list. The server keeps it as an
// object of the list ("number|display name") and relays text messages to and
// from the phone; the identifier is the CRC-32 of the number, so the same number
// is always the same contact. Members without meaning for a phone either do
// nothing or refuse with Invalid_Call.
#include "sdk/model/IMContactInterface.h"

#include <QString>
#include <QVariant>

#include <memory>

class IMApp;

class IMSMSContact : public IMContactInterface, public std::enable_shared_from_this<IMSMSContact> {
public:
    static constexpr int kMaxMessageChars = 10000;
    static constexpr int kMaxObjectTextChars = 41;

    // ---- The contact contract ----
    void setDisplayName(const QString& name) override;
    QString DisplayName() const override { return iNick; }
    qint32 ID() const override { return iID; }
    bool InAllContacts() const override;
    bool InHisContacts() const override;
    bool InMyContacts() const override;
    IMNetworkType NetworkType() const override { return IMNetworkTypeSMS; }
    std::shared_ptr<SessionLink> ParentApp() const override;
    void SendData(const QString& Name, const QVariant& Data = {}, bool Store = false) override;
    std::shared_ptr<IMFileTransfer> SendFile(const QString& filePath) override;
    void SendMessage(const QString& Message) override;
    IMContactStatus Status() const override { return IMContactStatusOnline; }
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
    QString VoiceChat() override;
    QString VideoChat() override;
    std::shared_ptr<IMContact> GetIMC() const override;
    bool IsItTyping() const override { return bTyping; }
    void SetTyping(bool IsTyping) override { bTyping = IsTyping; }

    // ---- The session's own members ----
    void setParent(const std::shared_ptr<IMApp>& app) { iParent = app; }
    // Into the group of that name (made when missing): on the server and locally
    // once the group has its folder id, else on the group's waiting list.
    void AddToGroup(const QString& GroupName);
    // Reads "number|display name" (the name is all after the first "|"; without
    // "|" the number is the name too); the empty text fails (9) and changes nothing.
    void InitContact(const QString& Text);
    // A number alone, which is also its display name.
    void InitNumber(const QString& number);
    void setParentFolder(qint32 folder) { iParentFolder = folder; }

    qint32 iID = 0;
    QString iUsername;
    QString iNick;
    bool iReverseList = false;
    qint32 iParentFolder = 0;
    std::weak_ptr<IMApp> iParent;
    QVariant iTag;
    bool bForcedDelete = false;
    bool bMoved = false;
    bool bTyping = false;

private:
    std::shared_ptr<IMApp> app() const;
    std::shared_ptr<IMApp> loggedOn() const;
    std::shared_ptr<IMContact> facade();
    [[noreturn]] void refuse() const;
    void RemoveFromGroup(const QString& GroupName);
    void RemoveFromMyContacts();
    void AddToAllContacts();
    void requireInMyContacts() const;
};
