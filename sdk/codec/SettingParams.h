#pragma once
// Parameters of the settings commands and one entry of the login data's list:
//   100 (save):   [name, text][n, signed 16-bit][n value bytes]
//   101 (remove): [name, text]
// A user setting's stored name is "V:" and at most 8 characters; an internal one
// has at most 8 characters. Commands carry at most 10 (user) or 8 (internal).
#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct SettingEntry {
    QString name;
    QByteArray value;
};

namespace SettingParams {

inline constexpr int kNamePartChars = 8;
inline constexpr int kUserNameChars = 10;  // "V:" and the name part
inline constexpr char kUserPrefix[] = "V:";
inline constexpr int kMaxValueBytes = 32767;

bool isUserName(const QString& storedName);
// The name a command carries for a stored name: its first 10 characters when it
// begins with "V:", else its first 8.
QString wireName(const QString& storedName);

// Throws platform::Error (6, "Overflow") for a value longer than kMaxValueBytes.
QByteArray save(const QString& name, const QByteArray& value);
QByteArray remove(const QString& name);

// Reads one entry that starts at `pos`; `next` receives the position after it.
// A length of 0 is an empty value. Throws platform::Error on a negative length
// and on an entry cut short.
SettingEntry readEntry(const QByteArray& buf, int pos, int* next);
// Appends one entry to `out` in the same layout.
void appendEntry(QByteArray& out, const SettingEntry& entry);

SettingEntry parseSave(const QByteArray& params);
QString parseRemove(const QByteArray& params);

}  // namespace SettingParams
