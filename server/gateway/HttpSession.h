#pragma once
// A logged-on user of the HTTP gateway. The client polls: each data post brings the
// client's envelopes and takes back, in its reply, the envelopes queued for it. The
// envelopes of the last reply are kept: a client that could not read a reply asks
// for them again with the resynchronisation command.
#include "server/commands/SessionLink.h"
#include "server/gateway/SessionEnvelopes.h"

#include <QByteArray>
#include <QList>
#include <QObject>

namespace netserver {

class CommandHandler;

class HttpSession : public QObject, public SessionLink {
    Q_OBJECT
public:
    // Envelopes one reply carries at most (the rest waits for the next poll).
    static constexpr int kReplyBytes = 60000;

    HttpSession(qint32 sessionId, QByteArray sessionKey, qint32 userId, QString userName, CommandHandler* handler,
                QObject* parent = nullptr);
    ~HttpSession() override;

    qint32 userId() const override { return m_userId; }
    QString userName() const override { return m_userName; }
    void sendPacket(const QByteArray& commandPacket) override;
    void endSession() override;
    // The address the client logged on from.
    quint32 peerIP() const override { return m_peerIP; }
    void setPeerIP(quint32 ip) { m_peerIP = ip; }

    qint32 sessionId() const { return m_sessionId; }
    bool ended() const { return m_ended; }
    void start();

    // The client's envelopes of one data post, in order.
    void envelopesReceived(const QList<QByteArray>& envelopes);
    // The envelopes for the reply to a data post; they become the last reply.
    QList<QByteArray> takeReply();
    // The last reply again, followed by what was queued since.
    QList<QByteArray> resyncReply();

    // Nominal time of the last post (platform::Clock::elapsedMs).
    qint64 lastPost() const { return m_lastPost; }
    void touch();

signals:
    void expired(netserver::HttpSession* session);

private:
    qint32 m_sessionId;
    SessionEnvelopes m_envelopes;
    qint32 m_userId;
    quint32 m_peerIP = 0;
    QString m_userName;
    CommandHandler* m_handler;
    QList<QByteArray> m_queue;
    QList<QByteArray> m_lastReply;
    qint64 m_lastPost = 0;
    bool m_started = false;
    bool m_ended = false;
};

}  // namespace netserver
