// Messages between SDK sessions through the server program over loopback, the
// fast clock running in both processes.
#include "SessionPeers.h"
#include "StoreProbe.h"

#include "sdk/model/cInternalObject.h"
#include "sdk/codec/CommandNumbers.h"
#include "sdk/codec/CommandPacket.h"
#include "sdk/codec/MessageParams.h"
#include "sdk/codec/ChannelPayloads.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace session_peers;

namespace {

// Each of alice and bob is given the other as a contact, so alice.contact("bob") has a contact to
// return.
const QStringList kAliceListsBob{QStringLiteral("--contact"), QStringLiteral("alice:bob"), QStringLiteral("--contact"),
                                 QStringLiteral("bob:alice")};

}  // namespace

TEST(MessagingEndToEnd, TextTypingDataAndInvitationsReachTheOtherUser) {
    // Each test runs its own server on its own loopback address.
    Rig rig(QStringLiteral("127.0.0.150"), kAliceListsBob);
    ASSERT_TRUE(rig.started) << rig.server.diagnostics().toStdString();
    Peer alice(rig.server), bob(rig.server);
    ASSERT_TRUE(alice.logOn(QStringLiteral("alice")));
    ASSERT_TRUE(bob.logOn(QStringLiteral("bob")));
    const auto toBob = alice.contact(QStringLiteral("bob"));

    toBob->SendIsTyping(true);
    // saw() waits for a line in the peer's event list, and dump() shows all events when it fails.
    ASSERT_TRUE(bob.saw(QStringLiteral("IsTypingReceived alice 1"))) << bob.dump().toStdString();
    // Non-ASCII text and the "|" character must arrive unchanged.
    toBob->SendMessage(QStringLiteral("héllo | there"));
    ASSERT_TRUE(bob.saw(QStringLiteral("MessageReceived alice héllo | there"))) << bob.dump().toStdString();
    // bob's client acknowledged it, through the server.
    EXPECT_TRUE(alice.saw(QStringLiteral("MessageAckReceived bob"))) << alice.dump().toStdString();

    toBob->SendData(QStringLiteral("score"), 42);
    EXPECT_TRUE(bob.saw(QStringLiteral("DataReceived alice score=42"))) << bob.dump().toStdString();
    // By user name, as the internal object sends it.
    alice.app->InternalObject()->SendDataInternal(QStringLiteral("BOB"), QStringLiteral("named"), QStringLiteral("v"));
    EXPECT_TRUE(bob.saw(QStringLiteral("DataReceived alice named=v"))) << bob.dump().toStdString();

    // Each call returns a page address for alice. bob receives his own address, which must name
    // the same room.
    const QString voice = toBob->VoiceChat();
    const QString video = toBob->VideoChat();
    ASSERT_FALSE(voice.isEmpty());
    // bob's page addresses name the same rooms as alice's.
    const auto room = [](const QString& link) { return link.mid(link.indexOf(QStringLiteral("&r="))).section(QLatin1Char('&'), 1, 1); };
    // The video request is sent after the voice one. Once the video request has arrived, the voice
    // request is read without a further wait.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return bob.events.filter(QStringLiteral("VideoChatRequestReceived alice")).size() == 1; }, kEventWaitMs))
        << bob.dump().toStdString();
    const QStringList voiceIn = bob.events.filter(QStringLiteral("VoiceChatRequestReceived alice "));
    const QStringList videoIn = bob.events.filter(QStringLiteral("VideoChatRequestReceived alice "));
    ASSERT_EQ(voiceIn.size(), 1);
    EXPECT_TRUE(voiceIn[0].contains(QStringLiteral("/vc/ac.html?"))) << voiceIn[0].toStdString();
    EXPECT_TRUE(videoIn[0].contains(QStringLiteral("/vc/vc.html?"))) << videoIn[0].toStdString();
    EXPECT_EQ(room(voiceIn[0]), room(voice));
    EXPECT_EQ(room(videoIn[0]), room(video));

    // A channel bob's client does not know is answered with kind -10, which alice drops.
    alice.app->SendMsgVariant(toBob->ID(), QStringLiteral("Unheard"), 5, QVariant(), false);
    // The debug line names the contact id, the channel and the kind -10 that alice received.
    EXPECT_TRUE(alice.sawDebug(QString::number(toBob->ID()) + QStringLiteral(" Unheard -10"))) << alice.dump().toStdString();
}

TEST(MessagingEndToEnd, LongMultiByteTextsArriveWholeAndAreLoggedOnBothSides) {
    // The "*:REC=1" setting is added for every user here, and the test then expects a conversation
    // log for each user.
    Rig rig(QStringLiteral("127.0.0.155"), kAliceListsBob + QStringList{QStringLiteral("--setting"), QStringLiteral("*:REC=1")});
    ASSERT_TRUE(rig.started) << rig.server.diagnostics().toStdString();
    Peer alice(rig.server), bob(rig.server);
    ASSERT_TRUE(alice.logOn(QStringLiteral("alice")));
    ASSERT_TRUE(bob.logOn(QStringLiteral("bob")));
    const auto toBob = alice.contact(QStringLiteral("bob"));
    // The cut is counted in UTF-8 bytes and never splits a character. 5247 two-byte characters
    // make 10494 bytes, while 5248 would make 10496. 1 + 2623 × 4 makes 10493 bytes, while one
    // more four-byte character would make 10497. So 10000 ASCII characters fit whole.
    const struct {
        const char* name;
        QString text;  // what alice writes
        QString sent;  // what fits the message: the longest start in whole characters
    } cases[] = {
        {"10,000 ASCII characters", QString(10000, QLatin1Char('m')), QString(10000, QLatin1Char('m'))},
        {"2-byte characters", QString(6000, QChar(0x00e9)), QString(5247, QChar(0x00e9))},
        {"4-byte characters after an ASCII one", QStringLiteral("a") + QStringLiteral("\U0001F600").repeated(3000),
         QStringLiteral("a") + QStringLiteral("\U0001F600").repeated(2623)},
    };
    // Counts the messages sent so far. Each one must raise the number of acknowledgements from bob
    // by exactly one before the next is sent.
    int acknowledged = 0;
    for (const auto& c : cases) {
        toBob->SendMessage(c.text);
        ASSERT_TRUE(bob.saw(QStringLiteral("MessageReceived alice ") + c.sent)) << c.name << "\n" << bob.dump().left(2000).toStdString();
        ++acknowledged;
        EXPECT_TRUE(testing_support::waitUntil(
            [&] { return alice.events.filter(QStringLiteral("MessageAckReceived bob")).size() == acknowledged; },
            kEventWaitMs))
            << c.name;
    }
    // Both conversation logs hold every text whole, as it was sent.
    const auto logOf = [&](qint32 id) {
        // Each user's log is logs/<user id>.log in the server's data folder. A file that cannot be
        // opened reads as empty, so the wait keeps polling.
        QFile file(rig.server.dataFolder() + QStringLiteral("/logs/") + QString::number(id) + QStringLiteral(".log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(testing_support::waitUntil(
            [&] {
                // alice's line reads "Message Sent" and ends in 1, and bob's reads "Message
                // Received" and ends in 0. Each holds the whole text that was sent.
                return logOf(alice.app->UserId()).contains(QStringLiteral("\tMessage Sent\t") + c.sent + QStringLiteral("\t1")) &&
                       logOf(bob.app->UserId()).contains(QStringLiteral("\tMessage Received\t") + c.sent + QStringLiteral("\t0"));
            },
            kEventWaitMs))
            << c.name;
    }
}

TEST(MessagingEndToEnd, AStoredMessageWaitsForTheNextLoginAndSurvivesARestart) {
    Rig rig(QStringLiteral("127.0.0.151"), kAliceListsBob);
    ASSERT_TRUE(rig.started) << rig.server.diagnostics().toStdString();
    {
        Peer alice(rig.server);
        ASSERT_TRUE(alice.logOn(QStringLiteral("alice")));
        const auto toBob = alice.contact(QStringLiteral("bob"));
        toBob->SendMessage(QStringLiteral("while you were out"));      // kept
        toBob->SendData(QStringLiteral("live"), 1, false);             // dropped: not stored
        toBob->SendData(QStringLiteral("kept"), QStringLiteral("x"), true);
        // Both kept ones are stored before the server stops.
        EXPECT_TRUE(testing_support::waitUntil(
            [&] { return testing_support::storedMessagesFor(rig.server.dataFolder(), 1002) >= 2; }, kEventWaitMs));
    }
    // The restart comes after alice's peer is gone, so the kept items must be read back from the
    // data folder.
    ASSERT_TRUE(rig.restart()) << rig.server.diagnostics().toStdString();
    Peer bob(rig.server);
    ASSERT_TRUE(bob.logOn(QStringLiteral("bob")));
    // Kept items arrive at logon marked "offline".
    ASSERT_TRUE(bob.saw(QStringLiteral("DataReceived alice kept=x offline"))) << bob.dump().toStdString();
    const int text = int(bob.events.indexOf(QStringLiteral("MessageReceived alice while you were out offline")));
    EXPECT_GE(text, 0) << bob.dump().toStdString();
    // The item sent without storing while bob was away never shows up.
    EXPECT_FALSE(bob.events.filter(QStringLiteral("live")).size()) << bob.dump().toStdString();
    // Delivered once: the next logon brings nothing.
    EXPECT_EQ(testing_support::storedMessagesFor(rig.server.dataFolder(), 1002), 0);
    bob.app->Disconnect();
    // A new peer logs bob on again. In the 2000 ms that follow, no stored message or data may
    // arrive.
    Peer again(rig.server);
    ASSERT_TRUE(again.logOn(QStringLiteral("bob")));
    testing_support::runFor(2000);
    EXPECT_TRUE(again.events.filter(QStringLiteral("MessageReceived")).isEmpty()) << again.dump().toStdString();
    EXPECT_TRUE(again.events.filter(QStringLiteral("DataReceived")).isEmpty()) << again.dump().toStdString();
}

TEST(MessagingEndToEnd, MessagesFromAnUnknownSenderComeAfterItsInformationStoredOnesFirst) {
    // No contact options are given, so bob does not list carol and she is an unknown sender to
    // him.
    Rig rig(QStringLiteral("127.0.0.152"));
    ASSERT_TRUE(rig.started) << rig.server.diagnostics().toStdString();
    Peer carol(rig.server);
    ASSERT_TRUE(carol.logOn(QStringLiteral("carol")));
    // carol writes to bob by name while he is away, then once more when he is on.
    carol.app->SendMsgVariantByName(QStringLiteral("bob"), QLatin1String(Channels::kSdk), Channels::kSdkKind,
                                    SdkDataPayload::value(QStringLiteral("first"), 1), true);
    // Waits until the first item is stored, so that bob's logon below finds it waiting.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return testing_support::storedMessagesFor(rig.server.dataFolder(), 1002) > 0; }, kEventWaitMs));
    Peer bob(rig.server);
    ASSERT_TRUE(bob.logOn(QStringLiteral("bob")));
    // This one is sent while bob is on and is not stored, so it goes straight to him.
    carol.app->SendMsgVariantByName(QStringLiteral("bob"), QLatin1String(Channels::kSdk), Channels::kSdkKind,
                                    SdkDataPayload::value(QStringLiteral("second"), 2), false);
    ASSERT_TRUE(bob.saw(QStringLiteral("DataReceived carol second=2"))) << bob.dump().toStdString();
    // The stored item, marked offline, must come before the live one.
    EXPECT_EQ(bob.events.filter(QStringLiteral("DataReceived")),
              (QStringList{QStringLiteral("DataReceived carol first=1 offline"), QStringLiteral("DataReceived carol second=2")}));
}

TEST(MessagingEndToEnd, ASenderCannotPassAsAnotherUser) {
    Rig rig(QStringLiteral("127.0.0.153"), kAliceListsBob);
    ASSERT_TRUE(rig.started) << rig.server.diagnostics().toStdString();
    Peer alice(rig.server), bob(rig.server);
    ASSERT_TRUE(alice.logOn(QStringLiteral("alice")));
    ASSERT_TRUE(bob.logOn(QStringLiteral("bob")));
    // A packet with carol's user id in its header is dropped; bob hears nothing of it.
    QByteArray params = OutgoingMessage{bob.app->UserId(), {}, QLatin1String(Channels::kMessages), Channels::kText,
                                        TextPayload::body(QStringLiteral("forged"), 1)}.buildToId();
    // The header carries user id 1003 rather than alice's own id, while the params address bob.
    QByteArray packet = CommandPacket::build(1003, SessionCommands::CmdSendMsg, params);
    // The packet goes out on alice's own server connection, not through the contact's send
    // methods.
    alice.app->GetServer().SendPacket(packet);
    // Waiting for this later real message gives the forged one time to arrive, had it been passed
    // on.
    alice.contact(QStringLiteral("bob"))->SendMessage(QStringLiteral("real"));
    ASSERT_TRUE(bob.saw(QStringLiteral("MessageReceived alice real"))) << bob.dump().toStdString();
    EXPECT_TRUE(bob.events.filter(QStringLiteral("forged")).isEmpty()) << bob.dump().toStdString();
    // The server's output names the id it found in the header and says the packet was dropped.
    EXPECT_TRUE(rig.server.waitForOutput(QStringLiteral("carries user id 1003; dropped")));
}

TEST(MessagingEndToEnd, TheTestPhoneAnswersAnSms) {
    Rig rig(QStringLiteral("127.0.0.154"));
    ASSERT_TRUE(rig.started) << rig.server.diagnostics().toStdString();
    Peer alice(rig.server);
    ASSERT_TRUE(alice.logOn(QStringLiteral("alice")));
    // An SMS contact for a number. The test phone answers from that number with the same text.
    alice.app->AddContact(QStringLiteral("5550100"), IMNetworkTypeSMS);
    alice.app->AllContacts()->Item(QStringLiteral("5550100"), IMNetworkTypeSMS)->SendMessage(QStringLiteral("ping"));
    EXPECT_TRUE(alice.saw(QStringLiteral("MessageReceived 5550100 ping"))) << alice.dump().toStdString();
}

TEST(MessagingEndToEnd, ARawCommandComesBackAsTheRegisteredInternalCommand) {
    // Numbers neither the server nor the session knows.
    constexpr qint16 kRaw = 1517;
    constexpr qint16 kUnregisteredRaw = 1518;
    // Echoes come back with the command number raised by kEchoOffset, so 1517 becomes 2517 and
    // 1518 becomes 2518.
    constexpr qint16 kEchoOffset = 1000;
    // With --echo-unknown, the server sends back commands it does not handle, under the raised
    // number.
    Rig rig(QStringLiteral("127.0.0.220"), {QStringLiteral("--echo-unknown")});
    ASSERT_TRUE(rig.started) << rig.server.diagnostics().toStdString();
    Peer alice(rig.server);
    ASSERT_TRUE(alice.logOn(QStringLiteral("alice")));
    // Only 2517 gets a handler, so the echo of 1518, which is 2518, has none.
    alice.app->InternalObject()->RegisterCommandHandler(kRaw + kEchoOffset);

    // The params hold a zero byte and 0xFF, so they are compared as hex.
    const QByteArray params("\x00\x01raw\xff", 6);
    // The unregistered echo is sent first: it arrives first, and raises nothing.
    alice.app->InternalObject()->SendCommand(kUnregisteredRaw, QByteArray("other"));
    alice.app->InternalObject()->SendCommand(kRaw, params);
    ASSERT_TRUE(alice.saw(QStringLiteral("InternalCommandReceived ") + QString::number(kRaw + kEchoOffset) +
                          QLatin1Char(' ') + QString::fromLatin1(params.toHex())))
        << alice.dump().toStdString();
    // Exactly one event is expected, since the 2518 echo raised nothing.
    EXPECT_EQ(alice.events.filter(QStringLiteral("InternalCommandReceived")).size(), 1) << alice.dump().toStdString();
    // The server still logs the unregistered command as echoed under 2518.
    EXPECT_TRUE(rig.server.waitForOutput(QStringLiteral("command ") + QString::number(kUnregisteredRaw) +
                                         QStringLiteral(" not handled; echoed as ") +
                                         QString::number(kUnregisteredRaw + kEchoOffset)));
}
