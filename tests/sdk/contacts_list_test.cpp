// The contact list as the server sends it (2020, 2021, 2023, 2225, 2226) and
// the folders the user keeps: adding, renaming and removing them.
#include "ContactsFakes.h"
#include "PublicContactFakes.h"

#include "sdk/gateway/IMIntegrationManager.h"

#include "sdk/model/Crc32.h"
#include "sdk/codec/ContactStatusParams.h"
#include "sdk/session/IMPrvContact.h"
#include "sdk/codec/ObjectParams.h"

namespace {

using namespace session_test;
using namespace SessionCommands;

// Object types as they appear in list items: a folder, a private-network contact and an SMS
// contact.
constexpr qint16 kFolder = ContactListParams::kFolder;
constexpr qint16 kPrv = ContactListParams::kPrivateContact;
constexpr qint16 kSms = ContactListParams::kSmsContact;

// Adds nothing to ContactsFixture; each test logs on itself.
class ContactList : public ContactsFixture {};

// Joins a list with ", " for gtest failure messages.
std::string joined(const QStringList& list) { return list.join(QStringLiteral(", ")).toStdString(); }

// Five items go to folder 10 with flags 11, 22, 13 and 55, plus one SMS item. Flags 11 and 55 put
// alice and dave in My Contacts and in Friends. bob (22) goes only to Friends, and carol (13) goes
// to neither. eve arrives in the reverse list.
TEST_F(ContactList, InitialListBuildsGroupsAndListsAndEndsWithContactListCompleted) {
    logOn();
    timeline.clear();
    server().sent.clear();
    // The SMS contact's id is the CRC32 of its number, with seed -1.
    const qint32 smsId = Crc32::Compute(QStringLiteral("555"), -1);
    initialFolders();
    listItems(10, {{kPrv, 201, record(QStringLiteral("alice"), 11)},
                   {kPrv, 202, record(QStringLiteral("bob"), 22)},
                   {kPrv, 203, record(QStringLiteral("carol"), 13)},
                   {kPrv, 204, record(QStringLiteral("dave"), 55)},
                   {kSms, smsId, QStringLiteral("555|Ann")}});
    listItems(ContactListParams::kReverseListParent, {{kPrv, 205, record(QStringLiteral("eve"), 21)}});
    // Status before the end of the list is dropped.
    server().deliver(packet(CmdContactStatus, ContactStatusParams::build(201, 5)));
    listCompleted();

    EXPECT_EQ(events(), (QStringList{QStringLiteral("GroupReceived:"), QStringLiteral("GroupReceived:Friends"),
                                     QStringLiteral("ToMyContacts:alice"), QStringLiteral("ToGroup:alice:Friends"),
                                     QStringLiteral("ToGroup:bob:Friends"), QStringLiteral("ToMyContacts:dave"),
                                     QStringLiteral("ToGroup:dave:Friends"), QStringLiteral("ToMyContacts:555"),
                                     QStringLiteral("ToGroup:555:Friends"), QStringLiteral("ToHisContacts:eve"),
                                     QStringLiteral("ContactListCompleted")}))
        << joined(events());
    // The root folder keeps the empty name: the server is asked to rename it.
    EXPECT_EQ(app->PersonasRoot(), kRootId);
    const QList<QByteArray> renames = sentParams(CmdRenameObject);
    ASSERT_EQ(renames.size(), 1);
    EXPECT_EQ(renames[0], (RenameObjectParams{kFolder, kRootId, QString()}.build()));
    // The end of the list is acknowledged with an empty CmdContactListReceived.
    EXPECT_EQ(sentParams(CmdContactListReceived), QList<QByteArray>{QByteArray()});

    // Six contacts in all: the five from folder 10 plus eve. Three of them are in My Contacts:
    // alice, dave and 555.
    EXPECT_EQ(app->AllContacts()->Count(), 6);
    EXPECT_EQ(app->MyContacts()->Count(), 3);
    EXPECT_FALSE(inMyContacts(QStringLiteral("bob")));
    EXPECT_TRUE(inMyContacts(QStringLiteral("555"), IMNetworkTypeSMS));
    // Group lookup ignores case.
    const std::shared_ptr<IMGroup> friends = app->GetGroup(QStringLiteral("FRIENDS"));
    ASSERT_TRUE(friends);
    EXPECT_EQ(friends->ID(), 10);
    // Friends has four members (alice, bob, dave, 555); carol with flags 13 is not one of them.
    EXPECT_EQ(friends->Count(), 4);
    EXPECT_FALSE(friends->IsMember(203, IMNetworkTypePrivate));
    EXPECT_TRUE(contact(QStringLiteral("eve"))->InHisContacts());
    // The SMS record "555|Ann" gives the username 555 and the display name Ann.
    EXPECT_EQ(contact(QStringLiteral("555"), IMNetworkTypeSMS)->DisplayName(), QStringLiteral("Ann"));

    // After the list: status of listed contacts only.
    timeline.clear();
    server().deliver(packet(CmdContactStatus, ContactStatusParams::build(201, 5)));
    // bob is in Friends but not in My Contacts, so his status is ignored and stays Unknown, while
    // alice's status 5 becomes NotAvailable.
    server().deliver(packet(CmdContactStatus, ContactStatusParams::build(202, 1)));
    EXPECT_EQ(events(), QStringList{QStringLiteral("StatusChanged:alice")});
    EXPECT_EQ(contact(201)->Status(), IMContactStatusNotAvailable);
    EXPECT_EQ(contact(202)->Status(), IMContactStatusUnknown);
}

// The list is live: Work added through it raises the count from 2 (root and Friends) to 3. Work
// has id 0 until the server confirms it, and one CmdAddObject is sent under the root.
TEST_F(ContactList, AllGroupsIsTheLiveViewByNameInAnyCase) {
    logOnWithList({{kPrv, 201, record(QStringLiteral("alice"), 11)}});
    const std::shared_ptr<IMGroups> groups = app->AllGroups();
    EXPECT_EQ(groups->Count(), 2);
    EXPECT_EQ(groups->ParentApp(), app);
    EXPECT_EQ(groups->Item(QStringLiteral("FRIENDS")), app->GetGroup(QStringLiteral("Friends")));
    EXPECT_TRUE(groups->Item(QString()));
    const std::shared_ptr<IMGroup> added = groups->AddGroup(QStringLiteral("Work"));
    EXPECT_EQ(groups->Count(), 3);
    EXPECT_EQ(added->ID(), 0);
    // Adding an existing name (any case) gives the group itself and sends nothing more.
    EXPECT_EQ(app->AddGroup(QStringLiteral("WORK")), added);
    const QList<QByteArray> adds = sentParams(CmdAddObject);
    ASSERT_EQ(adds.size(), 1);
    EXPECT_EQ(adds[0], (AddObjectParams{kRootId, kFolder, 0, QStringLiteral("Work")}.build()));

    const std::shared_ptr<IMGroup> friends = groups->Item(QStringLiteral("friends"));
    EXPECT_EQ(friends->Item(201), contact(201));
    EXPECT_EQ(friends->Item(QStringLiteral("ALICE")), contact(201));
    // A 64-bit 201 finds nothing here, while the int 201 above finds alice.
    EXPECT_FALSE(friends->Item(qint64(201)));
    // Looking up a name across all networks is refused with Invalid_Call.
    const auto failure = failureOf([&] { friends->Item(QStringLiteral("alice"), IMNetworkTypeAll); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number(), IMErrorCode_Invalid_Call);
}

// CopyToGroup to a missing folder creates Work locally and leaves alice waiting, with only the
// folder add sent. The server's item "work" then matches Work regardless of case, gives it id 20
// and places alice with a second add packet.
TEST_F(ContactList, AFolderTheServerConfirmsPlacesTheContactsThatWaitedForIt) {
    logOnWithList({{kPrv, 201, record(QStringLiteral("alice"), 11)}});
    contact(201)->CopyToGroup(QStringLiteral("Work"));
    const std::shared_ptr<IMGroup> work = app->GetGroup(QStringLiteral("Work"));
    ASSERT_TRUE(work);
    EXPECT_EQ(work->PendingContacts().size(), 1);
    EXPECT_EQ(work->Count(), 0);
    EXPECT_EQ(sentParams(CmdAddObject).size(), 1);  // the folder only

    listItems(kRootId, {{kFolder, 20, QStringLiteral("work")}});
    EXPECT_TRUE(debug.contains(QStringLiteral("Updated id of Work to 20")));
    EXPECT_EQ(work->ID(), 20);
    EXPECT_TRUE(work->PendingContacts().isEmpty());
    EXPECT_TRUE(work->IsMember(201, IMNetworkTypePrivate));
    const QList<QByteArray> adds = sentParams(CmdAddObject);
    ASSERT_EQ(adds.size(), 2);
    EXPECT_EQ(adds[1], (AddObjectParams{20, kPrv, 201, QStringLiteral("ALICE")}.build()));
    // A folder that existed already raises no GroupReceived, and the name keeps its case.
    EXPECT_TRUE(events().isEmpty()) << joined(events());
    EXPECT_EQ(work->GroupName(), QStringLiteral("Work"));
}

// zoe is known from user info but not listed. When she is listed in folder 10 after the initial
// list, the event raised is AddOk rather than ToMyContacts, and her parent folder becomes 10.
TEST_F(ContactList, AfterTheListAContactEnteringMyContactsIsAnAddition) {
    logOnWithList();
    userInfo(301, QStringLiteral("zoe"));
    ASSERT_TRUE(contact(301));
    EXPECT_FALSE(inMyContacts(QStringLiteral("zoe")));
    listItems(10, {{kPrv, 301, record(QStringLiteral("zoe"), 11)}});
    EXPECT_EQ(events(), QStringList{QStringLiteral("AddOk:zoe")});
    EXPECT_TRUE(inMyContacts(QStringLiteral("zoe")));
    EXPECT_TRUE(app->GetGroup(QStringLiteral("Friends"))->IsMember(301, IMNetworkTypePrivate));
    EXPECT_EQ(static_cast<IMPrvContact*>(contact(301)->GetInterface().get())->iParentFolder, 10);
}

// The first item's record has a form the parser fails on, bob's is valid, and chop(4) removes the
// id of the third. Each failure is logged once, and bob still arrives.
TEST_F(ContactList, ItemsThatFailOrAreCutShortAreReportedAndTheRestStillArrive) {
    logOn();
    initialFolders();
    timeline.clear();
    // The third item is announced but its id is cut short.
    QByteArray params = ContactListParams::build(10, {{kPrv, 201, QStringLiteral("alice|A|b")},
                                                      {kPrv, 202, record(QStringLiteral("bob"), 11)},
                                                      {kPrv, 203, QString()}});
    params.chop(4);
    server().deliver(packet(CmdContactListItems, params));
    EXPECT_EQ(events(), (QStringList{QStringLiteral("ToMyContacts:bob"), QStringLiteral("ToGroup:bob:Friends")}));
    EXPECT_EQ(errorLog().count(QStringLiteral("IMApp.Server_PacketReceived(62):Subscript out of range")), 1);
    EXPECT_EQ(errorLog().count(QStringLiteral("IMApp.Server_PacketReceived(61):Subscript out of range")), 1);
}

// Each case sets alice's flags, sends a flag change and checks events, listing and the flags
// afterwards. An expected value of -1, or one equal to the current flags, lets the change apply.
// 22 against a current 11 leaves the flags at 11.
TEST_F(ContactList, RelationFlagChanges) {
    const struct {
        const char* name;
        qint16 current, expected, newFlags;
        bool moved;
        QStringList events;
        bool listedAfter;
        qint16 flagsAfter;
    } cases[] = {
        {"granted relation ends", 11, -1, 21, false, {QStringLiteral("RemovedFromMyContacts:alice")}, false, 21},
        {"a move under way raises nothing", 11, -1, 21, true, {}, false, 21},
        {"expected flags differ", 11, 22, 21, false, {}, true, 11},
        {"same flags", 11, 11, 11, false, {}, true, 11},
        {"granted to a contact outside the list", 22, 22, 11, false, {QStringLiteral("ToMyContacts:alice")}, true, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logOnWithList({{kPrv, 201, record(QStringLiteral("alice"), c.current)}});
        auto* alice = static_cast<IMPrvContact*>(contact(201)->GetInterface().get());
        // bMoved suppresses the removal event, and every case expects it to be cleared afterwards.
        alice->bMoved = c.moved;
        server().deliver(packet(CmdObjectFlags, ObjectFlagsParams{201, c.expected, c.newFlags}.build()));
        EXPECT_EQ(events(), c.events) << joined(events());
        EXPECT_EQ(inMyContacts(QStringLiteral("alice")), c.listedAfter);
        EXPECT_EQ(alice->Flags(), c.flagsAfter);
        EXPECT_FALSE(alice->bMoved);
        const QStringList trace{
            QStringLiteral("Rcv: 2226 - 13"),
            QStringLiteral("Flag Changed for alice: %1(%2) > %3").arg(c.current).arg(c.expected).arg(c.newFlags)};
        // The debug log holds exactly the receive trace and one flag line, for example "Flag
        // Changed for alice: 11(-1) > 21".
        EXPECT_EQ(debug, trace);
        if (!c.listedAfter) {
            EXPECT_EQ(app->GetGroup(QStringLiteral("Friends"))->Count(), 0);
        }
        // Disconnecting lets the next case log on with a fresh list.
        app->Disconnect();
    }
    // An id that is no private-network contact stops at once.
    logOnWithList();
    server().deliver(packet(CmdObjectFlags, ObjectFlagsParams{999, -1, 11}.build()));
    // Only the receive trace is written, and no error is logged.
    EXPECT_EQ(debug.size(), 1);
    EXPECT_TRUE(errorLog().isEmpty());
}

// A removal with parent -10 is the case the session handles: alice loses her reverse-list mark and
// RemovedFromHisContacts is raised.
TEST_F(ContactList, AContactLeavingHisListIsAnnounced) {
    logOnWithList({{kPrv, 201, record(QStringLiteral("alice"), 11)}});
    listItems(ContactListParams::kReverseListParent, {{kPrv, 201, record(QStringLiteral("alice"), 11)}});
    EXPECT_TRUE(contact(201)->InHisContacts());
    timeline.clear();
    server().deliver(packet(CmdRemovedByContact, ObjectRefParams{-10, kPrv, 201}.build()));
    EXPECT_EQ(events(), QStringList{QStringLiteral("RemovedFromHisContacts:alice")});
    EXPECT_FALSE(contact(201)->InHisContacts());

    // Removal from a folder is not handled: reported, and the rest of the command goes on.
    server().deliver(packet(CmdRemovedByContact, ObjectRefParams{10, kPrv, 201}.build()));
    EXPECT_EQ(errorLog().count(QStringLiteral("(66):Command 2225 not implemented for folders > 0")), 1);
    // Other object types, and contacts nobody knows: nothing changes.
    server().deliver(packet(CmdRemovedByContact, ObjectRefParams{-10, kSms, 201}.build()));
    server().deliver(packet(CmdRemovedByContact, ObjectRefParams{-10, kPrv, 999}.build()));
    // Of the four removal packets, only the first raised an event, and alice stays in My Contacts
    // throughout.
    EXPECT_EQ(events().size(), 1);
    EXPECT_TRUE(inMyContacts(QStringLiteral("alice")));
}

// After the rename, the group is found as Mates in any case and no longer as Friends. One rename
// packet is sent for folder id 10, and alice's membership follows the new name.
TEST_F(ContactList, RenamingAFolder) {
    logOnWithList({{kPrv, 201, record(QStringLiteral("alice"), 11)}});
    const std::shared_ptr<IMGroup> friends = app->GetGroup(QStringLiteral("Friends"));
    friends->setGroupName(QStringLiteral("Mates"));
    EXPECT_EQ(friends->GroupName(), QStringLiteral("Mates"));
    EXPECT_EQ(app->GetGroup(QStringLiteral("mates")), friends);
    EXPECT_FALSE(app->GetGroup(QStringLiteral("friends")));
    EXPECT_EQ(sentParams(CmdRenameObject),
              QList<QByteArray>{(RenameObjectParams{kFolder, 10, QStringLiteral("Mates")}.build())});
    EXPECT_TRUE(contact(201)->InGroup(QStringLiteral("MATES")));

    // Refused: a name in use (itself in another case) and the root folder.
    for (const auto& [group, name] :
         {std::pair{friends, QStringLiteral("mates")}, std::pair{app->GetGroup(QString()), QStringLiteral("Top")}}) {
        // Both attempts fail with Invalid_Call and set LastErrorMsg, and no further rename packet
        // is sent.
        const auto failure = failureOf([&] { group->setGroupName(name); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->number(), IMErrorCode_Invalid_Call);
        EXPECT_EQ(app->LastErrorMsg(), QStringLiteral("Invalid Call"));
    }
    EXPECT_EQ(sentParams(CmdRenameObject).size(), 1);
    // A folder name too long for the rename packet fails and leaves the server alone.
    const auto tooLong = failureOf([&] { friends->setGroupName(QString(95, QLatin1Char('n'))); });
    ASSERT_TRUE(tooLong);
    EXPECT_EQ(tooLong->number(), 9);
    EXPECT_EQ(sentParams(CmdRenameObject).size(), 1);
}

// DeleteGroup first removes each member from folder 10, in list order (201, then 202), and then
// removes the folder itself from the root. Only the root group is left.
TEST_F(ContactList, DeletingAFolderTakesItsMembersOutFirst) {
    logOnWithList({{kPrv, 201, record(QStringLiteral("alice"), 11)}, {kPrv, 202, record(QStringLiteral("bob"), 11)}});
    app->GetGroup(QStringLiteral("Friends"))->DeleteGroup();
    EXPECT_EQ(sentParams(CmdRemoveObject),
              (QList<QByteArray>{ObjectRefParams{10, kPrv, 201}.build(), ObjectRefParams{10, kPrv, 202}.build(),
                                 ObjectRefParams{kRootId, kFolder, 10}.build()}));
    EXPECT_FALSE(app->GetGroup(QStringLiteral("Friends")));
    EXPECT_EQ(app->AllGroups()->Count(), 1);
    EXPECT_FALSE(contact(201)->InGroup(QStringLiteral("Friends")));

    // The root folder: refused by the group; the session's own removal keeps it and sends nothing.
    const std::shared_ptr<IMGroup> root = app->GetGroup(QString());
    // The group itself refuses to delete the root, reporting a failure.
    EXPECT_TRUE(failureOf([&] { root->DeleteGroup(); }));
    server().sent.clear();
    app->RemoveFolder(QString());
    // A name that matches no group is ignored without sending anything.
    app->RemoveFolder(QStringLiteral("nothing of that name"));
    EXPECT_TRUE(server().sent.isEmpty());
    EXPECT_EQ(app->GetGroup(QString()), root);
}

// Objects with parent 0 send nothing and raise no event. After a disconnect, AddObject, AddGroup
// and even AllGroups fail with NotConnected.
TEST_F(ContactList, ObjectCommandsAndTheirGuards) {
    logOnWithList();
    app->AddObject(0, kPrv, 5, QStringLiteral("x"));
    app->RemoveObject(0, kPrv, 5);
    EXPECT_TRUE(server().sent.isEmpty());
    EXPECT_TRUE(events().isEmpty());
    app->Disconnect();
    for (const auto& call : std::initializer_list<std::function<void()>>{
             [&] { app->AddObject(kRootId, kPrv, 5, QStringLiteral("x")); },
             [&] { app->AddGroup(QStringLiteral("Work")); }, [&] { app->AllGroups(); }}) {
        const auto failure = failureOf(call);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->number(), IMErrorCode_NotConnected);
    }
}

// A new log-on has no groups until its list arrives, but PersonasRoot still holds the root id of
// the earlier connection.
TEST_F(ContactList, ANewConnectionStartsNewGroupsButKeepsTheRootId) {
    logOnWithList();
    ASSERT_TRUE(app->GetGroup(QStringLiteral("Friends")));
    app->Disconnect();
    logOn();
    EXPECT_FALSE(app->GetGroup(QStringLiteral("Friends")));
    EXPECT_EQ(app->AllGroups()->Count(), 0);
    EXPECT_EQ(app->PersonasRoot(), kRootId);
}

// Items of type 51 and 61 are stored under the decimal form of their id, in RenamedStore 2 and 3
// respectively. While MSN is offline the contact is neither called nor redrawn.
TEST_F(ContactList, NamesGivenToPublicNetworkContactsGoToTheirNetworksStore) {
    logOnWithList();
    QStringList calls;
    FakePublicContact::make(app, IMNetworkTypeMSN, QStringLiteral("mike"), &calls);
    const qint32 mikeId = Crc32::Compute(QStringLiteral("mike"), -1);
    // MSN offline: only stored.
    listItems(kRootId,
              {{51, mikeId, QStringLiteral("Mikey")}, {61, 5, QStringLiteral("Yan")}, {77, 6, QStringLiteral("x")}});
    EXPECT_EQ(app->RenamedStore(2)->Item(QString::number(mikeId)), QStringLiteral("Mikey"));
    EXPECT_EQ(app->RenamedStore(3)->Item(QStringLiteral("5")), QStringLiteral("Yan"));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(events().isEmpty());

    // MSN online: the contact takes the name and is redrawn; a known key keeps its old name.
    app->IntegrationManager()->bMSNOnline = true;
    app->IntegrationManager()->MSNStatus = IMUserStatusOnline;
    listItems(kRootId, {{51, mikeId, QStringLiteral("Mike2")}});
    // The online MSN contact receives the new name, and a StatusChanged event redraws it.
    EXPECT_EQ(calls, QStringList{QStringLiteral("SetRenamed:mike:Mike2")});
    EXPECT_EQ(events(), QStringList{QStringLiteral("StatusChanged:mike")});
    EXPECT_EQ(app->RenamedStore(2)->Item(QString::number(mikeId)), QStringLiteral("Mikey"));
}

}  // namespace
