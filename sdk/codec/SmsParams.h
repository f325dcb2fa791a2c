#pragma once
// Text messages to and from mobile phones, relayed by the server:
//   1301 (send):     [phone number][sender's tick count, 32-bit][text]
//   2304 (received): [phone number][number, 32-bit, not used][text]
// 1301 is built in a buffer of 10501 bytes; a text that does not fit fails with
// the packet buffer's error.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct SmsParams {
    static constexpr int kCapacity = 10501;

    QString phone;
    qint32 number = 0;  // the tick count of 1301; unused in 2304
    QString text;

    // The longest text, in UTF-8 bytes, that fits beside this phone number.
    static int maxTextBytes(const QString& phone);

    QByteArray build() const;
    static SmsParams parse(const QByteArray& params);
};
