/*
 * Encodes and decodes the parameters of the user-to-user message commands. Outgoing messages go
 * through Codec::written, which writes into a buffer of kCapacity bytes and cuts it to the length
 * written; incoming ones are sized exactly before writing. Every field after the first is placed
 * at position -1, which continues where the last one ended, so each parse must read fields in the
 * order its builder wrote them.
 */
#include "MessageParams.h"

#include "platform/Util.h"
#include "WrittenBuffer.h"


namespace {

// The bytes the date sent of 2041 takes, counted into the exact size of IncomingMessage::build.
constexpr int kDateBytes = 8;

// Both outgoing parsers share this, since they differ only in the first field; the body is read
// with a count of 0, which takes every byte to the end.
void readTail(Nodrix::Util& u, const QByteArray& params, OutgoingMessage& m) {
    m.channel = u.GetString(params, -1);
    m.kind = u.GetInt16(params, -1);
    m.body = u.GetBytes(params, -1, 0);
}

}  // namespace

QByteArray OutgoingMessage::buildToId() const {
    return Codec::written(kCapacity, [this](Nodrix::Util& u, QByteArray& out) {
        u.PutInt32(out, 0, destinationId);
        u.PutString(out, -1, channel);
        u.PutInt16(out, -1, kind);
        // An empty body writes nothing, so the params end right after the kind.
        if (!body.isEmpty()) u.PutBytes(out, body, -1);
    });
}

QByteArray OutgoingMessage::buildToName() const {
    return Codec::written(kCapacity, [this](Nodrix::Util& u, QByteArray& out) {
        u.PutString(out, 0, destinationName);
        u.PutString(out, -1, channel);
        u.PutInt16(out, -1, kind);
        if (!body.isEmpty()) u.PutBytes(out, body, -1);
    });
}

OutgoingMessage OutgoingMessage::parseToId(const QByteArray& params) {
    Nodrix::Util u;
    OutgoingMessage m;
    m.destinationId = u.GetInt32(params, 0);
    readTail(u, params, m);
    return m;
}

OutgoingMessage OutgoingMessage::parseToName(const QByteArray& params) {
    Nodrix::Util u;
    OutgoingMessage m;
    m.destinationName = u.GetString(params, 0);
    readTail(u, params, m);
    return m;
}

QByteArray IncomingMessage::build(qint32 senderId, const std::optional<QDateTime>& sentDate, const QString& channel,
                                  qint16 kind, const QByteArray& body) {
    const QByteArray channelBytes = channel.toUtf8();
    // Exact size: 4 for the id, 8 for a date when present, the channel's UTF-8 bytes and its zero
    // byte, 2 for the kind, then the body; e.g. channel "ab", no date and a 3-byte body give 4 + 2
    // + 1 + 2 + 3 = 12.
    QByteArray out(4 + (sentDate ? kDateBytes : 0) + channelBytes.size() + 1 + 2 + body.size(), '\0');
    Nodrix::Util u;
    u.PutInt32(out, 0, senderId);
    if (sentDate) u.PutDate(out, -1, *sentDate);
    u.PutString(out, -1, channel);
    u.PutInt16(out, -1, kind);
    if (!body.isEmpty()) u.PutBytes(out, body, -1);
    return out;
}

IncomingMessage IncomingMessage::parse(const QByteArray& params, bool stored) {
    Nodrix::Util u;
    IncomingMessage m;
    m.senderId = u.GetInt32(params, 0);
    if (stored) m.sentDate = u.GetDate(params, -1);
    m.channel = u.GetString(params, -1);
    m.kind = u.GetInt16(params, -1);
    m.skipped = u.GetByte(params, -1);
    // A body [10, x, y] gives skipped 10 and payload [x, y]; a body of the leading byte alone
    // leaves the read position at the end, so the payload becomes one zero byte.
    m.payload = u.ReadPosition() < params.size() ? u.GetBytes(params, -1, 0) : QByteArray(1, '\0');
    return m;
}
