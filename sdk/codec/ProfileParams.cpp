/*
 * Builds and reads the profile-save parameters and the two-byte result. build writes all 14 fields
 * through Codec::written, cleaning the names and e-mail and filling the fixed fields from the
 * constants. parse reads the 14 fields in the same order, keeps the fixed ones in the read-back
 * members and drops the last four.
 */
#include "ProfileParams.h"

#include "FieldText.h"
#include "platform/Util.h"
#include "WrittenBuffer.h"

QByteArray ProfileParams::build() const {
    return Codec::written(kCapacity, [&](Nodrix::Util& u, QByteArray& out) {
        u.PutString(out, 0, FieldText::cleaned(firstName, kNameChars));
        u.PutString(out, -1, FieldText::cleaned(lastName, kNameChars));
        u.PutString(out, -1, QString());
        // The birth date goes as midnight of the fixed date, whatever birthDate holds.
        u.PutDate(out, -1, QDateTime(fixedBirthDate(), QTime(0, 0)));
        u.PutString(out, -1, QString::fromLatin1(kGender));
        u.PutInt16(out, -1, kFixedValue);
        u.PutString(out, -1, FieldText::cleaned(email, kEmailChars));
        u.PutString(out, -1, loginPassword);
        u.PutString(out, -1, currentPassword);
        // Written as a 16-bit 1 or 0; parse takes any nonzero value as true.
        u.PutInt16(out, -1, requireAuthorization ? 1 : 0);
        u.PutByte(out, -1, 0);
        u.PutByte(out, -1, 0);
        u.PutString(out, -1, QString());
        u.PutString(out, -1, QString());
    });
}

ProfileParams ProfileParams::parse(const QByteArray& params) {
    Nodrix::Util u;
    ProfileParams p;
    p.firstName = u.GetString(params, 0);
    p.lastName = u.GetString(params, -1);
    p.unusedText = u.GetString(params, -1);
    p.birthDate = u.GetDate(params, -1);
    p.gender = u.GetString(params, -1);
    p.fixedValue = u.GetInt16(params, -1);
    p.email = u.GetString(params, -1);
    p.loginPassword = u.GetString(params, -1);
    p.currentPassword = u.GetString(params, -1);
    p.requireAuthorization = u.GetInt16(params, -1) != 0;
    // The last four fields are read and dropped; the builder always writes them as zeros and empty
    // texts.
    u.GetByte(params, -1);
    u.GetByte(params, -1);
    u.GetString(params, -1);
    u.GetString(params, -1);
    return p;
}

// Two bytes hold the signed result, 0 when saved.
QByteArray ProfileParams::buildResult(qint16 result) {
    QByteArray out(2, '\0');
    Nodrix::Util u;
    u.PutInt16(out, 0, result);
    return out;
}

qint16 ProfileParams::parseResult(const QByteArray& params) {
    Nodrix::Util u;
    return u.GetInt16(params, 0);
}
