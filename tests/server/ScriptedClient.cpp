/*
 * Drives one gateway connection by hand with blocking socket calls. Bytes read from the socket are
 * fed to a TcpFrameReader, and whole frames queue in m_frames until nextFrame takes them. A login
 * is preLogin(), which records the token, then sendLogin(), which derives the session key and
 * seeds both envelope counters from it, then loginReply(). After that, sendPacket() and
 * nextPacket() seal and open envelopes, and each advances its own counter. adoptSession() carries
 * that state over to a second client.
 */
#include "ScriptedClient.h"

#include "platform/Keyforge.h"
#include "transport/ByteLayout.h"
#include "transport/LoginCodec.h"
#include "transport/PacketEnvelope.h"
#include "transport/TcpFrame.h"

#include <QDeadlineTimer>
#include <QHostAddress>

namespace testing_support {

using Pelorin::LoginCodec;
using Pelorin::PacketEnvelope;
using Pelorin::TcpFrame;

namespace {
quint8* bytes(QByteArray& a) { return reinterpret_cast<quint8*>(a.data()); }
const quint8* bytes(const QByteArray& a) { return reinterpret_cast<const quint8*>(a.constData()); }
}  // namespace

bool ScriptedClient::connectTo(const QString& address, quint16 port) {
    m_socket.connectToHost(QHostAddress(address), port);
    if (!m_socket.waitForConnected(kWaitMs)) return false;
    // LowDelayOption turns off Nagle's algorithm, so small frames leave at once instead of being
    // held back to be merged.
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

void ScriptedClient::close() { m_socket.abort(); }

void ScriptedClient::sendFrame(int command, const QByteArray& data) {
    sendRaw(TcpFrame::clientFrame(command, data));
}

void ScriptedClient::sendRaw(const QByteArray& bytes) {
    m_socket.write(bytes);
    // Waits for the bytes to leave before the caller's next step; the result of the wait is
    // ignored.
    m_socket.waitForBytesWritten(kWaitMs);
}

bool ScriptedClient::fill(int timeoutMs) {
    // Bytes already buffered are taken without waiting; otherwise there is one wait, and false
    // means a time-out or an error. A single read may yield zero, one or several whole frames.
    if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(timeoutMs)) return false;
    m_frames += m_reader.feed(m_socket.readAll());
    return true;
}

std::optional<Pelorin::TcpFrameReader::Frame> ScriptedClient::nextFrame(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (m_frames.isEmpty()) {
        // Each wait gets the deadline's remaining time, but at least 1 ms. The loop ends through
        // hasExpired() or a failed fill, not through a zero wait.
        if (deadline.hasExpired() || !fill(int(qMax<qint64>(1, deadline.remainingTime())))) return std::nullopt;
    }
    return m_frames.takeFirst();
}

std::optional<QByteArray> ScriptedClient::readExactly(int count, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // Reads the socket directly and ignores any frames already parsed into m_frames.
    while (m_socket.bytesAvailable() < count) {
        if (deadline.hasExpired() || !m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return std::nullopt;
    }
    return m_socket.read(count);
}

bool ScriptedClient::waitClosed(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (m_socket.state() == QAbstractSocket::ConnectedState) {
        if (deadline.hasExpired()) return false;
        // Frames that arrive before the close are still parsed and queued, so nextFrame can take
        // them later.
        if (m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            m_frames += m_reader.feed(m_socket.readAll());
    }
    return true;
}

std::optional<qint16> ScriptedClient::preLogin() {
    sendFrame(TcpFrame::TcpCmdPreLogin);
    const auto frame = nextFrame();
    // The token is the first two bytes of the payload; a shorter answer counts as none.
    if (!frame || frame->length < 2) return std::nullopt;
    m_token = Pelorin::ByteLayout::readInt16(frame->payload, 0);
    return m_token;
}

void ScriptedClient::sendLogin(const QByteArray& serverPublic, const QString& nick, const QString& pass,
                               const LoginOptions& options) {
    // Makes a fresh key pair for each login. The session key comes from the server's public value
    // and this private key, and both counters start from the same value derived from that key.
    QByteArray privateKey(Keyforge::kKeyBytes, '\0');
    QByteArray publicKey(Keyforge::kKeyBytes, '\0');
    Keyforge::GetRandomPrivateKey(bytes(privateKey));
    Keyforge::ComputeSendKey(bytes(publicKey), bytes(privateKey));
    m_sessionKey = QByteArray(Keyforge::kKeyBytes, '\0');
    Keyforge::GetSecretKey(bytes(m_sessionKey), bytes(serverPublic), bytes(privateKey));
    m_sendCounter = m_receiveCounter = PacketEnvelope::initialCounter(m_sessionKey);

    // Without a dataPort the token is reinterpreted as unsigned; for example, a token of -2 gives
    // port 65534.
    const QByteArray block = LoginCodec::loginBlock(options.dataPort.value_or(quint16(m_token)), nick, pass);
    // options.publicKey replaces only the public value that is sent; the session key still comes
    // from the generated private key.
    const QByteArray packet = LoginCodec::loginPacket(7, options.publicKey.value_or(publicKey), block, 1,
                                                      QStringLiteral("123456"), options.createData, m_sessionKey);
    sendFrame(TcpFrame::TcpCmdLogin, TcpFrame::loginFrameData(options.targetIP, options.backupDomain, packet));
}

std::optional<QByteArray> ScriptedClient::loginReply(int timeoutMs) {
    const auto frame = nextFrame(timeoutMs);
    // An empty frame counts as no reply.
    if (!frame || frame->length <= 0) return std::nullopt;
    return LoginCodec::openReply(frame->payload, m_sessionKey);
}

void ScriptedClient::sendPacket(const QByteArray& commandPacket) {
    // The counter advances only after the envelope has been sent with its current value.
    sendPacketWithCounter(commandPacket, m_sendCounter);
    m_sendCounter = PacketEnvelope::nextCounter(m_sendCounter);
}

void ScriptedClient::sendPacketWithCounter(const QByteArray& commandPacket, qint32 counter) {
    sendFrame(TcpFrame::TcpCmdData, PacketEnvelope::seal(commandPacket, counter, m_sessionKey));
}

std::optional<QByteArray> ScriptedClient::nextPacket(int timeoutMs, qint32* wrongCounter) {
    const auto frame = nextFrame(timeoutMs);
    if (!frame || frame->length <= 0) return std::nullopt;
    const PacketEnvelope::Opened opened = PacketEnvelope::open(frame->payload, m_sessionKey);
    // On a mismatch or a bad length the receive counter is not advanced, so the next call still
    // expects the same counter.
    if (opened.counter != m_receiveCounter || !opened.lengthValid) {
        if (wrongCounter) *wrongCounter = opened.counter;
        return std::nullopt;
    }
    m_receiveCounter = PacketEnvelope::nextCounter(m_receiveCounter);
    return opened.packet;
}

// Copies only the key, the token and the counters; the socket, the reader and any queued frames
// stay this client's own.
void ScriptedClient::adoptSession(const ScriptedClient& other) {
    m_sessionKey = other.m_sessionKey;
    m_token = other.m_token;
    m_sendCounter = other.m_sendCounter;
    m_receiveCounter = other.m_receiveCounter;
}

}  // namespace testing_support
