#pragma once
// The bytes of a tunnel connection, built and read without touching a socket.
//   INIT (10): [10][16-bit n = id bytes + 1][id bytes][0]
//   READY (11): the single byte 11
//   commands 50..56: [cmd][16-bit payload length][16-bit connection id][payload],
//   or, without payload, the five header bytes and one zero byte.
// 16-bit fields are little-endian, as every field the packet buffers write.
#include <QByteArray>
#include <QString>

namespace Brumel::TunnelWire {

inline constexpr quint8 TunnelCmdInit = 10;
inline constexpr quint8 TunnelCmdReady = 11;
inline constexpr quint8 TunnelCmdOpen = 50;
inline constexpr quint8 TunnelCmdClose = 51;
inline constexpr quint8 TunnelCmdConnected = 52;
inline constexpr quint8 TunnelCmdRemove = 53;
inline constexpr quint8 TunnelCmdData = 54;
inline constexpr quint8 TunnelCmdPause = 55;
inline constexpr quint8 TunnelCmdResume = 56;

inline constexpr int kInitHeaderBytes = 3;      // command and n
inline constexpr int kPacketHeaderBytes = 5;    // command, length, connection id
inline constexpr int kEmptyPacketBytes = 6;     // header and one zero byte
inline constexpr int kMaxLocalRead = 4096;      // payload bytes read from a local connection at once
inline constexpr int kRecvBufBytes = 16385;     // payload bytes a receiver holds for one data frame
inline constexpr int kMaxTunnelIdBytes = 1024;  // longest tunnel id a receiver takes
inline constexpr int kFirstConnectionId = 10000;
inline constexpr int kLastConnectionId = 32767;

QByteArray InitFrame(const QString& tunnelId);
// A frame of commands 50..56; an empty payload gives the six-byte form.
QByteArray PacketFrame(quint8 command, int idCn, const QByteArray& payload = {});

struct PacketHeader {
    quint8 command = 0;
    int length = 0;
    int idCn = 0;
};
// Reads the five header bytes at the start of `bytes`.
PacketHeader ReadHeader(const QByteArray& bytes);

// n of an INIT whose first three bytes are at the start of `bytes`.
int ReadInitLength(const QByteArray& bytes);
// An INIT length a receiver accepts: at least the terminator, at most the longest id.
bool IsValidInitLength(int n);
// The tunnel id of a whole INIT frame.
QString ReadInitId(const QByteArray& frame);
// A data length a receiver accepts: 1 to its payload buffer's size.
bool IsValidDataLength(int length);

}  // namespace Brumel::TunnelWire
