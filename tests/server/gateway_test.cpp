// The server program driven through the transport's codecs by a scripted client:
// what a real client relies on, byte for byte, and every fault switch.
#include "ScriptedClient.h"
#include "ServerProcess.h"
#include "platform/Clock.h"
#include "platform/Util.h"
#include "support/TestSupport.h"
#include "server/accounts/Accounts.h"
#include "server/commands/CommandPacketHeader.h"
#include "server/commands/EchoCommandHandler.h"
#include "server/gateway/ClientSession.h"
#include "server/gateway/LoginExchange.h"
#include "server/gateway/TcpGateway.h"
#include "transport/ByteLayout.h"
#include "transport/LoginCodec.h"
#include "transport/PacketEnvelope.h"
#include "transport/TcpFrame.h"

#include <gtest/gtest.h>

#include <algorithm>

using netserver::CommandPacketHeader;
using Pelorin::LoginCodec;
using Pelorin::PacketEnvelope;
using Pelorin::TcpFrame;
using testing_support::ScriptedClient;
using testing_support::ServerProcess;

namespace {

// Absence checks wait this long and then expect that nothing arrived, so a reply slower than this
// would go unnoticed.
constexpr int kAbsenceWaitMs = 300;  // how long "nothing arrives" is watched for
const QString kUser = QStringLiteral("alice");
// The password holds a space, so the `--user` value built from it has to reach the server as one
// argument.
const QString kPass = QStringLiteral("wonder land");

// Registers the one account `alice` and turns on `--echo-commands`, which the echoes expected
// below rely on; each test's own switches follow.
QStringList withUser(QStringList extra = {}) {
    return QStringList{QStringLiteral("--user"), kUser + QLatin1Char(':') + kPass, QStringLiteral("--echo-commands")} +
           extra;
}

// Every command packet is addressed to the first user id, the one the single login receives, as
// the login test checks.
QByteArray command(qint16 cmd, const QByteArray& params = QByteArray("hi")) {
    return CommandPacketHeader::build(netserver::Accounts::kFirstUserId, cmd, params);
}

// The expected answer is the same packet with the command number raised by `kEchoOffset` and the
// params unchanged; the `qint16` cast wraps if the sum passes 32767.
QByteArray echoOf(qint16 cmd, const QByteArray& params = QByteArray("hi")) {
    return command(qint16(cmd + netserver::EchoCommandHandler::kEchoOffset), params);
}

// Starts a server and logs a scripted client on; fails the test when any step fails.
struct LoggedOn {
    // Constructed with the address in the member initializer; the constructor body starts it with
    // the switches.
    ServerProcess server;
    ScriptedClient client;
    Pelorin::LoginReply reply;
    // True only when every step worked and the reply code is `kReplyAccepted`; `ADD_FAILURE` does
    // not stop the test, so callers must `ASSERT_TRUE(s.ok)` before going on.
    bool ok = false;

    // Each failing step records one failure and returns early, leaving `reply` default and `ok`
    // false.
    LoggedOn(const QString& address, const QStringList& extra) : server(address) {
        if (!server.start(withUser(extra))) {
            ADD_FAILURE() << "server did not start: " << server.diagnostics().toStdString();
            return;
        }
        // Short-circuit: the pre-login is tried only once the connection is made.
        if (!client.connectTo(address, server.tcpPort()) || !client.preLogin()) {
            ADD_FAILURE() << "no pre-login answer";
            return;
        }
        // The server's public key is read from the started process, so every login uses the key of
        // this run.
        client.sendLogin(server.publicKey(), kUser, kPass);
        const auto plain = client.loginReply();
        if (!plain) {
            ADD_FAILURE() << "no login reply";
            return;
        }
        reply = LoginCodec::parseLoginReply(*plain);
        ok = reply.code == LoginCodec::kReplyAccepted;
        if (!ok) ADD_FAILURE() << "login refused with code " << int(reply.code);
    }
};

}  // namespace

// Checks every field of an accepted login reply against what the server and the client socket
// themselves report.
TEST(Gateway, LoginAcceptanceDescribesTheSession) {
    ServerProcess server(QStringLiteral("127.0.3.150"));
    // The `--web-server` value is expected back unchanged in the reply's `webServer` field.
    ASSERT_TRUE(server.start(withUser({QStringLiteral("--web-server"), QStringLiteral("chat.example")})))
        << server.diagnostics().toStdString();
    ScriptedClient client;
    ASSERT_TRUE(client.connectTo(server.address(), server.tcpPort()));
    const auto token = client.preLogin();
    ASSERT_TRUE(token);
    EXPECT_GT(*token, 0);  // positive as a signed 16-bit value: clients echo it back as one

    client.sendLogin(server.publicKey(), kUser, kPass);
    const auto plain = client.loginReply();
    ASSERT_TRUE(plain);
    const Pelorin::LoginReply r = LoginCodec::parseLoginReply(*plain);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.userId, netserver::Accounts::kFirstUserId);
    // Both addresses are compared as `TextToIP` values, so the server must report the address it
    // listens on and the peer address it sees.
    EXPECT_EQ(r.dataServerIP, Nodrix::Util::TextToIP(server.address()));
    EXPECT_EQ(r.port, server.tcpPort());
    EXPECT_EQ(r.clientIP, Nodrix::Util::TextToIP(client.socket().localAddress().toString()));
    EXPECT_EQ(r.webServer, QStringLiteral("chat.example"));
    // The acceptance must also appear in the server's output, not only in the reply.
    EXPECT_TRUE(server.waitForOutput(QStringLiteral("user \"alice\": accepted")));
}

// Four commands are sent before any answer is read, so the server must handle them back to back
// and keep their order.
TEST(Gateway, CommandPacketsTravelBothWaysWithTheirCounters) {
    LoggedOn s(QStringLiteral("127.0.3.151"), {});
    ASSERT_TRUE(s.ok);
    // The server's first envelope carries the counter made from the session key.
    EXPECT_EQ(s.client.receiveCounter(), PacketEnvelope::initialCounter(s.client.sessionKey()));
    // The largest packet whose envelope fits a frame's signed 16-bit length.
    const int largest = TcpFrame::kMaxDataBytes / 8 * 8 - PacketEnvelope::kHeaderBytes;
    // Header plus params then equals `largest` exactly, the upper edge; the other params cover
    // empty, one byte and eight bytes.
    const QByteArray big(largest - CommandPacketHeader::kBytes, 'x');
    const QByteArray params[] = {QByteArray(), QByteArray("1"), QByteArray("12345678"), big};
    // Command numbers 1 to 4 follow the params in order; `cmd` is reset below so each echo is
    // checked against the number and params it was sent with.
    qint16 cmd = 1;
    for (const QByteArray& p : params) s.client.sendPacket(command(cmd++, p));
    cmd = 1;
    for (const QByteArray& p : params) {
        const auto got = s.client.nextPacket();
        ASSERT_TRUE(got) << "echo of command " << cmd;
        EXPECT_EQ(*got, echoOf(cmd++, p));
    }
    // Four envelopes went each way, so the counter the client expects next and the one it will
    // send next must have come to the same value.
    EXPECT_EQ(s.client.receiveCounter(), s.client.sendCounter());
}

TEST(Gateway, KeepAlivesAreAnsweredWithAnEnvelopeClientsIgnore) {
    LoggedOn s(QStringLiteral("127.0.3.152"), {});
    ASSERT_TRUE(s.ok);
    // The keep-alive goes out as a bare frame, outside any envelope.
    s.client.sendRaw(TcpFrame::keepAlive());
    const auto answer = s.client.nextPacket();
    ASSERT_TRUE(answer);
    // The answer is a normal command packet for the user: command `kKeepAliveAnswerCommand` with
    // the single byte `kKeepAliveAnswerKind` as params.
    EXPECT_EQ(*answer, CommandPacketHeader::build(netserver::Accounts::kFirstUserId,
                                                  netserver::ClientSession::kKeepAliveAnswerCommand,
                                                  QByteArray(1, char(netserver::ClientSession::kKeepAliveAnswerKind))));
}

TEST(Gateway, IgnoredKeepAlivesGetNoAnswer) {
    LoggedOn s(QStringLiteral("127.0.3.153"), {QStringLiteral("--ignore-keepalives")});
    ASSERT_TRUE(s.ok);
    s.client.sendRaw(TcpFrame::keepAlive());
    // The command follows right after the keep-alive, so if the server answered the keep-alive,
    // that answer would come first.
    s.client.sendPacket(command(5));
    const auto first = s.client.nextPacket();
    ASSERT_TRUE(first);
    // Getting the echo first shows the keep-alive got no answer queued before it.
    EXPECT_EQ(*first, echoOf(5));
}

TEST(Gateway, EnvelopeWithAWrongCounterIsDroppedAndLogged) {
    LoggedOn s(QStringLiteral("127.0.3.154"), {});
    ASSERT_TRUE(s.ok);
    // The envelope claims the counter one step past the one the client would use next, so the
    // server must refuse it.
    s.client.sendPacketWithCounter(command(1), PacketEnvelope::nextCounter(s.client.sendCounter()));
    s.client.sendPacket(command(2));
    const auto first = s.client.nextPacket();
    ASSERT_TRUE(first);
    // The echo of command 2 arriving first shows that command 1 never reached the handler, while
    // the connection stays usable.
    EXPECT_EQ(*first, echoOf(2));
    EXPECT_TRUE(s.server.waitForOutput(QStringLiteral("wrong counter")));
}

TEST(Gateway, ReconnectionResendsTheWindowAndIgnoresRepeats) {
    LoggedOn s(QStringLiteral("127.0.3.155"), {});
    ASSERT_TRUE(s.ok);
    s.client.sendPacket(command(1));
    ASSERT_TRUE(s.client.nextPacket());
    // By the first test's check, the server's first envelope, the echo of command 1 just read,
    // carries the initial counter.
    const qint32 firstEcho = PacketEnvelope::initialCounter(s.client.sessionKey());
    // Only the socket closes; the session stays on the server, waiting for a reconnection.
    s.client.close();

    ScriptedClient again;
    // The new client continues with the closed one's session state, so its counters go on from
    // where they stopped.
    again.adoptSession(s.client);
    ASSERT_TRUE(again.connectTo(s.server.address(), s.server.tcpPort()));
    // The reconnect frame carries the token from the old connection's pre-login.
    again.sendFrame(TcpFrame::TcpCmdReconnect, TcpFrame::reconnectData(s.client.token()));
    const auto answer = again.readExactly(3);
    ASSERT_TRUE(answer);
    // The three-byte answer is compared whole against the accepted form.
    EXPECT_EQ(answer->toHex(), QByteArray("01001a"));

    // The server sends its last envelopes again: this client already had the first.
    qint32 counter = 0;
    // The resent echo of command 1 is not handed out as new, because this session already received
    // that counter; `counter` still reports which envelope came.
    EXPECT_FALSE(again.nextPacket(ScriptedClient::kWaitMs, &counter));
    EXPECT_EQ(counter, firstEcho);

    // The client sends its own window again (taken once only), then goes on.
    again.sendPacketWithCounter(command(1), firstEcho);
    again.sendPacket(command(2));
    const auto next = again.nextPacket();
    ASSERT_TRUE(next);
    // The first packet after the repeat is the echo of 2, so the repeated command 1 brought no
    // second echo.
    EXPECT_EQ(*next, echoOf(2));
    // A repeat inside the resend window is not counted as a counter fault.
    EXPECT_EQ(s.server.countOutput(QStringLiteral("wrong counter")), 0);
}

TEST(Gateway, DroppedConnectionKeepsTheAnswerForTheReconnection) {
    // Frames: pre-login, login, then the first command packet ends the connection.
    LoggedOn s(QStringLiteral("127.0.3.156"), {QStringLiteral("--drop-after"), QStringLiteral("3")});
    ASSERT_TRUE(s.ok);
    // This packet is the third frame, so the server closes after reading it, but its echo must
    // still be kept for the resend.
    s.client.sendPacket(command(7));
    EXPECT_TRUE(s.client.waitClosed());

    ScriptedClient again;
    again.adoptSession(s.client);
    ASSERT_TRUE(again.connectTo(s.server.address(), s.server.tcpPort()));
    again.sendFrame(TcpFrame::TcpCmdReconnect, TcpFrame::reconnectData(s.client.token()));
    ASSERT_TRUE(again.readExactly(3));
    const auto echo = again.nextPacket();
    ASSERT_TRUE(echo);
    // The echo that never reached the closed connection is resent on the new one.
    EXPECT_EQ(*echo, echoOf(7));
    // A reconnected connection is not dropped again.
    for (qint16 cmd = 10; cmd < 14; ++cmd) {
        again.sendPacket(command(cmd));
        const auto got = again.nextPacket();
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, echoOf(cmd));
    }
}

// Both kinds of refusal must send the same first two bytes as an acceptance, a third byte other
// than `kReconnectAccepted`, and then close.
TEST(Gateway, RefusedReconnectionsAnswerAnotherByteAndClose) {
    struct Case {
        const char* what;
        QStringList extra;
        bool knownToken;
    };
    const Case cases[] = {
        {"refusal switch", {QStringLiteral("--refuse-reconnection")}, true},
        {"unknown session", {}, false},
    };
    // Each case starts a fresh server on its own address, `.157` and then `.158`.
    int host = 157;
    for (const Case& c : cases) {
        LoggedOn s(QStringLiteral("127.0.0.") + QString::number(host++), c.extra);
        ASSERT_TRUE(s.ok) << c.what;
        s.client.close();
        ScriptedClient again;
        ASSERT_TRUE(again.connectTo(s.server.address(), s.server.tcpPort()));
        // XOR with 0x0100 always flips one bit, so the unknown token never equals the real one.
        const qint16 token = c.knownToken ? s.client.token() : qint16(s.client.token() ^ 0x0100);
        again.sendFrame(TcpFrame::TcpCmdReconnect, TcpFrame::reconnectData(token));
        const auto answer = again.readExactly(3);
        ASSERT_TRUE(answer) << c.what;
        // The first two bytes match the start of the accepted answer `01001a`; only the third byte
        // tells a refusal.
        EXPECT_EQ(answer->left(2).toHex(), QByteArray("0100")) << c.what;
        EXPECT_NE(quint8(answer->at(2)), TcpFrame::kReconnectAccepted) << c.what;
        EXPECT_TRUE(again.waitClosed()) << c.what;
    }
}

TEST(Gateway, UnusableLoginsEndTheConnection) {
    ServerProcess server(QStringLiteral("127.0.3.159"));
    ASSERT_TRUE(server.start(withUser()));
    // A public value of 128 zero bytes is the first unusable login.
    const QByteArray zero(128, '\0');
    struct Case {
        const char* what;
        ScriptedClient::LoginOptions options;
    };
    // The second case keeps default options; only its data port is changed below.
    Case cases[2];
    cases[0].what = "public value 0";
    cases[0].options.publicKey = zero;
    cases[1].what = "data port not echoed";
    for (Case& c : cases) {
        ScriptedClient client;
        ASSERT_TRUE(client.connectTo(server.address(), server.tcpPort()));
        const auto token = client.preLogin();
        ASSERT_TRUE(token);
        // Only the case without a public key gets a data port other than the token, e.g. token 500
        // gives 501; a positive `qint16` plus one always fits a `quint16`.
        if (!c.options.publicKey) c.options.dataPort = quint16(*token + 1);
        client.sendLogin(server.publicKey(), kUser, kPass, c.options);
        EXPECT_TRUE(client.waitClosed()) << c.what;
        // Once closed, no frame was left buffered, so the server sent no reply at all before
        // closing.
        EXPECT_FALSE(client.nextFrame(0)) << c.what;
    }
}

TEST(Gateway, AccountsAndTheKeySurviveARestart) {
    ServerProcess server(QStringLiteral("127.0.3.160"));
    // With `--accept-any-user`, the first login of an unknown name creates that account with the
    // password it gives.
    ASSERT_TRUE(server.start({QStringLiteral("--accept-any-user")}));
    const QByteArray key = server.publicKey();
    {
        ScriptedClient client;
        ASSERT_TRUE(client.connectTo(server.address(), server.tcpPort()) && client.preLogin());
        client.sendLogin(key, QStringLiteral("zed"), QStringLiteral("first"));
        const auto plain = client.loginReply();
        ASSERT_TRUE(plain);
        EXPECT_EQ(quint8(plain->at(0)), 0);
    }
    server.stop();
    // Restarted with no switches, so the account and the key can only come from what the first run
    // left behind.
    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.publicKey(), key);
    const struct {
        const char* pass;
        quint8 code;
    } cases[] = {{"first", 0}, {"second", netserver::LoginExchange::kWrongAccountCode}};
    for (const auto& c : cases) {
        ScriptedClient client;
        ASSERT_TRUE(client.connectTo(server.address(), server.tcpPort()) && client.preLogin());
        // The name is sent in capitals, so `ZED` must match the stored `zed`; the right password
        // is accepted and a wrong one gets `kWrongAccountCode`.
        client.sendLogin(key, QStringLiteral("ZED"), QString::fromUtf8(c.pass));
        const auto plain = client.loginReply();
        ASSERT_TRUE(plain) << c.pass;
        EXPECT_EQ(quint8(plain->at(0)), c.code) << c.pass;
    }
}

TEST(Gateway, ReplyRulesChooseTheAnswer) {
    ServerProcess server(QStringLiteral("127.0.3.161"));
    // Each rule reads `user:code:text`; `alice` has none and so gets the normal acceptance.
    ASSERT_TRUE(server.start(withUser({QStringLiteral("--reply"), QStringLiteral("bob:40:Closed for now"),
                                       QStringLiteral("--reply"), QStringLiteral("carl:1:127.0.0.9")})));
    const struct {
        const char* user;
        quint32 target;
        QByteArray start;  // of the decrypted reply
    } cases[] = {
        {"bob", 0, QByteArray("\x28" "Closed for now", 15) + QByteArray(1, '\0')},
        {"carl", 0, QByteArray::fromHex("017f000009")},
        {"alice", 0, QByteArray(1, '\0')},
    };
    for (const auto& c : cases) {
        ScriptedClient client;
        ASSERT_TRUE(client.connectTo(server.address(), server.tcpPort()) && client.preLogin());
        ScriptedClient::LoginOptions options;
        options.targetIP = c.target;
        client.sendLogin(server.publicKey(), QString::fromUtf8(c.user), kPass, options);
        const auto plain = client.loginReply();
        ASSERT_TRUE(plain) << c.user;
        // Only the expected prefix is compared, and as hex so that a mismatch shows readably.
        EXPECT_EQ(plain->left(c.start.size()).toHex(), c.start.toHex()) << c.user;
    }
}

TEST(Gateway, SilenceSwitches) {
    {
        ServerProcess server(QStringLiteral("127.0.3.162"));
        ASSERT_TRUE(server.start(withUser({QStringLiteral("--silent")})));
        ScriptedClient client;
        ASSERT_TRUE(client.connectTo(server.address(), server.tcpPort()));
        // With `--silent` the pre-login gets no answer, yet the connection must stay open.
        client.sendFrame(TcpFrame::TcpCmdPreLogin);
        EXPECT_FALSE(client.nextFrame(kAbsenceWaitMs));
        EXPECT_EQ(client.socket().state(), QAbstractSocket::ConnectedState);
    }
    {
        ServerProcess server(QStringLiteral("127.0.3.163"));
        ASSERT_TRUE(server.start(withUser({QStringLiteral("--no-login-reply")})));
        ScriptedClient client;
        ASSERT_TRUE(client.connectTo(server.address(), server.tcpPort()));
        ASSERT_TRUE(client.preLogin());
        client.sendLogin(server.publicKey(), kUser, kPass);
        // With `--no-login-reply` the pre-login is answered but the login is not.
        EXPECT_FALSE(client.loginReply(kAbsenceWaitMs));
    }
    {
        ServerProcess server(QStringLiteral("127.0.3.164"));
        ASSERT_TRUE(server.start(withUser({QStringLiteral("--refuse-connections")})));
        // A plain socket is enough here, because the connection itself must be refused.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(server.address()), server.tcpPort());
        EXPECT_FALSE(socket.waitForConnected(ScriptedClient::kWaitMs));
        EXPECT_EQ(socket.error(), QAbstractSocket::ConnectionRefusedError);
    }
}

TEST(Gateway, ShapedOutputStillDeliversWholeFramesInOrder) {
    // Each shape changes only how the server writes its frames: split into pieces, several joined,
    // delayed, or split and joined at once.
    const QStringList shapes[] = {
        {QStringLiteral("--split-frames"), QStringLiteral("30")},
        {QStringLiteral("--coalesce-frames"), QStringLiteral("3")},
        {QStringLiteral("--answer-delay"), QStringLiteral("200")},
        {QStringLiteral("--split-frames"), QStringLiteral("30"), QStringLiteral("--coalesce-frames"), QStringLiteral("2")},
    };
    // Each shape gets a fresh server on its own address, `.165` to `.168`.
    int host = 165;
    for (const QStringList& shape : shapes) {
        LoggedOn s(QStringLiteral("127.0.0.") + QString::number(host++), shape);
        ASSERT_TRUE(s.ok) << shape.join(QLatin1Char(' ')).toStdString();
        // Three commands are sent before reading, so joining frames has several answers to merge.
        for (qint16 cmd = 1; cmd <= 3; ++cmd) s.client.sendPacket(command(cmd));
        for (qint16 cmd = 1; cmd <= 3; ++cmd) {
            const auto got = s.client.nextPacket();
            ASSERT_TRUE(got) << shape.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(*got, echoOf(cmd));
        }
    }
}

TEST(Gateway, BadLengthFramesGoOutWhereAsked) {
    {
        ServerProcess server(QStringLiteral("127.0.3.170"));
        ASSERT_TRUE(server.start(withUser({QStringLiteral("--bad-prelogin-frame"), QStringLiteral("-3")})));
        ScriptedClient client;
        ASSERT_TRUE(client.connectTo(server.address(), server.tcpPort()));
        client.sendFrame(TcpFrame::TcpCmdPreLogin);
        // Eight bytes: the four of the bad frame, then the start of the pre-login answer.
        const auto bytes = client.readExactly(4 + 4);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->left(4).toHex(), QByteArray("fdff0000"));  // length -3 and the two skipped bytes
        EXPECT_EQ(bytes->mid(4, 2).toHex(), QByteArray("0200"));      // then the pre-login answer
    }
    {
        LoggedOn s(QStringLiteral("127.0.3.171"), {QStringLiteral("--bad-data-frame"), QStringLiteral("0")});
        ASSERT_TRUE(s.ok);
        s.client.sendPacket(command(1));
        // `--bad-data-frame 0` puts a frame of length 0 before the real answer; the client must
        // read it as a frame, not as a packet.
        const auto bare = s.client.nextFrame();
        ASSERT_TRUE(bare);
        EXPECT_EQ(bare->length, 0);
        const auto echo = s.client.nextPacket();
        ASSERT_TRUE(echo);
        // The echo still follows whole after the empty frame.
        EXPECT_EQ(*echo, echoOf(1));
    }
}

TEST(Gateway, WrongCounterSwitchSpoilsOneAnswerOnly) {
    LoggedOn s(QStringLiteral("127.0.3.172"), {QStringLiteral("--wrong-counter-for"), QStringLiteral("1234")});
    ASSERT_TRUE(s.ok);
    const qint32 expected = s.client.receiveCounter();
    // The echo of command 234 is the answer this switch spoils.
    s.client.sendPacket(command(234));
    qint32 found = 0;
    // The spoiled echo is refused, and `found` reports its counter: one step past the one the
    // client expected.
    EXPECT_FALSE(s.client.nextPacket(ScriptedClient::kWaitMs, &found));
    EXPECT_EQ(found, PacketEnvelope::nextCounter(expected));
    s.client.sendPacket(command(5));
    const auto next = s.client.nextPacket();
    ASSERT_TRUE(next);
    // The next answer is normal, so the switch spoils only a single envelope.
    EXPECT_EQ(*next, echoOf(5));
}

TEST(Gateway, TunnelRelayListensWhenAskedFor) {
    ServerProcess server(QStringLiteral("127.0.3.173"));
    // No `--user` is given, so the relay starts without any account.
    ASSERT_TRUE(server.start({QStringLiteral("--relay-port"), QStringLiteral("9212"), QStringLiteral("--relay-pair-delay"),
                              QStringLiteral("100")}))
        << server.diagnostics().toStdString();
    // The server announces the relay's address and port exactly once in its output.
    EXPECT_EQ(server.countOutput(QStringLiteral("relay=127.0.3.173:9212")), 1);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(server.address()), 9212);
    EXPECT_TRUE(socket.waitForConnected(ScriptedClient::kWaitMs));
}

// Fast enough for the long waits, slow enough that a connection still without a
// session (a reconnection under way) outlasts a stall of the loaded machine.
constexpr double kSessionlessSafeSpeed = testing_support::fastestSpeedFor(netserver::TcpGateway::kLoginStepTimeoutMs);

TEST(Gateway, OnlyTheLast80SecondsAreSentAgain) {
    // The window, too, outlasts a stall between the second echo and the reconnection.
    platform::ClockSpeedScope fast(
        std::min(kSessionlessSafeSpeed, testing_support::fastestSpeedFor(netserver::ClientSession::kResendWindowMs)));
    LoggedOn s(QStringLiteral("127.0.3.174"), {});
    ASSERT_TRUE(s.ok);
    // The counter of the first echo, which is the one expected to fall out of the window.
    const qint32 first = s.client.receiveCounter();
    s.client.sendPacket(command(1));
    ASSERT_TRUE(s.client.nextPacket());
    // Runs 5000 ms of nominal time past the resend window, so the first echo has left it before
    // the second is sent.
    testing_support::runFor(netserver::ClientSession::kResendWindowMs + 5000);
    s.client.sendPacket(command(2));
    ASSERT_TRUE(s.client.nextPacket());
    s.client.close();

    ScriptedClient again;
    again.adoptSession(s.client);
    ASSERT_TRUE(again.connectTo(s.server.address(), s.server.tcpPort()));
    again.sendFrame(TcpFrame::TcpCmdReconnect, TcpFrame::reconnectData(s.client.token()));
    ASSERT_TRUE(again.readExactly(3));
    qint32 resent = 0;
    EXPECT_FALSE(again.nextPacket(ScriptedClient::kWaitMs, &resent));
    EXPECT_EQ(resent, PacketEnvelope::nextCounter(first));  // the second echo; the first has expired
    // Only one envelope, the second echo, is resent.
    EXPECT_TRUE(s.server.waitForOutput(QStringLiteral("resending 1 envelopes")));
}

TEST(Gateway, SessionWithoutAConnectionEndsAfterTheGraceTime) {
    // The speed is limited so that the reconnection below is not closed by the login-step
    // time-out.
    platform::ClockSpeedScope fast(kSessionlessSafeSpeed);
    LoggedOn s(QStringLiteral("127.0.0.149"), {});
    ASSERT_TRUE(s.ok);
    s.client.close();
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return s.server.countOutput(QStringLiteral("session of user 1001 ended")) > 0; }));
    ScriptedClient again;
    ASSERT_TRUE(again.connectTo(s.server.address(), s.server.tcpPort()));
    // The token was valid before the session ended; now it must be refused.
    again.sendFrame(TcpFrame::TcpCmdReconnect, TcpFrame::reconnectData(s.client.token()));
    const auto answer = again.readExactly(3);
    ASSERT_TRUE(answer);
    EXPECT_NE(quint8(answer->at(2)), TcpFrame::kReconnectAccepted);
}
