#pragma once
// The public-network side of removing or renaming a group, one member per
// 100 ms tick so that a large group never holds the thread and the gateways get
// time between requests. Private-network members are never taken: the server
// handles them through the folder itself. A member that fails is reported and
// the run goes on with the next. A remover lives until its run ends;
// it belongs to the gateway manager it was made for and goes with it.
#include "platform/TickTimer.h"
#include "sdk/model/IMContact.h"
#include "sdk/model/IMGroup.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class IMIntegrationManager;

class FolderRemover : public QObject {
    Q_OBJECT

public:
    static constexpr int kTickMs = 100;

    // A new remover owned by the manager's object.
    static FolderRemover* create(const std::shared_ptr<IMIntegrationManager>& manager);
    ~FolderRemover() override;

    // Removal run: each tick takes one public-network member out of the group
    // (its RemoveContact with the group name, or, once the session has dropped
    // the folder, the manager's removal through the group object); then the
    // manager removes the group on the networks (not for the root group, whose
    // name is empty).
    void RemoveGroup(const std::shared_ptr<IMGroup>& group);
    // Rename run: MSN members leave the group's MSN number at once; then each
    // tick moves one member to the group of the new name (Yahoo only locally,
    // since Yahoo renames the group itself); last, the old MSN group is deleted
    // while MSN is online.
    void RenameGroup(const std::shared_ptr<IMGroup>& group, const QString& NewName);

    // The group under removal or rename; dropped when the run ends.
    std::shared_ptr<IMGroup> group;
    // The group's MSN number before the rename (-1 without one).
    qint32 msnId = IMGroup::kNoMSNGroup;

    bool Running() const { return m_running; }

private:
    explicit FolderRemover(const std::shared_ptr<IMIntegrationManager>& manager);

    void collect(const IMGroup& from);
    void Timer1_Timer(int Milliseconds);
    void Timer2_Timer(int Milliseconds);
    // The run is over: the remover releases what it holds and goes.
    void end();

    std::weak_ptr<IMIntegrationManager> m_manager;
    QList<std::shared_ptr<IMContact>> m_contacts;
    QString m_szGroupName;
    QString m_szNewName;
    Tickwell::TickTimer Timer1;
    Tickwell::TickTimer Timer2;
    bool m_running = false;
};
