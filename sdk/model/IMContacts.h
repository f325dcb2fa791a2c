#pragma once
// The public collection of contacts: each contact held as its facade, found by
// network and user name or by network and numeric identifier. Applications read
// it; only the library adds and removes.
#include "platform/Collection2.h"
#include "sdk/model/IMContact.h"
#include "sdk/model/IMTypes.h"

#include <QList>
#include <QObject>
#include <QVariant>

#include <memory>

class SessionLink;

class IMContacts : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint32 Count READ Count)

public:
    IMContacts();
    ~IMContacts() override;

    // The owning session, or null (a group's list of waiting contacts has none).
    std::shared_ptr<SessionLink> ParentApp() const { return m_parent.lock(); }
    void setParentApp(const std::shared_ptr<SessionLink>& app) { m_parent = app; }

    // A 32-bit integer finds by identifier, text by user name (without regard to
    // case); any other kind finds nothing. IMNetworkTypeAll fails with Invalid_Call.
    std::shared_ptr<IMContact> Item(const QVariant& UsernameOrID,
                                    IMNetworkType netType = IMNetworkTypePrivate) const;
    qint32 Count() const;

    // Iteration over the facades in the order they were added.
    auto begin() const { return m_byName.begin(); }
    auto end() const { return m_byName.end(); }
    // A copy to walk while removing.
    QList<std::shared_ptr<IMContact>> Contacts() const { return m_byName.Collection(); }

    // Inside the library.
    void Add(const std::shared_ptr<IMContactInterface>& contact, IMNetworkType netType);
    std::shared_ptr<IMContact> Item2(const QVariant& UsernameOrID, IMNetworkType netType) const;
    void Remove(const std::shared_ptr<IMContactInterface>& contact, IMNetworkType netType);
    std::shared_ptr<IMContactInterface> ItemInterface(const QVariant& UsernameOrID, IMNetworkType netType) const;

    // "1:pedro" and "1:1234567".
    static QString NameKey(IMNetworkType netType, const QString& username);
    static QString IdKey(IMNetworkType netType, qint32 id);

private:
    platform::Collection2<std::shared_ptr<IMContact>> m_byName;
    platform::Collection2<std::shared_ptr<IMContact>> m_byId;
    std::weak_ptr<SessionLink> m_parent;
};
