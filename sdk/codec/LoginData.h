#pragma once
// Parameters of command 200, the login data the server sends once a login is
// accepted: the user's profile, then the server-stored settings.
//   [user id, 32-bit][user name][text][first name][last name][e-mail][date][text]
//   [16-bit][count, 16-bit] then per setting [name][length, 16-bit][length bytes]
// The third text, the date, the text after it and the 16-bit number before the
// count are not used by the client.
#include "sdk/codec/SettingParams.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <exception>

struct LoginData {
    qint32 userId = 0;
    QString username;
    QString extraText;
    QString firstName;
    QString lastName;
    QString email;
    QDateTime extraDate;
    QString extraText2;
    qint16 extraNumber = 0;
    QList<SettingEntry> settings;

    // Throws platform::Error when a setting's value exceeds 32767 bytes or there
    // are more than 32767 settings.
    QByteArray build() const;

    // Reads field after field into `out` and stops at the first one that is
    // missing or malformed: the fields and whole settings read before it keep
    // their values, and that failure is given back (null when all was read).
    static std::exception_ptr readInto(const QByteArray& params, LoginData& out);
    // Throws on the first such failure.
    static LoginData parse(const QByteArray& params);
};
