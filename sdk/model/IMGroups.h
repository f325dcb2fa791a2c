#pragma once
// A read-only view of a set of groups: every group of the session (keyed by
// lower-cased name, so Item finds a name in any case) or the groups of one
// contact (without keys: read by enumeration). The view holds the list it was
// given, not a copy.
#include "sdk/model/IMGroup.h"

#include <QObject>
#include <QString>

#include <memory>

class IMApp;

class IMGroups : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint32 Count READ Count)

public:
    IMGroups();
    ~IMGroups() override;

    // Iteration over the groups of the view.
    auto begin() const { return groups().begin(); }
    auto end() const { return groups().end(); }
    // The session's AddGroup; a view without session fails (error 91).
    Q_INVOKABLE std::shared_ptr<IMGroup> AddGroup(const QString& GroupName);
    qint32 Count() const { return m_groups ? m_groups->Count() : 0; }
    // The group stored under that key, or nothing.
    std::shared_ptr<IMGroup> Item(const QString& GroupName) const;
    std::shared_ptr<IMApp> ParentApp() const { return m_parent.lock(); }

    // Inside the library.
    void setParentApp(const std::shared_ptr<IMApp>& app) { m_parent = app; }
    void setGroups(std::shared_ptr<const GroupCollection> groups) { m_groups = std::move(groups); }

private:
    const GroupCollection& groups() const;

    std::shared_ptr<const GroupCollection> m_groups;
    std::weak_ptr<IMApp> m_parent;
};
