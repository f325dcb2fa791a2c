// Messages between users as the session receives them (2040, 2041) by channel
// and kind, the store of messages from senders not yet known, and the SMS
// received from phones.
#include "ContactsFakes.h"

#include "sdk/model/Crc32.h"
#include "sdk/codec/ChannelPayloads.h"
#include "sdk/session/IMPrvContact.h"
#include "sdk/codec/LogRecord.h"
#include "sdk/session/MessageRouter.h"
#include "sdk/codec/SmsParams.h"

namespace {

using namespace session_test;
using namespace SessionCommands;

// Alice, id 201, is logged on as the one private contact in the list, and Mensajes is the channel
// that carries texts.
constexpr qint16 kPrv = ContactListParams::kPrivateContact;
constexpr qint32 kAlice = 201;
const QString kMensajes = QString::fromLatin1(Channels::kMessages);

class Messaging : public ContactsFixture {
protected:
    void SetUp() override {
        ContactsFixture::SetUp();
        logOnWithList({{kPrv, kAlice, record(QStringLiteral("alice"), 11)}});
    }

    // The static_cast is unchecked: it assumes Alice is listed and that her interface is an
    // IMPrvContact.
    IMPrvContact& alice() { return *static_cast<IMPrvContact*>(contact(kAlice)->GetInterface().get()); }

    // Builds the params the session is expected to send with the same codec, so comparisons cover
    // the whole parameter block.
    static QByteArray toId(qint32 id, const QString& channel, qint16 kind, const QByteArray& body) {
        OutgoingMessage m;
        m.destinationId = id;
        m.channel = channel;
        m.kind = kind;
        m.body = body;
        return m.buildToId();
    }
};

// A live text clears the typing flag, raises the message, traces "sender channel kind" and answers
// with an ack on the same channel that echoes the text's tick, 1234.
TEST_F(Messaging, TextMessageIsAcknowledgedWithItsTick) {
    alice().SetTyping(true);
    server().deliver(message(kAlice, kMensajes, Channels::kText, TextPayload::body(QStringLiteral("hola"), 1234)));
    EXPECT_EQ(events(), QStringList{QStringLiteral("Message:alice:hola")});
    EXPECT_FALSE(alice().IsItTyping());
    EXPECT_TRUE(debug.contains(QStringLiteral("201 Mensajes 1")));
    EXPECT_EQ(sentParams(CmdSendMsg),
              QList<QByteArray>{toId(kAlice, kMensajes, Channels::kAck, AckPayload::body(1234))});

    // A text that ends the payload: no acknowledgement.
    server().deliver(message(kAlice, kMensajes, Channels::kText, QByteArray::fromHex("0a 686900")));
    EXPECT_EQ(events().last(), QStringLiteral("Message:alice:hi"));
    // The count stays at 1 because the tickless text brought no new ack.
    EXPECT_EQ(sentParams(CmdSendMsg).size(), 1);

    // The acknowledgement arriving back.
    server().deliver(message(kAlice, kMensajes, Channels::kAck, AckPayload::body(1234)));
    EXPECT_EQ(events().last(), QStringLiteral("Ack:alice"));
}

TEST_F(Messaging, WithTheLogOnTheLongestTextIsLoggedRaisedAndAcknowledged) {
    // Logging on again with the REC setting turns on saving to the log, which is what makes
    // CmdSaveToLog appear below.
    logOnWithList({{kPrv, kAlice, record(QStringLiteral("alice"), 11)}}, {{QStringLiteral("REC"), {}}});
    const struct {
        const char* name;
        QString text;
        bool logged;
    } cases[] = {
        // The longest text a message of this session carries, in 2- and 4-byte characters.
        {"2-byte characters", QString(TextPayload::kMaxTextBytes / 2, QChar(0x00e9)), true},
        {"4-byte characters", QStringLiteral("\U0001F600").repeated(TextPayload::kMaxTextBytes / 4), true},
        // A peer's text longer than any record: that record fails and is reported,
        // the message is still raised and acknowledged.
        {"longer than a record", QString(LogRecord::kCapacity, QLatin1Char('x')), false},
    };
    for (const auto& c : cases) {
        // Both lists are cleared per case, so the counts below belong to that case alone.
        timeline.clear();
        server().sent.clear();
        QByteArray body(1, char(Channels::kRawMarker));
        // The body is built by hand: raw marker, UTF-8 text, terminator, then tick 12345 (0x3039)
        // little-endian as 39300000.
        body += c.text.toUtf8() + QByteArray(1, '\0') + QByteArray::fromHex("39300000");
        server().deliver(message(kAlice, kMensajes, Channels::kText, body));
        EXPECT_EQ(events(), QStringList{QStringLiteral("Message:alice:") + c.text}) << c.name;
        EXPECT_EQ(sentParams(CmdSendMsg), QList<QByteArray>{toId(kAlice, kMensajes, Channels::kAck, AckPayload::body(12345))})
            << c.name;
        const QList<QByteArray> records = sentParams(CmdSaveToLog);
        ASSERT_EQ(records.size(), c.logged ? 1 : 0) << c.name;
        if (c.logged) {
            EXPECT_EQ(LogRecord::parse(records[0]).text, c.text) << c.name;
        }
    }
    // Only the case longer than a record reports a failure, under code 75, once.
    EXPECT_EQ(errorLog().count(QStringLiteral("IMApp.Server_PacketReceived(75):")), 1);
}

// A stored text gets ":offline" in the event and passes its sent date through MessageReceived's
// last argument. Unlike the live text above, it leaves the typing flag set.
TEST_F(Messaging, StoredMessageCarriesItsDateAndLeavesTheTypingFlag) {
    const QDateTime sent(QDate(2001, 2, 3), QTime(12, 0));
    QDateTime received;
    QObject::connect(
        app.get(), &IMApp::MessageReceived,
        [&](const std::shared_ptr<IMContact>&, const QString&, bool, const QDateTime& d) { received = d; });
    alice().SetTyping(true);
    server().deliver(message(kAlice, kMensajes, Channels::kText, TextPayload::body(QStringLiteral("later"), 7), sent));
    EXPECT_EQ(events(), QStringList{QStringLiteral("Message:alice:later:offline")});
    EXPECT_EQ(received, sent);
    EXPECT_TRUE(alice().IsItTyping());
}

// Five notices raise three events, because repeats are dropped. The contact starts not typing, so
// the first true counts as a change.
TEST_F(Messaging, TypingNoticesRaiseOnlyChanges) {
    for (const bool typing : {true, true, false, false, true})
        server().deliver(message(kAlice, kMensajes, Channels::kTyping, TypingPayload::body(typing)));
    EXPECT_EQ(events(), (QStringList{QStringLiteral("Typing:alice:1"), QStringLiteral("Typing:alice:0"),
                                     QStringLiteral("Typing:alice:1")}));
}

// Data on the SDK channel is raised whatever its kind, here kSdkKind and 9. The body wraps the
// encoded value as a byte-array value body (kind 24), and the dated copy is marked offline.
TEST_F(Messaging, DataOnTheSdkChannelWhateverTheKind) {
    const QString sdk = QString::fromLatin1(Channels::kSdk);
    const QByteArray body = Channels::valueBody(SdkDataPayload::value(QStringLiteral("score"), QVariant(42)));
    server().deliver(message(kAlice, sdk, Channels::kSdkKind, body));
    server().deliver(message(kAlice, sdk, 9, body, QDateTime(QDate(2001, 2, 3), QTime(0, 0))));
    EXPECT_EQ(events(),
              (QStringList{QStringLiteral("Data:alice:score=42"), QStringLiteral("Data:alice:score=42:offline")}));
}

// Both refusals are logged under code 73 and neither raises an event. The reported size includes
// the name and kind: kMaxPayloadBytes + 3 = 10504.
TEST_F(Messaging, SdkDataOfOtherKindsOrTooLargeIsReportedNotRaised) {
    const QString sdk = QString::fromLatin1(Channels::kSdk);
    server().deliver(message(kAlice, sdk, 1, QByteArray::fromHex("24 6e00 09 00000000")));
    const QByteArray large = QByteArray::fromHex("24 6e00 24") + QByteArray(SdkDataPayload::kMaxPayloadBytes, 'x');
    server().deliver(message(kAlice, sdk, 1, large));
    EXPECT_TRUE(events().isEmpty());
    EXPECT_EQ(errorLog().count(QStringLiteral("IMApp.Server_PacketReceived(73):Data value of kind 9 refused")), 1);
    EXPECT_EQ(errorLog().count(QStringLiteral("IMApp.Server_PacketReceived(73):Data value of 10504 bytes refused")), 1);
}

// A channel the session does not know gets one answer of kind -10 with a single zero byte on the
// same channel. Answers of kind -10 are themselves never answered, so two sessions cannot keep
// answering each other.
TEST_F(Messaging, UnknownChannelsAreAnsweredOnceWithKindMinusTen) {
    server().deliver(message(kAlice, QStringLiteral("Games"), 5, QByteArray::fromHex("0a 01")));
    EXPECT_EQ(sentParams(CmdSendMsg),
              QList<QByteArray>{toId(kAlice, QStringLiteral("Games"), Channels::kUnknownChannel, QByteArray(1, '\0'))});
    // An answer of kind -10 is never answered, on any channel.
    for (const QString& channel : {QStringLiteral("Games"), kMensajes, QString::fromLatin1(Channels::kSdk)})
        server().deliver(message(kAlice, channel, Channels::kUnknownChannel, QByteArray(1, '\0')));
    // Known channels with kinds they do not use: nothing either.
    server().deliver(message(kAlice, kMensajes, 7, QByteArray(1, '\0')));
    server().deliver(message(kAlice, QString::fromLatin1(Channels::kVoiceChat), 2, QByteArray(1, '\0')));
    server().deliver(message(kAlice, QString::fromLatin1(Channels::kFileTransfer), 1, QByteArray(1, '\0')));
    // Only the first delivery's answer was sent; the unused kinds on known channels are dropped
    // silently.
    EXPECT_EQ(sentParams(CmdSendMsg).size(), 1);
    EXPECT_TRUE(events().isEmpty());
}

// Voice and video invitations each raise an event carrying a page address: ac.html for voice and
// vc.html for video. In it, mid is the payload's second name, hid the first, r the room and SN the
// application id set just above.
TEST_F(Messaging, ChatInvitationsGiveThePageWithTheNamesExchanged) {
    app->setApplicationId(QStringLiteral("APP"));
    const QByteArray body =
        ChatInvitationPayload::body(QStringLiteral("Alice12"), QStringLiteral("Bob7"), QStringLiteral("Alice12_Bob7"));
    server().deliver(message(kAlice, QString::fromLatin1(Channels::kVoiceChat), Channels::kInvitation, body));
    server().deliver(message(kAlice, QString::fromLatin1(Channels::kVideoChat), Channels::kInvitation, body));
    EXPECT_EQ(
        events(),
        (QStringList{
            QStringLiteral("VoiceChat:alice:localhost/vc/ac.html?mid=Bob7&hid=Alice12&r=Alice12_Bob7&SN=APP&lang=1"),
            QStringLiteral("VideoChat:alice:localhost/vc/vc.html?mid=Bob7&hid=Alice12&r=Alice12_Bob7&SN=APP&lang=1")}));
}

// On the internal channel an asking message raises AuthorizationRequest and leaves the flags
// alone. A grant turns flags 12 into 11 and raises StatusChanged, and a refusal turns 12 into 13.
// Any other flags, or any other kind, change nothing and raise nothing.
TEST_F(Messaging, AuthorizationMessagesMoveTheRelationFlags) {
    const QString internal = QString::fromLatin1(Channels::kInternal);
    const struct {
        const char* name;
        qint16 kind, before, after;
        QStringList events;
    } cases[] = {
        {"asked", Channels::kAuthorizationAsked, 11, 11, {QStringLiteral("AuthorizationRequest:alice")}},
        {"granted while awaiting", Channels::kAuthorizationGranted, 12, 11, {QStringLiteral("StatusChanged:alice")}},
        {"granted otherwise", Channels::kAuthorizationGranted, 22, 22, {}},
        {"refused while awaiting", Channels::kAuthorizationRefused, 12, 13, {}},
        {"refused otherwise", Channels::kAuthorizationRefused, 21, 21, {}},
        {"another kind", 9, 12, 12, {}},
    };
    for (const auto& c : cases) {
        // Flags are set directly and the timeline is cleared before each case, so every row starts
        // from its own state.
        alice().setFlags(c.before);
        timeline.clear();
        server().deliver(message(kAlice, internal, c.kind, QByteArray(1, '\0')));
        EXPECT_EQ(alice().Flags(), c.after) << c.name;
        EXPECT_EQ(events(), c.events) << c.name;
    }
}

// Zoe is listed with an unknown status. The grant makes her online without adding a contact, so
// the count stays at Alice plus Zoe.
TEST_F(Messaging, GrantedAuthorizationShowsTheStatusOfAContactAwaitingIt) {
    listItems(10, {{kPrv, 301, record(QStringLiteral("zoe"), 12, 1)}});
    ASSERT_TRUE(inMyContacts(QStringLiteral("zoe")));
    EXPECT_EQ(contact(301)->Status(), IMContactStatusUnknown);
    server().deliver(message(301, QString::fromLatin1(Channels::kInternal), Channels::kAuthorizationGranted,
                             Channels::valueBody(QVariant())));
    EXPECT_EQ(contact(301)->Status(), IMContactStatusOnline);
    EXPECT_EQ(app->MyContacts()->Count(), 2);
}

// Messages from sender 301, who is not known, are held without events, and a single information
// request goes out for all three.
TEST_F(Messaging, MessagesOfAnUnknownSenderWaitForHisInformationStoredOnesFirst) {
    const QDateTime sent(QDate(2001, 2, 3), QTime(0, 0));
    server().deliver(message(301, kMensajes, Channels::kText, TextPayload::body(QStringLiteral("one"), 1)));
    server().deliver(message(301, kMensajes, Channels::kText, TextPayload::body(QStringLiteral("stored"), 2), sent));
    server().deliver(message(301, kMensajes, Channels::kText, TextPayload::body(QStringLiteral("two"), 3)));
    EXPECT_TRUE(events().isEmpty());
    EXPECT_EQ(sentParams(CmdRequestUserInfo), QList<QByteArray>{UserParams::userId(301)});

    // Once the information arrives, the stored message comes first, then the live ones in arrival
    // order.
    userInfo(301, QStringLiteral("zoe"));
    EXPECT_EQ(events(), (QStringList{QStringLiteral("Message:zoe:stored:offline"), QStringLiteral("Message:zoe:one"),
                                     QStringLiteral("Message:zoe:two")}));
    // The live messages were acknowledged, the contact is known, not listed.
    EXPECT_EQ(sentParams(CmdSendMsg).size(), 3);
    EXPECT_TRUE(contact(301));
    EXPECT_FALSE(inMyContacts(QStringLiteral("zoe")));
    // Delivering the held messages empties the store, and both its sender count and its byte count
    // return to 0.
    EXPECT_EQ(app->Messages().UnknownSenderCount(), 0);
    EXPECT_EQ(app->Messages().UnknownBytes(), 0);

    // The same information again delivers nothing more.
    userInfo(301, QStringLiteral("zoe"));
    EXPECT_EQ(events().size(), 3);
}

// Information that answers an AddContact also releases the held message, and the addition itself
// is sent only once.
TEST_F(Messaging, WaitingMessagesAreDeliveredAlsoWhenTheInformationAnswersAnAddition) {
    server().deliver(message(301, kMensajes, Channels::kText, TextPayload::body(QStringLiteral("hi"), 1)));
    app->AddContact(QStringLiteral("zoe"), IMNetworkTypePrivate, QStringLiteral("Friends"));
    userInfo(301, QStringLiteral("zoe"));
    EXPECT_EQ(events(), QStringList{QStringLiteral("Message:zoe:hi")});
    EXPECT_EQ(sentParams(CmdAddObject).size(), 1);
}

TEST_F(Messaging, TheUnknownSenderStoreIsBoundedAndReportsWhatItDrops) {
    const QByteArray text = TextPayload::body(QStringLiteral("x"), 1);
    // kMaxPacketsPerSender + 1 messages from one sender: the last one is dropped and logged under
    // code 72, and the log names the bound, 64.
    for (int i = 0; i <= MessageRouter::kMaxPacketsPerSender; ++i) server().deliver(message(301, kMensajes, 1, text));
    EXPECT_EQ(errorLog().count(QStringLiteral(
                  "(72):Message from unknown sender 301 dropped: 64 messages of this sender already wait")),
              1);
    // Sender 301 already waits, so of senders 400 to 463 only 463, the 65th sender, is dropped.
    // That leaves 64 waiting senders, each with one information request.
    for (qint32 sender = 400; sender < 400 + MessageRouter::kMaxUnknownSenders; ++sender)
        server().deliver(message(sender, kMensajes, 1, text));
    EXPECT_EQ(app->Messages().UnknownSenderCount(), MessageRouter::kMaxUnknownSenders);
    EXPECT_EQ(errorLog().count(
                  QStringLiteral("(72):Message from unknown sender 463 dropped: 64 unknown senders already wait")),
              1);
    EXPECT_EQ(sentParams(CmdRequestUserInfo).size(), MessageRouter::kMaxUnknownSenders);

    // The bytes bound: a few large messages of one new sender fill it.
    userInfo(301, QStringLiteral("zoe"));
    for (qint32 sender = 400; sender < 400 + MessageRouter::kMaxUnknownSenders; ++sender)
        userInfo(sender, QStringLiteral("u") + QString::number(sender));
    ASSERT_EQ(app->Messages().UnknownSenderCount(), 0);
    const QByteArray big = TextPayload::body(QString(10000, QLatin1Char('b')), 1);
    const qint64 size = message(500, kMensajes, 1, big).size();
    // Fifty messages per sender stay under the per-sender bound while the total grows. The loop
    // stops when one more message of this size would pass kMaxUnknownBytes, which assumes each
    // held message counts its whole packet size.
    for (int i = 0; app->Messages().UnknownBytes() + size <= MessageRouter::kMaxUnknownBytes; ++i)
        server().deliver(message(500 + i / 50, kMensajes, 1, big));
    // The next message of a new sender, 599, is dropped by the byte bound, and the log reports
    // that bound as 1048576 bytes.
    server().deliver(message(599, kMensajes, 1, big));
    EXPECT_EQ(errorLog().count(QStringLiteral("Message from unknown sender 599 dropped: the messages waiting for "
                                              "unknown senders fill 1048576 bytes")),
              1);
    EXPECT_LE(app->Messages().UnknownBytes(), MessageRouter::kMaxUnknownBytes);
}

// Disconnecting discards the held messages along with both counters.
TEST_F(Messaging, ADisconnectDropsTheWaitingMessages) {
    server().deliver(message(301, kMensajes, 1, TextPayload::body(QStringLiteral("x"), 1)));
    EXPECT_EQ(app->Messages().UnknownSenderCount(), 1);
    app->Disconnect();
    EXPECT_EQ(app->Messages().UnknownSenderCount(), 0);
    EXPECT_EQ(app->Messages().UnknownBytes(), 0);
}

// A number's first SMS creates a contact of the SMS network, keyed by the Crc32 of the number with
// seed -1 and named by the number. The second SMS reuses it, and the contact is known but not
// listed, so there are Alice and the phone.
TEST_F(Messaging, SmsFromAPhoneMakesOneContactPerNumber) {
    SmsParams sms;
    sms.phone = QStringLiteral("555");
    sms.text = QStringLiteral("hola");
    server().deliver(packet(CmdSMSReceived, sms.build()));
    sms.text = QStringLiteral("again");
    server().deliver(packet(CmdSMSReceived, sms.build()));
    EXPECT_EQ(events(), (QStringList{QStringLiteral("Message:555:hola"), QStringLiteral("Message:555:again")}));
    const std::shared_ptr<IMContact> phone = contact(Crc32::Compute(QStringLiteral("555"), -1), IMNetworkTypeSMS);
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->DisplayName(), QStringLiteral("555"));
    EXPECT_EQ(app->AllContacts()->Count(), 2);
    EXPECT_FALSE(inMyContacts(QStringLiteral("555"), IMNetworkTypeSMS));

    // A number holding the separator stays one number.
    sms.phone = QStringLiteral("55|5");
    server().deliver(packet(CmdSMSReceived, sms.build()));
    EXPECT_EQ(contact(QStringLiteral("55|5"), IMNetworkTypeSMS)->DisplayName(), QStringLiteral("55|5"));

    // The four SMS information commands raise nothing and add no contact, so the count stays at
    // Alice, 555 and 55|5.
    timeline.clear();
    for (const qint16 ignored : {CmdSmsInfo2230, CmdSmsInfo2231, CmdSmsInfo2301, CmdSmsInfo2302})
        server().deliver(packet(ignored, sms.build()));
    EXPECT_TRUE(events().isEmpty());
    EXPECT_EQ(app->AllContacts()->Count(), 3);
}

TEST_F(Messaging, APacketCutShortIsReportedAndTheNextOneWorks) {
    // Sender 201 and a channel with nothing after it: the read fails and is logged under code 71,
    // and the next packets are still handled.
    server().deliver(packet(CmdMsgReceived, QByteArray::fromHex("c9000000 4d00")));
    server().deliver(message(kAlice, kMensajes, Channels::kText, QByteArray::fromHex("0a 686900 0102")));
    server().deliver(message(kAlice, kMensajes, Channels::kText, TextPayload::body(QStringLiteral("ok"), 1)));
    EXPECT_EQ(errorLog().count(QStringLiteral("IMApp.Server_PacketReceived(71):")), 1);
    // The text with a cut tick is still raised; only the acknowledgement fails.
    EXPECT_EQ(events(), (QStringList{QStringLiteral("Message:alice:hi"), QStringLiteral("Message:alice:ok")}));
    EXPECT_EQ(errorLog().count(QStringLiteral("IMApp.Server_PacketReceived(73):Subscript out of range")), 1);
}

}  // namespace
