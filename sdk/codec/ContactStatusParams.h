#pragma once
// Parameters of command 2021, the server's notice that a listed contact changed
// status: [contact id, 32-bit][status, 16-bit] (the status the contact announced
// with 1021, unchanged).
#include <QByteArray>
#include <QtGlobal>

struct ContactStatusParams {
    static constexpr int kBytes = 6;

    qint32 contactId = 0;
    qint16 status = 0;

    static QByteArray build(qint32 contactId, qint16 status);
    // Throws platform::Error when fewer than 6 bytes arrive.
    static ContactStatusParams parse(const QByteArray& params);
};
