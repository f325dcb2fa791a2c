#pragma once
// One folder of the user's contact list: its name, its server identifier (0 until
// the server gives one), its MSN group number (-1 without one), its members and
// the contacts put into it before it had an identifier, which wait until the
// server (private network) or the MSN gateway (MSN) reports the group.
#include "platform/Collection2.h"
#include "sdk/model/IMContact.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/IMTypes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class IMApp;

class IMGroup : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint16 Count READ Count)
    Q_PROPERTY(qint32 ID READ ID)
    Q_PROPERTY(QString GroupName READ GroupName WRITE setGroupName)

public:
    static constexpr qint32 kNoMSNGroup = -1;

    IMGroup();
    ~IMGroup() override;

    // ---- Public face ----
    // Number of members; above 32767 it fails with Overflow.
    qint16 Count() const;
    // Iteration over the members in the order they were added.
    auto begin() const { return m_byName.begin(); }
    auto end() const { return m_byName.end(); }
    qint32 ID() const { return m_id; }
    std::shared_ptr<IMApp> ParentApp() const { return m_parent.lock(); }
    // Renames the folder on the server and on the public networks. The root folder
    // and a name that a group already bears (without regard to case) are refused
    // with Invalid_Call.
    void setGroupName(const QString& name);
    // Takes every member out of the group, then removes the folder; the root
    // folder is refused with Invalid_Call.
    Q_INVOKABLE void DeleteGroup();
    QString GroupName() const { return m_name; }
    // A 32-bit integer finds a member by identifier, text by user name (without
    // regard to case); other kinds find nothing. IMNetworkTypeAll fails with Invalid_Call.
    std::shared_ptr<IMContact> Item(const QVariant& UsernameOrID, IMNetworkType netType = IMNetworkTypePrivate) const;

    // ---- Inside the library ----
    void setID(qint32 id) { m_id = id; }
    void setParentApp(const std::shared_ptr<IMApp>& app) { m_parent = app; }
    // Stores the name; nothing is sent.
    void SetGroupName(const QString& name) { m_name = name; }
    qint32 MSNGroupIndex() const { return m_msnIndex; }
    // Stores the MSN group number and puts the waiting MSN contacts into it.
    void setMSNGroupIndex(qint32 index);
    // The server confirmed the folder: the waiting private-network contacts are
    // added (or copied) to it; the others keep waiting.
    void FlushPendingContacts();
    // Adds a member under both keys; a member already there stays once.
    void AddMember(const std::shared_ptr<IMContact>& contact);
    bool IsMember(qint32 id, IMNetworkType netType) const;
    // Removes a member, or takes a waiting contact off the waiting list.
    void RemoveMember(const std::shared_ptr<IMContact>& contact);
    void AddPendingContact(const std::shared_ptr<IMContact>& contact);
    // The waiting contacts, in the order they came.
    QList<std::shared_ptr<IMContact>> PendingContacts() const { return m_pending->Contacts(); }
    // A copy of the members to walk while they change.
    QList<std::shared_ptr<IMContact>> Members() const { return m_byName.Collection(); }

private:
    std::shared_ptr<IMApp> app() const;
    [[noreturn]] void failInvalidCall() const;
    bool isRoot() const;

    QString m_name;
    qint32 m_id = 0;
    qint32 m_msnIndex = kNoMSNGroup;
    platform::Collection2<std::shared_ptr<IMContact>> m_byName;
    platform::Collection2<std::shared_ptr<IMContact>> m_byId;
    std::unique_ptr<IMContacts> m_pending;
    std::weak_ptr<IMApp> m_parent;
};

using GroupCollection = platform::Collection2<std::shared_ptr<IMGroup>>;
