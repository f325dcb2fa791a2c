#pragma once
// The payloads of the HTTP transport's commands and replies, without sockets. All
// 16- and 32-bit fields are little-endian; texts are UTF-8 with a zero byte.
//   Data manager (commands 100 and 101, reply):
//     data request   [session id 4][n 2] then n times [length 2][packet]
//     resync request [session id 4]
//     data reply     [code 2 = 100][n 2] then n times [length 2][packet];
//                    code 999: no session; any other code: no packets
//   Login manager (commands 0, 1, 2 and their replies):
//     login request    [session id 4][target IP 4][backup domain][0][login packet]
//     get-info request [session id 4][0]
//     pre-login reply  [code 1 = 1][session id 4][data port 2]
//     step reply       [code 1][rest] (rest: the login reply, for the get-info reply)
// Packet lengths are read as unsigned 16-bit values. Parsers throw platform::Error for
// short or malformed input and never read outside it.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace Pelorin {

class HttpPayload {
public:
    // Every request payload is built in a buffer of this many bytes.
    static constexpr int kCapacity = 100001;
    static constexpr int kMaxPacketBytes = 65535;
    static constexpr int kDataRequestHeaderBytes = 6;
    static constexpr int kPacketLengthBytes = 2;
    static constexpr qint16 kReplyPackets = 100;
    static constexpr qint16 kReplyNoSession = 999;
    static constexpr quint8 kCodeDone = 1;
    static constexpr quint8 kCodeNotReady = 0;
    static constexpr quint8 kCodeRefused = 100;

    struct DataRequest {
        qint32 sessionId = 0;
        QList<QByteArray> packets;
    };
    struct DataReply {
        qint16 code = 0;
        QList<QByteArray> packets;
    };
    struct LoginRequest {
        qint32 sessionId = 0;
        quint32 targetIP = 0;
        QString backupDomain;
        QByteArray loginPacket;
    };
    struct PreLoginReply {
        quint8 code = 0;
        qint32 sessionId = 0;
        qint16 dataPort = 0;
    };

    // Throws when the request would not fit kCapacity or a packet is too long.
    static QByteArray dataRequest(qint32 sessionId, const QList<QByteArray>& packets);
    // The bytes a data request with these packets takes.
    static qint64 dataRequestBytes(const QList<QByteArray>& packets);
    static QByteArray resyncRequest(qint32 sessionId);
    static DataRequest parseDataRequest(const QByteArray& payload);
    // The session id every request starts with.
    static qint32 sessionIdOf(const QByteArray& payload);

    static QByteArray dataReply(const QList<QByteArray>& packets);
    static QByteArray codeReply(qint16 code);
    // Reads the whole reply before anything is used: a packet shorter than its length
    // field fails the reply as a whole.
    static DataReply parseDataReply(const QByteArray& payload);

    static QByteArray loginRequest(qint32 sessionId, quint32 targetIP, const QString& backupDomain,
                                   const QByteArray& loginPacket);
    static LoginRequest parseLoginRequest(const QByteArray& payload);
    static QByteArray getInfoRequest(qint32 sessionId);

    static QByteArray preLoginReply(qint32 sessionId, qint16 dataPort);
    // Code 1 reads the session id and port; other codes only the code.
    static PreLoginReply parsePreLoginReply(const QByteArray& payload);
    static QByteArray stepReply(quint8 code, const QByteArray& rest = {});
};

}  // namespace Pelorin
