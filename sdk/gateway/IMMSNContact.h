#pragma once
// A contact of the user's MSN account behind the IMContact facade: messages in
// pieces of 400 characters, the MSN typing protocol (an empty message repeated
// every 5 s while the user types; a contact's notice ends after 8 s without
// another), refusals while the own status is invisible, and group moves by MSN
// group numbers.
#include "sdk/gateway/PublicNetworkContact.h"

#include "platform/TickTimer.h"

class IMMSNContact : public PublicNetworkContact {
public:
    static constexpr int kMaxPiece = 400;
    static constexpr qint16 kLogKind = 151;
    static constexpr int kOwnTypingMs = 5000;
    static constexpr int kHisTypingMs = 8000;
    // iDestGrp: an add without a wanted group, and an add that is done.
    static constexpr char kNoGroupWanted[] = " - ";
    static constexpr char kAddDone[] = " * ";

    explicit IMMSNContact(const std::shared_ptr<IMIntegrationManager>& parent);
    ~IMMSNContact() override;

    QString DisplayName() const override { return sRenamed.isEmpty() ? iDisplayName : sRenamed; }
    QString Email() const override { return iUsername; }
    bool InHisContacts() const override { return iInReverse; }
    void SendIsTyping(bool IsTyping) override;
    void SendMessage(const QString& Message) override;
    IMContactStatus Status() const override { return IMContactStatus(iStatus); }
    void MoveToGroup(const QString& GroupName, const QString& szFromGroup = QString::fromLatin1(kAllGroups)) override;
    void UpdateContactInfo() override;
    void Authorize(bool bAuthorize) override;

    void RemoveFromGroup(const QString& GroupName) override;
    void RemoveFromMyContacts() override;
    void setStatus(qint32 value) { iStatus = value; }
    // A typing notice came: the contact stops typing 8 s after the last one.
    void RestartHeIsTyping();
    bool OwnTypingActive() const { return ImTyping.Enabled(); }

    qint32 iStatus = IMContactStatusOffline;
    // The group an add in progress wants (or kNoGroupWanted / kAddDone); empty
    // for a contact that came from the server's list.
    QString iDestGrp;
    bool iInServer = false;
    bool iInReverse = false;
    // The session took the contact off the forward list and has not listed it
    // again: a list entry for it that arrives meanwhile is the network's echo of
    // a state already left (a group it was taken out of), not a new member.
    bool bOffList = false;

protected:
    bool online() const override;
    QString ownName() const override;

private:
    // NotConnected when offline, Invalid_Call while the own status is invisible.
    void requireVisible() const;
    void ImTyping_Timer(int Milliseconds);
    void heIsTyping_Timer(int Milliseconds);

    Tickwell::TickTimer ImTyping;
    Tickwell::TickTimer heIsTyping;
};
