#pragma once
// The channels of the messages between users and the payload of each kind.
// A raw body begins with the marker byte 10; a value body is one serialised
// value (packet buffer encoding). The receiver skips the first byte of the body,
// so it reads what follows the marker, or a value's content after its kind byte.
//   "Mensajes" 1   text:         raw [text][sender's tick count, 32-bit]
//   "Mensajes" 100 typing:       value, 16-bit 1 (typing) or 0
//   "Mensajes" 200 acknowledged: raw [the text's tick count, 32-bit]
//   "SDK" (any kind) data:       value, a byte array of [name][one serialised value]
//   "Internal" 1 / 2 / 3:        authorization asked (the empty text) / granted
//                                (the empty value) / refused
//   "VoiceChatP", "VideoChatP" 1: raw [own participant][peer participant][room]
//   any channel -10:             "channel unknown here", the empty value
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <optional>

namespace Channels {

inline constexpr char kMessages[] = "Mensajes";
inline constexpr char kSdk[] = "SDK";
inline constexpr char kInternal[] = "Internal";
inline constexpr char kFileTransfer[] = "SecureFileTransfer";
inline constexpr char kVoiceChat[] = "VoiceChatP";
inline constexpr char kVideoChat[] = "VideoChatP";

inline constexpr qint16 kText = 1;
inline constexpr qint16 kTyping = 100;
inline constexpr qint16 kAck = 200;
inline constexpr qint16 kAuthorizationAsked = 1;
inline constexpr qint16 kAuthorizationGranted = 2;
inline constexpr qint16 kAuthorizationRefused = 3;
inline constexpr qint16 kInvitation = 1;
inline constexpr qint16 kUnknownChannel = -10;
inline constexpr qint16 kSdkKind = 1;

inline constexpr quint8 kRawMarker = 10;
// The buffer of the payloads the contacts build (text, data, invitations).
inline constexpr int kPayloadCapacity = 10501;

// One serialised value (the body of a value message).
QByteArray valueBody(const QVariant& value);

}  // namespace Channels

struct TextPayload {
    // The longest text, in UTF-8 bytes, that fits the payload beside the marker,
    // the text's zero byte and the tick count.
    static constexpr int kMaxTextBytes = Channels::kPayloadCapacity - 6;

    QString text;
    std::optional<qint32> tick;  // absent when fewer than two bytes follow the text
    bool tickCut = false;        // two or three bytes follow the text: a tick cut short

    static QByteArray body(const QString& text, qint32 tick);
    // Throws only when the text itself is missing.
    static TextPayload parse(const QByteArray& payload);
};

namespace AckPayload {
QByteArray body(qint32 tick);
qint32 parse(const QByteArray& payload);
}  // namespace AckPayload

namespace TypingPayload {
QByteArray body(bool typing);
bool parse(const QByteArray& payload);
}  // namespace TypingPayload

struct SdkDataPayload {
    // What a received value may be at most: the sender's whole buffer.
    static constexpr int kMaxPayloadBytes = Channels::kPayloadCapacity;

    QString name;
    QVariant data;

    // [name][data serialised]: the byte array that is sent as the message's value.
    // Throws platform::Error when it does not fit kPayloadCapacity bytes.
    static QByteArray value(const QString& name, const QVariant& data);
    // Accepts only the plain kinds of the packet buffer encoding (empty, 16- and
    // 32-bit numbers, double, date, text, Boolean, byte, byte array) and at most
    // kMaxPayloadBytes; anything else fails with a platform::Error that says why.
    static SdkDataPayload parse(const QByteArray& payload);
};

struct ChatInvitationPayload {
    QString first;   // the inviter's participant name
    QString second;  // the invited peer's participant name
    QString room;

    static QByteArray body(const QString& mid, const QString& hid, const QString& room);
    static ChatInvitationPayload parse(const QByteArray& payload);
};
