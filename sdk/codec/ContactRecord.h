#pragma once
// The texts of the contact objects of the server-kept list.
//
// A private-network contact is eight fields joined with "|":
//   user name|display name|first name|last name|e-mail|status|relation flags|address
// The numbers read as the decimal number at the start of their field (0 when
// there is none), rounded to a whole number, halves to the even neighbour.
// User names never hold "|" (letters and digits only) and first and last names
// and e-mail addresses have every "|" made "-" before they are stored, but a
// display name is the user's free choice and may hold "|". So a text of more
// than eight fields is read from both ends: the user name is the first field,
// the last six are first name, last name, e-mail and the three numbers, and the
// display name is all that lies between, "|" included. Eight-field texts read as
// they always did.
//
// An SMS contact is the phone number, "|" and the display name; the name is all
// that follows the first "|", so it may hold "|" too; a number never does.
#include <QString>
#include <QStringList>
#include <QtGlobal>

struct ContactRecord {
    static constexpr int kFields = 8;
    enum Field { kUsername, kDisplayName, kFirstName, kLastName, kEmail, kStatus, kFlags, kAddress };

    QString username;
    QString displayName;
    QString firstName;
    QString lastName;
    QString email;
    qint32 status = 0;
    qint16 flags = 0;
    qint32 address = 0;

    // The record text; "|" in the first name, last name and e-mail become "-".
    QString join() const;

    // The fields of a record text, at most eight, read as described above. A text
    // of fewer than eight fields gives fewer.
    static QStringList fields(const QString& text);

    // The number at the start of a field; throws platform::Error (6, "Overflow")
    // when it lies outside [min, max].
    static qint32 number(const QString& field, qint32 min, qint32 max);
};

namespace SmsRecord {

QString join(const QString& number, const QString& displayName);
// Throws platform::Error (9, "Subscript out of range") for the empty text.
// Without "|" the number is also the display name.
void split(const QString& text, QString& number, QString& displayName);

}  // namespace SmsRecord
