#pragma once
// The encrypted, counted and padded wrapper of every command packet, without sockets.
//   Both sides: seal() what they send with their send counter, open() what they
//   receive and compare its counter with their receive counter (initialCounter()
//   gives both starting values from the session key; each goes up by 1 a packet).
// Plain layout: [L = n + 8 : 2][counter : 4][0 : 2][packet : n][zeros to a multiple of 8].
#include "platform/Keyforge.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace Pelorin {

class PacketEnvelope {
public:
    static constexpr int kHeaderBytes = 8;
    // The 16-bit length field holds n + 8, so a packet can be at most 32759 bytes.
    static constexpr int kMaxPacketBytes = 32767 - kHeaderBytes;

    struct Opened {
        qint16 length = 0;        // the L field
        qint32 counter = 0;
        bool lengthValid = false; // 8 <= L <= received bytes + 8
        QByteArray packet;        // the L - 8 bytes after the header when lengthValid
    };

    // key[0] + key[1] * 256 + key[2] * 65536.
    static qint32 initialCounter(const QByteArray& sessionKey);
    // The next counter value (wraps like a 32-bit register instead of overflowing).
    static qint32 nextCounter(qint32 counter);
    // n + 8 rounded up to a multiple of 8.
    static int sealedLength(int packetLength);

    // Throws platform::Error when the packet is longer than kMaxPacketBytes.
    static QByteArray plain(const QByteArray& packet, qint32 counter);
    static QByteArray seal(const QByteArray& packet, qint32 counter, const QByteArray& sessionKey);
    // The same with the session's own cipher (keyed with the session key once).
    static QByteArray seal(const QByteArray& packet, qint32 counter, Keyforge::Cipher& cipher);
    // Appends the sealed envelope to out (encrypted where it lies: no buffer of its own).
    static void sealAppend(QByteArray& out, QByteArrayView packet, qint32 counter, Keyforge::Cipher& cipher);

    // Reads a decrypted envelope of which receivedLength bytes came from the wire;
    // bytes beyond them read as zero.
    static Opened openPlain(const QByteArray& plainBytes, int receivedLength);
    // Throws platform::Error for an empty envelope or one that is not a multiple of 8.
    static Opened open(const QByteArray& data, const QByteArray& sessionKey);
    // Decrypts the packet straight into its own buffer; the envelope is only read.
    static Opened open(QByteArrayView data, Keyforge::Cipher& cipher);
};

}  // namespace Pelorin
