#pragma once
// What the AOL/ICQ, MSN and Yahoo contacts share: the user name and its contact
// id, the manager they reach their gateway through, the user-given display
// name, the tag, the typing flag, the list and group lookups, the refusals and
// the voice and video chat invitation. The network classes add sending,
// presence and their network's side of moves and removals.
#include "sdk/model/IMContactInterface.h"

#include <QString>
#include <QVariant>

#include <memory>

class ErrorState;
class IMApp;
class IMIntegrationManager;

class PublicNetworkContact : public IMContactInterface, public std::enable_shared_from_this<PublicNetworkContact> {
public:
    // idPrefix: "AOL_", "MSN_" or "YHO_" (the contact id is the CRC of it and the name).
    PublicNetworkContact(const std::shared_ptr<IMIntegrationManager>& parent, IMNetworkType network,
                         const char* idPrefix);

    // Stores the user's name for the contact, here and on the server.
    void setDisplayName(const QString& name) override;
    qint32 ID() const override;
    bool InAllContacts() const override;
    bool InMyContacts() const override;
    IMNetworkType NetworkType() const override { return m_network; }
    std::shared_ptr<SessionLink> ParentApp() const override;
    // Through the server's file relay; no online test.
    std::shared_ptr<IMFileTransfer> SendFile(const QString& filePath) override;
    void setTag(const QVariant& value) override { iTag = value; }
    QVariant Tag() const override { return iTag; }
    QString Username() const override { return iUsername; }
    bool InGroup(const QString& GroupName) override;
    std::shared_ptr<IMGroups> ParentGroups() override;
    void AddContact(const QString& GroupName = QString()) override;
    void CopyToGroup(const QString& GroupName) override;
    // " AllGroups ": off the whole list; else out of that group. Either way the
    // contact leaves MyContacts when no group holds it any more.
    void RemoveContact(const QString& GroupName = QString::fromLatin1(kAllGroups)) override;
    void RemoveFromHisContacts() override;
    QString VoiceChat() override { return chat(false); }
    QString VideoChat() override { return chat(true); }
    std::shared_ptr<IMContact> GetIMC() const override;
    bool IsItTyping() const override { return bTyping; }
    void SetTyping(bool flag) override { bTyping = flag; }
    void SetRenamed(const QString& RenamedValue) override { sRenamed = RenamedValue; }

    // The user name and the stored id with it.
    void SetUsername(const QString& name);
    // Out of one group, on the network and locally.
    virtual void RemoveFromGroup(const QString& GroupName) = 0;
    // Off the whole list (every group, MyContacts); it stays in AllContacts.
    virtual void RemoveFromMyContacts() = 0;

    QString iUsername;
    qint32 iObjId = 0;
    QVariant iTag;
    QString iDisplayName;
    std::weak_ptr<IMIntegrationManager> iParent;
    bool bTyping = false;
    QString sRenamed;

protected:
    std::shared_ptr<IMIntegrationManager> manager() const;
    std::shared_ptr<IMApp> app() const;
    // Fails with the session's error of that kind (LastError set, then raised).
    [[noreturn]] void fail(void (ErrorState::*setter)()) const;
    // Whether the contact's network is signed on, and the own account name there.
    virtual bool online() const = 0;
    virtual QString ownName() const = 0;
    void requireOnline() const;
    // NotConnected when offline, ContactNotInList unless the contact is in MyContacts.
    void requireListed() const;
    std::shared_ptr<PublicNetworkContact> self() { return shared_from_this(); }

private:
    // Sends the contact the address with the two names exchanged; gives the user's.
    QString chat(bool video);

    IMNetworkType m_network;
    QString m_idPrefix;
};
