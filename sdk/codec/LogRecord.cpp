/*
 * Writes the 120 log record into a buffer of kCapacity bytes through Codec::written, and reads it
 * back field by field in the same order.
 */
#include "LogRecord.h"

#include "platform/Util.h"
#include "WrittenBuffer.h"

QByteArray LogRecord::build() const {
    return Codec::written(kCapacity, [&](Nodrix::Util& u, QByteArray& out) {
        // build and parse must keep the same field order, because the three texts are zero-ended
        // and carry no lengths.
        u.PutInt16(out, 0, kind);
        u.PutInt32(out, -1, contactId);
        u.PutString(out, -1, username);
        u.PutString(out, -1, what);
        u.PutString(out, -1, text);
        u.PutByte(out, -1, direction);
    });
}

LogRecord LogRecord::parse(const QByteArray& params) {
    Nodrix::Util u;
    LogRecord r;
    r.kind = u.GetInt16(params, 0);
    r.contactId = u.GetInt32(params, -1);
    r.username = u.GetString(params, -1);
    r.what = u.GetString(params, -1);
    r.text = u.GetString(params, -1);
    r.direction = u.GetByte(params, -1);
    return r;
}
