/*
 * Builds and reads the fixed 8-byte status parameters at running positions.
 */
#include "StatusParams.h"

#include "platform/Util.h"

QByteArray StatusParams::build(qint16 status, quint32 localIP) {
    QByteArray out(kBytes, '\0');
    Nodrix::Util u;
    u.PutInt16(out, 0, status);
    // The second field is always written as 0; parse keeps whatever arrives in reserved.
    u.PutInt16(out, -1, 0);
    // The address passes through qint32 here and back in parse, keeping its 32 bits.
    u.PutInt32(out, -1, qint32(localIP));
    return out;
}

StatusParams StatusParams::parse(const QByteArray& params) {
    Nodrix::Util u;
    StatusParams out;
    out.status = u.GetInt16(params, 0);
    out.reserved = u.GetInt16(params, -1);
    out.localIP = quint32(u.GetInt32(params, -1));
    return out;
}
