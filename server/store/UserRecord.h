#pragma once
// What the server keeps for one user besides the account: the profile, the user's
// own settings, the settings the server gives the user (which the user cannot
// change) and the user's contact list. Stored as one JSON file a user.
#include "sdk/codec/SettingParams.h"
#include "server/store/ContactList.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace netserver {

struct UserProfile {
    QString firstName;
    QString lastName;
    QString email;
    bool requireAuthorization = false;

    bool operator==(const UserProfile&) const = default;
};

struct UserRecord {
    qint32 id = 0;
    UserProfile profile;
    QList<SettingEntry> settings;        // written by the user (commands 100 and 101)
    QList<SettingEntry> serverSettings;  // seeded by the server only
    ContactList contacts;                // folders, listed users and other contacts, relations

    QJsonObject toJson() const;
    // Nothing (and a message) when the object is not a whole, well-formed record.
    static std::optional<UserRecord> fromJson(const QJsonObject& object, QString* error);

    // Position of the entry named `name` (without regard to case), or -1.
    static int indexOf(const QList<SettingEntry>& list, const QString& name);
    // Replaces the value of the entry of that name, or appends a new entry.
    static void put(QList<SettingEntry>& list, const SettingEntry& entry);
};

}  // namespace netserver
