#pragma once
// The settings the server gives its users and the users cannot change: "FUNC"
// (the features a user may use) and "REC" (the server keeps the user's
// conversation log) always, and every setting the server seeds, per user (kept in
// the user's record) or for every user (a default of this run, which a user's own
// seeded value of the same name overrides).
#include "server/store/UserRecord.h"

#include <QList>
#include <QString>

namespace netserver {

class ServerOwnedSettings {
public:
    static constexpr char kFeatures[] = "FUNC";
    static constexpr char kConversationLog[] = "REC";

    void setDefault(const SettingEntry& entry);
    const QList<SettingEntry>& defaults() const { return m_defaults; }

    // True when a write of the user must leave the setting alone.
    bool isServerOwned(const UserRecord& record, const QString& name) const;
    // The server's settings in force for the user: the user's seeded ones, then the
    // defaults the user has no seeded value for.
    QList<SettingEntry> effectiveFor(const UserRecord& record) const;
    bool inForce(const UserRecord& record, const QString& name) const;

private:
    QList<SettingEntry> m_defaults;
};

}  // namespace netserver
