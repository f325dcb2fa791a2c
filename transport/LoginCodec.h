#pragma once
// The login exchange's byte layouts, without sockets.
//   Client (VoSecurity): loginBlock/loginPacket to build the login packet,
//   openReply + parseLoginReply to read the gateway's answer.
//   Server: publicKeyOf + parseLoginPacket to read a login packet (the encrypted
//   login block carries no length: its two texts are found in the decrypted bytes),
//   acceptReply/redirectReply/codeReply + sealReply to answer.
// Every 2- and 4-byte field is little-endian, texts are UTF-8 with a zero byte,
// addresses are quint32 in socket-address order. Parsers throw platform::Error on
// input that is short or malformed; they never read outside the buffer.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace Pelorin {

struct LoginBlockFields {
    quint16 dataPort = 0;
    QString nick;
    QString pass;
};

struct LoginPacketFields {
    qint32 appVersion = 0;
    QByteArray publicKey;      // 128 bytes
    LoginBlockFields block;    // decrypted
    int blockLength = 0;       // encrypted length k of the login block
    qint32 constantOne = 0;    // always 1 from our clients
    qint32 language = 0;
    QString volumeSerial;
    std::optional<QByteArray> createData;  // decrypted, with its zero padding
};

struct LoginReply {
    quint8 code = 0;
    // code 0 (accepted)
    qint32 userId = 0;
    quint32 dataServerIP = 0;
    quint16 port = 0;
    quint16 port2 = 0;
    quint32 clientIP = 0;
    std::optional<QString> webServer;  // absent when the reply ends after the client address
    QByteArray further;                // a further reply (only when more than 8 bytes follow the name)
    // code 1 (redirect)
    quint32 redirectIP = 0;
};

class LoginCodec {
public:
    static constexpr int kKeyBytes = 128;
    static constexpr int kLoginPacketCapacity = 10241;  // bytes the login packet may take
    static constexpr int kPublicKeyOffset = 4;
    static constexpr int kBlockOffset = kPublicKeyOffset + kKeyBytes;  // 132
    static constexpr quint8 kReplyAccepted = 0;
    static constexpr quint8 kReplyRedirect = 1;
    static constexpr quint8 kReplyIgnored = 150;
    static constexpr int kAcceptedFixedBytes = 17;  // code .. client address
    static constexpr int kFurtherReplyMinimum = 9;  // more than 8 bytes make a further reply

    // [port 2][nick][0][pass][0] padded with zero bytes to a multiple of 8.
    static QByteArray loginBlock(quint16 dataPort, const QString& nick, const QString& pass);
    static LoginBlockFields parseLoginBlock(const QByteArray& plainBlock, int* usedLength = nullptr);

    // The whole login packet; the block and createData are padded and encrypted with
    // sessionKey here. Throws when the packet would exceed kLoginPacketCapacity.
    static QByteArray loginPacket(qint32 appVersion, const QByteArray& publicKey,
                                  const QByteArray& plainBlock, qint32 language,
                                  const QString& volumeSerial,
                                  const std::optional<QByteArray>& createData,
                                  const QByteArray& sessionKey);

    // Server side: the client's public value (bytes 4..131).
    static QByteArray publicKeyOf(const QByteArray& loginPacket);
    static LoginPacketFields parseLoginPacket(const QByteArray& loginPacket,
                                              const QByteArray& sessionKey);

    // Plain replies (before sealReply).
    static QByteArray acceptReply(qint32 userId, quint32 dataServerIP, quint16 port, quint16 port2,
                                  quint32 clientIP, const std::optional<QString>& webServer = {},
                                  const QByteArray& further = {});
    static QByteArray redirectReply(quint32 loginServerIP);
    static QByteArray codeReply(quint8 code, const QByteArray& rest = {});

    // Zero-padded to a multiple of 8 and encrypted with the session key.
    static QByteArray sealReply(const QByteArray& plainReply, const QByteArray& sessionKey);
    // Decrypts the whole 8-byte blocks; bytes of a last partial block stay as received.
    static QByteArray openReply(const QByteArray& data, const QByteArray& sessionKey);
    // Reads one plain reply; throws when a code-0 reply is shorter than 17 bytes or
    // a code-1 reply shorter than 5 bytes, or the reply is empty.
    static LoginReply parseLoginReply(const QByteArray& plainReply);

    // Cipher of the session: lengths must be multiples of 8.
    static QByteArray encrypt(const QByteArray& data, const QByteArray& sessionKey);
    static QByteArray decrypt(const QByteArray& data, const QByteArray& sessionKey);
};

}  // namespace Pelorin
