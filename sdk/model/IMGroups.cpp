/*
 * Backs the group view: reads use the shared list when one is set and a static empty list
 * otherwise, and AddGroup goes to the owning session.
 */
#include "IMGroups.h"

#include "sdk/model/Globals.h"
#include "sdk/session/IMApp.h"

IMGroups::IMGroups() = default;
IMGroups::~IMGroups() = default;

const GroupCollection& IMGroups::groups() const {
    // One static empty list lets begin and end come from the same object when no list is set.
    static const GroupCollection empty;
    return m_groups ? *m_groups : empty;
}

std::shared_ptr<IMGroup> IMGroups::AddGroup(const QString& GroupName) {
    const std::shared_ptr<IMApp> app = m_parent.lock();
    if (!app) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return app->AddGroup(GroupName);
}

std::shared_ptr<IMGroup> IMGroups::Item(const QString& GroupName) const {
    return m_groups ? m_groups->Item(GroupName) : nullptr;
}
