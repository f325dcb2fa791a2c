/*
 * Wraps packets in a fixed envelope and reads them back out. The envelope is a little-endian
 * 16-bit length (packet plus header), a 32-bit counter, two zero bytes, the packet, and zero
 * padding to a multiple of eight bytes. plain builds the envelope. seal and sealAppend encrypt it,
 * either with LoginCodec and a session key or in place with a Keyforge::Cipher. The open functions
 * decrypt it, read the header back and flag a length that cannot fit. initialCounter and
 * nextCounter give the counter values stamped on successive envelopes.
 */
#include "transport/PacketEnvelope.h"

#include "platform/Error.h"
#include "transport/ByteLayout.h"
#include "transport/LoginCodec.h"

#include <QtEndian>

#include <cstring>

namespace Pelorin {

using namespace ByteLayout;

qint32 PacketEnvelope::initialCounter(const QByteArray& sessionKey) {
    // Only the first three key bytes count, read as an unsigned little-endian number from 0 to
    // 16777215: bytes 1, 2, 3 give 1 + 512 + 196608 = 197121.
    if (sessionKey.size() < 3)
        throw platform::Error(kSubscriptOutOfRange, QStringLiteral("Subscript out of range"),
                              QStringLiteral("PacketEnvelope.initialCounter"));
    return qint32(quint8(sessionKey[0])) + qint32(quint8(sessionKey[1])) * 256 +
           qint32(quint8(sessionKey[2])) * 65536;
}

qint32 PacketEnvelope::nextCounter(qint32 counter) {
    // Incremented as unsigned, so 2147483647 wraps to -2147483648 without signed overflow.
    return qint32(quint32(counter) + 1u);
}

int PacketEnvelope::sealedLength(int packetLength) {
    // A 13-byte packet plus the 8-byte header needs 21 bytes, so its envelope is 24.
    return roundUpToEight(packetLength + kHeaderBytes);
}

namespace {

void checkFits(qsizetype packetSize) {
    // The length field is 16 bits, so larger packets are refused before anything is written.
    if (packetSize > PacketEnvelope::kMaxPacketBytes)
        throw platform::Error(kSubscriptOutOfRange,
                              QStringLiteral("Packet of %1 bytes does not fit an envelope").arg(packetSize),
                              QStringLiteral("PacketEnvelope.plain"));
}

// Appends the plain envelope to out; gives where it starts.
qsizetype appendPlain(QByteArray& out, QByteArrayView packet, qint32 counter) {
    checkFits(packet.size());
    const qsizetype start = out.size();
    const int size = PacketEnvelope::sealedLength(int(packet.size()));
    // out is grown before p is taken, since resizing may move the buffer.
    out.resize(start + size);
    char* p = out.data() + start;
    // The length field holds packet plus header, not the padded size, so the reader can strip the
    // padding.
    qToLittleEndian<qint16>(qint16(packet.size() + PacketEnvelope::kHeaderBytes), p);
    qToLittleEndian<qint32>(counter, p + 2);
    p[6] = p[7] = '\0';
    if (!packet.isEmpty()) std::memcpy(p + PacketEnvelope::kHeaderBytes, packet.data(), size_t(packet.size()));
    std::memset(p + PacketEnvelope::kHeaderBytes + packet.size(), 0,
                size_t(size - PacketEnvelope::kHeaderBytes - packet.size()));
    // The start lets sealAppend encrypt only this envelope and leave bytes already in out
    // unchanged.
    return start;
}

void checkBlocks(qsizetype size) {
    // Empty input, or input that is not whole blocks, is refused before any decryption.
    if (size == 0 || size % 8 != 0)
        throw platform::Error(kSubscriptOutOfRange,
                              QStringLiteral("Envelope of %1 bytes is not a whole number of blocks").arg(size),
                              QStringLiteral("PacketEnvelope.open"));
}

}  // namespace

QByteArray PacketEnvelope::plain(const QByteArray& packet, qint32 counter) {
    QByteArray out;
    appendPlain(out, packet, counter);
    return out;
}

QByteArray PacketEnvelope::seal(const QByteArray& packet, qint32 counter, const QByteArray& sessionKey) {
    return LoginCodec::encrypt(plain(packet, counter), sessionKey);
}

QByteArray PacketEnvelope::seal(const QByteArray& packet, qint32 counter, Keyforge::Cipher& cipher) {
    QByteArray out;
    sealAppend(out, packet, counter, cipher);
    return out;
}

void PacketEnvelope::sealAppend(QByteArray& out, QByteArrayView packet, qint32 counter, Keyforge::Cipher& cipher) {
    const qsizetype start = appendPlain(out, packet, counter);
    char* sealed = out.data() + start;
    // Encrypted in place, from the envelope's start to the end of out.
    cipher.encryptRaw(sealed, out.size() - start, sealed);
}

PacketEnvelope::Opened PacketEnvelope::openPlain(const QByteArray& plainBytes, int receivedLength) {
    // The eight extra zero bytes let a length field reach past the received data
    // without reading outside the buffer.
    QByteArray buf = plainBytes.left(receivedLength);
    buf.append(QByteArray(receivedLength + kHeaderBytes - int(buf.size()), '\0'));
    Opened o;
    o.length = readInt16(buf, 0);
    o.counter = readInt32(buf, 2);
    // A length may reach up to kHeaderBytes past the received bytes, which then come from the zero
    // padding. Received 16 with length 22 is valid and gives a 14-byte packet ending in six zeros.
    // On an invalid length the packet stays empty, so the caller must check lengthValid.
    o.lengthValid = o.length >= kHeaderBytes && o.length <= receivedLength + kHeaderBytes;
    if (o.lengthValid) o.packet = buf.mid(kHeaderBytes, o.length - kHeaderBytes);
    return o;
}

PacketEnvelope::Opened PacketEnvelope::open(const QByteArray& data, const QByteArray& sessionKey) {
    checkBlocks(data.size());
    // The encrypted size, not the decrypted one, bounds the length check.
    return openPlain(LoginCodec::decrypt(data, sessionKey), int(data.size()));
}

PacketEnvelope::Opened PacketEnvelope::open(QByteArrayView data, Keyforge::Cipher& cipher) {
    checkBlocks(data.size());
    // The first block holds the header; the blocks after it (which go on from it in
    // the chain) are decrypted straight into the packet's buffer.
    char header[kHeaderBytes];
    cipher.decryptRaw(data.data(), kHeaderBytes, header);
    const int received = int(data.size());
    Opened o;
    o.length = qFromLittleEndian<qint16>(header);
    o.counter = qFromLittleEndian<qint32>(header + 2);
    o.lengthValid = o.length >= kHeaderBytes && o.length <= received + kHeaderBytes;
    if (!o.lengthValid) return o;
    const int rest = received - kHeaderBytes;
    const int packetBytes = o.length - kHeaderBytes;
    // The buffer holds the whole decrypted rest even when the packet is shorter. With 24 bytes
    // received and length 13, 16 bytes are decrypted, then truncation keeps 5 and drops the
    // padding.
    o.packet.resize(qMax(rest, packetBytes));
    cipher.decryptRaw(data.data() + kHeaderBytes, rest, o.packet.data(), data.data());
    // A length that reaches past the received bytes reads zeros there.
    if (packetBytes > rest) std::memset(o.packet.data() + rest, 0, size_t(packetBytes - rest));
    o.packet.truncate(packetBytes);
    return o;
}

}  // namespace Pelorin
