/*
 * Builds and reads the byte bodies of channel messages with Nodrix::Util inside Codec::written.
 * The raw helper starts the TextPayload, AckPayload and ChatInvitationPayload bodies with
 * Channels::kRawMarker before their fields, while valueBody and SdkDataPayload::value write no
 * marker. Each parse reads its fields from position 0 in write order. SdkDataPayload::parse throws
 * platform::Error for oversized payloads and for value kinds outside a fixed set.
 */
#include "ChannelPayloads.h"

#include "platform/Error.h"
#include "platform/Util.h"
#include "WrittenBuffer.h"

#include <functional>

namespace {

// Error numbers thrown by SdkDataPayload::parse: 13 for a refused kind, 6 for an oversized
// payload.
constexpr int kErrTypeMismatch = 13;
constexpr int kErrOverflow = 6;
// A value body never outgrows the message that carries it.
constexpr int kValueCapacity = 11001;

// Puts the marker byte at offset 0, so the caller's fields always follow it.
QByteArray raw(const std::function<void(Nodrix::Util&, QByteArray&)>& write, int capacity) {
    return Codec::written(capacity, [&](Nodrix::Util& u, QByteArray& out) {
        u.PutByte(out, 0, Channels::kRawMarker);
        write(u, out);
    });
}

// The kind bytes that SdkDataPayload::parse accepts; any other byte after the name fails with
// error 13.
bool plainKind(quint8 kind) {
    switch (kind) {
    case 0:
    case 2:
    case 3:
    case 5:
    case 7:
    case 8:
    case 11:
    case 17:
    case 36:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Writes only the variant, from offset 0, with no marker byte.
QByteArray Channels::valueBody(const QVariant& value) {
    return Codec::written(kValueCapacity, [&](Nodrix::Util& u, QByteArray& out) {
        int pos = 0;
        u.PutVariant(out, pos, value);
    });
}

QByteArray TextPayload::body(const QString& text, qint32 tick) {
    return raw(
        [&](Nodrix::Util& u, QByteArray& out) {
            u.PutString(out, -1, text);
            u.PutInt32(out, -1, tick);
        },
        Channels::kPayloadCapacity);
}

TextPayload TextPayload::parse(const QByteArray& payload) {
    Nodrix::Util u;
    TextPayload p;
    p.text = u.GetString(payload, 0);
    constexpr int kTickPresentBytes = 2;
    constexpr int kTickBytes = 4;
    // The bytes left after the text decide the tick: 4 or more are read as the tick; 2 or 3 leave
    // tick unread and set tickCut; 0 or 1 set neither.
    const qsizetype left = payload.size() - u.ReadPosition();
    if (left >= kTickBytes)
        p.tick = u.GetInt32(payload, -1);
    else
        p.tickCut = left >= kTickPresentBytes;
    return p;
}

QByteArray AckPayload::body(qint32 tick) {
    // One marker byte plus the four-byte tick.
    constexpr int kBytes = 5;
    return raw([&](Nodrix::Util& u, QByteArray& out) { u.PutInt32(out, -1, tick); }, kBytes);
}

qint32 AckPayload::parse(const QByteArray& payload) {
    Nodrix::Util u;
    return u.GetInt32(payload, 0);
}

QByteArray TypingPayload::body(bool typing) { return Channels::valueBody(QVariant::fromValue(qint16(typing ? 1 : 0))); }

// Only the first byte is read: 1 gives true, and any other byte or an empty payload gives false.
bool TypingPayload::parse(const QByteArray& payload) { return !payload.isEmpty() && quint8(payload.at(0)) == 1; }

QByteArray SdkDataPayload::value(const QString& name, const QVariant& data) {
    return Codec::written(Channels::kPayloadCapacity, [&](Nodrix::Util& u, QByteArray& out) {
        u.PutString(out, 0, name);
        int pos = -1;
        u.PutVariant(out, pos, data);
    });
}

SdkDataPayload SdkDataPayload::parse(const QByteArray& payload) {
    // The size check runs before any read, so an oversized payload throws error 6 without its name
    // being parsed.
    if (payload.size() > kMaxPayloadBytes)
        throw platform::Error(kErrOverflow,
                              QStringLiteral("Data value of ") + QString::number(payload.size()) +
                                  QStringLiteral(" bytes refused (at most ") + QString::number(kMaxPayloadBytes) +
                                  QStringLiteral(")"),
                              QStringLiteral("Kelmora"));
    Nodrix::Util u;
    SdkDataPayload p;
    p.name = u.GetString(payload, 0);
    int pos = u.ReadPosition();
    // When no byte follows the name, the kind check is skipped and GetVariant still reads at pos.
    if (pos < payload.size() && !plainKind(quint8(payload.at(pos))))
        throw platform::Error(kErrTypeMismatch,
                              QStringLiteral("Data value of kind ") + QString::number(quint8(payload.at(pos))) +
                                  QStringLiteral(" refused"),
                              QStringLiteral("Kelmora"));
    p.data = u.GetVariant(payload, pos);
    return p;
}

QByteArray ChatInvitationPayload::body(const QString& mid, const QString& hid, const QString& room) {
    return raw(
        [&](Nodrix::Util& u, QByteArray& out) {
            u.PutString(out, -1, mid);
            u.PutString(out, -1, hid);
            u.PutString(out, -1, room);
        },
        Channels::kPayloadCapacity);
}

ChatInvitationPayload ChatInvitationPayload::parse(const QByteArray& payload) {
    Nodrix::Util u;
    ChatInvitationPayload p;
    p.first = u.GetString(payload, 0);
    p.second = u.GetString(payload, -1);
    p.room = u.GetString(payload, -1);
    return p;
}
