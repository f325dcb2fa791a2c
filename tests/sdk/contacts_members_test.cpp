// What the private-network and SMS contacts put on the wire for each of their
// members, and what they refuse.
#include "ContactsFakes.h"

#include "sdk/model/Crc32.h"
#include "sdk/codec/ChannelPayloads.h"
#include "sdk/session/IMPrvContact.h"
#include "sdk/session/IMSMSContact.h"
#include "sdk/codec/LogRecord.h"
#include "sdk/codec/ObjectParams.h"
#include "sdk/codec/SearchParams.h"
#include "sdk/codec/SmsParams.h"

#include <QTemporaryFile>

namespace {

using namespace session_test;
using namespace SessionCommands;

// Object-type codes that the fake list, rename and folder packets use for a private-network
// contact and for an SMS contact.
constexpr qint16 kPrv = ContactListParams::kPrivateContact;
constexpr qint16 kSms = ContactListParams::kSmsContact;
// Id of the one private contact that every test here lists through logOnWith.
constexpr qint32 kAlice = 201;
// Feature bits sent in the FUNC item at logon. The tests below show that 0x40 alone lets VoiceChat
// through but not VideoChat, and that without 0x80 SendFile refuses before it looks at the file.
constexpr qint32 kFeatures = 0x40 | 0x80 | 0x100;

// Logs on with one listed private contact and reaches it both as its IMContact facade and as the
// concrete IMPrvContact.
class ContactMembers : public ContactsFixture {
protected:
    // Lists only contact 201 under the given flags. As the assertions show, flags 55 make the
    // contact automatic, and flags 22 keep its status Unknown until an authorization changes them.
    void logOnWith(qint16 aliceFlags, quint32 features = kFeatures) {
        logOnWithList({{kPrv, kAlice, record(QStringLiteral("alice"), aliceFlags)}},
                      {{QStringLiteral("FUNC"), func(features)}});
    }
    // Looks the contact up by id on each call, so each call returns the facade the session
    // currently keeps.
    std::shared_ptr<IMContact> alice() { return contact(kAlice); }
    // Casts the facade's interface to reach fields and setters that the facade lacks; this is
    // valid only for a private contact.
    IMPrvContact& aliceObject() { return *static_cast<IMPrvContact*>(alice()->GetInterface().get()); }

    // Decodes a send-message packet addressed to a user id into its destination, channel, kind and
    // body.
    static OutgoingMessage sentMessage(const QByteArray& params) { return OutgoingMessage::parseToId(params); }
};

// Under flags 11 the message goes out once through CmdSendMsgStored on the Mensajes channel, and
// 10001 ASCII characters are cut to 10000.
TEST_F(ContactMembers, ATextIsCutToTenThousandCharactersAndStoredForAnOfflinePeer) {
    logOnWith(11);
    alice()->SendMessage(QString(10001, QLatin1Char('m')));
    const QList<QByteArray> sent = sentParams(CmdSendMsgStored);
    ASSERT_EQ(sent.size(), 1);
    const OutgoingMessage m = sentMessage(sent[0]);
    EXPECT_EQ(m.destinationId, kAlice);
    EXPECT_EQ(m.channel, QStringLiteral("Mensajes"));
    EXPECT_EQ(m.kind, Channels::kText);
    // The 10006 bytes are the leading 0x0a byte checked next, followed by the encoded TextPayload,
    // whose text parses back to exactly 10000 characters.
    EXPECT_EQ(m.body.size(), 10006);
    EXPECT_EQ(m.body.left(1), QByteArray(1, '\x0a'));
    EXPECT_EQ(TextPayload::parse(m.body.mid(1)).text.size(), 10000);
}

// A multi-byte text is cut so that its bytes fit the buffer, between two
// characters; the conversation log records the text as it was sent.
TEST_F(ContactMembers, MultiByteTextsAreCutToTheBytesThatFit) {
    // Besides FUNC, the list carries a REC item, which makes each send below also emit one
    // CmdSaveToLog record.
    logOnWithList({{kPrv, kAlice, record(QStringLiteral("alice"), 11)}},
                  {{QStringLiteral("FUNC"), func(kFeatures)}, {QStringLiteral("REC"), {}}});
    // A phone contact lets the same texts go through the SMS path with its own byte limit.
    app->AddContact(QStringLiteral("555"), IMNetworkTypeSMS);
    const std::shared_ptr<IMContact> phone = contact(QStringLiteral("555"), IMNetworkTypeSMS);
    ASSERT_TRUE(phone);
    // Each text below is longer in bytes than its buffer: what goes out is the
    // longest start of it that fits, so the next character would not.
    const auto expectLongestStart = [](const QString& sent, const QString& text, int maxBytes, const char* what) {
        // The sent text must be a proper prefix; one as long as the original would mean nothing
        // was cut.
        ASSERT_TRUE(text.startsWith(sent) && sent.size() < text.size()) << what;
        const qsizetype bytes = sent.toUtf8().size();
        EXPECT_LE(bytes, maxBytes) << what;
        // A next character that starts with a high surrogate takes two UTF-16 units, so a 4-byte
        // emoji is measured whole instead of as half a pair.
        const QString next = text.mid(sent.size(), text.at(sent.size()).isHighSurrogate() ? 2 : 1);
        EXPECT_GT(bytes + next.toUtf8().size(), maxBytes) << what;
    };
    // The repeated character has 2, 3 or 4 UTF-8 bytes, with 0, 1 or 2 ASCII characters in front,
    // so the cut falls at a different offset inside a multi-byte character in each case.
    const struct {
        const char* name;
        QString text;
    } texts[] = {
        {"2-byte characters", QString(6000, QChar(0x00e9))},
        {"3-byte characters after one ASCII", QStringLiteral("a") + QString(4000, QChar(0x20ac))},
        {"4-byte characters after two ASCII", QStringLiteral("ab") + QStringLiteral("\U0001F600").repeated(3000)},
    };
    for (const auto& t : texts) {
        // Cleared so that each round's sentParams see only that round's packets.
        server().sent.clear();
        alice()->SendMessage(t.text);
        const QList<QByteArray> sent = sentParams(CmdSendMsgStored);
        ASSERT_EQ(sent.size(), 1) << t.name;
        // The body's first byte comes before the text payload and is skipped before parsing.
        const QString message = TextPayload::parse(sentMessage(sent[0]).body.mid(1)).text;
        expectLongestStart(message, t.text, TextPayload::kMaxTextBytes, t.name);

        phone->SendMessage(t.text);
        const QList<QByteArray> sms = sentParams(CmdSendSMS);
        ASSERT_EQ(sms.size(), 1) << t.name;
        const QString text = SmsParams::parse(sms[0]).text;
        // The SMS byte limit depends on the phone number, so maxTextBytes takes the number.
        expectLongestStart(text, t.text, SmsParams::maxTextBytes(QStringLiteral("555")), t.name);

        // Each text is logged whole, as it went out.
        const QList<QByteArray> records = sentParams(CmdSaveToLog);
        // One record per send, in send order: the chat message first, then the SMS, each holding
        // the cut text.
        ASSERT_EQ(records.size(), 2) << t.name;
        EXPECT_EQ(LogRecord::parse(records[0]).text, message) << t.name;
        EXPECT_EQ(LogRecord::parse(records[1]).text, text) << t.name;

        // A search with the same text is cut to the search buffer's byte limit in the same way.
        app->SearchContacts(t.text);
        const QList<QByteArray> search = sentParams(CmdSearchContacts);
        ASSERT_EQ(search.size(), 1) << t.name;
        expectLongestStart(SearchParams::parse(search[0]), t.text, SearchParams::kMaxTextBytes, t.name);
    }
    // 500 characters of 2 bytes fill the search buffer exactly.
    server().sent.clear();
    app->SearchContacts(QString(600, QChar(0x00e9)));
    // 600 two-byte characters give the same packet as 500 of them, and that packet is exactly
    // kCapacity long, with no room for a 501st.
    EXPECT_EQ(sentParams(CmdSearchContacts), QList<QByteArray>{SearchParams::build(QString(500, QChar(0x00e9)))});
    EXPECT_EQ(sentParams(CmdSearchContacts)[0].size(), SearchParams::kCapacity);
}

// SendData with its third argument true goes out stored, and with the default it goes out as
// CmdSendMsg on the SDK channel. RemoveFromHisContacts sends only the user id.
TEST_F(ContactMembers, TypingDataAndRemovalFromHisList) {
    logOnWith(11);
    alice()->SendIsTyping(true);
    alice()->SendData(QStringLiteral("n"), QVariant(5));
    alice()->SendData(QStringLiteral("n"), QVariant(), true);
    alice()->RemoveFromHisContacts();
    const QList<QByteArray> stored = sentParams(CmdSendMsgStored);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(sentMessage(stored[0]).kind, Channels::kTyping);
    // The typing body and both SDK bodies are compared byte for byte against fixed encodings.
    EXPECT_EQ(sentMessage(stored[0]).body, QByteArray::fromHex("02 0100"));
    const OutgoingMessage data = sentMessage(sentParams(CmdSendMsg).value(0));
    EXPECT_EQ(data.channel, QStringLiteral("SDK"));
    EXPECT_EQ(data.kind, Channels::kSdkKind);
    EXPECT_EQ(data.body, QByteArray::fromHex("24 6e00 03 05000000"));
    // The second stored message is the SendData with an empty QVariant.
    EXPECT_EQ(sentMessage(stored[1]).body, QByteArray::fromHex("24 6e00 00"));
    EXPECT_EQ(sentParams(CmdRemoveFromHisContacts), QList<QByteArray>{UserParams::userId(kAlice)});
}

TEST_F(ContactMembers, SendingToAContactOutsideTheListsEntersItIntoAllContacts) {
    logOnWith(11);
    // Delivers a search result for user 301, so the user is known only among the search results
    // and not in any list.
    server().deliver(
        packet(CmdSearchResults, SearchResultsParams::build({SearchResult{
                                     301, QStringLiteral("zoe"), QStringLiteral("Z"), {}, {}, {}, {}, 0, 0, 0}})));
    const std::shared_ptr<IMContact> zoe = app->SearchResultContacts()->Item2(301, IMNetworkTypePrivate);
    ASSERT_TRUE(zoe);
    EXPECT_FALSE(zoe->InAllContacts());
    zoe->SendMessage(QStringLiteral("hi"));
    // The first send enters the user in AllContacts, which then holds it and the listed contact;
    // the second send adds no duplicate.
    EXPECT_TRUE(zoe->InAllContacts());
    EXPECT_EQ(app->AllContacts()->Count(), 2);
    zoe->SendMessage(QStringLiteral("again"));
    EXPECT_EQ(app->AllContacts()->Count(), 2);
}

TEST_F(ContactMembers, AuthorizeGrantsAndStatusFollowsTheFlags) {
    logOnWith(22);
    // While the flags are 22, the status reads Unknown whatever status is set.
    aliceObject().setStatus(1);
    EXPECT_EQ(alice()->Status(), IMContactStatusUnknown);
    // Authorize(false) on these flags sends nothing at all.
    alice()->GetInterface()->Authorize(false);
    EXPECT_TRUE(server().sent.isEmpty());
    // Accepting sends CmdAuthorize plus a stored Internal grant carrying one zero byte and sets
    // kFlagsAuthorized. From then on the status follows setStatus: 1 reads Online and invisible
    // reads Offline.
    alice()->AuthorizationRequestAccept();
    EXPECT_EQ(sentParams(CmdAuthorize), QList<QByteArray>{UserParams::authorize(kAlice)});
    const QList<QByteArray> grant = sentParams(CmdSendMsgStored);
    ASSERT_EQ(grant.size(), 1);
    EXPECT_EQ(sentMessage(grant[0]).channel, QStringLiteral("Internal"));
    EXPECT_EQ(sentMessage(grant[0]).kind, Channels::kAuthorizationGranted);
    EXPECT_EQ(sentMessage(grant[0]).body, QByteArray(1, '\0'));
    EXPECT_EQ(aliceObject().Flags(), IMPrvContact::kFlagsAuthorized);
    EXPECT_EQ(alice()->Status(), IMContactStatusOnline);
    aliceObject().setStatus(IMPrvContact::kStatusInvisible);
    EXPECT_EQ(alice()->Status(), IMContactStatusOffline);

    // Flags 11 stay 11, but both packets go out.
    aliceObject().setFlags(11);
    alice()->GetInterface()->Authorize(true);
    // Two packets in all, because the accept above already sent one.
    EXPECT_EQ(sentParams(CmdAuthorize).size(), 2);
    EXPECT_EQ(aliceObject().Flags(), 11);
}

TEST_F(ContactMembers, RenamingSendsTheFirst41Characters) {
    logOnWith(11);
    // Fifty characters send only the first 41; the empty name that follows sends no packet, and
    // the display name keeps the cut 41.
    alice()->setDisplayName(QString(50, QLatin1Char('n')));
    alice()->setDisplayName(QString());
    EXPECT_EQ(sentParams(CmdRenameObject),
              QList<QByteArray>{(RenameObjectParams{kPrv, kAlice, QString(41, QLatin1Char('n'))}.buildExact())});
    EXPECT_EQ(alice()->DisplayName(), QString(41, QLatin1Char('n')));
}

// With flags 55, each list change raises Invalid_Call before anything is sent, yet
// RemoveFromHisContacts and SendMessage still send one packet each.
TEST_F(ContactMembers, AnAutomaticContactRefusesListChangesButSends) {
    logOnWith(55);
    EXPECT_TRUE(alice()->IsAutomaticContact());
    for (const auto& call : std::initializer_list<std::function<void()>>{
             [&] { alice()->AddContact(); }, [&] { alice()->CopyToGroup(QStringLiteral("Work")); },
             [&] { alice()->MoveToGroup(QStringLiteral("Work")); }, [&] { alice()->RemoveContact(); }}) {
        const auto failure = failureOf(call);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->number(), IMErrorCode_Invalid_Call);
    }
    EXPECT_TRUE(server().sent.isEmpty());
    alice()->RemoveFromHisContacts();
    alice()->SendMessage(QStringLiteral("hi"));
    EXPECT_EQ(server().sent.size(), 2);
}

TEST_F(ContactMembers, FolderMoves) {
    logOnWith(11);
    // Adds folder 20, named Work, under the root. The contact starts in folder 10, the group that
    // the moves below name Friends.
    listItems(kRootId, {{ContactListParams::kFolder, 20, QStringLiteral("Work")}});
    server().sent.clear();

    // Copy, then a move into a group that already holds the contact removes nothing.
    alice()->CopyToGroup(QStringLiteral("Work"));
    EXPECT_EQ(sentParams(CmdAddObject),
              QList<QByteArray>{(AddObjectParams{20, kPrv, kAlice, QStringLiteral("ALICE")}.build())});
    // The contact is already in Work, so the move fails before any CmdRemoveObject for Friends is
    // sent.
    const auto failure = failureOf([&] { alice()->MoveToGroup(QStringLiteral("Work"), QStringLiteral("Friends")); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number(), IMErrorCode_ContactAlreadyInMyList);
    EXPECT_TRUE(sentParams(CmdRemoveObject).isEmpty());
    // CopyToGroup adds itself to the trail.
    const auto copied = failureOf([&] { alice()->CopyToGroup(QStringLiteral("Work")); });
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->source().startsWith(QStringLiteral("IMPrvContact.IMContactInterface_CopyToGroup(")));

    // From every group into a new one: the contact waits there and leaves the others.
    alice()->MoveToGroup(QStringLiteral("Family"));
    EXPECT_TRUE(aliceObject().bMoved);
    EXPECT_EQ(app->GetGroup(QStringLiteral("Family"))->PendingContacts().size(), 1);
    EXPECT_EQ(sentParams(CmdRemoveObject), (QList<QByteArray>{ObjectRefParams{10, kPrv, kAlice}.build(),
                                                              ObjectRefParams{20, kPrv, kAlice}.build()}));
    EXPECT_EQ(alice()->ParentGroups()->Count(), 0);

    // From a group it is not in.
    const auto notIn = failureOf([&] { alice()->MoveToGroup(QStringLiteral("Work"), QStringLiteral("Friends")); });
    ASSERT_TRUE(notIn);
    EXPECT_EQ(notIn->number(), IMErrorCode_ContactNotInGroup);
    const auto noGroup = failureOf([&] { alice()->RemoveContact(QStringLiteral("Nowhere")); });
    ASSERT_TRUE(noGroup);
    EXPECT_EQ(noGroup->number(), IMErrorCode_GroupNotFound);
}

TEST_F(ContactMembers, RemoveContactFromEveryFolderLeavesMyContacts) {
    logOnWith(11);
    // Without a group name the contact is removed from every folder holding it, here only folder
    // 10. It leaves MyContacts but stays in AllContacts with bForcedDelete set.
    alice()->RemoveContact();
    EXPECT_EQ(sentParams(CmdRemoveObject), QList<QByteArray>{(ObjectRefParams{10, kPrv, kAlice}.build())});
    EXPECT_FALSE(inMyContacts(QStringLiteral("alice")));
    EXPECT_TRUE(alice()->InAllContacts());
    EXPECT_TRUE(aliceObject().bForcedDelete);
    // A second removal fails with ContactNotInList and also sets the session's last error message.
    const auto again = failureOf([&] { alice()->RemoveContact(); });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->number(), IMErrorCode_ContactNotInList);
    EXPECT_EQ(app->LastErrorMsg(), QStringLiteral("Contact is not in the contact list."));
}

TEST_F(ContactMembers, ChatInvitationsNeedTheirFeatureBits) {
    logOnWith(11, 0x40);
    app->setApplicationId(QStringLiteral("APP"));
    // VoiceChat sends one VoiceChatP message and returns a URL built from its payload: after the
    // body's first byte, the first, second and room fields fill mid, hid and r, and the
    // application id follows as SN.
    const QString url = alice()->VoiceChat();
    EXPECT_TRUE(url.startsWith(QStringLiteral("localhost/vc/ac.html?mid=Pedro"))) << url.toStdString();
    EXPECT_TRUE(url.endsWith(QStringLiteral("&SN=APP&lang=1")));
    const QList<QByteArray> sent = sentParams(CmdSendMsg);
    ASSERT_EQ(sent.size(), 1);
    const OutgoingMessage m = sentMessage(sent[0]);
    EXPECT_EQ(m.channel, QStringLiteral("VoiceChatP"));
    const ChatInvitationPayload names = ChatInvitationPayload::parse(m.body.mid(1));
    EXPECT_EQ(url, QStringLiteral("localhost/vc/ac.html?mid=") + names.first + QStringLiteral("&hid=") + names.second +
                       QStringLiteral("&r=") + names.room + QStringLiteral("&SN=APP&lang=1"));
    EXPECT_TRUE(names.second.startsWith(QStringLiteral("Alice")));

    // VideoChat is refused with Not_Allowed and sends nothing more.
    const auto video = failureOf([&] { alice()->VideoChat(); });
    ASSERT_TRUE(video);
    EXPECT_EQ(video->number(), IMErrorCode_Not_Allowed);
    EXPECT_EQ(video->description(), QStringLiteral("Not allowed."));
    EXPECT_EQ(sentParams(CmdSendMsg).size(), 1);
}

TEST_F(ContactMembers, FileOffersNeedTheFeatureBitAndAnExistingFile) {
    // With no feature bits, SendFile fails with Invalid_Call even for a file that exists.
    logOnWith(11, 0);
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    const auto refused = failureOf([&] { alice()->SendFile(file.fileName()); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->number(), IMErrorCode_Invalid_Call);
    app->Disconnect();
    // After logging on again with 0x80, a path that doesn't exist fails with number 53, and
    // nothing is sent.
    logOnWith(11, 0x80);
    const auto missing = failureOf([&] { alice()->SendFile(file.fileName() + QStringLiteral(".missing")); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->number(), 53);
    EXPECT_TRUE(server().sent.isEmpty());
}

TEST_F(ContactMembers, OfflineTheListQueriesFailAndThePlainGettersAnswer) {
    logOnWith(55);
    // The shared_ptr kept across Disconnect still answers the getters that need no session.
    const std::shared_ptr<IMContact> kept = alice();
    app->Disconnect();
    // Each of these needs the session, so each raises NotConnected once it is gone.
    for (const auto& call : std::initializer_list<std::function<void()>>{
             [&] { kept->InAllContacts(); }, [&] { kept->InMyContacts(); }, [&] { kept->InHisContacts(); },
             [&] { kept->SendMessage(QStringLiteral("x")); }, [&] { kept->InGroup(QStringLiteral("Friends")); }}) {
        const auto failure = failureOf(call);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->number(), IMErrorCode_NotConnected);
    }
    EXPECT_TRUE(kept->IsAutomaticContact());
    EXPECT_EQ(kept->Username(), QStringLiteral("alice"));
    EXPECT_EQ(kept->Status(), IMContactStatusOnline);
}

TEST_F(ContactMembers, RecordTextsFillTheContact) {
    IMPrvContact c;
    // Nine fields, of which the second and third together form the nick, so its separator
    // survives. "1.5" gives status 2, and the last two fields are the flags and the IP number.
    c.InitContact(7, QStringLiteral("bob|B|ob|Bob|Smith|b@x|1.5|12|16777343"));
    EXPECT_EQ(c.iUsername, QStringLiteral("bob"));
    EXPECT_EQ(c.iNick, QStringLiteral("B|ob"));
    EXPECT_EQ(c.iEmail, QStringLiteral("b@x"));
    EXPECT_EQ(c.iStatus, 2);
    EXPECT_EQ(c.iFlags, 12);
    EXPECT_EQ(c.iIP, 16777343);

    IMPrvContact partial;
    // A four-field record raises number 9 yet keeps the id and the fields read before the failure,
    // the fourth becoming iApellido.
    const auto failure = failureOf([&] { partial.InitContact(8, QStringLiteral("ann|A|An|Ann")); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number(), 9);
    EXPECT_EQ(partial.iID, 8);
    EXPECT_EQ(partial.iApellido, QStringLiteral("Ann"));

    IMPrvContact search;
    // From search results, the display name comes from the nick argument and the username from the
    // first argument.
    search.InitContactFromSearch(9, QStringLiteral("zoe"), QStringLiteral("Z"), QStringLiteral("Zo"),
                                 QStringLiteral("E"), QStringLiteral("z@x"), QStringLiteral("F"), 34, 20, 1);
    EXPECT_EQ(search.DisplayName(), QStringLiteral("Z"));
    EXPECT_EQ(search.Username(), QStringLiteral("zoe"));
}

TEST_F(ContactMembers, SmsContactObjectText) {
    IMSMSContact c;
    // Only the first separator splits the text: the number becomes the username and the rest,
    // separator included, the display name. The ID is the CRC32 of the number with -1 as the
    // second argument.
    c.InitContact(QStringLiteral("555|Ann|B"));
    EXPECT_EQ(c.Username(), QStringLiteral("555"));
    EXPECT_EQ(c.DisplayName(), QStringLiteral("Ann|B"));
    EXPECT_EQ(c.ID(), Crc32::Compute(QStringLiteral("555"), -1));
    // A bare number serves as its own display name.
    c.InitContact(QStringLiteral("556"));
    EXPECT_EQ(c.DisplayName(), QStringLiteral("556"));
    // An empty text raises and leaves the previous username in place.
    EXPECT_TRUE(failureOf([&] { c.InitContact(QString()); }));
    EXPECT_EQ(c.Username(), QStringLiteral("556"));
    EXPECT_EQ(c.Status(), IMContactStatusOnline);
    EXPECT_FALSE(c.IsAutomaticContact());
}

TEST_F(ContactMembers, SmsContactSendsTextsAndRenamesWithinTheObjectText) {
    logOnWith(11);
    const QString number = QStringLiteral("12345678901234567890");
    app->AddContact(number, IMNetworkTypeSMS);
    const std::shared_ptr<IMContact> phone = contact(number, IMNetworkTypeSMS);
    ASSERT_TRUE(phone);
    server().sent.clear();

    // The object text is the number, a separator and only the first 20 of the 30 letters, 41
    // characters in all, the same length the private rename is cut to. The display name keeps all
    // 30.
    phone->setDisplayName(QString(30, QLatin1Char('a')));
    EXPECT_EQ(sentParams(CmdRenameObject),
              QList<QByteArray>{
                  (RenameObjectParams{kSms, phone->ID(), number + QStringLiteral("|") + QString(20, QLatin1Char('a'))}
                       .buildExact())});
    EXPECT_EQ(phone->DisplayName(), QString(30, QLatin1Char('a')));

    phone->SendMessage(QStringLiteral("hola"));
    const QList<QByteArray> sms = sentParams(CmdSendSMS);
    ASSERT_EQ(sms.size(), 1);
    EXPECT_EQ(SmsParams::parse(sms[0]).phone, number);
    EXPECT_EQ(SmsParams::parse(sms[0]).text, QStringLiteral("hola"));
    // The phone contact sits in AllContacts beside the listed private contact.
    EXPECT_EQ(app->AllContacts()->Count(), 2);

    // Members that an SMS contact lacks raise Invalid_Call.
    for (const auto& call : std::initializer_list<std::function<void()>>{
             [&] { phone->SendData(QStringLiteral("n")); }, [&] { phone->SendFile(QStringLiteral("x")); },
             [&] { phone->VoiceChat(); }, [&] { phone->VideoChat(); }, [&] { phone->RemoveFromHisContacts(); }}) {
        const auto failure = failureOf(call);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->number(), IMErrorCode_Invalid_Call);
    }
    // Typing and Authorize send nothing here, so the only two packets are the rename and the SMS.
    phone->SendIsTyping(true);
    phone->GetInterface()->Authorize(true);
    EXPECT_EQ(server().sent.size(), 2);
}

TEST_F(ContactMembers, SmsContactRemovedFromEveryFolder) {
    logOnWith(11);
    const qint32 id = Crc32::Compute(QStringLiteral("555"), -1);
    // The same phone contact is listed both in folder 10 and in the root.
    listItems(10, {{kSms, id, QStringLiteral("555|Ann")}});
    listItems(kRootId, {{kSms, id, QStringLiteral("555|Ann")}});
    server().sent.clear();
    // One RemoveContact without a group removes both entries, the root's first, and the number
    // leaves MyContacts.
    contact(id, IMNetworkTypeSMS)->RemoveContact();
    EXPECT_EQ(sentParams(CmdRemoveObject),
              (QList<QByteArray>{ObjectRefParams{kRootId, kSms, id}.build(), ObjectRefParams{10, kSms, id}.build()}));
    EXPECT_FALSE(inMyContacts(QStringLiteral("555"), IMNetworkTypeSMS));
}

}  // namespace
