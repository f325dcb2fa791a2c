/*
 * Encodes a setting as a name text, a signed 16-bit length and that many value bytes. The same
 * entry layout serves command 100 and the login data's list: readEntry's next position lets a
 * caller read entries one after another, and appendEntry adds them in turn.
 */
#include "SettingParams.h"

#include "platform/Error.h"
#include "platform/Util.h"

namespace SettingParams {
namespace {

constexpr int kErrOverflow = 6;
constexpr int kErrInvalidArgument = 5;

QByteArray text(const QString& s) {
    QByteArray bytes = s.toUtf8();
    bytes.append('\0');
    return bytes;
}

}  // namespace

bool isUserName(const QString& storedName) { return storedName.startsWith(QLatin1String(kUserPrefix)); }

// E.g. "V:abcdefghij" keeps "V:abcdefgh", and "internalname" keeps "internal".
QString wireName(const QString& storedName) {
    return storedName.left(isUserName(storedName) ? kUserNameChars : kNamePartChars);
}

void appendEntry(QByteArray& out, const SettingEntry& entry) {
    // The length is written as signed 16-bit, so 32767 bytes is the most it can state.
    if (entry.value.size() > kMaxValueBytes)
        throw platform::Error(kErrOverflow, QStringLiteral("Overflow"), QStringLiteral("Kelmora"));
    const QByteArray name = text(entry.name);
    // Exact size: the name's bytes and zero byte, 2 for the length, then the value; e.g. name
    // "V:x" with 5 value bytes gives 4 + 2 + 5 = 11.
    QByteArray field(name.size() + 2 + entry.value.size(), '\0');
    Nodrix::Util u;
    u.PutBytes(field, name, 0);
    u.PutInt16(field, -1, qint16(entry.value.size()));
    if (!entry.value.isEmpty()) u.PutBytes(field, entry.value, -1);
    out += field;
}

QByteArray save(const QString& name, const QByteArray& value) {
    QByteArray out;
    appendEntry(out, SettingEntry{name, value});
    return out;
}

// The name and its zero byte, with no length or value.
QByteArray remove(const QString& name) { return text(name); }

SettingEntry readEntry(const QByteArray& buf, int pos, int* next) {
    Nodrix::Util u;
    SettingEntry entry;
    entry.name = u.GetString(buf, pos);
    const qint16 length = u.GetInt16(buf, -1);
    // A negative length cannot be a byte count, so it fails with error 5.
    if (length < 0)
        throw platform::Error(kErrInvalidArgument, QStringLiteral("Invalid procedure call or argument"),
                              QStringLiteral("Kelmora"));
    // A count of 0 would mean "to the end" to the buffer reader.
    if (length > 0) entry.value = u.GetBytes(buf, -1, length);
    // The position after the value, or after the length when the value is empty.
    if (next) *next = u.ReadPosition();
    return entry;
}

SettingEntry parseSave(const QByteArray& params) { return readEntry(params, 0, nullptr); }

QString parseRemove(const QByteArray& params) {
    Nodrix::Util u;
    return u.GetString(params, 0);
}

}  // namespace SettingParams
