#pragma once
// A logged-on user of the TCP gateway: the session key, the two envelope counters,
// the envelopes sent in the last 80 seconds (sent again after a reconnection) and
// the connection that carries them now, if any. A session without a connection
// waits for a reconnection for a while and then ends.
#include "platform/Keyforge.h"
#include "server/commands/SessionLink.h"
#include "server/gateway/GatewayFaults.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>

#include <deque>
#include <optional>

namespace netserver {

class CommandHandler;
class GatewayConnection;

class ClientSession : public QObject, public SessionLink {
    Q_OBJECT
public:
    static constexpr int kResendWindowMs = 80000;
    // The window also holds at most this much, whatever comes in 80 s; the oldest
    // envelopes leave it first (a reconnection then resends the newest).
    static constexpr int kResendWindowEnvelopes = 1024;
    static constexpr qint64 kResendWindowBytes = 256 * 1024;
    // Longer than a client's 15 s wait plus its 30 s wait for the reconnection answer.
    static constexpr int kReconnectGraceMs = 60000;
    // The answer to a keep-alive: a server message of a kind no client shows.
    static constexpr qint16 kKeepAliveAnswerCommand = 210;
    static constexpr quint8 kKeepAliveAnswerKind = 0;

    ClientSession(quint16 token, QByteArray sessionKey, qint32 userId, QString userName,
                  const GatewayFaults& faults, CommandHandler* handler, QObject* parent = nullptr);
    ~ClientSession() override;

    qint32 userId() const override { return m_userId; }
    QString userName() const override { return m_userName; }
    void sendPacket(const QByteArray& commandPacket) override;
    void endSession() override;
    // The address of the connection that carries the session now, or carried it last.
    quint32 peerIP() const override;

    quint16 token() const { return m_token; }
    qint32 sendCounter() const { return m_sendCounter; }
    qint32 receiveCounter() const { return m_receiveCounter; }

    // The connection now carries the session; after a reconnection the envelopes of
    // the resend window go out again on it, in order.
    void attach(GatewayConnection* connection, bool resendWindow);
    // The connection is gone (or is being dropped); the wait for a reconnection starts.
    void detach();
    GatewayConnection* connection() const;

    // One envelope from the client: decrypted, its counter checked, the command packet
    // handed to the command handler. Repeats of envelopes already taken are ignored.
    void envelopeReceived(QByteArrayView envelope);
    void keepAliveReceived();

    // Tells the command handler that the session has begun.
    void start();

    // Envelopes in the resend window, and their bytes.
    int windowEnvelopes() const { return int(m_window.size()); }
    qint64 windowBytes() const { return m_windowBytes; }

signals:
    // No connection came back within the grace time, or the session was ended; the
    // session is over.
    void expired(netserver::ClientSession* session);

private:
    struct SentEnvelope {
        qint32 tick = 0;
        QByteArray frame;
    };
    void write(const QByteArray& frame);
    // Envelopes sent kResendWindowMs or more before now (a tick count) leave the window.
    void dropExpired(qint32 now);
    void dropFirst();

    // What each message reads or changes first, together; the rest after.
    GatewayConnection* m_connection = nullptr;  // cleared by whichever of the two ends first: they point at each other
    CommandHandler* m_handler;
    qint32 m_userId;
    qint32 m_sendCounter;
    qint32 m_receiveCounter;
    qint32 m_oldestTick = 0;  // of the window's first envelope, kept here for the check on each send
    qint64 m_received = 0;    // envelopes taken so far
    qint64 m_windowBytes = 0;
    Keyforge::Cipher m_cipher;          // keyed once with the session key
    std::deque<SentEnvelope> m_window;  // oldest first
    std::optional<int> m_wrongCounterCommand;  // of m_faults, read on each send
    bool m_badDataFrame = false;               // m_faults has one that is still to go out
    bool m_windowFullLogged = false;
    bool m_started = false;
    bool m_ended = false;
    quint16 m_token;
    quint32 m_peerIP = 0;
    int m_detachGeneration = 0;
    QByteArray m_key;
    QString m_userName;
    GatewayFaults m_faults;
};

}  // namespace netserver
