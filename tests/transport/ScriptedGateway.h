#pragma once
// A scripted TCP gateway in the test process: it listens on its own loopback
// address, answers the pre-login, reads the login packet with its own private key,
// answers with the reply a test chooses, opens and seals envelopes with the agreed
// session key and records everything it received. Header-only (no Q_OBJECT), so
// every test file can include it.
#include "platform/Clock.h"
#include "platform/Keyforge.h"
#include "support/TestClock.h"
#include "transport/LoginCodec.h"
#include "transport/PacketEnvelope.h"
#include "transport/TcpFrame.h"
#include "transport/TcpFrameReader.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <optional>

namespace testing_support {

struct GatewayKeys {
    QByteArray privateKey = QByteArray(Keyforge::kKeyBytes, '\0');
    QByteArray publicKey = QByteArray(Keyforge::kKeyBytes, '\0');

    GatewayKeys() {
        Keyforge::GetRandomPrivateKey(reinterpret_cast<quint8*>(privateKey.data()));
        Keyforge::ComputeSendKey(reinterpret_cast<quint8*>(publicKey.data()),
                                 reinterpret_cast<const quint8*>(privateKey.constData()));
    }

    // The key file the client reads: the public value as 256 hexadecimal digits.
    void writeKeyFile(const QString& folder) const { writeKeyText(folder, publicKey.toHex().toUpper()); }

    static void writeKeyText(const QString& folder, const QByteArray& text) {
        QFile file(QDir(folder).filePath(QStringLiteral("net.dll")));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text + "\r\n");
    }

    QByteArray sessionKeyFor(const QByteArray& clientPublic) const {
        QByteArray secret(Keyforge::kKeyBytes, '\0');
        Keyforge::GetSecretKey(reinterpret_cast<quint8*>(secret.data()),
                               reinterpret_cast<const quint8*>(clientPublic.constData()),
                               reinterpret_cast<const quint8*>(privateKey.constData()));
        return secret;
    }
};

class ScriptedGateway {
public:
    struct Connection {
        QPointer<QTcpSocket> socket;
        Pelorin::TcpFrameReader reader;
        QList<Pelorin::TcpFrameReader::Frame> frames;  // every client frame, keep-alives included
        int keepAlives = 0;
        bool closedByPeer = false;
    };

    // The login of the current session as the gateway read it.
    struct Login {
        Pelorin::TcpFrame::LoginFrameData frame;
        Pelorin::LoginPacketFields packet;
        QByteArray sessionKey;
    };

    struct Envelope {
        qint32 counter = 0;
        QByteArray packet;
    };

    ScriptedGateway(const GatewayKeys& keys, const QString& address, quint16 port)
        : m_keys(keys), m_address(address), m_port(port) {}
    ~ScriptedGateway() { close(); }

    bool listen() {
        m_server = std::make_unique<QTcpServer>();
        QObject::connect(m_server.get(), &QTcpServer::newConnection, [this] { accept(); });
        return m_server->listen(QHostAddress(m_address), m_port);
    }
    // Stops listening and drops every connection.
    void close() {
        for (auto& c : connections) {
            if (c->socket) c->socket->abort();
        }
        if (m_server) m_server->close();
        m_server.reset();
    }
    void stopListening() {
        if (m_server) m_server->close();
    }

    // Script.
    bool answerPreLogin = true;
    QByteArray preLoginPayload = QByteArray::fromHex("3412");  // port 0x1234, little-endian
    std::optional<QByteArray> preLoginRaw;                      // sent as it is instead of a frame
    // The plain reply to a login; empty: stay silent. Called with the login just read.
    std::function<QByteArray(const Login&)> loginReply = [](const Login&) {
        return Pelorin::LoginCodec::acceptReply(4242, 0x0100007F, 12890, 12891, 0x0900A8C0, QStringLiteral("web.test"));
    };
    // Bytes sent to the client when its login arrives, before the reply (for odd frames).
    QByteArray beforeLoginReply;
    // Bytes put after the sealed reply inside its frame (a reply that is not whole blocks).
    QByteArray sealedReplyTail;
    std::optional<QByteArray> keepAliveAnswer;           // a packet sent back in an envelope
    std::optional<QByteArray> keepAliveFrame;            // a payload framed back as it is (no login needed)
    std::optional<quint8> reconnectAnswer = Pelorin::TcpFrame::kReconnectAccepted;
    std::optional<QByteArray> reconnectAnswerRaw;               // sent as it is instead

    // What arrived.
    std::vector<std::unique_ptr<Connection>> connections;
    QList<Login> logins;
    QList<Envelope> envelopes;  // every data envelope, opened with the session key
    QList<QByteArray> dataFrames;  // the data of every data frame, as it came
    qint64 preLoginAnsweredAt = 0;  // the clock when the last pre-login answer went out
    int reconnectRequests = 0;
    qint16 lastReconnectPort = 0;

    Connection* last() const { return connections.empty() ? nullptr : connections.back().get(); }
    const Login& login() const { return logins.back(); }

    // The gateway's envelope counter for its next envelope to the client.
    qint32 sendCounter = 0;
    qint32 recvCounter = 0;

    void sendRaw(const QByteArray& bytes) {
        if (last() && last()->socket) {
            last()->socket->write(bytes);
            last()->socket->flush();
        }
    }
    void sendFrame(const QByteArray& payload) { sendRaw(Pelorin::TcpFrame::serverFrame(payload)); }
    QByteArray envelope(const QByteArray& packet, qint32 counter) const {
        return Pelorin::PacketEnvelope::seal(packet, counter, login().sessionKey);
    }
    void sendEnvelope(const QByteArray& packet) {
        sendFrame(envelope(packet, sendCounter));
        sendCounter = Pelorin::PacketEnvelope::nextCounter(sendCounter);
    }
    void sendEnvelopeWithCounter(const QByteArray& packet, qint32 counter) { sendFrame(envelope(packet, counter)); }
    void dropConnection() {
        if (last() && last()->socket) last()->socket->abort();
    }

private:
    void accept() {
        while (QTcpSocket* s = m_server->nextPendingConnection()) {
            auto c = std::make_unique<Connection>();
            c->socket = s;
            Connection* raw = c.get();
            connections.push_back(std::move(c));
            QObject::connect(s, &QTcpSocket::readyRead, [this, raw] { read(*raw); });
            QObject::connect(s, &QTcpSocket::disconnected, [raw] { raw->closedByPeer = true; });
            read(*raw);
        }
    }

    void read(Connection& c) {
        const auto frames = c.reader.feed(c.socket->readAll());
        for (const auto& f : frames) {
            c.frames.append(f);
            handle(c, f);
        }
    }

    void handle(Connection& c, const Pelorin::TcpFrameReader::Frame& f) {
        using Pelorin::TcpFrame;
        if (f.length == -1) {
            ++c.keepAlives;
            if (keepAliveAnswer && !logins.isEmpty()) sendEnvelopeTo(c, *keepAliveAnswer);
            if (keepAliveFrame) {
                c.socket->write(Pelorin::TcpFrame::serverFrame(*keepAliveFrame));
                c.socket->flush();
            }
            return;
        }
        if (f.length <= 0) return;
        const quint8 cmd = quint8(f.payload[0]);
        const QByteArray data = f.payload.mid(1);
        if (cmd == TcpFrame::TcpCmdPreLogin) {
            if (answerPreLogin) {
                preLoginAnsweredAt = testing_support::nowMs();
                c.socket->write(preLoginRaw ? *preLoginRaw : TcpFrame::serverFrame(preLoginPayload));
            }
        } else if (cmd == TcpFrame::TcpCmdLogin) {
            Login l;
            l.frame = TcpFrame::parseLoginFrameData(data);
            l.sessionKey = m_keys.sessionKeyFor(Pelorin::LoginCodec::publicKeyOf(l.frame.loginPacket));
            l.packet = Pelorin::LoginCodec::parseLoginPacket(l.frame.loginPacket, l.sessionKey);
            logins.append(l);
            sendCounter = recvCounter = Pelorin::PacketEnvelope::initialCounter(l.sessionKey);
            if (!beforeLoginReply.isEmpty()) c.socket->write(beforeLoginReply);
            const QByteArray reply = loginReply(l);
            if (!reply.isEmpty())
                c.socket->write(
                    TcpFrame::serverFrame(Pelorin::LoginCodec::sealReply(reply, l.sessionKey) + sealedReplyTail));
        } else if (cmd == TcpFrame::TcpCmdData) {
            dataFrames.append(data);
            if (logins.isEmpty()) return;
            const auto opened = Pelorin::PacketEnvelope::open(data, login().sessionKey);
            envelopes.append(Envelope{opened.counter, opened.packet});
        } else if (cmd == TcpFrame::TcpCmdReconnect) {
            ++reconnectRequests;
            lastReconnectPort = TcpFrame::parseReconnectData(data);
            if (reconnectAnswerRaw)
                c.socket->write(*reconnectAnswerRaw);
            else if (reconnectAnswer)
                c.socket->write(TcpFrame::reconnectReply(*reconnectAnswer));
        }
        c.socket->flush();
    }

    void sendEnvelopeTo(Connection& c, const QByteArray& packet) {
        c.socket->write(Pelorin::TcpFrame::serverFrame(envelope(packet, sendCounter)));
        c.socket->flush();
        sendCounter = Pelorin::PacketEnvelope::nextCounter(sendCounter);
    }

    const GatewayKeys& m_keys;
    QString m_address;
    quint16 m_port;
    std::unique_ptr<QTcpServer> m_server;
};

}  // namespace testing_support
