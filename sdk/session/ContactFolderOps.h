#pragma once
// Folder bookkeeping that every contact kept on the private network's server does
// alike: its folders are server objects of one type (`objectType`) holding the
// contact's number, and the same contact is mirrored in the local groups.
#include "sdk/model/IMTypes.h"

#include <QString>
#include <QtGlobal>

#include <memory>

class IMApp;
class IMContact;
class IMContactInterface;

namespace ContactFolderOps {

// Takes the contact out of the folder GroupName, locally and on the server; fails
// with GroupNotFound or ContactNotInGroup when it is not there.
void RemoveFromGroup(IMApp& app, const std::shared_ptr<IMContact>& facade, qint32 id, IMNetworkType network,
                     qint16 objectType, const QString& GroupName);
// Takes the contact out of every folder, locally and on the server, then out of
// MyContacts (it stays in AllContacts).
void RemoveFromMyContacts(IMApp& app, const std::shared_ptr<IMContactInterface>& contact,
                          const std::shared_ptr<IMContact>& facade, qint32 id, IMNetworkType network,
                          qint16 objectType);

}  // namespace ContactFolderOps
