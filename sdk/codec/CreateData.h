#pragma once
// The block of login data the session hands the transport with every login; the
// server reads it after the login packet.
//   Logon:        [kind, byte]: 4 normal, 5 high priority.
//   New account:  [1, byte][first name][last name][user name]["Masculino"][e-mail]
//                 [date 2000-01-01][authorization, 16-bit][215, 16-bit][0, byte]
// Names and e-mail are cleaned (FieldText::cleaned) to 30, 30, 20 and 60 characters.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QtGlobal>

struct CreateData {
    static constexpr quint8 LoginKindNewAccount = 1;
    static constexpr quint8 LoginKindLowPriority = 4;
    static constexpr quint8 LoginKindHighPriority = 5;

    static constexpr int kLogonCapacity = 1001;
    static constexpr int kAccountCapacity = 2001;
    static constexpr int kNameChars = 30;
    static constexpr int kUserNameChars = 20;
    static constexpr int kEmailChars = 60;
    static constexpr qint16 kFixedValue = 215;
    static constexpr char kGender[] = "Masculino";

    quint8 kind = 0;
    // New account only.
    QString firstName;
    QString lastName;
    QString username;
    QString gender;
    QString email;
    QDate birthDate;
    bool requireAuthorization = false;
    qint16 fixedValue = 0;

    static QDate fixedBirthDate() { return QDate(2000, 1, 1); }

    static QByteArray logon(bool highPriority);
    // Throws platform::Error when the fields do not fit kAccountCapacity bytes.
    static QByteArray newAccount(const QString& firstName, const QString& lastName, const QString& username,
                                 const QString& email, bool requireAuthorization);

    // Reads either block (the transport may have added zero bytes at the end).
    // Throws platform::Error when an account block is cut short.
    static CreateData parse(const QByteArray& block);
};
