#include "transport/PacketEnvelope.h"

#include "platform/Error.h"
#include "transport/ByteLayout.h"
#include "transport/LoginCodec.h"

namespace Pelorin {

using namespace ByteLayout;

qint32 PacketEnvelope::initialCounter(const QByteArray& sessionKey) {
    if (sessionKey.size() < 3)
        throw platform::Error(kSubscriptOutOfRange, QStringLiteral("Subscript out of range"),
                              QStringLiteral("PacketEnvelope.initialCounter"));
    return qint32(quint8(sessionKey[0])) + qint32(quint8(sessionKey[1])) * 256 +
           qint32(quint8(sessionKey[2])) * 65536;
}

qint32 PacketEnvelope::nextCounter(qint32 counter) {
    return qint32(quint32(counter) + 1u);
}

int PacketEnvelope::sealedLength(int packetLength) {
    return roundUpToEight(packetLength + kHeaderBytes);
}

QByteArray PacketEnvelope::plain(const QByteArray& packet, qint32 counter) {
    if (packet.size() > kMaxPacketBytes)
        throw platform::Error(kSubscriptOutOfRange,
                              QStringLiteral("Packet of %1 bytes does not fit an envelope").arg(packet.size()),
                              QStringLiteral("PacketEnvelope.plain"));
    QByteArray out;
    out.reserve(sealedLength(int(packet.size())));
    appendInt16(out, qint16(packet.size() + kHeaderBytes));
    appendInt32(out, counter);
    appendInt16(out, 0);
    out.append(packet);
    return padToEight(out);
}

QByteArray PacketEnvelope::seal(const QByteArray& packet, qint32 counter, const QByteArray& sessionKey) {
    return LoginCodec::encrypt(plain(packet, counter), sessionKey);
}

QByteArray PacketEnvelope::seal(const QByteArray& packet, qint32 counter, Keyforge::Cipher& cipher) {
    return cipher.encrypt(plain(packet, counter));
}

PacketEnvelope::Opened PacketEnvelope::openPlain(const QByteArray& plainBytes, int receivedLength) {
    // The eight extra zero bytes let a length field reach past the received data
    // without reading outside the buffer.
    QByteArray buf = plainBytes.left(receivedLength);
    buf.append(QByteArray(receivedLength + kHeaderBytes - int(buf.size()), '\0'));
    Opened o;
    o.length = readInt16(buf, 0);
    o.counter = readInt32(buf, 2);
    o.lengthValid = o.length >= kHeaderBytes && o.length <= receivedLength + kHeaderBytes;
    if (o.lengthValid) o.packet = buf.mid(kHeaderBytes, o.length - kHeaderBytes);
    return o;
}

PacketEnvelope::Opened PacketEnvelope::open(const QByteArray& data, const QByteArray& sessionKey) {
    if (data.isEmpty() || data.size() % 8 != 0)
        throw platform::Error(kSubscriptOutOfRange,
                              QStringLiteral("Envelope of %1 bytes is not a whole number of blocks").arg(data.size()),
                              QStringLiteral("PacketEnvelope.open"));
    return openPlain(LoginCodec::decrypt(data, sessionKey), int(data.size()));
}

PacketEnvelope::Opened PacketEnvelope::open(const QByteArray& data, Keyforge::Cipher& cipher) {
    if (data.isEmpty() || data.size() % 8 != 0)
        throw platform::Error(kSubscriptOutOfRange,
                              QStringLiteral("Envelope of %1 bytes is not a whole number of blocks").arg(data.size()),
                              QStringLiteral("PacketEnvelope.open"));
    return openPlain(cipher.decrypt(data), int(data.size()));
}

}  // namespace Pelorin
