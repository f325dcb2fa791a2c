/*
 * Removes a contact from one folder or from all of them. Each removal updates the local group
 * first, then asks the server to take the contact's id out of that folder object. The caller
 * supplies the app, the contact's facade, its id and network, and the server object type.
 */
#include "ContactFolderOps.h"

#include "sdk/model/IMContacts.h"
#include "sdk/model/IMGroup.h"
#include "sdk/model/IMGroups.h"
#include "sdk/session/IMApp.h"

namespace ContactFolderOps {

void RemoveFromGroup(IMApp& app, const std::shared_ptr<IMContact>& facade, qint32 id, IMNetworkType network,
                     qint16 objectType, const QString& GroupName) {
    app.VerifyInGroupOrRaiseError(facade, GroupName);
    const std::shared_ptr<IMGroup> group = app.GetGroup(GroupName);
    // Both the local removal and the server request happen only when the group holds this id on
    // this network.
    if (group && group->IsMember(id, network)) {
        app.RemoveContactFromGroupLocal(facade, GroupName);
        app.RemoveObject(group->ID(), objectType, id);
    }
}

void RemoveFromMyContacts(IMApp& app, const std::shared_ptr<IMContactInterface>& contact,
                          const std::shared_ptr<IMContact>& facade, qint32 id, IMNetworkType network,
                          qint16 objectType) {
    const std::shared_ptr<IMGroups> groups = app.UserGroupsLocal(facade);
    for (const std::shared_ptr<IMGroup>& group : *groups) {
        group->RemoveMember(facade);
        app.RemoveObject(group->ID(), objectType, id);
    }
    // The contact leaves MyContacts only after every group and server folder has dropped it.
    app.MyContacts()->Remove(contact, network);
}

}  // namespace ContactFolderOps
