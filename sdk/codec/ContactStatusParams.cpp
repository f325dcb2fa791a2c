/*
 * Writes and reads the six bytes of 2021: the contact id at offset 0, then the status right after
 * it.
 */
#include "ContactStatusParams.h"

#include "platform/Util.h"

QByteArray ContactStatusParams::build(qint32 contactId, qint16 status) {
    QByteArray out(kBytes, '\0');
    Nodrix::Util u;
    u.PutInt32(out, 0, contactId);
    u.PutInt16(out, -1, status);
    return out;
}

ContactStatusParams ContactStatusParams::parse(const QByteArray& params) {
    Nodrix::Util u;
    ContactStatusParams out;
    out.contactId = u.GetInt32(params, 0);
    out.status = u.GetInt16(params, -1);
    return out;
}
