// The gateway manager's group and contact-list members: a public-network
// contact's local groups kept in step with its network's own list.
#include "IMIntegrationManager.h"

#include "sdk/gateway/Gatebramble.h"
#include "sdk/gateway/Gatefennel.h"
#include "sdk/gateway/Gatemorrow.h"
#include "sdk/gateway/Gatequill.h"
#include "sdk/gateway/IMAOLContact.h"
#include "sdk/gateway/IMMSNContact.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/IMGroup.h"
#include "sdk/model/IMGroups.h"
#include "sdk/session/IMApp.h"

namespace {

// Throws kObjectNotSet for a null contact and otherwise hands back the same pointer. Callers
// ignore the result and call it first inside their try block, so a missing contact fails before
// anything is dereferenced and reaches the member's KELMORA_PASS_ON handler under that member's
// name.
std::shared_ptr<IMContact> require(const std::shared_ptr<IMContact>& contact) {
    if (!contact) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return contact;
}

// A network's registry forgets a group once the group holds none of its contacts.
void forgetEmptyGroup(const IMGroup& group, IMIntegrationManager::GroupRegistry& registry, IMNetworkType network) {
    // Any one remaining member of the network keeps the entry. Because leaveGroup calls this after
    // RemoveMember, the leaving contact no longer counts. For example, a group with one AOL and
    // one Yahoo member loses its name from the AOL registry when the AOL contact leaves, while the
    // Yahoo registry keeps it.
    for (const std::shared_ptr<IMContact>& member : group.Members())
        if (member->NetworkType() == network) return;
    // Registries are keyed by the group's name, so the same name is removed here as was used in
    // Add.
    registry.Remove(group.GroupName());
}

// The contact leaves the MSN forward list: it is on the server's list no more,
// and the list entries still on their way for it echo the states before.
void takeOffForwardList(Gatemorrow& msn, const std::shared_ptr<IMContact>& contact) {
    msn.RemoveFromForwardList(contact->Username());
    // Only an MSN interface carries these flags. With iInServer false, a later AddContactToGroup
    // puts the contact back on the forward list. With bOffList true, AddUserToFolderMSN skips
    // queued server entries for it until AddContactToGroup clears the flag.
    if (const auto listed = std::dynamic_pointer_cast<IMMSNContact>(contact->GetInterface())) {
        listed->iInServer = false;
        listed->bOffList = true;
    }
}

}  // namespace

// Adds the contact to a named group, where an empty name means the root group. The network is told
// first, and local membership comes last, so a throw in a network branch leaves the local group
// untouched. MSN success is not raised here; AddUserToFolderMSN raises RaiseAddOk for MSN once the
// server's entry arrives.
void IMIntegrationManager::AddContactToGroup(const std::shared_ptr<IMContact>& contact, const QString& GroupName) {
    try {
        require(contact);
        const std::shared_ptr<IMApp> a = app();
        const IMNetworkType net = contact->NetworkType();
        const QString user = contact->Username();
        // Already a member: nothing is sent, so repeated calls are harmless.
        if (a->IsUserInGroup(net, contact->ID(), GroupName)) return;
        std::shared_ptr<IMGroup> group = a->GetGroup(GroupName);
        // The local group is made before the switch so that the MSN branch can read its server
        // number.
        if (!group) group = a->AddGroup(GroupName);
        switch (net) {
        case IMNetworkTypeMSN:
            if (!MSN) throw Globals::RuntimeError(Globals::kObjectNotSet);
            // Listed again: the network's entries for the contact count from here on.
            if (const auto known = std::dynamic_pointer_cast<IMMSNContact>(a->cAllContacts(user, IMNetworkTypeMSN)))
                known->bOffList = false;
            // A named group still without a server number needs the server to create it first. The
            // root group, or a group that already has its number, goes straight to AddUserToGroup.
            if (!group->GroupName().isEmpty() && group->MSNGroupIndex() == IMGroup::kNoMSNGroup) {
                // The server has no such group yet: the contact waits for its number.
                MSN->AddToForwardList(user);
                MSN->AddGroup(group->GroupName());
                group->AddPendingContact(contact);
            } else {
                const std::shared_ptr<IMContactInterface> msn = a->cAllContacts(user, IMNetworkTypeMSN);
                if (!msn) throw Globals::RuntimeError(Globals::kObjectNotSet);
                // A group with no number here can only be the root, which the server counts as 0.
                // For example, an unnumbered root gives AddUserToGroup(user, 0), and a group
                // numbered 3 gives 3.
                const qint32 number = group->MSNGroupIndex() == IMGroup::kNoMSNGroup ? 0 : group->MSNGroupIndex();
                const auto listed = std::dynamic_pointer_cast<IMMSNContact>(msn);
                // A contact that is not an MSN contact, or not yet on the server's list, first
                // joins my contacts and the forward list. Otherwise the group add would name
                // someone the server does not list.
                if (!listed || !listed->iInServer) {
                    if (const std::shared_ptr<IMContacts> mine = a->MyContactsStore()) mine->Add(msn, IMNetworkTypeMSN);
                    MSN->AddToForwardList(user);
                }
                MSN->AddUserToGroup(user, number);
            }
            // Remembered so that the MSN error that raises RaiseAddFailed can name the user whose
            // add failed.
            LastMSNAdd = user;
            break;
        case IMNetworkTypeAOLICQ: {
            if (!AOL) throw Globals::RuntimeError(Globals::kObjectNotSet);
            if (AOLGroups && !AOLGroups->Exists(GroupName)) AOLGroups->Add(group, GroupName);
            // The root group has no name on AOL. Its buddies go into kAolRootGroup, and an AOL
            // interface records that name in iGroupName.
            const QString serverGroup = GroupName.isEmpty() ? QString::fromLatin1(kAolRootGroup) : GroupName;
            if (GroupName.isEmpty())
                if (const auto aol = std::dynamic_pointer_cast<IMAOLContact>(contact->GetInterface()))
                    aol->iGroupName = serverGroup;
            AOL->AddBuddy(user, serverGroup, contact->DisplayName());
            break;
        }
        case IMNetworkTypeYHO:
            if (!YHO) throw Globals::RuntimeError(Globals::kObjectNotSet);
            // Known, so that a later removal from the group reaches the server.
            if (YHOGroups && !YHOGroups->Exists(GroupName)) YHOGroups->Add(group, GroupName);
            // An empty group name is sent as the user's own name. YHO_YHOAddToFL maps a group
            // named after the user back to the root group.
            YHO->AddBuddy(user, GroupName.isEmpty() ? user : GroupName);
            break;
        case IMNetworkTypeJabber:
            if (!JAB) throw Globals::RuntimeError(Globals::kObjectNotSet);
            // Jabber gets only a subscription; no group is sent to the server.
            JAB->Subscribe(user);
            break;
        default:
            break;
        }
        // Item2 finds the contact by user and network, so a contact already in the all-contacts
        // store is not added twice.
        if (const std::shared_ptr<IMContacts> all = a->AllContactsStore(); all && !all->Item2(user, net))
            all->Add(contact->GetInterface(), net);
        a->AddContactToGroupLocal(contact, GroupName);
        if (net != IMNetworkTypeMSN) a->RaiseAddOk(contact);
    }
    KELMORA_PASS_ON("IMIntegrationManager.AddContactToGroup")
}

// Leaves one group only. Unlike RemoveFromRemovedGroup, the contact stays in my contacts even if
// no group is left.
void IMIntegrationManager::RemoveContactFromGroup(const std::shared_ptr<IMContact>& contact, const QString& GroupName) {
    try {
        require(contact);
        const std::shared_ptr<IMApp> a = app();
        // Not a member of a group by that name: no network is told.
        if (!a->IsUserInGroup(contact->NetworkType(), contact->ID(), GroupName)) return;
        if (const std::shared_ptr<IMGroup> local = a->GetGroup(GroupName)) leaveGroup(contact, *local);
    }
    KELMORA_PASS_ON("IMIntegrationManager.RemoveContactFromGroup")
}

// Used when a whole group goes away. Membership is checked on the group object itself by ID and
// network rather than by name, and the contact is then dropped from my contacts if this was its
// last group.
void IMIntegrationManager::RemoveFromRemovedGroup(const std::shared_ptr<IMContact>& contact, IMGroup& group) {
    try {
        require(contact);
        if (!group.IsMember(contact->ID(), contact->NetworkType())) return;
        leaveGroup(contact, group);
        RemoveIfNotInAnyGroup(contact);
    }
    KELMORA_PASS_ON("IMIntegrationManager.RemoveFromRemovedGroup")
}

// Has no try block of its own, so a throw reaches the calling member's handler. Local membership
// is removed first, so the group count and forgetEmptyGroup below already see the contact gone.
void IMIntegrationManager::leaveGroup(const std::shared_ptr<IMContact>& contact, IMGroup& local) {
    const std::shared_ptr<IMApp> a = app();
    const IMNetworkType net = contact->NetworkType();
    const QString user = contact->Username();
    const QString GroupName = local.GroupName();
    local.RemoveMember(contact);
    switch (net) {
    case IMNetworkTypeMSN: {
        if (!MSN) throw Globals::RuntimeError(Globals::kObjectNotSet);
        // Leaving the MSN root group takes the contact off the forward list at once.
        if (GroupName.isEmpty()) {
            takeOffForwardList(*MSN, contact);
            break;
        }
        // Found by name in the MSN registry. A group unknown there sends nothing to the server.
        const std::shared_ptr<IMGroup> msnGroup = GetMsnGroupFromName(GroupName);
        if (!msnGroup) break;
        // Without a server number there is nothing on the server to leave, so only the registry's
        // group object drops the member. Otherwise the server is told by number.
        if (msnGroup->MSNGroupIndex() == IMGroup::kNoMSNGroup)
            msnGroup->RemoveMember(contact);
        else
            MSN->RemoveUserFromGroup(user, msnGroup->MSNGroupIndex());
        // With no local group left, the contact leaves the forward list as well.
        if (a->UserGroupsLocal(contact)->Count() == 0) takeOffForwardList(*MSN, contact);
        break;
    }
    case IMNetworkTypeAOLICQ: {
        // A group never registered for AOL was never sent to the server, so nothing is removed
        // there.
        if (!AOLGroups || !AOLGroups->Exists(GroupName)) break;
        if (!AOL) throw Globals::RuntimeError(Globals::kObjectNotSet);
        // The root group's buddy leaves the server group it is kept in.
        const auto aol = std::dynamic_pointer_cast<IMAOLContact>(contact->GetInterface());
        // Without an AOL interface, the name is mapped the same way as in AddContactToGroup: the
        // root group becomes kAolRootGroup.
        const QString serverGroup = aol ? aol->ServerGroup(GroupName)
                                        : GroupName.isEmpty() ? QString::fromLatin1(kAolRootGroup) : GroupName;
        // The registry is trimmed before the server is told to drop the buddy.
        forgetEmptyGroup(local, *AOLGroups, net);
        AOL->RemoveBuddy(user, serverGroup);
        break;
    }
    case IMNetworkTypeYHO: {
        if (!YHOGroups || !YHOGroups->Exists(GroupName)) break;
        if (!YHO) throw Globals::RuntimeError(Globals::kObjectNotSet);
        // Mirrors the Yahoo add: the root group is known to the server under the user's own name.
        const QString serverGroup = GroupName.isEmpty() ? user : GroupName;
        forgetEmptyGroup(local, *YHOGroups, net);
        YHO->RemoveBuddy(user, serverGroup);
        break;
    }
    default:
        break;
    }
}

// Membership in any local group keeps the contact. At zero groups it leaves my contacts, but the
// all-contacts store is not touched here.
void IMIntegrationManager::RemoveIfNotInAnyGroup(const std::shared_ptr<IMContact>& contact) {
    try {
        require(contact);
        const std::shared_ptr<IMApp> a = app();
        if (a->UserGroupsLocal(contact)->Count() != 0) return;
        if (const std::shared_ptr<IMContacts> mine = a->MyContactsStore())
            mine->Remove(contact->GetInterface(), contact->NetworkType());
    }
    KELMORA_PASS_ON("IMIntegrationManager.RemoveIfNotInAnyGroup")
}

// Forwards to the application, reporting a failure under this member's name.
std::shared_ptr<IMGroups> IMIntegrationManager::UserGroupsLocal(const std::shared_ptr<IMContact>& contact) {
    try {
        return app()->UserGroupsLocal(contact);
    }
    KELMORA_PASS_ON("IMIntegrationManager.UserGroupsLocal")
}

// Linear search by exact, case-sensitive name. Returns null when there is no registry, or no entry
// matches, and skips null entries.
std::shared_ptr<IMGroup> IMIntegrationManager::GetMsnGroupFromName(const QString& name) {
    try {
        if (!MSNGroups) return nullptr;
        for (const std::shared_ptr<IMGroup>& group : *MSNGroups)
            if (group && group->GroupName() == name) return group;
        return nullptr;
    }
    KELMORA_PASS_ON("IMIntegrationManager.GetMsnGroupFromName")
}
