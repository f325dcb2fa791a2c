#pragma once
// A client of the TCP gateway driven step by step by a test, built from the
// transport's codecs: frames, the login packet, the login reply and envelopes.
// Every wait is real time with a time-out; nothing here depends on the speed of
// the machine beyond those limits.
#include "support/TestSupport.h"
#include "transport/TcpFrameReader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpSocket>

#include <optional>

namespace testing_support {

struct ScriptedLoginOptions {
    std::optional<quint16> dataPort;      // default: the pre-login answer
    std::optional<QByteArray> publicKey;  // replaces the client's public value
    quint32 targetIP = 0;
    QString backupDomain;
    std::optional<QByteArray> createData;
};

class ScriptedClient {
public:
    // Real time: a limit for what must arrive, so it leaves room for a loaded machine.
    static constexpr int kWaitMs = kFailureLimitRealMs;

    using LoginOptions = ScriptedLoginOptions;

    bool connectTo(const QString& address, quint16 port);
    void close();

    void sendFrame(int command, const QByteArray& data = {});
    void sendRaw(const QByteArray& bytes);
    // The next whole gateway frame, or nothing within the time.
    std::optional<Pelorin::TcpFrameReader::Frame> nextFrame(int timeoutMs = kWaitMs);
    // Raw bytes: exactly count of them, or nothing.
    std::optional<QByteArray> readExactly(int count, int timeoutMs = kWaitMs);
    // True when the server closed the connection within the time.
    bool waitClosed(int timeoutMs = kWaitMs);

    // Sends the pre-login frame and gives the value of the answer.
    std::optional<qint16> preLogin();
    // Agrees a key with the server's public value and sends the login frame; the
    // answer is read with loginReply().
    void sendLogin(const QByteArray& serverPublic, const QString& nick, const QString& pass,
                   const LoginOptions& options = {});
    // The decrypted reply (padded as it came), or nothing.
    std::optional<QByteArray> loginReply(int timeoutMs = kWaitMs);

    // Envelopes with this client's counters.
    void sendPacket(const QByteArray& commandPacket);
    // Sends an envelope with the given counter; the send counter is left alone.
    void sendPacketWithCounter(const QByteArray& commandPacket, qint32 counter);
    // The next envelope's packet; its counter must be the expected one (else nothing,
    // and *wrongCounter gets the counter found).
    std::optional<QByteArray> nextPacket(int timeoutMs = kWaitMs, qint32* wrongCounter = nullptr);

    const QByteArray& sessionKey() const { return m_sessionKey; }
    qint16 token() const { return m_token; }
    qint32 sendCounter() const { return m_sendCounter; }
    qint32 receiveCounter() const { return m_receiveCounter; }
    // Moves this client's session (key, counters, token) to a new connection.
    void adoptSession(const ScriptedClient& other);

    QTcpSocket& socket() { return m_socket; }

private:
    bool fill(int timeoutMs);

    QTcpSocket m_socket;
    Pelorin::TcpFrameReader m_reader;
    QList<Pelorin::TcpFrameReader::Frame> m_frames;
    QByteArray m_sessionKey;
    qint16 m_token = 0;
    qint32 m_sendCounter = 0;
    qint32 m_receiveCounter = 0;
};

}  // namespace testing_support
