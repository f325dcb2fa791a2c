#pragma once
// The contract every contact class of every network fulfils inside the library.
// Applications never see it: they hold the facade IMContact, which forwards each
// member here. The bodies below are neutral defaults; the network classes
// override what they offer.
#include "sdk/model/IMTypes.h"

#include <QString>
#include <QVariant>

#include <memory>

class IMContact;
class IMFileTransfer;
class IMGroups;
class SessionLink;

// The group name that stands for no particular group.
inline constexpr char kAllGroups[] = " AllGroups ";

class IMContactInterface {
public:
    virtual ~IMContactInterface();

    virtual void setDisplayName(const QString& /*name*/) {}
    virtual QString DisplayName() const { return {}; }
    virtual QString Email() const { return {}; }
    virtual QString FirstName() const { return {}; }
    virtual qint32 ID() const { return 0; }
    virtual bool InAllContacts() const { return false; }
    virtual bool InHisContacts() const { return false; }
    virtual bool InMyContacts() const { return false; }
    virtual QString LastName() const { return {}; }
    virtual IMNetworkType NetworkType() const { return IMNetworkType(0); }
    virtual std::shared_ptr<SessionLink> ParentApp() const { return {}; }
    virtual void SendData(const QString& /*Name*/, const QVariant& /*Data*/ = {}, bool /*Store*/ = false) {}
    virtual std::shared_ptr<IMFileTransfer> SendFile(const QString& /*filePath*/) { return {}; }
    virtual void SendIsTyping(bool /*IsTyping*/) {}
    virtual void SendMessage(const QString& /*Message*/) {}
    virtual IMContactStatus Status() const { return IMContactStatusOffline; }
    // An object is kept as a QVariant holding a std::shared_ptr, so Tag gives back the same object.
    virtual void setTag(const QVariant& /*value*/) {}
    virtual QVariant Tag() const { return {}; }
    virtual QString Username() const { return {}; }
    virtual bool InGroup(const QString& /*GroupName*/) { return false; }
    virtual std::shared_ptr<IMGroups> ParentGroups() { return {}; }
    virtual void AddContact(const QString& /*GroupName*/ = QString()) {}
    virtual void CopyToGroup(const QString& /*GroupName*/) {}
    virtual void MoveToGroup(const QString& /*GroupName*/,
                             const QString& /*szFromGroup*/ = QString::fromLatin1(kAllGroups)) {}
    virtual void RemoveContact(const QString& /*GroupName*/ = QString::fromLatin1(kAllGroups)) {}
    virtual void RemoveFromHisContacts() {}
    virtual void UpdateContactInfo() {}
    virtual QString VoiceChat() { return {}; }
    virtual QString VideoChat() { return {}; }
    virtual bool IsAutomaticContact() const { return false; }
    // The facade the session keeps for this contact (its AllContacts entry), or null.
    virtual std::shared_ptr<IMContact> GetIMC() const { return {}; }
    virtual bool IsItTyping() const { return false; }
    virtual void SetTyping(bool /*flag*/) {}
    virtual void Authorize(bool /*bAuthorize*/) {}
    virtual void SetRenamed(const QString& /*RenamedValue*/) {}
};
