/*
 * Packs and reads the relay request (transfer id and a 128-byte key) and the relay reply (16-bit
 * port and transfer id). Each build writes its fields in order into a zeroed buffer and cuts it to
 * what Util reports as written; each parse reads them back in the same order.
 */
#include "FileRelayParams.h"

#include "platform/Error.h"
#include "platform/Util.h"

namespace {
constexpr int kErrInvalidArgument = 5;
}

QByteArray FileRelayRequest::build() const {
    // The key length is checked before any byte is written and fails with error 5.
    if (key.size() != kKeyLength)
        throw platform::Error(kErrInvalidArgument, QStringLiteral("The transfer key must be 128 bytes"), QStringLiteral("Kelmora"));
    QByteArray out(kCapacity, '\0');
    Nodrix::Util u;
    u.PutString(out, 0, transferId);
    u.PutBytes(out, key, -1);
    // A zero byte closes the request after the key.
    u.PutByte(out, -1, 0);
    out.truncate(u.WriteLength());
    return out;
}

FileRelayRequest FileRelayRequest::parse(const QByteArray& params) {
    Nodrix::Util u;
    FileRelayRequest r;
    r.transferId = u.GetString(params, 0);
    r.key = u.GetBytes(params, -1, kKeyLength);
    return r;
}

QByteArray FileRelayReply::build() const {
    // Sized to fit exactly: 2 bytes of port, the UTF-8 id and its zero byte. An id of "ab" gives 5
    // bytes.
    QByteArray out(2 + transferId.toUtf8().size() + 1, '\0');
    Nodrix::Util u;
    u.PutInt16(out, 0, port);
    u.PutString(out, -1, transferId);
    out.truncate(u.WriteLength());
    return out;
}

FileRelayReply FileRelayReply::parse(const QByteArray& params) {
    Nodrix::Util u;
    FileRelayReply r;
    r.port = u.GetInt16(params, 0);
    r.transferId = u.GetString(params, -1);
    return r;
}
