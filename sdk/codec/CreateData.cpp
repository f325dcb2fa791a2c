/*
 * Builds the two login blocks and reads them back. Both are written through Codec::written into a
 * fixed buffer, 1001 bytes for a logon and 2001 for an account, and the account texts are cleaned
 * and cut first. parse stops after the kind byte for any block that is not a new account.
 */
#include "CreateData.h"

#include "FieldText.h"
#include "platform/Util.h"
#include "WrittenBuffer.h"

#include <QDateTime>

QByteArray CreateData::logon(bool highPriority) {
    return Codec::written(kLogonCapacity, [&](Nodrix::Util& u, QByteArray& out) {
        u.PutByte(out, 0, highPriority ? LoginKindHighPriority : LoginKindLowPriority);
    });
}

QByteArray CreateData::newAccount(const QString& firstName, const QString& lastName, const QString& username,
                                  const QString& email, bool requireAuthorization) {
    return Codec::written(kAccountCapacity, [&](Nodrix::Util& u, QByteArray& out) {
        u.PutByte(out, 0, LoginKindNewAccount);
        u.PutString(out, -1, FieldText::cleaned(firstName, kNameChars));
        u.PutString(out, -1, FieldText::cleaned(lastName, kNameChars));
        u.PutString(out, -1, FieldText::cleaned(username, kUserNameChars));
        // The gender, the birth date and 215 are the same in every account block; only the names,
        // the e-mail and the authorization flag vary.
        u.PutString(out, -1, QString::fromLatin1(kGender));
        u.PutString(out, -1, FieldText::cleaned(email, kEmailChars));
        u.PutDate(out, -1, QDateTime(fixedBirthDate(), QTime(0, 0)));
        u.PutInt16(out, -1, requireAuthorization ? 1 : 0);
        u.PutInt16(out, -1, kFixedValue);
        u.PutByte(out, -1, 0);
    });
}

CreateData CreateData::parse(const QByteArray& block) {
    Nodrix::Util u;
    CreateData d;
    d.kind = u.GetByte(block, 0);
    // A logon block, or any kind other than 1, yields only the kind.
    if (d.kind != LoginKindNewAccount) return d;
    d.firstName = u.GetString(block, -1);
    d.lastName = u.GetString(block, -1);
    d.username = u.GetString(block, -1);
    d.gender = u.GetString(block, -1);
    d.email = u.GetString(block, -1);
    d.birthDate = u.GetDate(block, -1).date();
    d.requireAuthorization = u.GetInt16(block, -1) != 0;
    d.fixedValue = u.GetInt16(block, -1);
    // The final zero byte is read and dropped, so a block cut before it still fails.
    u.GetByte(block, -1);
    return d;
}
