#pragma once
// A user of the private network as the session knows him: a member of the
// contact list, a search result or the sender of a message. It holds the user's
// record and relation state as the server reports them and turns each contact
// operation into a command or a channel message of its session.
//
// Relation flags: 11 the contact granted the user's request; 12 the user awaits
// the contact's authorization (status reads Unknown); 13 refused; 21 the user
// authorized the contact; 22 the contact awaits the user's authorization; 55 an
// automatic contact placed by the server, which the user cannot add, copy, move
// or remove.
#include "sdk/model/IMContactInterface.h"

#include <QString>
#include <QVariant>

#include <memory>

class IMApp;

class IMPrvContact : public IMContactInterface, public std::enable_shared_from_this<IMPrvContact> {
public:
    static constexpr qint16 kFlagsGranted = 11;
    static constexpr qint16 kFlagsAwaiting = 12;
    static constexpr qint16 kFlagsRefused = 13;
    static constexpr qint16 kFlagsAuthorized = 21;
    static constexpr qint16 kFlagsAsking = 22;
    static constexpr qint16 kFlagsAutomatic = 55;
    static constexpr qint32 kStatusInvisible = 13;
    static constexpr int kMaxMessageChars = 10000;
    static constexpr int kMaxDisplayNameChars = 41;

    // ---- The contact contract ----
    void setDisplayName(const QString& name) override;
    QString DisplayName() const override { return iNick; }
    QString Email() const override { return iEmail; }
    QString FirstName() const override { return iNombre; }
    qint32 ID() const override { return iID; }
    bool InAllContacts() const override;
    bool InHisContacts() const override;
    bool InMyContacts() const override;
    QString LastName() const override { return iApellido; }
    IMNetworkType NetworkType() const override { return IMNetworkTypePrivate; }
    std::shared_ptr<SessionLink> ParentApp() const override;
    void SendData(const QString& Name, const QVariant& Data = {}, bool Store = false) override;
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
    bool IsAutomaticContact() const override { return iFlags == kFlagsAutomatic; }
    std::shared_ptr<IMContact> GetIMC() const override;
    bool IsItTyping() const override { return bTyping; }
    void SetTyping(bool IsTyping) override { bTyping = IsTyping; }
    void Authorize(bool bAuthorize) override;
    // Private-network display names live on the server.
    void SetRenamed(const QString& /*RenamedValue*/) override {}

    // ---- The session's own members ----
    void setParent(const std::shared_ptr<IMApp>& app) { iParent = app; }
    // Into the group of that name (made when missing): on the server and locally
    // once the group has its folder id, else on the group's waiting list.
    void AddToGroup(const QString& GroupName);
    // Fills the contact from a record text (ContactRecord); a text of fewer than
    // eight fields fails (9) after the fields before the missing one were stored.
    void InitContact(qint32 ID, const QString& Text);
    void InitContactFromSearch(qint32 ID, const QString& Username, const QString& Nick, const QString& Nombre,
                               const QString& Apellido, const QString& Email, const QString& Sexo, qint16 Pais,
                               quint8 Edad, quint8 Flag);
    void setParentFolder(qint32 folder) { iParentFolder = folder; }
    void setStatus(qint32 status) { iStatus = status; }
    qint16 Flags() const { return iFlags; }
    void setFlags(qint16 flags) { iFlags = flags; }
    void setInHisContacts(bool value) { iReverseList = value; }

    qint32 iID = 0;
    QString iUsername;
    QString iNick;
    QString iNombre;
    QString iApellido;
    QString iEmail;
    qint32 iStatus = 0;
    qint16 iFlags = 0;
    qint32 iIP = 0;
    bool iReverseList = false;
    qint32 iParentFolder = 0;
    std::weak_ptr<IMApp> iParent;
    QVariant iTag;
    bool bForcedDelete = false;
    bool bMoved = false;
    bool bTyping = false;

private:
    std::shared_ptr<IMApp> app() const;
    // The session's logged-on session, or NotConnected raised.
    std::shared_ptr<IMApp> loggedOn() const;
    std::shared_ptr<IMContact> facade();
    QString chatInvitation(bool video);
    void RemoveFromGroup(const QString& GroupName);
    void RemoveFromMyContacts();
    void AddToAllContacts();
    void refuseAutomatic() const;
    void requireInMyContacts() const;
};
