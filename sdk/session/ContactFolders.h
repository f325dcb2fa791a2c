#pragma once
// The session's groups: every group by lower-cased name (keys compare without
// regard to case, the root folder's group under the empty name) and the groups
// the server has confirmed by their folder id. A group made here waits with id 0
// until the server reports its folder. The root folder id outlives a new set of
// groups: it changes only when a list item arrives with parent 0.
#include "sdk/model/IMContact.h"
#include "sdk/model/IMGroup.h"
#include "sdk/model/IMTypes.h"

#include <QString>

#include <memory>

class IMApp;
class IMGroups;

class ContactFolders {
public:
    explicit ContactFolders(IMApp& app);
    ~ContactFolders();

    // New, empty group collections.
    void Reset();

    qint32 RootId() const { return m_rootId; }
    void setRootId(qint32 id) { m_rootId = id; }
    bool IsRoot(const IMGroup& group) const;

    std::shared_ptr<IMGroup> GetGroup(const QString& name) const;
    std::shared_ptr<IMGroup> GroupById(qint32 id) const;
    // A new group of that name and id, entered under its name only.
    std::shared_ptr<IMGroup> NewGroup(const QString& name, qint32 id);
    // Enters a group under its id (no change when there already).
    void PutById(const std::shared_ptr<IMGroup>& group);

    std::shared_ptr<IMGroups> AllGroups() const;
    std::shared_ptr<IMGroup> AddGroup(const QString& GroupName);
    void RenameFolder(const QString& oldName, const QString& newName);
    void RemoveFolder(const QString& GroupName);
    void RemoveFolderInternal(const QString& GroupName);
    void AddContactToGroupLocal(const std::shared_ptr<IMContact>& contact, const QString& GroupName);
    void RemoveContactFromGroupLocal(const std::shared_ptr<IMContact>& contact, const QString& GroupName);
    bool IsUserInGroup(IMNetworkType netType, qint32 id, const QString& GroupName) const;
    std::shared_ptr<IMGroups> UserGroupsLocal(const std::shared_ptr<IMContact>& contact) const;

private:
    static QString key(const QString& name) { return name.toLower(); }

    IMApp& m_app;
    qint32 m_rootId = 0;
    std::shared_ptr<GroupCollection> m_byName;
    std::shared_ptr<GroupCollection> m_byId;
};
