#pragma once
// The enumerations of the plug-in contracts.
#include <QObject>

namespace Plugwell {
Q_NAMESPACE

// What TApp::ObjAddKid does when the child already exists below the parent.
enum AddOptions : qint32 {
    MustUseCurrent = 0,
    IfExistUseCurrent = 1,
    IfExistReCreate = 2,
    IfExistFail = 3,
};
Q_ENUM_NS(AddOptions)

// The presence of a tree object (TObj::Status); the same numbers as the SDK's contact status.
enum UserStat : qint32 {
    Stat_Offline = 0,
    Stat_Online = 1,
    Stat_NotAvailable = 5,
    Stat_Busy = 9,
    Stat_Unknown = 100,
};
Q_ENUM_NS(UserStat)

}  // namespace Plugwell
