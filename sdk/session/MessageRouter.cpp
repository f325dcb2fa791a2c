/*
 * Routes incoming user-to-user packets. Received parses a packet and looks its sender up among all
 * contacts. It then either parks the packet with keep or passes it to handle, which dispatches by
 * channel to messages, internal, the file transfers or invitation. Each stage runs inside
 * ServerDispatcher::guard, and a flag or pointer set inside the stage decides whether the next
 * stage runs. m_unknownBytes tracks the parked packets: keep adds to it, TakeUnknownSender
 * subtracts from it, and ResetUnknownSenders zeroes it together with the store. SMSPacketReceived
 * is a separate path that creates an SMS contact for a number not yet known.
 */
#include "MessageRouter.h"

#include "platform/Error.h"
#include "sdk/model/AudioVideoStuff.h"
#include "sdk/model/Crc32.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMContacts.h"
#include "sdk/codec/ChannelPayloads.h"
#include "sdk/codec/CommandNumbers.h"
#include "sdk/codec/CommandPacket.h"
#include "sdk/session/IMApp.h"
#include "sdk/session/IMPrvContact.h"
#include "sdk/session/IMSMSContact.h"
#include "sdk/session/ServerDispatcher.h"
#include "sdk/session/SessionFileTransfers.h"
#include "sdk/codec/SmsParams.h"
#include "sdk/codec/UserParams.h"

#include <QDateTime>

namespace {

// Error code of the exception raised when an unknown sender's message cannot be kept.
constexpr int kErrOverflow = 6;
constexpr int kErrOutOfRange = 9;
constexpr qint16 kLogKind = 101;
constexpr quint8 kReceived = 0;
constexpr qint32 kCrcSeed = -1;

// Every bound in keep ends here, so a packet is either stored or reported with the sender and the
// limit that was reached.
[[noreturn]] void dropped(qint32 senderId, const QString& why) {
    throw platform::Error(
        kErrOverflow,
        QStringLiteral("Message from unknown sender ") + QString::number(senderId) + QStringLiteral(" dropped: ") + why,
        QString::fromLatin1(Globals::kLibraryName));
}

}  // namespace

MessageRouter::MessageRouter(IMApp& app) : m_app(app), m_unknown(Globals::CollectionReporter()) {}

MessageRouter::~MessageRouter() = default;

void MessageRouter::ResetUnknownSenders() {
    m_unknown.Clear();
    m_unknownBytes = 0;
}

// Subtracts the sizes of both lists, so m_unknownBytes stays equal to the total size of the
// packets still parked.
std::shared_ptr<IMUnknownContact> MessageRouter::TakeUnknownSender(qint32 id) {
    const QString key = QString::number(id);
    std::shared_ptr<IMUnknownContact> entry = m_unknown.Item(key);
    if (!entry) return nullptr;
    m_unknown.Remove(key);
    for (const QList<QByteArray>* list : {&entry->PendingStore, &entry->Pending})
        for (const QByteArray& packet : *list) m_unknownBytes -= packet.size();
    return entry;
}

void MessageRouter::Received(const QByteArray& packet, bool stored) {
    IncomingMessage m;
    // read becomes true only after parsing succeeds inside the guard, so a failed parse never
    // passes a default IncomingMessage on.
    bool read = false;
    ServerDispatcher::guard(ServerDispatcher::kStepMessageRead, [&] {
        // The command header is skipped, but the whole packet is kept, because keep stores it for
        // dispatching again later.
        m = IncomingMessage::parse(packet.mid(CommandPacket::kHeaderBytes), stored);
        read = true;
        m_app.RaiseDebugMsg(QString::number(m.senderId) + QLatin1Char(' ') + m.channel + QLatin1Char(' ') +
                            QString::number(m.kind));
    });
    if (!read) return;
    std::shared_ptr<IMPrvContact> contact;
    ServerDispatcher::guard(ServerDispatcher::kStepMessageSender, [&] {
        const std::shared_ptr<IMContacts> all = m_app.AllContactsStore();
        if (!all) throw Globals::RuntimeError(Globals::kObjectNotSet);
        // A contact with this ID that is not a private-network contact casts to null and is
        // treated as unknown, so its packet is parked.
        contact = std::dynamic_pointer_cast<IMPrvContact>(all->ItemInterface(m.senderId, IMNetworkTypePrivate));
        if (!contact) keep(m.senderId, packet, stored);
    });
    // Incoming kUnknownChannel messages stop here. handle answers unknown channels with that kind,
    // so two sessions never answer each other's answers.
    if (!contact || m.kind == Channels::kUnknownChannel) return;
    ServerDispatcher::guard(ServerDispatcher::kStepMessageHandle, [&] { handle(*contact, m, stored); });
}

void MessageRouter::keep(qint32 senderId, const QByteArray& packet, bool stored) {
    const QString key = QString::number(senderId);
    std::shared_ptr<IMUnknownContact> entry = m_unknown.Item(key);
    // Checks run in this order: new-sender count, packets of this sender, total bytes. Example:
    // with 64 senders waiting, a 65th sender is dropped, while an existing sender can still add
    // packets until it holds 64 or the total would exceed 1 MiB.
    if (!entry && m_unknown.Count() >= kMaxUnknownSenders)
        dropped(senderId, QString::number(kMaxUnknownSenders) + QStringLiteral(" unknown senders already wait"));
    if (entry && entry->Pending.size() + entry->PendingStore.size() >= kMaxPacketsPerSender)
        dropped(senderId,
                QString::number(kMaxPacketsPerSender) + QStringLiteral(" messages of this sender already wait"));
    if (m_unknownBytes + packet.size() > kMaxUnknownBytes)
        dropped(senderId, QStringLiteral("the messages waiting for unknown senders fill ") +
                              QString::number(kMaxUnknownBytes) + QStringLiteral(" bytes"));
    // The user information is requested only when the entry is created, so once per sender while
    // its packets wait.
    if (!entry) {
        entry = std::make_shared<IMUnknownContact>();
        entry->ID = senderId;
        m_unknown.Add(entry, key);
        m_app.SendCommand(SessionCommands::CmdRequestUserInfo, UserParams::userId(senderId));
    }
    (stored ? entry->PendingStore : entry->Pending).append(packet);
    m_unknownBytes += packet.size();
}

void MessageRouter::handle(IMPrvContact& contact, const IncomingMessage& m, bool stored) {
    const QString& channel = m.channel;
    if (channel == QLatin1String(Channels::kMessages)) {
        messages(contact, m, stored);
    } else if (channel == QLatin1String(Channels::kSdk)) {
        const SdkDataPayload data = SdkDataPayload::parse(m.payload);
        // A message without a sent date is stamped with the current time.
        emit m_app.DataReceived(contact.GetIMC(), data.name, data.data, stored,
                                m.sentDate.value_or(QDateTime::currentDateTime()));
    } else if (channel == QLatin1String(Channels::kInternal)) {
        internal(contact, m);
    } else if (channel == QLatin1String(Channels::kFileTransfer)) {
        m_app.FileTransfers().ChannelMessage(contact, m);
    } else if (channel == QLatin1String(Channels::kVoiceChat) || channel == QLatin1String(Channels::kVideoChat)) {
        if (m.kind == Channels::kInvitation) invitation(contact, m, channel == QLatin1String(Channels::kVideoChat));
    } else {
        // The sender hears that the channel is unknown through a kUnknownChannel message on that
        // same channel.
        m_app.SendMsgVariant(contact.ID(), channel, Channels::kUnknownChannel, QVariant(), false);
    }
}

void MessageRouter::messages(IMPrvContact& contact, const IncomingMessage& m, bool stored) {
    switch (m.kind) {
    case Channels::kText: {
        const TextPayload text = TextPayload::parse(m.payload);
        // Each step on its own: a log record that fails never costs the message
        // or its acknowledgement.
        ServerDispatcher::guard(ServerDispatcher::kStepMessageLog, [&] {
            m_app.SaveToLog(kLogKind, contact.ID(), contact.Username(), QStringLiteral("Message Received"), text.text,
                            kReceived);
        });
        // Only a live message clears the typing state; a stored one says nothing about current
        // typing.
        if (!stored) ServerDispatcher::guard(ServerDispatcher::kStepMessageTyping, [&] { contact.SetTyping(false); });
        ServerDispatcher::guard(ServerDispatcher::kStepMessageEvent, [&] {
            m_app.RaiseMessageReceived(contact.GetIMC(), text.text, stored,
                                       m.sentDate.value_or(QDateTime::currentDateTime()));
        });
        // Thrown only after the log, typing and event steps have run, so the message is still
        // delivered; the acknowledgement is then not sent.
        if (text.tickCut)
            throw platform::Error(kErrOutOfRange, QStringLiteral("Subscript out of range"), QStringLiteral("Nodrix"));
        if (text.tick)
            m_app.SendMsg(contact.ID(), QString::fromLatin1(Channels::kMessages), Channels::kAck,
                          AckPayload::body(*text.tick), false);
        return;
    }
    case Channels::kTyping:
        m_app.SetContactTyping(contact, TypingPayload::parse(m.payload));
        return;
    case Channels::kAck:
        emit m_app.MessageAckReceived(contact.GetIMC());
        return;
    default:
        return;
    }
}

void MessageRouter::internal(IMPrvContact& contact, const IncomingMessage& m) {
    switch (m.kind) {
    case Channels::kAuthorizationAsked:
        emit m_app.AuthorizationRequestReceived(contact.GetIMC());
        return;
    case Channels::kAuthorizationGranted: {
        // Only a contact awaiting authorization becomes granted, so a repeated or unexpected grant
        // changes nothing and raises no event.
        if (contact.Flags() != IMPrvContact::kFlagsAwaiting) return;
        contact.setFlags(IMPrvContact::kFlagsGranted);
        const std::shared_ptr<IMContacts> mine = m_app.MyContactsStore();
        if (!mine) throw Globals::RuntimeError(Globals::kObjectNotSet);
        mine->Add(contact.shared_from_this(), IMNetworkTypePrivate);
        m_app.RaiseStatusChanged(contact.GetIMC());
        return;
    }
    case Channels::kAuthorizationRefused:
        // A refusal likewise applies only to a contact that is still awaiting; any other state is
        // left unchanged.
        if (contact.Flags() == IMPrvContact::kFlagsAwaiting) contact.setFlags(IMPrvContact::kFlagsRefused);
        return;
    default:
        return;
    }
}

void MessageRouter::invitation(IMPrvContact& contact, const IncomingMessage& m, bool video) {
    const ChatInvitationPayload p = ChatInvitationPayload::parse(m.payload);
    // The peer's names arrive in its own order: its participant first.
    const QString own = m_app.LoginName();
    // The URL combines this session's login name, the contact's username and the room; voice and
    // video differ only in the generator and the event.
    const QString url =
        video ? AudioVideoStuff::GenerarVideoChatUrl(m_app, p.second, p.first, own, contact.Username(), p.room)
              : AudioVideoStuff::GenerarVoiceChatUrl(m_app, p.second, p.first, own, contact.Username(), p.room);
    if (video)
        emit m_app.VideoChatRequestReceived(contact.GetIMC(), url);
    else
        emit m_app.VoiceChatRequestReceived(contact.GetIMC(), url);
}

void MessageRouter::SMSPacketReceived(qint16 cmd, const QByteArray& params) {
    // Other command numbers are ignored.
    if (cmd != SessionCommands::CmdSMSReceived) return;
    const SmsParams sms = SmsParams::parse(params);
    const std::shared_ptr<IMContacts> all = m_app.AllContactsStore();
    if (!all) throw Globals::RuntimeError(Globals::kObjectNotSet);
    std::shared_ptr<IMContactInterface> contact =
        all->ItemInterface(Crc32::Compute(sms.phone, kCrcSeed), IMNetworkTypeSMS);
    if (!contact) {
        auto phone = std::make_shared<IMSMSContact>();
        phone->setParent(m_app.weak_from_this().lock());
        // The number is also the display name; set directly, so a "|" in it cannot split it.
        phone->InitNumber(sms.phone);
        all->Add(phone, IMNetworkTypeSMS);
        contact = phone;
    }
    // An SMS is always raised as live, with the arrival time as its date.
    m_app.RaiseMessageReceived(contact->GetIMC(), sms.text, false, QDateTime::currentDateTime());
}
