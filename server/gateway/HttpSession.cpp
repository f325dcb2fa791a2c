/*
 * Keeps one logged-in HTTP client's state. Envelopes from posts are opened with the session key
 * and passed to the handler, and packets the handler sends are sealed and queued until a data post
 * takes them in batches. start tells the handler about the session once, and destruction tells it
 * of the end only if the session was started. endSession marks it ended, which stops new packets,
 * and emits expired once.
 */
#include "server/gateway/HttpSession.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "server/commands/CommandHandler.h"
#include "server/core/ServerLog.h"
#include "transport/HttpPayload.h"

#include <utility>

namespace netserver {

HttpSession::HttpSession(qint32 sessionId, QByteArray sessionKey, qint32 userId, QString userName,
                         CommandHandler* handler, QObject* parent)
    : QObject(parent), m_sessionId(sessionId), m_envelopes(std::move(sessionKey)), m_userId(userId),
      m_userName(std::move(userName)), m_handler(handler), m_lastPost(platform::Clock::elapsedMs()) {}

HttpSession::~HttpSession() {
    if (m_started && m_handler) m_handler->sessionEnded(*this);
}

void HttpSession::start() {
    if (m_started) return;
    m_started = true;
    if (m_handler) m_handler->sessionStarted(*this);
}

void HttpSession::touch() { m_lastPost = platform::Clock::elapsedMs(); }

void HttpSession::sendPacket(const QByteArray& commandPacket) {
    if (m_ended) return;
    try {
        m_queue.append(m_envelopes.seal(commandPacket));
    } catch (const platform::Error& e) {
        serverLog(QStringLiteral("http user ") + QString::number(m_userId) + QStringLiteral(": packet not sent: ") +
                  e.description());
    }
}

void HttpSession::endSession() {
    if (m_ended) return;
    m_ended = true;
    serverLog(QStringLiteral("http user ") + QString::number(m_userId) + QStringLiteral(": session ended"));
    emit expired(this);
}

void HttpSession::envelopesReceived(const QList<QByteArray>& envelopes) {
    for (const QByteArray& envelope : envelopes) {
        // Checked before each envelope, so once the session ends, the rest of the batch is
        // dropped.
        if (m_ended) return;
        QString why;
        const std::optional<QByteArray> packet = m_envelopes.open(envelope, &why);
        if (!packet) {
            serverLog(QStringLiteral("http user ") + QString::number(m_userId) + QStringLiteral(": ") + why);
            continue;
        }
        if (m_handler) m_handler->packetReceived(*this, *packet);
    }
}

// The size counts the header plus a length prefix for each envelope, and the batch stops before
// going over kReplyBytes. The first envelope is always taken, even if it alone is larger. The
// batch is also kept for a resync.
QList<QByteArray> HttpSession::takeReply() {
    QList<QByteArray> reply;
    qint64 bytes = Pelorin::HttpPayload::kDataRequestHeaderBytes;
    while (!m_queue.isEmpty()) {
        const qint64 more = Pelorin::HttpPayload::kPacketLengthBytes + m_queue.first().size();
        if (!reply.isEmpty() && bytes + more > kReplyBytes) break;
        bytes += more;
        reply.append(m_queue.takeFirst());
    }
    m_lastReply = reply;
    return reply;
}

QList<QByteArray> HttpSession::resyncReply() {
    const QList<QByteArray> again = m_lastReply;
    serverLog(QStringLiteral("http user ") + QString::number(m_userId) + QStringLiteral(": resynchronisation, ") +
              QString::number(again.size()) + QStringLiteral(" envelopes again"));
    // The last batch goes back in front of the queue and is taken again, so the new batch may also
    // carry envelopes queued since.
    m_queue = again + m_queue;
    return takeReply();
}

}  // namespace netserver
