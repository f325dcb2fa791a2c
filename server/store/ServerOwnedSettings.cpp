/*
 * Decides which settings the server holds for a user, matching names without regard to case; the
 * user's seeded list always comes before this run's defaults.
 */
#include "server/store/ServerOwnedSettings.h"

namespace netserver {

void ServerOwnedSettings::setDefault(const SettingEntry& entry) { UserRecord::put(m_defaults, entry); }

bool ServerOwnedSettings::isServerOwned(const UserRecord& record, const QString& name) const {
    // The two fixed names count as owned even when neither list holds them, so inForce can be
    // false where this is true.
    return name.compare(QLatin1String(kFeatures), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String(kConversationLog), Qt::CaseInsensitive) == 0 ||
           UserRecord::indexOf(record.serverSettings, name) >= 0 || UserRecord::indexOf(m_defaults, name) >= 0;
}

QList<SettingEntry> ServerOwnedSettings::effectiveFor(const UserRecord& record) const {
    QList<SettingEntry> out = record.serverSettings;
    // A seeded value wins: seeded [REC] with defaults [rec, X] gives [REC, X], the default rec
    // being dropped.
    for (const SettingEntry& d : m_defaults)
        if (UserRecord::indexOf(out, d.name) < 0) out.append(d);
    return out;
}

bool ServerOwnedSettings::inForce(const UserRecord& record, const QString& name) const {
    return UserRecord::indexOf(record.serverSettings, name) >= 0 || UserRecord::indexOf(m_defaults, name) >= 0;
}

}  // namespace netserver
