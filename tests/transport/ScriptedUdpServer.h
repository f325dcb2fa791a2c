#pragma once
// Scripted UDP peers in the test process. UdpPeer is one datagram socket on its own
// loopback address that records what arrives. ScriptedUdpServer plays the server of
// the UDP transport: it reads login packets on port 9210 with its own private key and
// answers with an accepting reply naming its data port and second port, receives the
// client's numbered datagrams in order (losing the ones the script says), acknowledges
// them, opens their envelopes with the agreed key, and sends numbered envelopes back.
// Header-only (no Q_OBJECT).
#include "RealTimeWait.h"
#include "ScriptedGateway.h"

#include "platform/UdpSocket.h"
#include "platform/Util.h"
#include "transport/LoginCodec.h"
#include "transport/PacketEnvelope.h"
#include "transport/UdpDatagram.h"

#include <QList>

#include <functional>
#include <memory>

namespace testing_support {

struct Datagram {
    quint32 from = 0;
    int fromPort = 0;
    QByteArray data;
};

class UdpPeer {
public:
    explicit UdpPeer(const QString& address) : m_ip(Nodrix::Util::TextToIP(address)) {
        QObject::connect(&socket, &Nodrix::UdpSocket::DataReceived,
                         [this](quint32 ip, int port, const QByteArray& d) { received.append(Datagram{ip, port, d}); });
    }
    bool bind(int port = 0) { return socket.Bind(m_ip, port); }
    quint32 ip() const { return m_ip; }
    int port() const { return socket.LocalPort(); }
    bool sendTo(quint32 ip, int port, const QByteArray& data) { return socket.SendTo(ip, port, data); }
    QList<QByteArray> payloads() const {
        QList<QByteArray> out;
        for (const Datagram& d : received) out << d.data;
        return out;
    }

    Nodrix::UdpSocket socket;
    QList<Datagram> received;

private:
    quint32 m_ip;
};

class ScriptedUdpServer {
public:
    struct Envelope {
        qint32 counter = 0;
        QByteArray packet;
    };

    ScriptedUdpServer(const GatewayKeys& keys, const QString& address)
        : login(address), data(address), second(address), m_keys(keys) {
        QObject::connect(&login.socket, &Nodrix::UdpSocket::DataReceived,
                         [this](quint32 ip, int port, const QByteArray& d) { onLogin(ip, port, d); });
        QObject::connect(&data.socket, &Nodrix::UdpSocket::DataReceived,
                         [this](quint32 ip, int port, const QByteArray& d) { onData(ip, port, d); });
        QObject::connect(&second.socket, &Nodrix::UdpSocket::DataReceived,
                         [this](quint32, int, const QByteArray& d) { onSecond(d); });
    }

    bool start() {
        return login.bind(Pelorin::UdpDatagram::kLoginPort) && data.bind() && second.bind();
    }
    quint32 ip() const { return data.ip(); }

    // Script.
    int silentLogins = 0;  // the first logins get no answer, so the client sends again
    bool acknowledge = true;
    // Called for every numbered datagram that arrives; true: it is lost.
    std::function<bool(qint16 seq)> lose;

    // What arrived.
    QList<QByteArray> loginPackets;
    QByteArray sessionKey;
    Pelorin::LoginPacketFields loginFields;
    quint32 clientIP = 0;
    QList<qint16> arrivals;  // every numbered datagram, lost or not
    QList<Envelope> envelopes;
    int keepAlives = 0;
    int openers = 0;
    QList<qint16> acksFromClient;
    qint16 expected = 0;
    qint32 recvCounter = 0;
    qint32 sendCounter = 0;

    // An envelope from the server with its next counter.
    QByteArray nextEnvelope(const QByteArray& packet) {
        const QByteArray e = Pelorin::PacketEnvelope::seal(packet, sendCounter, sessionKey);
        sendCounter = Pelorin::PacketEnvelope::nextCounter(sendCounter);
        return e;
    }
    void sendData(qint16 seq, const QByteArray& envelope) {
        data.sendTo(clientIP, loginFields.block.dataPort, Pelorin::UdpDatagram::data(seq, envelope));
    }

    UdpPeer login;
    UdpPeer data;
    UdpPeer second;

private:
    void onLogin(quint32 from, int fromPort, const QByteArray& packet) {
        loginPackets << packet;
        if (loginPackets.size() <= silentLogins) return;
        clientIP = from;
        sessionKey = m_keys.sessionKeyFor(Pelorin::LoginCodec::publicKeyOf(packet));
        loginFields = Pelorin::LoginCodec::parseLoginPacket(packet, sessionKey);
        recvCounter = sendCounter = Pelorin::PacketEnvelope::initialCounter(sessionKey);
        expected = 0;
        const QByteArray reply = Pelorin::LoginCodec::acceptReply(
            4242, ip(), quint16(data.port()), quint16(second.port()), from, QStringLiteral("web.udp"));
        login.sendTo(from, fromPort, Pelorin::LoginCodec::sealReply(reply, sessionKey));
    }

    void onData(quint32 from, int fromPort, const QByteArray& d) {
        const Pelorin::UdpDatagram::Parsed p = Pelorin::UdpDatagram::parse(d);
        if (p.first != 1) return;
        arrivals << p.seq;
        if (lose && lose(p.seq)) return;
        if (p.seq == expected) {
            expected = Pelorin::UdpDatagram::next(expected);
            if (p.kind == Pelorin::UdpDatagram::kKindKeepAlive) {
                ++keepAlives;
            } else {
                const auto opened = Pelorin::PacketEnvelope::open(p.payload, sessionKey);
                envelopes << Envelope{opened.counter, opened.packet};
                recvCounter = Pelorin::PacketEnvelope::nextCounter(recvCounter);
            }
        }
        if (acknowledge)
            data.socket.SendTo(from, fromPort,
                               Pelorin::UdpDatagram::ack(qint16(quint16(quint16(expected) - 1u))));
    }

    void onSecond(const QByteArray& d) {
        if (Pelorin::UdpDatagram::isFirewallOpener(d)) {
            ++openers;
            return;
        }
        acksFromClient << Pelorin::UdpDatagram::parse(d).seq;
    }

    const GatewayKeys& m_keys;
};

}  // namespace testing_support
