/*
 * Builds the UDP data-channel datagrams on a zero-filled buffer of header plus content, parses the
 * 4-byte header back, and does wrap-around arithmetic on 16-bit sequence numbers.
 */
#include "transport/UdpDatagram.h"

#include "platform/Util.h"

namespace Pelorin {

namespace {

QByteArray header(quint8 first, quint8 kind, qint16 seq, int contentBytes) {
    // The buffer starts zero-filled, so every byte not written below is 0.
    QByteArray datagram(UdpDatagram::kHeaderBytes + contentBytes, '\0');
    Nodrix::Util util;
    util.PutByte(datagram, 0, first);
    util.PutByte(datagram, 1, kind);
    util.PutInt16(datagram, 2, seq);
    return datagram;
}

}  // namespace

QByteArray UdpDatagram::data(qint16 seq, const QByteArray& envelope) {
    // The first byte is 1 for data and keep-alives and 0 for acknowledgements.
    QByteArray datagram = header(1, kKindData, seq, int(envelope.size()));
    if (!envelope.isEmpty()) Nodrix::Util().PutBytes(datagram, envelope, kHeaderBytes);
    return datagram;
}

QByteArray UdpDatagram::keepAlive(qint16 seq) {
    return header(1, kKindKeepAlive, seq, 0);
}

QByteArray UdpDatagram::ack(qint16 lastInOrder) {
    return header(0, kKindAck, lastInOrder, 0);
}

QByteArray UdpDatagram::firewallOpener() {
    return QByteArray(1, '\0');
}

bool UdpDatagram::isFirewallOpener(const QByteArray& datagram) {
    return datagram.size() == 1 && datagram.at(0) == '\0';
}

UdpDatagram::Parsed UdpDatagram::parse(const QByteArray& datagram) {
    Nodrix::Util util;
    Parsed parsed;
    parsed.first = util.GetByte(datagram, 0);
    parsed.kind = util.GetByte(datagram, 1);
    parsed.seq = util.GetInt16(datagram, 2);
    // Any kind other than 0, keep-alive included, reads as an acknowledgement.
    parsed.isAck = parsed.kind != kKindData;
    parsed.payload = datagram.mid(kHeaderBytes);
    return parsed;
}

qint16 UdpDatagram::next(qint16 seq) {
    // Adding in unsigned arithmetic wraps 32767 + 1 to -32768 without signed overflow.
    return qint16(quint16(quint16(seq) + 1u));
}

bool UdpDatagram::isAfter(qint16 a, qint16 b) {
    // The difference is taken mod 65536 and read as signed. isAfter(-32768, 32767) gives 0x8000 -
    // 0x7FFF = 1, which is true; isAfter(32767, -32768) gives 0xFFFF = -1, which is false.
    return qint16(quint16(quint16(a) - quint16(b))) > 0;
}

}  // namespace Pelorin
