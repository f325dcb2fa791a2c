/*
 * Keeps the session's groups in two collections, one keyed by lower-cased name and one by the
 * folder id as decimal text. Changes to groups are passed on to the server through the app and,
 * when one is present, to the integration manager. NewGroup enters a group by name only, and
 * PutById must follow once the server's folder id is known. Until then a group made by AddGroup
 * can be found only by name. Reset replaces both collections and leaves m_rootId as it is.
 */
#include "ContactFolders.h"

#include "sdk/gateway/FolderRemover.h"
#include "sdk/gateway/IMIntegrationManager.h"
#include "sdk/model/ErrorState.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMGroups.h"
#include "sdk/codec/ContactListParams.h"
#include "sdk/session/IMApp.h"

ContactFolders::ContactFolders(IMApp& app) : m_app(app) { Reset(); }

ContactFolders::~ContactFolders() = default;

void ContactFolders::Reset() {
    m_byName = std::make_shared<GroupCollection>(Globals::CollectionReporter());
    m_byId = std::make_shared<GroupCollection>(Globals::CollectionReporter());
}

bool ContactFolders::IsRoot(const IMGroup& group) const {
    // The id test requires a nonzero id, so a group the server has not numbered yet (id 0) is not
    // taken for the root while m_rootId is still 0.
    return group.GroupName().isEmpty() || (group.ID() != 0 && group.ID() == m_rootId);
}

// The key is lower-cased, so "Friends" and "friends" find the same group.
std::shared_ptr<IMGroup> ContactFolders::GetGroup(const QString& name) const { return m_byName->Item(key(name)); }

// Folder 42, for example, is stored under the key "42".
std::shared_ptr<IMGroup> ContactFolders::GroupById(qint32 id) const { return m_byId->Item(QString::number(id)); }

std::shared_ptr<IMGroup> ContactFolders::NewGroup(const QString& name, qint32 id) {
    auto group = std::make_shared<IMGroup>();
    // weak_from_this().lock() gives an empty pointer when the app is not owned by a shared_ptr,
    // and the group then has no parent app.
    group->setParentApp(m_app.weak_from_this().lock());
    group->SetGroupName(name);
    group->setID(id);
    m_byName->Add(group, key(name));
    return group;
}

void ContactFolders::PutById(const std::shared_ptr<IMGroup>& group) {
    m_byId->Add(group, QString::number(group->ID()));
}

std::shared_ptr<IMGroups> ContactFolders::AllGroups() const {
    auto view = std::make_shared<IMGroups>();
    view->setParentApp(m_app.weak_from_this().lock());
    view->setGroups(m_byName);
    return view;
}

std::shared_ptr<IMGroup> ContactFolders::AddGroup(const QString& GroupName) {
    // An existing group of that name, in any case, is returned without any server request.
    if (std::shared_ptr<IMGroup> existing = GetGroup(GroupName)) return existing;
    std::shared_ptr<IMGroup> group = NewGroup(GroupName, 0);
    m_app.AddObject(m_rootId, ContactListParams::kFolder, 0, GroupName);
    if (const std::shared_ptr<IMIntegrationManager> manager = m_app.IntegrationManager())
        manager->CreateGroup(GroupName);
    return group;
}

void ContactFolders::RenameFolder(const QString& oldName, const QString& newName) {
    const std::shared_ptr<IMGroup> group = GetGroup(oldName);
    if (!group) return;
    // A direct call must not let two groups share one name.
    const std::shared_ptr<IMGroup> holder = GetGroup(newName);
    // A new name that differs only in case finds this same group, which is allowed. Only a
    // different group already holding the name is an error.
    if (holder && holder != group) {
        m_app.Errors().ErrorInvalidCall();
        m_app.Errors().RaiseLastError();
    }
    const std::shared_ptr<IMIntegrationManager> manager = m_app.IntegrationManager();
    if (manager) {
        FolderRemover* remover = FolderRemover::create(manager);
        remover->group = group;
        remover->RenameGroup(group, newName);
        remover->msnId = group->MSNGroupIndex();
    }
    // When the new key already maps to this group (a change of case only), the name index stays as
    // it is. Otherwise the new key is added before the old one is removed.
    if (!holder) {
        m_byName->Add(group, key(newName));
        m_byName->Remove(key(oldName));
    }
    group->SetGroupName(newName);
    m_app.RenameObject(ContactListParams::kFolder, group->ID(), newName);
    if (manager) manager->RenameGroup(oldName, newName);
}

void ContactFolders::RemoveFolder(const QString& GroupName) {
    const std::shared_ptr<IMGroup> group = GetGroup(GroupName);
    // A name no group bears has nothing to remove, here or on the public networks.
    if (!group) return;
    // The root group stays both locally and on the server; only the public-network removal below
    // still runs for it.
    if (!IsRoot(*group)) {
        m_app.RemoveObject(m_rootId, ContactListParams::kFolder, group->ID());
        m_byName->Remove(key(GroupName));
        // Dropping the id entry too means later list items naming this folder as parent find no
        // group.
        m_byId->Remove(QString::number(group->ID()));
    }
    if (const std::shared_ptr<IMIntegrationManager> manager = m_app.IntegrationManager()) {
        FolderRemover* remover = FolderRemover::create(manager);
        remover->group = group;
        remover->RemoveGroup(group);
    }
}

// Only the name entry goes, and nothing is sent to the server; the id entry stays.
void ContactFolders::RemoveFolderInternal(const QString& GroupName) { m_byName->Remove(key(GroupName)); }

void ContactFolders::AddContactToGroupLocal(const std::shared_ptr<IMContact>& contact, const QString& GroupName) {
    std::shared_ptr<IMGroup> group = GetGroup(GroupName);
    // A missing group is made locally with id 0, with no server request.
    if (!group) group = NewGroup(GroupName, 0);
    group->AddMember(contact);
}

void ContactFolders::RemoveContactFromGroupLocal(const std::shared_ptr<IMContact>& contact, const QString& GroupName) {
    if (const std::shared_ptr<IMGroup> group = GetGroup(GroupName)) group->RemoveMember(contact);
}

bool ContactFolders::IsUserInGroup(IMNetworkType netType, qint32 id, const QString& GroupName) const {
    const std::shared_ptr<IMGroup> group = GetGroup(GroupName);
    return group && group->IsMember(id, netType);
}

std::shared_ptr<IMGroups> ContactFolders::UserGroupsLocal(const std::shared_ptr<IMContact>& contact) const {
    // A null contact throws the object-not-set runtime error instead of returning an empty view.
    if (!contact) throw Globals::RuntimeError(Globals::kObjectNotSet);
    const qint32 id = contact->ID();
    const IMNetworkType net = contact->NetworkType();
    auto groups = std::make_shared<GroupCollection>(Globals::CollectionReporter());
    // Every local group, also one made here that the server has not numbered yet.
    for (const std::shared_ptr<IMGroup>& group : *m_byName)
        if (group->IsMember(id, net)) groups->Add(group);
    auto view = std::make_shared<IMGroups>();
    view->setGroups(groups);
    return view;
}
