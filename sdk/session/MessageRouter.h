#pragma once
// Incoming messages between users (2040, 2041): each is handled by channel and
// kind as a message from a known private-network contact. A message from a
// sender not yet known waits in the unknown-sender store, and the sender's
// information is asked for once; the store is bounded (senders, packets per
// sender, bytes), and a message it cannot keep is reported, never lost silently.
// Also the SMS received from phones (2304).
#include "platform/Collection2.h"
#include "sdk/session/IMUnknownContact.h"
#include "sdk/codec/MessageParams.h"

#include <QByteArray>

#include <memory>

class IMApp;
class IMPrvContact;

class MessageRouter {
public:
    static constexpr int kMaxUnknownSenders = 64;
    static constexpr int kMaxPacketsPerSender = 64;
    static constexpr qint64 kMaxUnknownBytes = 1024 * 1024;

    explicit MessageRouter(IMApp& app);
    ~MessageRouter();

    // A whole packet of 2040 (stored false) or 2041 (stored true).
    void Received(const QByteArray& packet, bool stored);
    void SMSPacketReceived(qint16 cmd, const QByteArray& params);

    // A new, empty unknown-sender store.
    void ResetUnknownSenders();
    // The entry of that sender, taken out of the store (null when there is none).
    std::shared_ptr<IMUnknownContact> TakeUnknownSender(qint32 id);
    int UnknownSenderCount() const { return m_unknown.Count(); }
    qint64 UnknownBytes() const { return m_unknownBytes; }

private:
    void keep(qint32 senderId, const QByteArray& packet, bool stored);
    void handle(IMPrvContact& contact, const IncomingMessage& m, bool stored);
    void messages(IMPrvContact& contact, const IncomingMessage& m, bool stored);
    void internal(IMPrvContact& contact, const IncomingMessage& m);
    void invitation(IMPrvContact& contact, const IncomingMessage& m, bool video);

    IMApp& m_app;
    platform::Collection2<std::shared_ptr<IMUnknownContact>> m_unknown;
    qint64 m_unknownBytes = 0;
};
