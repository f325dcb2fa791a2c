/*
 * Builds and parses the gateway framing as plain byte arrays. Client frames carry a length that
 * counts the command byte, and server frames a length that counts only the payload; both write
 * that length little-endian in the first two bytes. Size checks throw platform::Error with
 * kSubscriptOutOfRange before a frame is returned, so no caller gets a frame whose 16-bit length
 * would wrap.
 */
#include "transport/TcpFrame.h"

#include "platform/Error.h"
#include "transport/ByteLayout.h"

#include <QtEndian>

namespace Pelorin {

using namespace ByteLayout;

namespace {

// The shared throw for oversize input: its source names the builder, such as
// "TcpFrame.clientFrame", and its description quotes the rejected size.
[[noreturn]] void tooLong(const char* where, qsizetype size) {
    throw platform::Error(kSubscriptOutOfRange,
                          QStringLiteral("%1 bytes do not fit a frame").arg(size),
                          QStringLiteral("TcpFrame.") + QLatin1String(where));
}

}  // namespace

QByteArray TcpFrame::clientFrame(int cmd, const QByteArray& data) {
    // The limit is 32766 because the length field holds the data plus the command byte, and 32766
    // + 1 = 32767 is the largest qint16.
    if (data.size() > kMaxDataBytes) tooLong("clientFrame", data.size());
    QByteArray frame;
    // The frame is the data plus 2 length bytes and 1 command byte: 5 data bytes with cmd 100 give
    // [6 0][100][5 bytes], 8 bytes in all.
    frame.reserve(data.size() + 3);
    appendInt16(frame, qint16(data.size() + 1));
    // Only the low 8 bits survive the mask, so cmd 356 would go out as 100.
    frame.append(char(quint8(cmd & 0xFF)));
    frame.append(data);
    return frame;
}

QByteArray TcpFrame::keepAlive() {
    // Two 0xFF bytes read as length -1, so a reader expects no command byte or payload after them.
    return QByteArray(2, char(kKeepAliveByte));
}

QByteArray TcpFrame::loginFrameData(quint32 targetIP, const QString& backupDomain,
                                    const QByteArray& loginPacket) {
    QByteArray data;
    appendInt32(data, qint32(targetIP));
    appendString(data, backupDomain);
    appendInt16(data, kLoginConstant1);
    appendInt16(data, kLoginConstant2);
    appendInt16(data, kLoginConstant3);
    data.append(loginPacket);
    // The size is checked only once the whole buffer is built, so an oversized login packet is
    // copied in before the throw.
    if (data.size() > kLoginFrameCapacity)
        throw platform::Error(kSubscriptOutOfRange, QStringLiteral("Subscript out of range"),
                              QStringLiteral("TcpFrame.loginFrameData"));
    return data;
}

TcpFrame::LoginFrameData TcpFrame::parseLoginFrameData(const QByteArray& data) {
    LoginFrameData f;
    f.targetIP = quint32(readInt32(data, 0));
    int next = 0;
    // The string starts at offset 4, right after the IP. next receives where the bytes after its
    // terminator begin, and the three constants and the packet are read from there.
    f.backupDomain = readTerminatedString(data, 4, &next);
    f.constant1 = readInt16(data, next);
    f.constant2 = readInt16(data, next + 2);
    f.constant3 = readInt16(data, next + 4);
    f.loginPacket = data.mid(next + 6);
    return f;
}

QByteArray TcpFrame::reconnectData(qint16 thePort) {
    QByteArray data;
    appendInt16(data, thePort);
    return data;
}

qint16 TcpFrame::parseReconnectData(const QByteArray& data) {
    return readInt16(data, 0);
}

QByteArray TcpFrame::serverFrame(const QByteArray& payload) {
    if (payload.size() > kMaxPayloadBytes) tooLong("serverFrame", payload.size());
    QByteArray frame;
    frame.reserve(payload.size() + kLengthBytes);
    // The resize leaves the two length bytes in place; fillServerFrameLength writes them once the
    // payload has been appended.
    frame.resize(kLengthBytes);
    frame.append(payload);
    fillServerFrameLength(frame);
    return frame;
}

void TcpFrame::fillServerFrameLength(QByteArray& frame) {
    // The length comes from the frame's size: a 5-byte frame has a 3-byte payload. The limit is
    // checked again here because frames built in place never pass through serverFrame.
    const qsizetype payload = frame.size() - kLengthBytes;
    if (payload > kMaxPayloadBytes) tooLong("serverFrame", payload);
    qToLittleEndian<qint16>(qint16(payload), frame.data());
}

QByteArray TcpFrame::preLoginAnswer(qint16 port) {
    QByteArray payload;
    appendInt16(payload, port);
    return serverFrame(payload);
}

QByteArray TcpFrame::reconnectReply(quint8 answer) {
    // A 1-byte payload gives [1 0][answer], 3 bytes in all.
    return serverFrame(QByteArray(1, char(answer)));
}

qint16 TcpFrame::lengthOf(const char* twoBytes) {
    // The two bytes are read as a signed value, so 255 255 gives -1.
    return qFromLittleEndian<qint16>(twoBytes);
}

}  // namespace Pelorin
