/*
 * Runs the per-member part of removing or renaming a group as a timer-driven sequence. RemoveGroup
 * or RenameGroup takes a snapshot of the group's non-private members and arms one of two tick
 * timers. Each tick handles one member and re-arms until the list is empty: Timer1 drives removal
 * and Timer2 renaming. The final tick does the group-level step (removing the group through the
 * manager, or deleting the old MSN group number) and calls end. The manager is held weakly, so a
 * tick that finds it gone simply ends the run. end stops both timers, clears state and schedules
 * the object's deletion, so one remover serves one run.
 */
#include "FolderRemover.h"

#include "sdk/gateway/Gatemorrow.h"
#include "sdk/gateway/IMIntegrationManager.h"
#include "sdk/gateway/PublicNetworkContact.h"
#include "sdk/model/Globals.h"
#include "sdk/session/IMApp.h"

// Throws on a null manager before any object is made; the remover is parented to the manager's
// QObject, so Qt frees it with the manager if the run has not deleted it first.
FolderRemover* FolderRemover::create(const std::shared_ptr<IMIntegrationManager>& manager) {
    if (!manager) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return new FolderRemover(manager);
}

FolderRemover::FolderRemover(const std::shared_ptr<IMIntegrationManager>& manager)
    : QObject(manager.get()), m_manager(manager) {
    // Each timer feeds its own handler, so which timer a run arms decides whether its ticks remove
    // or rename.
    connect(&Timer1, &Tickwell::TickTimer::Timer, this, &FolderRemover::Timer1_Timer);
    connect(&Timer2, &Tickwell::TickTimer::Timer, this, &FolderRemover::Timer2_Timer);
}

FolderRemover::~FolderRemover() = default;

// Replaces any earlier snapshot and leaves out IMNetworkTypePrivate members; the run works on this
// list, so later changes to the group's member list do not alter it.
void FolderRemover::collect(const IMGroup& from) {
    m_contacts.clear();
    m_szGroupName = from.GroupName();
    for (const std::shared_ptr<IMContact>& member : from.Members())
        if (member->NetworkType() != IMNetworkTypePrivate) m_contacts.append(member);
}

void FolderRemover::RemoveGroup(const std::shared_ptr<IMGroup>& target) {
    try {
        if (!target) throw Globals::RuntimeError(Globals::kObjectNotSet);
        collect(*target);
        m_running = true;
        Timer1.setInterval(kTickMs);
        Timer1.setEnabled(true);
    } catch (...) {
        end();
        throw;
    }
}

void FolderRemover::RenameGroup(const std::shared_ptr<IMGroup>& target, const QString& NewName) {
    try {
        if (!target) throw Globals::RuntimeError(Globals::kObjectNotSet);
        collect(*target);
        m_szNewName = NewName;
        const qint32 number = target->MSNGroupIndex();
        const std::shared_ptr<IMIntegrationManager> manager = m_manager.lock();
        // A group without an MSN number (kNoMSNGroup), or a manager without an MSN gateway, skips
        // this immediate step.
        if (number != IMGroup::kNoMSNGroup && manager && manager->MSN) {
            for (const std::shared_ptr<IMContact>& member : m_contacts)
                if (member->NetworkType() == IMNetworkTypeMSN)
                    manager->MSN->RemoveUserFromGroup(member->Username(), number);
        }
        m_running = true;
        Timer2.setInterval(kTickMs);
        Timer2.setEnabled(true);
    } catch (...) {
        end();
        throw;
    }
}

void FolderRemover::Timer1_Timer(int /*Milliseconds*/) {
    // Disarmed first and re-armed only after a member is handled, so ticks never overlap and a
    // throwing step leaves the timer off.
    Timer1.setEnabled(false);
    try {
        const std::shared_ptr<IMIntegrationManager> manager = m_manager.lock();
        if (!manager) return end();
        if (!m_contacts.isEmpty()) {
            const std::shared_ptr<IMContact> member = m_contacts.takeFirst();
            try {
                // A folder the session has dropped is no longer found by name:
                // an AOL/ICQ, MSN or Yahoo member leaves it through the group
                // object itself, on its network and locally.
                const std::shared_ptr<IMApp> app = manager->MyApp();
                // The folder counts as dropped when the app returns a different object, or none,
                // for the name; with no group or no app it is not dropped.
                const bool dropped = group && app && app->GetGroup(m_szGroupName) != group;
                if (dropped && std::dynamic_pointer_cast<PublicNetworkContact>(member->GetInterface()))
                    manager->RemoveFromRemovedGroup(member, *group);
                else
                    member->RemoveContact(m_szGroupName);
            } catch (...) {
                // A member that fails (its network offline, say) is reported; the
                // run goes on with the next one.
                KELMORA_REPORT("FolderRemover.Timer1_Timer");
            }
            Timer1.setEnabled(true);
            return;
        }
        // After the last member the group itself goes, except the root group (empty name) or when
        // no group object is set.
        if (!m_szGroupName.isEmpty() && group) manager->RemoveGroup(*group);
    } catch (...) {
        KELMORA_REPORT("FolderRemover.Timer1_Timer");
    }
    end();
}

void FolderRemover::Timer2_Timer(int /*Milliseconds*/) {
    Timer2.setEnabled(false);
    try {
        const std::shared_ptr<IMIntegrationManager> manager = m_manager.lock();
        if (!manager) return end();
        if (!m_contacts.isEmpty()) {
            const std::shared_ptr<IMContact> member = m_contacts.takeFirst();
            try {
                if (member->NetworkType() == IMNetworkTypeYHO)
                    manager->MoveContactLocal(member, m_szGroupName, m_szNewName);
                else
                    member->MoveToGroup(m_szNewName, m_szGroupName);
            } catch (...) {
                KELMORA_REPORT("FolderRemover.Timer2_Timer");
            }
            Timer2.setEnabled(true);
            return;
        }
        // The old MSN number is deleted only while MSN is not offline, msnId holds a number and
        // the gateway exists.
        if (manager->GetStatus(IMNetworkTypeMSN) != IMUserStatusOffline && msnId != IMGroup::kNoMSNGroup &&
            manager->MSN)
            manager->MSN->RemoveGroup(msnId);
    } catch (...) {
        KELMORA_REPORT("FolderRemover.Timer2_Timer");
    }
    end();
}

// Ends the run on every path (done, failed, manager gone); deleteLater defers the deletion until
// control is back in the event loop, so the calling handler finishes first.
void FolderRemover::end() {
    Timer1.setEnabled(false);
    Timer2.setEnabled(false);
    m_running = false;
    m_contacts.clear();
    group.reset();
    deleteLater();
}
