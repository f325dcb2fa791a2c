// Groups and their waiting contacts, the views of groups, the chat page names
// and addresses, and the application's internal object.
#include "ContactsFakes.h"
#include "PublicContactFakes.h"

#include "sdk/gateway/IMIntegrationManager.h"
#include "sdk/model/AudioVideoStuff.h"
#include "sdk/model/cInternalObject.h"
#include "sdk/codec/ChannelPayloads.h"
#include "sdk/codec/ObjectParams.h"
#include "sdk/codec/SettingParams.h"

#include <QRegularExpression>

namespace {

using namespace session_test;
using namespace SessionCommands;

// Object type of private-network contacts in list items.
constexpr qint16 kPrv = ContactListParams::kPrivateContact;

// Adds nothing to ContactsFixture; each test does its own log-on.
class Groups : public ContactsFixture {};

// Work is created locally, before the server has given it an id, and three contacts wait for it:
// alice (private network), SMS 555 and MSN mike. The server's folder item with id 20 places only
// alice. mike waits until the group gets an MSN number, and 555 goes on waiting.
TEST_F(Groups, WaitingContactsArePlacedByTheirOwnNetworksConfirmation) {
    logOnWithList({{kPrv, 201, record(QStringLiteral("alice"), 11)}});
    auto msn = std::make_shared<FakeMsnGateway>();
    app->IntegrationManager()->MSN = msn;
    QStringList calls;
    const std::shared_ptr<IMContact> msnContact =
        FakePublicContact::make(app, IMNetworkTypeMSN, QStringLiteral("mike"), &calls);

    const std::shared_ptr<IMGroup> work = app->AddGroup(QStringLiteral("Work"));
    contact(201)->CopyToGroup(QStringLiteral("Work"));
    app->AddContact(QStringLiteral("555"), IMNetworkTypeSMS, QStringLiteral("Work"));
    work->AddPendingContact(msnContact);
    // Three waiting contacts: alice from CopyToGroup, 555 from AddContact and mike added directly.
    EXPECT_EQ(work->PendingContacts().size(), 3);

    listItems(kRootId, {{ContactListParams::kFolder, 20, QStringLiteral("Work")}});
    EXPECT_TRUE(work->IsMember(201, IMNetworkTypePrivate));
    // alice is added on the server under the new folder id 20, with her name upper-cased in the
    // packet.
    EXPECT_EQ(sentParams(CmdAddObject).last(), (AddObjectParams{20, kPrv, 201, QStringLiteral("ALICE")}.build()));
    QStringList waiting;
    for (const std::shared_ptr<IMContact>& c : work->PendingContacts()) waiting << c->Username();
    // alice has left the waiting list; the others keep their order.
    EXPECT_EQ(waiting, (QStringList{QStringLiteral("555"), QStringLiteral("mike")}));

    work->setMSNGroupIndex(7);
    // Setting MSN index 7 makes the gateway add the waiting MSN contact to that group.
    EXPECT_EQ(msn->calls, QStringList{QStringLiteral("AddUserToGroup:mike:7")});
    EXPECT_TRUE(work->IsMember(msnContact->ID(), IMNetworkTypeMSN));
    ASSERT_EQ(work->PendingContacts().size(), 1);
    EXPECT_EQ(work->PendingContacts()[0]->Username(), QStringLiteral("555"));
    EXPECT_EQ(work->MSNGroupIndex(), 7);
    // A rename drops the MSN number until the gateway reports the group again.
    work->setGroupName(QStringLiteral("Job"));
    EXPECT_EQ(work->MSNGroupIndex(), IMGroup::kNoMSNGroup);
}

// A bare IMGroup, without any application, is used here. Adding the same member twice still counts
// one. Removing a contact that is only waiting takes it off the waiting list and leaves the
// members untouched.
TEST_F(Groups, MembersAreKeptOnceAndWaitingContactsLeaveOnlyTheWaitingList) {
    logOnWithList({{kPrv, 201, record(QStringLiteral("alice"), 11)}, {kPrv, 202, record(QStringLiteral("bob"), 11)}});
    IMGroup group;
    EXPECT_EQ(group.Count(), 0);
    // An empty group iterates over nothing.
    EXPECT_EQ(group.begin(), group.end());
    group.AddMember(contact(201));
    group.AddMember(contact(201));
    EXPECT_EQ(group.Count(), 1);
    group.AddPendingContact(contact(202));
    group.RemoveMember(contact(202));
    EXPECT_TRUE(group.PendingContacts().isEmpty());
    EXPECT_EQ(group.Count(), 1);
    group.RemoveMember(contact(201));
    EXPECT_EQ(group.Count(), 0);
}

// Listing alice also under the root folder gives her two parent groups: root (empty name) first,
// then Friends.
TEST_F(Groups, AContactsOwnGroupsAreReadByEnumeration) {
    logOnWithList({{kPrv, 201, record(QStringLiteral("alice"), 11)}});
    listItems(kRootId, {{kPrv, 201, record(QStringLiteral("alice"), 11)}});
    const std::shared_ptr<IMGroups> mine = contact(201)->ParentGroups();
    EXPECT_EQ(mine->Count(), 2);
    // The contact's view of its groups has no lookup by name and no parent application, although
    // Friends is one of its groups.
    EXPECT_FALSE(mine->Item(QStringLiteral("Friends")));
    EXPECT_FALSE(mine->ParentApp());
    QStringList names;
    for (const std::shared_ptr<IMGroup>& g : *mine) names << g->GroupName();
    EXPECT_EQ(names, (QStringList{QString(), QStringLiteral("Friends")}));
    // That view also refuses to create groups; the test expects error 91.
    const auto failure = failureOf([&] { mine->AddGroup(QStringLiteral("Work")); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number(), 91);
}

// Sanitize puts an underscore before a leading digit, upper-cases the first letter and turns the
// dot into an underscore; an empty name stays empty.
TEST(AudioVideoStuff, SanitizedNames) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"9lives", "_9lives"}, {"john.smith", "John_smith"}, {"", ""}, {"a", "A"}, {"Ab_c", "Ab_c"}};
    for (const auto& c : cases)
        EXPECT_EQ(AudioVideoStuff::Sanitize(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // The space and the accented letter each become one underscore, so "Ana María" gives
    // "Ana_Mar_a".
    EXPECT_EQ(AudioVideoStuff::Sanitize(QStringLiteral("Ana María")), QStringLiteral("Ana_Mar_a"));
    // A character outside the basic plane is one character.
    EXPECT_EQ(AudioVideoStuff::Sanitize(QStringLiteral("x\U0001F600y")), QStringLiteral("X_y"));
}

// NuevoVoiceChat fills its three out-parameters. m and h are the sanitized names of the two sides,
// each followed by one to six digits, and r is the room, Sanitize(m + "_" + h).
TEST(AudioVideoStuff, NewChatNames) {
    QString m, h, r;
    AudioVideoStuff::NuevoVoiceChat(QStringLiteral("pedro.p"), QStringLiteral("9bob"), m, h, r);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Pedro_p[0-9]{1,6}$")).match(m).hasMatch()) << m.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^_9bob[0-9]{1,6}$")).match(h).hasMatch()) << h.toStdString();
    EXPECT_EQ(r, AudioVideoStuff::Sanitize(m + QLatin1Char('_') + h));
}

// Each side passes itself first (mid) and the other second (hid), but both use the same room r and
// application id SN, so the two addresses lead to one room. The voice page is ac.html and the
// video page vc.html. The fourth and fifth arguments do not appear in the address.
TEST_F(Groups, ChatPageAddressesOfBothSidesMeetInOneRoom) {
    logOnWithList();
    app->setApplicationId(QStringLiteral("id-7"));
    const QString own =
        AudioVideoStuff::GenerarVoiceChatUrl(*app, QStringLiteral("Alice12"), QStringLiteral("Bob7"),
                                             QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("Alice12_Bob7"));
    EXPECT_EQ(own, QStringLiteral("localhost/vc/ac.html?mid=Alice12&hid=Bob7&r=Alice12_Bob7&SN=id-7&lang=1"));
    const QString peer = AudioVideoStuff::GenerarVideoChatUrl(*app, QStringLiteral("Bob7"), QStringLiteral("Alice12"),
                                                              QString(), QString(), QStringLiteral("Alice12_Bob7"));
    EXPECT_EQ(peer, QStringLiteral("localhost/vc/vc.html?mid=Bob7&hid=Alice12&r=Alice12_Bob7&SN=id-7&lang=1"));
}

// The handler for command 5000 receives the first packet, which shows up as the event
// Internal:5000:01. After unregistering, the second packet raises nothing.
TEST_F(Groups, InternalObjectClaimsCommandsAndSendsRawPackets) {
    logOnWithList();
    const std::shared_ptr<cInternalObject> internal = app->InternalObject();
    ASSERT_TRUE(internal);
    internal->RegisterCommandHandler(5000);
    EXPECT_TRUE(internal->IsInternal(5000));
    server().deliver(packet(5000, QByteArray::fromHex("01")));
    internal->UnregisterCommandHandler(5000);
    // A second unregister of the same command does not fail.
    internal->UnregisterCommandHandler(5000);
    EXPECT_FALSE(internal->IsInternal(5000));
    server().deliver(packet(5000, QByteArray::fromHex("02")));
    EXPECT_EQ(events(), QStringList{QStringLiteral("Internal:5000:01")});

    // SendCommand sends its params unchanged under the given command number.
    internal->SendCommand(5001, QByteArray::fromHex("abcd"));
    internal->SendMessageInternal(QStringLiteral("bob"), QByteArray::fromHex("4100 0100 00"));
    // With the third argument true, the message goes out under the stored-message command instead
    // of CmdSendMsgToName.
    internal->SendMessageInternal(QStringLiteral("bob"), QByteArray::fromHex("4100 0100 00"), true);
    EXPECT_EQ(sentParams(5001), QList<QByteArray>{QByteArray::fromHex("abcd")});
    EXPECT_EQ(sentParams(CmdSendMsgToName), QList<QByteArray>{QByteArray::fromHex("626f6200 4100 0100 00")});
    EXPECT_EQ(sentParams(CmdSendMsgToNameStored).size(), 1);
    // The raw message goes to the transport directly, without the send trace.
    const QStringList traces = debug.filter(QStringLiteral("Snd: "));
    ASSERT_EQ(traces.size(), 1);
    // Only the SendCommand packet is traced; the two internal messages bypass the send trace.
    EXPECT_TRUE(traces[0].startsWith(QStringLiteral("Snd: 5001 - 7. Time:")));
    // A payload of kMessageCapacity bytes is refused with error 9.
    EXPECT_EQ(failureOf([&] {
                  internal->SendMessageInternal(QStringLiteral("bob"),
                                                QByteArray(cInternalObject::kMessageCapacity, 'x'));
              })->number(),
              9);

    // Data sent with the stored flag travels as a stored message on channel SDK with kind 1.
    internal->SendDataInternal(QStringLiteral("bob"), QStringLiteral("n"), QVariant(5), true);
    OutgoingMessage data = OutgoingMessage::parseToName(sentParams(CmdSendMsgToNameStored).last());
    EXPECT_EQ(data.destinationName, QStringLiteral("bob"));
    EXPECT_EQ(data.channel, QStringLiteral("SDK"));
    EXPECT_EQ(data.kind, 1);
    EXPECT_EQ(data.body, QByteArray::fromHex("24 6e00 03 05000000"));

    internal->AddInternalSetting(QStringLiteral("color"), QVariant(QByteArray::fromHex("01")));
    const QList<QByteArray> saved = sentParams(CmdSaveSetting);
    ASSERT_EQ(saved.size(), 1);
    // The setting name is upper-cased in the save packet, so "color" is saved as COLOR.
    EXPECT_EQ(SettingParams::parseSave(saved[0]).name, QStringLiteral("COLOR"));

    // Once disconnected, sending internal data fails with NotConnected and the offline message.
    app->Disconnect();
    const auto offline = failureOf([&] { internal->SendDataInternal(QStringLiteral("bob"), QStringLiteral("n")); });
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->number(), IMErrorCode_NotConnected);
    EXPECT_EQ(offline->description(), QStringLiteral("Operation invalid when user is offline"));
}

// For a public contact the internal id is the CRC32 of its bare name "mike" with seed -1, which
// differs from the contact's own ID.
TEST_F(Groups, InternalIdIsTheCrcOfTheBareUserName) {
    logOnWithList();
    const std::shared_ptr<IMContact> msn =
        FakePublicContact::make(app, IMNetworkTypeMSN, QStringLiteral("mike"), nullptr);
    const qint32 internalId = app->InternalObject()->GetInternalId(msn);
    EXPECT_EQ(internalId, Crc32::Compute(QStringLiteral("mike"), -1));
    EXPECT_NE(internalId, msn->ID());
}

}  // namespace
