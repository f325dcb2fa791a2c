/*
 * Builds and reads the relay parameters of 1401 and 2401. The request is written into a 1001-byte
 * buffer by Codec::written; the reply's buffer is sized exactly from its id.
 */
#include "FileRelayParams.h"

#include "platform/Error.h"
#include "platform/Util.h"
#include "sdk/codec/WrittenBuffer.h"

namespace {
constexpr int kErrInvalidArgument = 5;
}

QByteArray FileRelayRequest::build() const {
    // Checked before anything is written, so a key of the wrong length never yields parameters.
    if (key.size() != kKeyLength)
        throw platform::Error(kErrInvalidArgument, QStringLiteral("The transfer key must be 128 bytes"), QStringLiteral("Kelmora"));
    return Codec::written(kCapacity, [this](Nodrix::Util& u, QByteArray& out) {
        u.PutString(out, 0, transferId);
        u.PutBytes(out, key, -1);
        u.PutByte(out, -1, 0);
    });
}

FileRelayRequest FileRelayRequest::parse(const QByteArray& params) {
    Nodrix::Util u;
    FileRelayRequest r;
    r.transferId = u.GetString(params, 0);
    // Reads exactly kKeyLength bytes after the id.
    r.key = u.GetBytes(params, -1, kKeyLength);
    return r;
}

QByteArray FileRelayReply::build() const {
    // An id of "ab" gives 2 + 2 + 1 = 5 bytes.
    constexpr int kFixedBytes = 3;  // the port and the id's zero byte
    return Codec::written(kFixedBytes + int(transferId.toUtf8().size()), [this](Nodrix::Util& u, QByteArray& out) {
        u.PutInt16(out, 0, port);
        u.PutString(out, -1, transferId);
    });
}

FileRelayReply FileRelayReply::parse(const QByteArray& params) {
    Nodrix::Util u;
    FileRelayReply r;
    r.port = u.GetInt16(params, 0);
    r.transferId = u.GetString(params, -1);
    return r;
}
