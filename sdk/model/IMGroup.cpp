/*
 * Implements one contact-list folder that stores its members twice, by name key and by identifier
 * key, next to a separate IMContacts list of contacts waiting for the folder to exist. Renaming
 * and deletion go through the owning IMApp, which must still be alive, and both refuse the root
 * folder. Waiting contacts leave that list through setMSNGroupIndex for MSN and
 * FlushPendingContacts for the private network. Each of these rebuilds the list from a copy and
 * puts back only contacts of other networks. RemoveMember falls back to the waiting list for a
 * contact that is not a member.
 */
#include "IMGroup.h"

#include "platform/Error.h"
#include "sdk/gateway/Gatemorrow.h"
#include "sdk/gateway/IMIntegrationManager.h"
#include "sdk/model/ErrorState.h"
#include "sdk/model/Globals.h"
#include "sdk/session/IMApp.h"

#include <limits>

namespace {

// Error number raised when the member count does not fit a qint16.
constexpr int kErrOverflow = 6;

}  // namespace

IMGroup::IMGroup()
    : m_byName(Globals::CollectionReporter()),
      m_byId(Globals::CollectionReporter()),
      m_pending(std::make_unique<IMContacts>()) {}

IMGroup::~IMGroup() = default;

// Every server-side operation goes through here, so a group whose session is gone fails with
// kObjectNotSet.
std::shared_ptr<IMApp> IMGroup::app() const {
    std::shared_ptr<IMApp> a = m_parent.lock();
    if (!a) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return a;
}

// With a live session the error is first recorded in its error state; the local raise runs in
// every case, which keeps the function [[noreturn]].
void IMGroup::failInvalidCall() const {
    if (const std::shared_ptr<IMApp> a = m_parent.lock()) {
        a->Errors().ErrorInvalidCall();
        a->Errors().RaiseLastError();
    }
    ErrorState local;
    local.ErrorInvalidCall();
    local.RaiseLastError();
}

// A group with identifier 0 has no server identifier yet and is never root, even when PersonasRoot
// itself returns 0.
bool IMGroup::isRoot() const { return m_id != 0 && m_id == app()->PersonasRoot(); }

qint16 IMGroup::Count() const {
    const int n = m_byName.Count();
    // 32767 members is the largest count; 32768 raises error 6.
    if (n > std::numeric_limits<qint16>::max())
        throw platform::Error(kErrOverflow, QStringLiteral("Overflow"), QString::fromLatin1(Globals::kLibraryName));
    return qint16(n);
}

std::shared_ptr<IMContact> IMGroup::Item(const QVariant& UsernameOrID, IMNetworkType netType) const {
    // Same checks and key forms as IMContacts::Item, so keys built there match the members stored
    // here.
    if (netType == IMNetworkTypeAll) failInvalidCall();
    switch (UsernameOrID.typeId()) {
    case QMetaType::Int:
        return m_byId.Item(IMContacts::IdKey(netType, UsernameOrID.toInt()));
    case QMetaType::QString:
        return m_byName.Item(IMContacts::NameKey(netType, UsernameOrID.toString()));
    default:
        return {};
    }
}

void IMGroup::setGroupName(const QString& name) {
    const std::shared_ptr<IMApp> a = app();
    if (isRoot()) failInvalidCall();
    // Any group the session finds under the new name refuses the rename, checked before anything
    // is sent.
    if (a->GetGroup(name)) failInvalidCall();
    // A copy: the rename changes m_name while the old name is still in use.
    const QString oldName = m_name;
    a->RenameFolder(oldName, name);
    // Every rename leaves the group without an MSN group number, whatever it had before.
    m_msnIndex = kNoMSNGroup;
}

void IMGroup::DeleteGroup() {
    const std::shared_ptr<IMApp> a = app();
    if (isRoot()) failInvalidCall();
    // Copied before the loop, since each member's RemoveContact runs against this name while the
    // folder still exists.
    const QString name = m_name;
    // Members() returns a copy, so members leaving the group during the loop do not disturb it.
    for (const std::shared_ptr<IMContact>& member : Members()) member->RemoveContact(name);
    a->RemoveFolder(name);
}

void IMGroup::setMSNGroupIndex(qint32 index) {
    m_msnIndex = index;
    // The waiting list is copied, then replaced by an empty one, so that re-adding non-MSN
    // contacts inside the loop writes to the new list and not to the one being walked.
    const QList<std::shared_ptr<IMContact>> waiting = m_pending->Contacts();
    m_pending = std::make_unique<IMContacts>();
    for (const std::shared_ptr<IMContact>& contact : waiting) {
        if (contact->NetworkType() == IMNetworkTypeMSN) {
            const std::shared_ptr<IMApp> a = app();
            const std::shared_ptr<IMIntegrationManager> manager = a->IntegrationManager();
            if (!manager || !manager->MSN) throw Globals::RuntimeError(Globals::kObjectNotSet);
            // The gateway is told first, then the session records the contact in this group
            // locally under the same name.
            manager->MSN->AddUserToGroup(contact->Username(), index);
            a->AddContactToGroupLocal(contact, m_name);
        } else {
            m_pending->Add(contact->GetInterface(), contact->NetworkType());
        }
    }
}

void IMGroup::FlushPendingContacts() {
    const QList<std::shared_ptr<IMContact>> waiting = m_pending->Contacts();
    m_pending = std::make_unique<IMContacts>();
    for (const std::shared_ptr<IMContact>& contact : waiting) {
        // A private contact already in the user's list is copied into the group; otherwise it is
        // added to the list with this group.
        if (contact->NetworkType() == IMNetworkTypePrivate) {
            if (!app()->IsUserInMyContacts(contact->Username(), IMNetworkTypePrivate))
                contact->AddContact(m_name);
            else
                contact->CopyToGroup(m_name);
        } else {
            // Contacts of other networks go back on the fresh waiting list in their original
            // order.
            m_pending->Add(contact->GetInterface(), contact->NetworkType());
        }
    }
}

void IMGroup::AddMember(const std::shared_ptr<IMContact>& contact) {
    if (!contact) throw Globals::RuntimeError(Globals::kObjectNotSet);
    const QString idKey = IMContacts::IdKey(contact->NetworkType(), contact->ID());
    // Membership is decided by the identifier key alone, so a contact with a known identifier is
    // not added again even under another user name.
    if (m_byId.Exists(idKey)) return;
    m_byName.Add(contact, IMContacts::NameKey(contact->NetworkType(), contact->Username()));
    m_byId.Add(contact, idKey);
}

bool IMGroup::IsMember(qint32 id, IMNetworkType netType) const { return m_byId.Exists(IMContacts::IdKey(netType, id)); }

void IMGroup::RemoveMember(const std::shared_ptr<IMContact>& contact) {
    if (!contact) throw Globals::RuntimeError(Globals::kObjectNotSet);
    const IMNetworkType net = contact->NetworkType();
    const QString idKey = IMContacts::IdKey(net, contact->ID());
    // Not a member: the contact may still be waiting, so it is taken off the waiting list instead.
    if (!m_byId.Exists(idKey)) {
        m_pending->Remove(contact->GetInterface(), net);
        return;
    }
    m_byName.Remove(IMContacts::NameKey(net, contact->Username()));
    m_byId.Remove(idKey);
}

void IMGroup::AddPendingContact(const std::shared_ptr<IMContact>& contact) {
    try {
        if (!contact) throw Globals::RuntimeError(Globals::kObjectNotSet);
        // The waiting list is keyed like the members, so adding the same contact twice keeps one
        // entry.
        m_pending->Add(contact->GetInterface(), contact->NetworkType());
    }
    KELMORA_PASS_ON("IMGroup.AddPendingContact")
}
