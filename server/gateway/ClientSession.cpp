/*
 * Keeps one logged-on user's encrypted link. sendPacket seals each command packet into a
 * length-prefixed frame under the send counter, keeps a copy in a resend window bounded by age,
 * count and bytes, and writes the frame to the current connection if there is one.
 * envelopeReceived opens client envelopes, ignores repeats, drops wrong counters and hands
 * accepted packets to the command handler. attach and detach link the session to a
 * GatewayConnection, and each side clears the other's pointer when it goes. m_detachGeneration
 * lets a later attach, detach or endSession cancel a pending grace timer, so expired comes from
 * the timer or from endSession.
 */
#include "server/gateway/ClientSession.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "sdk/codec/ServerMessageParams.h"
#include "server/commands/CommandHandler.h"
#include "server/commands/CommandPacketHeader.h"
#include "server/core/NominalDelay.h"
#include "server/core/ServerLog.h"
#include "server/gateway/GatewayConnection.h"
#include "transport/ByteLayout.h"
#include "transport/PacketEnvelope.h"
#include "transport/TcpFrame.h"

#include <utility>

namespace netserver {

using Pelorin::PacketEnvelope;

namespace {
// Log prefix naming the session by its user id only.
QString who(const ClientSession& s) {
    return QStringLiteral("user ") + QString::number(s.userId());
}
}  // namespace

// The key is read by the counter and cipher initialisers before m_key moves from it; this holds
// only because members initialise in declaration order and m_key is declared after them.
ClientSession::ClientSession(quint16 token, QByteArray sessionKey, qint32 userId, QString userName,
                             const GatewayFaults& faults, CommandHandler* handler, QObject* parent)
    : QObject(parent), m_handler(handler), m_userId(userId), m_sendCounter(PacketEnvelope::initialCounter(sessionKey)),
      m_receiveCounter(m_sendCounter), m_cipher(sessionKey), m_wrongCounterCommand(faults.wrongCounterCommand),
      m_badDataFrame(faults.badDataFrame.has_value()), m_token(token), m_key(std::move(sessionKey)),
      m_userName(std::move(userName)), m_faults(faults) {}

// Unlinks the connection so its destructor will not detach a deleted session; sessionEnded goes
// out only if start ran, pairing it with sessionStarted.
ClientSession::~ClientSession() {
    if (m_connection) m_connection->setSession(nullptr);
    if (m_started && m_handler) m_handler->sessionEnded(*this);
}

void ClientSession::start() {
    if (m_started) return;
    m_started = true;
    if (m_handler) m_handler->sessionStarted(*this);
}

void ClientSession::sendPacket(const QByteArray& commandPacket) {
    // The fault applies only to packets whose command number equals the configured one.
    const bool wrongCounter =
        m_wrongCounterCommand && CommandPacketHeader::commandOf(commandPacket) == m_wrongCounterCommand;
    // The frame is built in one buffer: its length field, then the envelope sealed where it lies.
    QByteArray frame;
    // If sealing throws, nothing is written and the counter and window stay as they were.
    try {
        // The ahead-by-one value is used but not stored, so the next normal envelope still gets
        // m_sendCounter.
        const qint32 counter = wrongCounter ? PacketEnvelope::nextCounter(m_sendCounter) : m_sendCounter;
        frame.reserve(Pelorin::TcpFrame::kLengthBytes + PacketEnvelope::sealedLength(int(commandPacket.size())));
        // Room is left for the length field, which is filled in once the envelope has been
        // appended behind it.
        frame.resize(Pelorin::TcpFrame::kLengthBytes);
        PacketEnvelope::sealAppend(frame, commandPacket, counter, m_cipher);
        Pelorin::TcpFrame::fillServerFrameLength(frame);
    } catch (const platform::Error& e) {
        serverLog(who(*this) + QStringLiteral(": packet not sent: ") + e.description());
        return;
    }
    // A wrong-counter envelope is not kept in the window, so a reconnection never resends it.
    if (wrongCounter) {
        serverLog(who(*this) + QStringLiteral(": envelope sent with a wrong counter"));
        write(frame);
        return;
    }
    m_sendCounter = PacketEnvelope::nextCounter(m_sendCounter);
    const qint32 tick = platform::Clock::tickCount();
    // Expired envelopes go first so m_oldestTick describes a survivor; dropFirst leaves it stale
    // when the window empties, which is why an empty window takes this tick.
    dropExpired(tick);
    if (m_window.empty()) m_oldestTick = tick;
    m_window.push_back(SentEnvelope{tick, frame});
    m_windowBytes += frame.size();
    // The 1025th envelope, for example, makes the count 1025 and pushes out the oldest; the loop
    // always keeps the newest one, even if it alone is over the byte limit. The log line appears
    // once per session.
    if (windowEnvelopes() > kResendWindowEnvelopes || m_windowBytes > kResendWindowBytes) {
        if (!m_windowFullLogged)
            serverLog(who(*this) + QStringLiteral(": resend window full; the oldest envelopes leave it"));
        m_windowFullLogged = true;
        while (windowEnvelopes() > 1 && (windowEnvelopes() > kResendWindowEnvelopes || m_windowBytes > kResendWindowBytes))
            dropFirst();
    }
    write(frame);
}

void ClientSession::write(const QByteArray& frame) {
    if (!m_connection) return;
    // A bare 16-bit length field is sent raw just before the first frame written on a connection;
    // if no connection exists yet, the flag waits for one.
    if (m_badDataFrame) {
        m_badDataFrame = false;
        QByteArray field;
        Pelorin::ByteLayout::appendInt16(field, *m_faults.badDataFrame);
        m_connection->output().sendRaw(field);
    }
    m_connection->output().send(frame);
}

// For example, with m_oldestTick 2147483000 and now wrapped to -2147483000, the unsigned
// difference is 1296, so the envelope stays.
void ClientSession::dropExpired(qint32 now) {
    // Tick counts wrap: their difference is taken in 32 bits.
    while (!m_window.empty() && qint32(quint32(now) - quint32(m_oldestTick)) >= kResendWindowMs)
        dropFirst();
}

// The caller must make sure the window is not empty.
void ClientSession::dropFirst() {
    m_windowBytes -= m_window.front().frame.size();
    m_window.pop_front();
    if (!m_window.empty()) m_oldestTick = m_window.front().tick;
}

void ClientSession::attach(GatewayConnection* connection, bool resendWindow) {
    // The bump makes any grace timer from an earlier detach do nothing.
    ++m_detachGeneration;
    m_connection = connection;
    m_peerIP = connection->peerIP();
    connection->setSession(this);
    if (!resendWindow) return;
    dropExpired(platform::Clock::tickCount());
    serverLog(who(*this) + QStringLiteral(": resending ") + QString::number(m_window.size()) +
              QStringLiteral(" envelopes"));
    // Frames go straight to the output rather than through write, so they are not added to the
    // window again and the bad-data-frame fault is not used up here.
    for (const SentEnvelope& sent : std::as_const(m_window)) connection->output().send(sent.frame);
}

GatewayConnection* ClientSession::connection() const { return m_connection; }

quint32 ClientSession::peerIP() const { return m_connection ? m_connection->peerIP() : m_peerIP; }

void ClientSession::endSession() {
    if (m_ended) return;
    m_ended = true;
    // This also keeps expired from being emitted a second time by a timer started in detach.
    ++m_detachGeneration;  // no reconnection wait is running any more
    if (GatewayConnection* connection = m_connection) {
        m_connection = nullptr;
        // The link is cleared first so the connection's destructor does not call detach on an
        // ended session.
        connection->setSession(nullptr);
        connection->setPhase(GatewayConnection::Phase::LoginAnswered);
        connection->closeAfterWriting();
    }
    serverLog(who(*this) + QStringLiteral(": session ended by the server"));
    emit expired(this);
}

void ClientSession::detach() {
    if (m_ended) return;
    if (m_connection) m_connection->setSession(nullptr);
    m_connection = nullptr;
    const int generation = ++m_detachGeneration;
    // For example, detach takes generation 3 and a reconnection raises it to 4; the timer then
    // sees 3 against 4 and does nothing.
    runAfter(this, kReconnectGraceMs, [this, generation] {
        if (generation == m_detachGeneration && !m_connection) emit expired(this);
    });
}

void ClientSession::envelopeReceived(QByteArrayView envelope) {
    PacketEnvelope::Opened opened;
    try {
        // An envelope that does not open leaves both counters untouched.
        opened = PacketEnvelope::open(envelope, m_cipher);
    } catch (const platform::Error& e) {
        serverLog(who(*this) + QStringLiteral(": envelope dropped: ") + e.description());
        return;
    }
    // For example, with 10 expected and 8 arrived, behind is 2: a repeat only if at least two
    // envelopes have been taken. A counter ahead of the expected one gives a negative value and is
    // logged.
    const qint32 behind = qint32(quint32(m_receiveCounter) - quint32(opened.counter));
    if (behind > 0 && behind <= m_received) return;  // a repeat after a reconnection
    if (behind != 0) {
        serverLog(who(*this) + QStringLiteral(": wrong counter ") + QString::number(opened.counter) +
                  QStringLiteral(", expected ") + QString::number(m_receiveCounter) + QStringLiteral("; dropped"));
        return;
    }
    // The counter is used up before the length check, so an envelope with a bad length still takes
    // its counter value.
    m_receiveCounter = PacketEnvelope::nextCounter(m_receiveCounter);
    ++m_received;
    if (!opened.lengthValid) {
        serverLog(who(*this) + QStringLiteral(": envelope length ") + QString::number(opened.length) +
                  QStringLiteral(" does not fit; dropped"));
        return;
    }
    if (m_handler) m_handler->packetReceived(*this, opened.packet);
}

void ClientSession::keepAliveReceived() {
    if (m_faults.ignoreKeepAlives) return;
    ServerMessageParams answer;
    answer.kind = kKeepAliveAnswerKind;
    // The answer goes through sendPacket, so it takes a send counter and enters the resend window
    // like any other packet.
    sendPacket(CommandPacketHeader::build(m_userId, kKeepAliveAnswerCommand, answer.build()));
}

}  // namespace netserver
