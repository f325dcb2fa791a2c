/*
 * Plays the HTTP gateway. The owned ScriptedHttpServer hands each request to handle, which parses
 * the body and records the command and its arrival time. It then uses the test's answerInstead or
 * answers by command number. The login (command 1) sets the session key and counters that
 * get-info, data posts and queueForClient then use.
 */
#pragma once
// The server side of the HTTP transport, scripted in the test process on top of
// ScriptedHttpServer: it answers the pre-login with a session id and data port, reads
// the login post with its own private key, answers get-info first with "not ready"
// and then with the sealed accepting reply, and answers every data post with the
// envelopes queued for the client. A test may answer any request itself instead.
// Header-only (no Q_OBJECT).

#include "ScriptedGateway.h"
#include "support/ScriptedHttpServer.h"

#include "platform/Clock.h"
#include "platform/Util.h"
#include "support/TestClock.h"
#include "transport/HttpBody.h"
#include "transport/HttpPayload.h"
#include "transport/LoginCodec.h"
#include "transport/PacketEnvelope.h"

#include <functional>
#include <optional>

namespace testing_support {

class ScriptedHttpGateway {
public:
    using Response = ScriptedHttpServer::Response;
    struct Envelope {
        qint32 counter = 0;
        QByteArray packet;
    };

    explicit ScriptedHttpGateway(const GatewayKeys& keys) : m_keys(keys) {
        // Every request the server receives goes through handle.
        server.respond = [this](const ScriptedHttpServer::Request& r) { return handle(r); };
    }

    bool listen(const QString& address, quint16 port = 0) {
        // Kept because the accepting get-info reply names this address, together with dataPort.
        m_address = address;
        return server.listen(address, port);
    }

    // Script.
    std::function<std::optional<Response>(const Pelorin::HttpBody::Request&)> answerInstead;
    // How many get-info requests after each login get step 0 before the sealed accept. It is
    // re-armed at every login.
    int notReady = 1;
    bool noSession = false;
    qint32 sessionId = 555;
    qint16 dataPort = 9000;

    // What arrived.
    QList<int> commands;
    QList<qint64> times;  // the clock when each command arrived, before it was answered
    Pelorin::HttpPayload::LoginRequest loginRequest;
    Pelorin::LoginPacketFields login;
    QByteArray sessionKey;
    QList<Envelope> envelopes;
    QList<int> packetsPerPost;
    int resyncs = 0;
    qint32 sendCounter = 0;

    // Seals with the current session key and counter, then advances the counter. The envelope
    // waits for the next data post (command 100), which takes every queued one at once.
    void queueForClient(const QByteArray& packet) {
        m_toClient << Pelorin::PacketEnvelope::seal(packet, sendCounter, sessionKey);
        sendCounter = Pelorin::PacketEnvelope::nextCounter(sendCounter);
    }
    QList<QByteArray> packets() const {
        QList<QByteArray> out;
        for (const Envelope& e : envelopes) out << e.packet;
        return out;
    }

    ScriptedHttpServer server;

private:
    static Response reply(const QByteArray& payload) { return Response::ok(Pelorin::HttpBody::replyText(payload)); }

    Response handle(const ScriptedHttpServer::Request& r) {
        using Pelorin::HttpPayload;
        Pelorin::HttpBody::Request body;
        try {
            body = Pelorin::HttpBody::parseBody(r.body);
        } catch (...) {
            return Response::withStatus(400, "Bad Request");
        }
        commands << body.cmd;
        times << testing_support::nowMs();
        // answerInstead sees every parsed request after it is recorded. Returning nullopt falls
        // through to the scripted answer, so a test can take over only some commands.
        if (answerInstead)
            if (auto answer = answerInstead(body)) return *answer;
        switch (body.cmd) {
        case 0:
            return reply(HttpPayload::preLoginReply(sessionId, dataPort));
        case 1:
            loginRequest = HttpPayload::parseLoginRequest(body.payload);
            sessionKey = m_keys.sessionKeyFor(Pelorin::LoginCodec::publicKeyOf(loginRequest.loginPacket));
            login = Pelorin::LoginCodec::parseLoginPacket(loginRequest.loginPacket, sessionKey);
            sendCounter = m_recvCounter = Pelorin::PacketEnvelope::initialCounter(sessionKey);
            // Each new login again sees notReady not-ready answers.
            m_notReadyLeft = notReady;
            return reply(HttpPayload::stepReply(1));
        case 2: {
            // Post-decrement: with notReady 1, the first get-info reads 1, gets step 0 and leaves
            // 0. The second reads 0 and gets the accept, and the counter keeps falling below zero
            // while every later get-info is accepted.
            if (m_notReadyLeft-- > 0) return reply(HttpPayload::stepReply(0));
            const QByteArray accept = Pelorin::LoginCodec::acceptReply(
                4242, Nodrix::Util::TextToIP(m_address), quint16(dataPort), 9001, 0x0900A8C0, QStringLiteral("web.http"));
            return reply(HttpPayload::stepReply(1, Pelorin::LoginCodec::sealReply(accept, sessionKey)));
        }
        case 100: {
            const HttpPayload::DataRequest data = HttpPayload::parseDataRequest(body.payload);
            packetsPerPost << int(data.packets.size());
            for (const QByteArray& e : data.packets) {
                const auto opened = Pelorin::PacketEnvelope::open(e, sessionKey);
                envelopes << Envelope{opened.counter, opened.packet};
            }
            // With noSession the posted envelopes are still recorded, but the queue for the client
            // stays for a later post.
            if (noSession) return reply(HttpPayload::codeReply(HttpPayload::kReplyNoSession));
            // The whole queue goes out in this one reply and is emptied; with nothing queued the
            // reply is code 0.
            const QList<QByteArray> out = m_toClient;
            m_toClient.clear();
            return reply(out.isEmpty() ? HttpPayload::codeReply(0) : HttpPayload::dataReply(out));
        }
        case 101:
            ++resyncs;
            return reply(HttpPayload::codeReply(0));
        default:
            // Unknown command numbers get 400 after being recorded.
            return Response::withStatus(400, "Bad Request");
        }
    }

    const GatewayKeys& m_keys;
    QString m_address;
    qint32 m_recvCounter = 0;
    int m_notReadyLeft = 0;
    QList<QByteArray> m_toClient;
};

}  // namespace testing_support
