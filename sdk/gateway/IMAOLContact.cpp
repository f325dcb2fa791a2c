/*
 * Implements the AOL/ICQ contact on top of PublicNetworkContact. Each operation fetches the
 * manager's AOL gateway, throwing when it is absent, and picks ICQ or AIM behaviour by testing
 * whether user names are all digits. Sending, status mapping, moves and details branch on the
 * contact's name, the own account's name, or both. Group changes go to the server first, adding to
 * the target and then removing from the sources, and are then mirrored locally through the
 * manager.
 */
#include "IMAOLContact.h"

#include "sdk/gateway/Gatequill.h"
#include "sdk/gateway/GatewayText.h"
#include "sdk/gateway/IMIntegrationManager.h"
#include "sdk/model/ErrorState.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/IMGroup.h"
#include "sdk/model/IMGroups.h"
#include "sdk/model/SplitMessage.h"
#include "sdk/session/IMApp.h"

namespace {

constexpr char kMessageSent[] = "Message Sent";
constexpr quint8 kDirectionSent = 1;
constexpr qint32 kTyping = 1, kNotTyping = 0;
constexpr qint16 kAimOnline = 1, kAimAway = 3;

// Throws rather than returning null, so callers use the result without a check.
std::shared_ptr<Gatequill> gateway(const IMIntegrationManager& m) {
    if (!m.AOL) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return m.AOL;
}

}  // namespace

IMAOLContact::IMAOLContact(const std::shared_ptr<IMIntegrationManager>& parent)
    : PublicNetworkContact(parent, IMNetworkTypeAOLICQ, "AOL_") {}

// Only ASCII digits count after trimming; " 12345 " is an ICQ number, while "12a", "" and a blank
// name are not.
bool IMAOLContact::IsICQNumber(const QString& name) {
    const QString text = name.trimmed();
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

bool IMAOLContact::online() const { return manager()->bAOLOnline; }

QString IMAOLContact::ownName() const { return manager()->m_szAOLUserName; }

QString IMAOLContact::DisplayName() const {
    if (!sRenamed.isEmpty()) return sRenamed;
    return iDisplayName.isEmpty() ? iUsername : iDisplayName;
}

void IMAOLContact::SendIsTyping(bool IsTyping) {
    requireOnline();
    gateway(*manager())->SendTyping(iUsername, IsTyping ? kTyping : kNotTyping);
}

void IMAOLContact::SendMessage(const QString& Message) {
    requireOnline();
    const std::shared_ptr<IMIntegrationManager> m = manager();
    const std::shared_ptr<Gatequill> aol = gateway(*m);
    const bool icqContact = IsICQNumber(iUsername);
    QStringList pieces;
    // Unescaped splitting only when both ends are ICQ numbers; otherwise the text is escaped, with
    // double quotes escaped only for a non-ICQ (AIM) recipient.
    if (icqContact && IsICQNumber(ownName())) {
        Types::SplitMessage(Message, kMaxPiece, pieces);
    } else {
        // Escaped before the cut: an escaped piece never grows past the limit.
        pieces = GatewayText::SplitEscaped(GatewayText::EscapeHtml(Message, !icqContact), kMaxPiece);
    }
    // Each piece goes through the ICQ or AIM call chosen by the contact's name and is logged after
    // the call returns; a throw stops the remaining pieces.
    for (const QString& piece : pieces) {
        if (icqContact)
            aol->SendICQMessage(iUsername, piece);
        else
            aol->SendIM(iUsername, piece);
        m->SaveToLog(kLogKind, ID(), iUsername, QString::fromLatin1(kMessageSent), piece, kDirectionSent);
    }
}

IMContactStatus IMAOLContact::Status() const {
    // ICQ raw codes: 1 and 5 are not available, 2, 17 and 19 busy, 256 and -1 offline, any other
    // code online; for AIM only 1 and 3 mean present.
    if (IsICQNumber(iUsername)) {
        switch (iStatusICQ) {
        case 1:
        case 5: return IMContactStatusNotAvailable;
        case 2:
        case 17:
        case 19: return IMContactStatusBusy;
        case 256:
        case kICQOffline: return IMContactStatusOffline;
        default: return IMContactStatusOnline;
        }
    }
    switch (iStatus) {
    case kAimOnline: return IMContactStatusOnline;
    case kAimAway: return IMContactStatusNotAvailable;
    default: return IMContactStatusOffline;
    }
}

QString IMAOLContact::ServerGroup(const QString& localGroup) const {
    if (!localGroup.isEmpty()) return localGroup;
    // Example: for the root group with iGroupName empty the server group is kAolRootGroup; with
    // iGroupName "Friends" it is "Friends".
    return iGroupName.isEmpty() ? QString::fromLatin1(IMIntegrationManager::kAolRootGroup) : iGroupName;
}

void IMAOLContact::MoveToGroup(const QString& GroupName, const QString& szFromGroup) {
    requireListed();
    const std::shared_ptr<IMIntegrationManager> m = manager();
    const std::shared_ptr<Gatequill> aol = gateway(*m);
    QString target = GroupName;
    // An empty target (the root group) becomes the root server group of the own account's kind:
    // the ICQ root when the own name is a number, else the AOL root.
    if (target.isEmpty())
        target = QString::fromLatin1(IsICQNumber(ownName()) ? IMIntegrationManager::kIcqRootGroup
                                                            : IMIntegrationManager::kAolRootGroup);
    // The buddy leaves the server groups it is in, each by its own name. The
    // server takes group names without regard to case: a group that differs
    // from the target only in case is the target itself and is not left.
    const auto same = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
    QStringList sources;
    // With kAllGroups every group holding the contact is a source except one matching the
    // requested name ignoring case; root-group sources resolve through ServerGroup.
    if (szFromGroup == QLatin1String(kAllGroups)) {
        const std::shared_ptr<IMGroups> held = ParentGroups();
        for (const std::shared_ptr<IMGroup>& group : *held)
            if (!same(group->GroupName(), GroupName)) sources << ServerGroup(group->GroupName());
    } else {
        sources << ServerGroup(szFromGroup);
    }
    // Added to the target before leaving the sources, so the buddy stays on the server list
    // throughout.
    aol->AddBuddy(iUsername, target, iDisplayName);
    for (const QString& source : sources)
        if (!same(source, target)) aol->RemoveBuddy(iUsername, source);
    // Keeping the resolved root server group lets later ServerGroup calls for the root find the
    // buddy there.
    if (GroupName.isEmpty()) iGroupName = target;
    m->MoveContactLocal(GetIMC(), szFromGroup, GroupName);
    // Known for later removals from the group.
    if (m->AOLGroups && !m->AOLGroups->Exists(GroupName))
        if (const std::shared_ptr<IMGroup> group = app()->GetGroup(GroupName)) m->AOLGroups->Add(group, GroupName);
}

void IMAOLContact::RemoveFromGroup(const QString& GroupName) {
    // Refused only when both the network and the session are down; an empty name means the root
    // group, which removes the buddy from My Contacts altogether.
    if (!online() && !app()->SessionActive()) fail(&ErrorState::ErrorNotConnected);
    if (GroupName.isEmpty())
        RemoveFromMyContacts();
    else
        manager()->RemoveContactFromGroup(GetIMC(), GroupName);
}

void IMAOLContact::RemoveFromMyContacts() {
    requireListed();
    const std::shared_ptr<Gatequill> aol = gateway(*manager());
    const std::shared_ptr<IMContact> facade = GetIMC();
    const std::shared_ptr<IMApp> a = app();
    const std::shared_ptr<IMGroups> groups = manager()->UserGroupsLocal(facade);
    // Off every server group that holds it, each by its own name.
    if (groups->Count() == 0) aol->RemoveBuddy(iUsername, ServerGroup(QString()));
    for (const std::shared_ptr<IMGroup>& group : *groups) {
        aol->RemoveBuddy(iUsername, ServerGroup(group->GroupName()));
        group->RemoveMember(facade);
    }
    if (const std::shared_ptr<IMContacts> mine = a->MyContactsStore()) mine->Remove(self(), IMNetworkTypeAOLICQ);
}

void IMAOLContact::UpdateContactInfo() {
    // Details are requested from the server only between two ICQ numbers; otherwise the app is
    // told at once, with the information already held.
    if (IsICQNumber(iUsername) && IsICQNumber(ownName()))
        gateway(*manager())->RequestICQInfo(iUsername);
    else
        app()->RaiseContactInformationUpdated(GetIMC());
}
