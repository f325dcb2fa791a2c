#pragma once
// Messages from a sender the session does not know yet: the whole received
// packets, live ones (2040) and stored ones (2041) apart, in arrival order. They
// are dispatched again, stored ones first, once the sender's information arrives.
#include <QByteArray>
#include <QList>
#include <QtGlobal>

struct IMUnknownContact {
    qint32 ID = 0;
    QList<QByteArray> Pending;
    QList<QByteArray> PendingStore;
};
