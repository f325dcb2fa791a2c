/*
 * Builds and reads the login exchange's byte layouts with ByteLayout's little-endian helpers and
 * the Keyforge session cipher. A client builds a login block, wraps it into a login packet whose
 * block and creation data are zero-padded and encrypted, and reads the answer through openReply
 * then parseLoginReply. A server reads the packet through parseLoginPacket and answers with a
 * reply builder passed through sealReply. encrypt and decrypt share cipher, and every malformed
 * input ends in platform::Error with kSubscriptOutOfRange.
 */
#include "transport/LoginCodec.h"

#include "platform/Error.h"
#include "platform/Keyforge.h"
#include "transport/ByteLayout.h"

namespace Pelorin {

using namespace ByteLayout;

namespace {

[[noreturn]] void malformed(const QString& what) {
    throw platform::Error(kSubscriptOutOfRange, what, QStringLiteral("LoginCodec"));
}

QByteArray cipher(const QByteArray& data, const QByteArray& key, bool forward) {
    // The key is checked before the data, so even empty data needs a key; empty data then returns
    // an empty array without calling Keyforge.
    if (key.isEmpty()) malformed(QStringLiteral("Empty session key"));
    QByteArray out(data.size(), '\0');
    if (data.isEmpty()) return out;
    const auto* src = reinterpret_cast<const quint8*>(data.constData());
    const auto* k = reinterpret_cast<const quint8*>(key.constData());
    auto* dst = reinterpret_cast<quint8*>(out.data());
    if (forward)
        Keyforge::IEncrypt(src, int(data.size()), k, int(key.size()), dst);
    else
        Keyforge::IDecrypt(src, int(data.size()), k, int(key.size()), dst);
    return out;
}

}  // namespace

QByteArray LoginCodec::encrypt(const QByteArray& data, const QByteArray& sessionKey) {
    return cipher(data, sessionKey, true);
}

QByteArray LoginCodec::decrypt(const QByteArray& data, const QByteArray& sessionKey) {
    return cipher(data, sessionKey, false);
}

// Example: port 80, nick "ab" and pass "c" take 2 + 3 + 2 = 7 bytes, padded to 8.
QByteArray LoginCodec::loginBlock(quint16 dataPort, const QString& nick, const QString& pass) {
    QByteArray block;
    appendInt16(block, qint16(dataPort));
    appendString(block, nick);
    appendString(block, pass);
    return padToEight(block);
}

LoginBlockFields LoginCodec::parseLoginBlock(const QByteArray& plainBlock, int* usedLength) {
    LoginBlockFields f;
    f.dataPort = quint16(readInt16(plainBlock, 0));
    int next = 0;
    f.nick = readTerminatedString(plainBlock, 2, &next);
    f.pass = readTerminatedString(plainBlock, next, &next);
    // next points just past the pass's zero byte, and rounding it up gives the encrypted length of
    // the block: next 7 gives 8, next 17 gives 24.
    const int used = roundUpToEight(next);
    if (used > plainBlock.size()) malformed(QStringLiteral("Login block shorter than its padding"));
    if (usedLength) *usedLength = used;
    return f;
}

QByteArray LoginCodec::loginPacket(qint32 appVersion, const QByteArray& publicKey,
                                   const QByteArray& plainBlock, qint32 language,
                                   const QString& volumeSerial,
                                   const std::optional<QByteArray>& createData,
                                   const QByteArray& sessionKey) {
    // parseLoginPacket finds the public value at fixed bytes 4..131, so any other size is refused
    // here.
    if (publicKey.size() != kKeyBytes) malformed(QStringLiteral("Public value must be 128 bytes"));
    QByteArray packet;
    appendInt32(packet, appVersion);
    packet.append(publicKey);
    // Padding again here lets callers pass a block that is not yet a multiple of 8.
    packet.append(encrypt(padToEight(plainBlock), sessionKey));
    // The value parseLoginPacket reads back as constantOne.
    appendInt32(packet, 1);
    appendInt32(packet, language);
    appendString(packet, volumeSerial);
    // Empty creation data is left out, so the server finds nothing after the serial and leaves
    // createData unset.
    if (createData && !createData->isEmpty()) packet.append(encrypt(padToEight(*createData), sessionKey));
    if (packet.size() > kLoginPacketCapacity)
        throw platform::Error(kSubscriptOutOfRange, QStringLiteral("Subscript out of range"),
                              QStringLiteral("LoginCodec.loginPacket"));
    return packet;
}

QByteArray LoginCodec::publicKeyOf(const QByteArray& loginPacket) {
    if (loginPacket.size() < kBlockOffset) malformed(QStringLiteral("Login packet too short"));
    return loginPacket.mid(kPublicKeyOffset, kKeyBytes);
}

LoginPacketFields LoginCodec::parseLoginPacket(const QByteArray& loginPacket,
                                               const QByteArray& sessionKey) {
    LoginPacketFields f;
    f.appVersion = readInt32(loginPacket, 0);
    f.publicKey = publicKeyOf(loginPacket);
    // The block's length is not sent. Cipher-block chaining lets every whole block of
    // the rest be decrypted at once: the block's own bytes come out right, and where
    // its second text ends tells its length.
    const QByteArray rest = loginPacket.mid(kBlockOffset);
    const QByteArray plain = decrypt(rest.left(rest.size() / 8 * 8), sessionKey);
    f.block = parseLoginBlock(plain, &f.blockLength);
    // The fields after the block are not encrypted; with a 16-byte block the constant sits at 148,
    // language at 152 and the serial from 156.
    int pos = kBlockOffset + f.blockLength;
    f.constantOne = readInt32(loginPacket, pos);
    f.language = readInt32(loginPacket, pos + 4);
    int next = 0;
    f.volumeSerial = readTerminatedString(loginPacket, pos + 8, &next);
    // Everything after the serial's zero byte is creation data, which loginPacket padded before
    // encrypting, so it must be whole 8-byte blocks.
    const QByteArray extra = loginPacket.mid(next);
    if (!extra.isEmpty()) {
        if (extra.size() % 8 != 0) malformed(QStringLiteral("Creation data is not a multiple of 8 bytes"));
        f.createData = decrypt(extra, sessionKey);
    }
    return f;
}

QByteArray LoginCodec::acceptReply(qint32 userId, quint32 dataServerIP, quint16 port, quint16 port2,
                                   quint32 clientIP, const std::optional<QString>& webServer,
                                   const QByteArray& further) {
    QByteArray reply(1, char(kReplyAccepted));
    appendInt32(reply, userId);
    appendInt32(reply, qint32(dataServerIP));
    appendInt16(reply, qint16(port));
    appendInt16(reply, qint16(port2));
    appendInt32(reply, qint32(clientIP));
    // When only further data is given, an empty text is still written, so the reader finds the
    // further reply after a zero byte.
    if (webServer || !further.isEmpty()) appendString(reply, webServer.value_or(QString()));
    reply.append(further);
    return reply;
}

QByteArray LoginCodec::redirectReply(quint32 loginServerIP) {
    QByteArray reply(1, char(kReplyRedirect));
    appendInt32(reply, qint32(loginServerIP));
    return reply;
}

QByteArray LoginCodec::codeReply(quint8 code, const QByteArray& rest) {
    return QByteArray(1, char(code)) + rest;
}

QByteArray LoginCodec::sealReply(const QByteArray& plainReply, const QByteArray& sessionKey) {
    return encrypt(padToEight(plainReply), sessionKey);
}

QByteArray LoginCodec::openReply(const QByteArray& data, const QByteArray& sessionKey) {
    // Example: 21 bytes decrypt the first 16 and keep the last 5 as they came.
    const int whole = int(data.size()) / 8 * 8;
    return decrypt(data.left(whole), sessionKey) + data.mid(whole);
}

LoginReply LoginCodec::parseLoginReply(const QByteArray& plainReply) {
    LoginReply r;
    r.code = readByte(plainReply, 0);
    if (r.code == kReplyAccepted) {
        // Code, user id, data server, two ports and client address sit at offsets 0, 1, 5, 9, 11
        // and 13.
        if (plainReply.size() < kAcceptedFixedBytes) malformed(QStringLiteral("Login reply too short"));
        r.userId = readInt32(plainReply, 1);
        r.dataServerIP = quint32(readInt32(plainReply, 5));
        r.port = quint16(readInt16(plainReply, 9));
        r.port2 = quint16(readInt16(plainReply, 11));
        r.clientIP = quint32(readInt32(plainReply, 13));
        if (plainReply.size() > kAcceptedFixedBytes) {
            int next = 0;
            r.webServer = readString(plainReply, kAcceptedFixedBytes, &next);
            const QByteArray rest = plainReply.mid(next);
            // Requiring 9 bytes drops the up to 7 zero bytes of padding that sealReply adds, so
            // padding is never taken for a further reply.
            if (rest.size() >= kFurtherReplyMinimum) r.further = rest;
        }
    } else if (r.code == kReplyRedirect) {
        // Any other code reads nothing more and leaves every field but code at its default.
        r.redirectIP = quint32(readInt32(plainReply, 1));
    }
    return r;
}

}  // namespace Pelorin
