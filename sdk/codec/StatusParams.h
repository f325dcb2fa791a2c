#pragma once
// Parameters of command 1021 (the user's own status), 8 bytes:
//   [status, 16-bit][0, 16-bit][the computer's address, 32-bit in socket-address order]
#include <QByteArray>
#include <QtGlobal>

struct StatusParams {
    static constexpr int kBytes = 8;

    qint16 status = 0;
    qint16 reserved = 0;
    quint32 localIP = 0;

    static QByteArray build(qint16 status, quint32 localIP);
    // Throws platform::Error when fewer than 8 bytes arrive.
    static StatusParams parse(const QByteArray& params);
};
