/*
 * Converts a user's record to and from JSON and looks up settings by name. Setting values travel
 * as hexadecimal text in {name, value} objects. fromJson checks every field and stops at the first
 * fault with a message, so a record is either read whole or refused. Absent profile fields, absent
 * lists and an absent authorization flag fall back to empty or false, while present ones of the
 * wrong type are errors. The contact list writes and reads its own part of the same object.
 */
#include "server/store/UserRecord.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <limits>

namespace netserver {

namespace {

const QString kId = QStringLiteral("id");
const QString kProfile = QStringLiteral("profile");
const QString kFirstName = QStringLiteral("firstName");
const QString kLastName = QStringLiteral("lastName");
const QString kEmail = QStringLiteral("email");
const QString kRequireAuthorization = QStringLiteral("requireAuthorization");
const QString kSettings = QStringLiteral("settings");
const QString kServerSettings = QStringLiteral("serverSettings");
const QString kName = QStringLiteral("name");
const QString kValue = QStringLiteral("value");

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

QJsonArray settingsToJson(const QList<SettingEntry>& list) {
    QJsonArray out;
    for (const SettingEntry& e : list)
        out.append(QJsonObject{{kName, e.name}, {kValue, QString::fromLatin1(e.value.toHex())}});
    return out;
}

bool settingsFromJson(const QJsonValue& value, QList<SettingEntry>* out, QString* error) {
    // An absent list is not an error; *out stays as the caller passed it.
    if (value.isUndefined()) return true;
    if (!value.isArray()) return fail(error, QStringLiteral("a settings list is not a list"));
    // Only an even count of hex digits passes, zero included: "" reads as an empty value and "abc"
    // is refused.
    static const QRegularExpression hex(QStringLiteral("^([0-9a-fA-F]{2})*$"));
    for (const QJsonValue& v : value.toArray()) {
        // An element that is not an object gives an empty object, which then fails the name check.
        const QJsonObject o = v.toObject();
        const QJsonValue name = o.value(kName);
        const QJsonValue bytes = o.value(kValue);
        if (!name.isString() || name.toString().isEmpty() || !bytes.isString() ||
            !hex.match(bytes.toString()).hasMatch())
            return fail(error, QStringLiteral("a setting has no name or no hexadecimal value"));
        // Duplicates are found without regard to case, so "Color" after "color" is refused.
        if (UserRecord::indexOf(*out, name.toString()) >= 0)
            return fail(error, QStringLiteral("the setting ") + name.toString() + QStringLiteral(" is repeated"));
        out->append(SettingEntry{name.toString(), QByteArray::fromHex(bytes.toString().toLatin1())});
    }
    return true;
}

bool textField(const QJsonObject& o, const QString& key, QString* out, QString* error) {
    const QJsonValue v = o.value(key);
    // An absent field leaves the default already in *out.
    if (v.isUndefined()) return true;
    if (!v.isString()) return fail(error, QStringLiteral("the profile field ") + key + QStringLiteral(" is not text"));
    *out = v.toString();
    return true;
}

}  // namespace

int UserRecord::indexOf(const QList<SettingEntry>& list, const QString& name) {
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void UserRecord::put(QList<SettingEntry>& list, const SettingEntry& entry) {
    const int at = indexOf(list, entry.name);
    if (at >= 0)
        list[at].value = entry.value;
    else
        list.append(entry);
}

QJsonObject UserRecord::toJson() const {
    QJsonObject out{
        {kId, id},
        {kProfile, QJsonObject{{kFirstName, profile.firstName},
                               {kLastName, profile.lastName},
                               {kEmail, profile.email},
                               {kRequireAuthorization, profile.requireAuthorization}}},
        {kSettings, settingsToJson(settings)},
        {kServerSettings, settingsToJson(serverSettings)},
    };
    // The contact list adds its own keys to the same object.
    contacts.writeTo(out);
    return out;
}

std::optional<UserRecord> UserRecord::fromJson(const QJsonObject& object, QString* error) {
    UserRecord r;
    const QJsonValue id = object.value(kId);
    // A JSON number is a double. toInteger gives 0 for a non-integral value, so 3.5, 0, negatives
    // and anything above 2147483647 are all refused.
    if (!id.isDouble() || id.toInteger() <= 0 || id.toInteger() > std::numeric_limits<qint32>::max()) {
        fail(error, QStringLiteral("the user id is missing or not a positive number"));
        return std::nullopt;
    }
    r.id = qint32(id.toInteger());

    const QJsonValue profile = object.value(kProfile);
    // A missing profile reads as an empty object, so every profile field takes its default.
    if (!profile.isUndefined() && !profile.isObject()) {
        fail(error, QStringLiteral("the profile is not an object"));
        return std::nullopt;
    }
    const QJsonObject p = profile.toObject();
    if (!textField(p, kFirstName, &r.profile.firstName, error) || !textField(p, kLastName, &r.profile.lastName, error) ||
        !textField(p, kEmail, &r.profile.email, error))
        return std::nullopt;
    const QJsonValue authorization = p.value(kRequireAuthorization);
    if (!authorization.isUndefined() && !authorization.isBool()) {
        fail(error, QStringLiteral("the profile's authorization preference is not true or false"));
        return std::nullopt;
    }
    // For an absent value toBool gives false, the default.
    r.profile.requireAuthorization = authorization.toBool();

    // Settings are read before server settings; the first bad list stops the read with its own
    // message.
    if (!settingsFromJson(object.value(kSettings), &r.settings, error) ||
        !settingsFromJson(object.value(kServerSettings), &r.serverSettings, error))
        return std::nullopt;

    if (!ContactList::readFrom(object, &r.contacts, error)) return std::nullopt;
    return r;
}

}  // namespace netserver
