#pragma once
// The UDP transport's datagrams, without sockets.
//   Data channel: [byte 0][kind 1][sequence number 2][content]
//     data        [1][0][seq][one PacketEnvelope]
//     keep-alive  [1][2][seq]                      (4 bytes)
//     ack         [0][1][last seq received in order] (4 bytes)
//   and the firewall opener, the single byte 0. The client takes a datagram whose
//   kind byte is not 0 as an acknowledgement whatever its first byte holds; the
//   server tells data and keep-alives (first byte 1, one numbered sequence) from
//   acknowledgements (first byte 0).
//   Login: the login packet itself, alone in a datagram to kLoginPort.
// Sequence numbers are signed 16-bit and wrap from 32767 to -32768; compare them
// with isAfter(), which stays right across the wrap. The 16-bit field is little-endian.
#include <QByteArray>
#include <QtGlobal>

namespace Pelorin {

class UdpDatagram {
public:
    static constexpr int kHeaderBytes = 4;
    static constexpr int kLoginPort = 9210;
    static constexpr quint8 kKindData = 0;
    static constexpr quint8 kKindAck = 1;
    static constexpr quint8 kKindKeepAlive = 2;

    struct Parsed {
        bool isAck = false;   // the client's reading: kind byte not 0
        quint8 first = 0;     // byte 0 as received
        quint8 kind = 0;      // byte 1 as received
        qint16 seq = 0;
        QByteArray payload;   // everything after the header (data datagrams)
    };

    static QByteArray data(qint16 seq, const QByteArray& envelope);
    static QByteArray keepAlive(qint16 seq);
    static QByteArray ack(qint16 lastInOrder);
    static QByteArray firewallOpener();
    static bool isFirewallOpener(const QByteArray& datagram);

    // Throws platform::Error (9) for a datagram shorter than its 4-byte header.
    static Parsed parse(const QByteArray& datagram);

    // The number after seq (32767 is followed by -32768).
    static qint16 next(qint16 seq);
    // True when a comes after b in the wrapping sequence (within half the range).
    static bool isAfter(qint16 a, qint16 b);
};

}  // namespace Pelorin
