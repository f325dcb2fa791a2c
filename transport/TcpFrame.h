#pragma once
// The TCP gateway framing, without sockets.
//   Client -> gateway: clientFrame() = [length 2 = 1 + n][command 1][data n], and the
//   keep-alive, the two bytes 255 255 alone. Payload builders: loginFrameData()
//   (command 1) and reconnectData() (command 25); the server reads them with
//   parseLoginFrameData() / parseReconnectData().
//   Gateway -> client: serverFrame() = [length 2 = L][payload L]; the server also
//   uses preLoginAnswer() and reconnectReply().
// Both directions are read with TcpFrameReader (TcpFrameReader.h). Lengths are
// little-endian signed 16-bit values.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace Pelorin {

class TcpFrame {
public:
    enum Command : quint8 {
        TcpCmdPreLogin = 0,
        TcpCmdLogin = 1,
        TcpCmdReconnect = 25,
        TcpCmdData = 100,
    };
    static constexpr quint8 kReconnectAccepted = 26;
    static constexpr quint8 kKeepAliveByte = 255;
    static constexpr int kLengthBytes = 2;
    // The length field (1 + n) must fit a signed 16-bit value.
    static constexpr int kMaxDataBytes = 32766;
    static constexpr int kMaxPayloadBytes = 32767;
    // The login frame data is built in a buffer of this many bytes.
    static constexpr int kLoginFrameCapacity = 100001;
    static constexpr qint16 kLoginConstant1 = 5001;
    static constexpr qint16 kLoginConstant2 = 5002;
    static constexpr qint16 kLoginConstant3 = 9210;

    struct LoginFrameData {
        quint32 targetIP = 0;
        QString backupDomain;
        qint16 constant1 = 0, constant2 = 0, constant3 = 0;
        QByteArray loginPacket;
    };

    // Sends the low 8 bits of cmd. Throws platform::Error for more than kMaxDataBytes.
    static QByteArray clientFrame(int cmd, const QByteArray& data = {});
    static QByteArray keepAlive();

    // [target IP 4][backup domain][0][5001 2][5002 2][9210 2][login packet].
    // Throws when it would not fit kLoginFrameCapacity.
    static QByteArray loginFrameData(quint32 targetIP, const QString& backupDomain,
                                     const QByteArray& loginPacket);
    static LoginFrameData parseLoginFrameData(const QByteArray& data);
    static QByteArray reconnectData(qint16 thePort);
    static qint16 parseReconnectData(const QByteArray& data);

    // Throws platform::Error for more than kMaxPayloadBytes.
    static QByteArray serverFrame(const QByteArray& payload);
    // A server frame built in place: its first kLengthBytes were left for the length,
    // which is written here from what follows them (throws as serverFrame).
    static void fillServerFrameLength(QByteArray& frame);
    // A frame whose payload starts with the 16-bit port.
    static QByteArray preLoginAnswer(qint16 port);
    // The 3-byte answer to a reconnection request: [length 1][answer].
    static QByteArray reconnectReply(quint8 answer = kReconnectAccepted);

    // The length a 2-byte header holds.
    static qint16 lengthOf(const char* twoBytes);
};

}  // namespace Pelorin
