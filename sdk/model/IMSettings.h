#pragma once
// The logged-on user's server-stored settings, user and internal ones together,
// keyed by stored name without regard to case. Lookups cut the given name to
// its first 8 characters and try the internal setting before the user one.
// Adding, changing and removing tell the server at once (commands 100 and 101).
#include "platform/Collection2.h"
#include "sdk/model/IMSetting.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class IMApp;

class IMSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint32 Count READ Count)

public:
    IMSettings();
    ~IMSettings() override;

    std::shared_ptr<IMApp> ParentApp() const { return m_parent.lock(); }
    void setParentApp(const std::shared_ptr<IMApp>& app) { m_parent = app; }

    // Nothing when absent; never fails.
    std::shared_ptr<IMSetting> Item(const QString& Name) const;
    qint32 Count() const { return m_items.Count(); }
    // Creates (as "V:" and the upper-cased name part) or changes a user setting and
    // sends it. An object as value fails (Type mismatch).
    std::shared_ptr<IMSetting> Add(const QString& Name, const QVariant& Value);

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    // Inside the library.
    // A setting of the login data; nothing is sent.
    void LoadSetting(const QString& Name, const QByteArray& Value);
    bool Exists(const QString& Name) const;
    // Removes the setting stored under the cut name and tells the server; an
    // absent name does nothing.
    void Remove(const QString& Name);
    // As Add, for a setting stored under the upper-cased name part itself.
    std::shared_ptr<IMSetting> AddInternal(const QString& Name, const QVariant& Value);

private:
    std::shared_ptr<IMSetting> addNamed(const QString& Name, const QVariant& Value, bool user);

    platform::Collection2<std::shared_ptr<IMSetting>> m_items;
    std::weak_ptr<IMApp> m_parent;
};
