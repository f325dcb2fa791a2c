#pragma once
// Parameters of the profile commands:
//   1222 (save, to the server), 14 fields in this order:
//     [first name][last name][""][date 1980-01-01]["masculino"][215, 16-bit]
//     [e-mail][login password][current password][authorization, 16-bit][0, byte]
//     [0, byte][""][""]
//   2222 (result, to the client): [result, signed 16-bit], 0 = saved.
// Names and e-mail are cleaned (FieldText::cleaned) to 30, 30 and 60 characters.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

struct ProfileParams {
    static constexpr int kCapacity = 1001;
    static constexpr int kNameChars = 30;
    static constexpr int kEmailChars = 60;
    static constexpr qint16 kFixedValue = 215;
    static constexpr char kGender[] = "masculino";

    QString firstName;
    QString lastName;
    QString email;
    QString loginPassword;
    QString currentPassword;
    bool requireAuthorization = false;
    // Read back only (the builder writes the fixed values).
    QString unusedText;
    QDateTime birthDate;
    QString gender;
    qint16 fixedValue = 0;

    static QDate fixedBirthDate() { return QDate(1980, 1, 1); }

    // Throws platform::Error when the fields do not fit kCapacity bytes.
    QByteArray build() const;
    static ProfileParams parse(const QByteArray& params);

    static QByteArray buildResult(qint16 result);
    static qint16 parseResult(const QByteArray& params);
};
