#pragma once
// Commands about one other user of the private network:
//   1220 (ask for a user's information): [user id, 32-bit]
//   1226 (leave that user's list):       [user id, 32-bit]
//   2201 (ask that user's authorization): [user id, 32-bit]
//   1205 (authorize that user):          [user id, 32-bit][0, byte][0, byte]
//   1224 (add a user by name):           [user name][0, byte]
//   2220 (a user's information, the answer to 1220 and 1224):
//        [user id, 32-bit; 0 = no such user][user name][display name][first name]
//        [last name][e-mail][text][number, 32-bit][address, 32-bit]
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace UserParams {

QByteArray userId(qint32 id);
qint32 parseUserId(const QByteArray& params);

QByteArray authorize(qint32 id);

QByteArray addContact(const QString& username);
QString parseAddContact(const QByteArray& params);

}  // namespace UserParams

struct UserInfoParams {
    qint32 id = 0;
    QString username;
    QString displayName;
    QString firstName;
    QString lastName;
    QString email;
    QString extraText;
    qint32 extraNumber = 0;
    qint32 address = 0;

    QByteArray build() const;
    static UserInfoParams parse(const QByteArray& params);
};
