// Finding users and adding contacts: the searches and their results, AddContact
// for the private network and for phone numbers, the user information that
// answers an addition, and the server's request to ask for an authorization.
#include "ContactsFakes.h"

#include "sdk/model/Crc32.h"
#include "sdk/codec/ChannelPayloads.h"
#include "sdk/session/ContactSearch.h"
#include "sdk/session/IMPrvContact.h"
#include "sdk/codec/ObjectParams.h"
#include "sdk/codec/SearchParams.h"

namespace {

using namespace session_test;
using namespace SessionCommands;

// Object-type codes used by the list and AddObject packets for private and SMS contacts.
constexpr qint16 kPrv = ContactListParams::kPrivateContact;
constexpr qint16 kSms = ContactListParams::kSmsContact;

class ContactSearching : public ContactsFixture {};

// Builds a search result whose nick is the username plus "-nick", with first name F, last name L
// and the remaining fields empty or zero.
SearchResult result(qint32 id, const QString& user) {
    return SearchResult{
        id, user, user + QStringLiteral("-nick"), QStringLiteral("F"), QStringLiteral("L"), QString(), QString(), 0,
        0,  0};
}

TEST_F(ContactSearching, SearchTextIsTrimmedAndCut) {
    logOnWithList();
    // Blanks around the text are trimmed, an all-blank text sends nothing, and 600 characters are
    // cut to kMaxSearchChars, so only two packets go out.
    app->SearchContacts(QStringLiteral("  ana  "));
    app->SearchContacts(QStringLiteral("   "));
    app->SearchContacts(QString(600, QLatin1Char('x')));
    EXPECT_EQ(sentParams(CmdSearchContacts),
              (QList<QByteArray>{SearchParams::build(QStringLiteral("ana")),
                                 SearchParams::build(QString(ContactSearch::kMaxSearchChars, QLatin1Char('x')))}));
    // The simple searches leave no result collection; only the advanced search below creates one.
    EXPECT_FALSE(app->SearchResultContacts());
    app->Disconnect();
    // After Disconnect, both searches and reading the results raise NotConnected.
    for (const auto& call : std::initializer_list<std::function<void()>>{
             [&] { app->SearchContacts(QStringLiteral("ana")); }, [&] { app->SearchContactsAdvanced(); },
             [&] { app->SearchResultContacts(); }}) {
        const auto failure = failureOf(call);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->number(), IMErrorCode_NotConnected);
    }
}

TEST_F(ContactSearching, ResultsLeaveOutTheUserAndReuseKnownContacts) {
    logOnWithList({{kPrv, 201, record(QStringLiteral("alice"), 11)}});
    // Only the username and the online-only flag are set; the other three texts stay empty.
    app->SearchContactsAdvanced(QStringLiteral("a"), QString(), QString(), QString(), true);
    AdvancedSearchParams expected;
    expected.username = QStringLiteral("a");
    expected.onlineOnly = true;
    EXPECT_EQ(sentParams(CmdSearchContactsAdvanced), QList<QByteArray>{expected.build()});
    // The collection exists, empty, before any answer arrives.
    ASSERT_TRUE(app->SearchResultContacts());
    EXPECT_EQ(app->SearchResultContacts()->Count(), 0);

    // Three results: the listed contact 201, the user's own id and a new user 301.
    server().deliver(packet(CmdSearchResults, SearchResultsParams::build({result(201, QStringLiteral("alice")),
                                                                          result(kUserId, QStringLiteral("pedro")),
                                                                          result(301, QStringLiteral("zoe"))})));
    EXPECT_EQ(events(), QStringList{QStringLiteral("SearchCompleted")});
    const std::shared_ptr<IMContacts> found = app->SearchResultContacts();
    // The user's own entry is dropped, 201 is the very facade of the listed contact, and 301 lives
    // only among the results, with its nick as display name.
    EXPECT_EQ(found->Count(), 2);
    EXPECT_FALSE(found->Item2(kUserId, IMNetworkTypePrivate));
    EXPECT_EQ(found->Item2(201, IMNetworkTypePrivate), contact(201));
    const std::shared_ptr<IMContact> zoe = found->Item2(QStringLiteral("zoe"), IMNetworkTypePrivate);
    ASSERT_TRUE(zoe);
    EXPECT_EQ(zoe->DisplayName(), QStringLiteral("zoe-nick"));
    EXPECT_EQ(zoe->FirstName(), QStringLiteral("F"));
    EXPECT_FALSE(contact(301));

    // No results still completes the search, and replaces the old results.
    timeline.clear();
    // An empty answer still raises SearchCompleted and replaces the earlier results with an empty
    // collection.
    server().deliver(packet(CmdSearchResults, SearchResultsParams::build({})));
    EXPECT_EQ(events(), QStringList{QStringLiteral("SearchCompleted")});
    EXPECT_EQ(app->SearchResultContacts()->Count(), 0);
}

TEST_F(ContactSearching, AddingAPrivateContactIsConfirmedByTheList) {
    logOnWithList();
    // The addition sends CmdAddContact and waits, keeping the name as a pending key that matches
    // in any case.
    app->AddContact(QStringLiteral("zoe"), IMNetworkTypePrivate);
    EXPECT_EQ(sentParams(CmdAddContact), QList<QByteArray>{UserParams::addContact(QStringLiteral("zoe"))});
    EXPECT_TRUE(app->PendingAdditions().Exists(QStringLiteral("ZOE")));

    // The user information answers the addition: the pending key is dropped, and AddObject files
    // the contact under its upper-cased username.
    userInfo(301, QStringLiteral("zoe"));
    EXPECT_FALSE(app->PendingAdditions().Exists(QStringLiteral("zoe")));
    // Without a group name the contact goes into the root folder.
    EXPECT_EQ(sentParams(CmdAddObject),
              QList<QByteArray>{(AddObjectParams{kRootId, kPrv, 301, QStringLiteral("ZOE")}.build())});
    // The contact counts as in the root group before the list confirms it, yet no event has fired.
    EXPECT_TRUE(app->IsUserInGroup(IMNetworkTypePrivate, 301, QString()));
    EXPECT_TRUE(events().isEmpty());

    // The list entry with flags 12 confirms the addition and raises AddOk.
    listItems(kRootId, {{kPrv, 301, record(QStringLiteral("zoe"), 12)}});
    EXPECT_EQ(events(), QStringList{QStringLiteral("AddOk:zoe")});
    EXPECT_TRUE(inMyContacts(QStringLiteral("zoe")));
    // Awaiting the contact's authorization: the status is not shown.
    EXPECT_EQ(contact(301)->Status(), IMContactStatusUnknown);
}

TEST_F(ContactSearching, AnUnknownUserFailsTheAdditionAndLeavesNoContactBehind) {
    logOnWithList();
    app->AddContact(QStringLiteral("bob"), IMNetworkTypePrivate, QStringLiteral("Friends"));
    // An answer with id 0 fails the addition with reason 1, clears the pending key and sends no
    // AddObject; no contact is left by that name or by id 0.
    userInfo(0, QStringLiteral("bob"));
    EXPECT_EQ(events(), QStringList{QStringLiteral("AddFailed:bob:1")});
    EXPECT_FALSE(app->PendingAdditions().Exists(QStringLiteral("bob")));
    EXPECT_FALSE(contact(QStringLiteral("bob")));
    EXPECT_FALSE(contact(0));
    EXPECT_TRUE(sentParams(CmdAddObject).isEmpty());

    // When the user bob appears later he is himself, not a stand-in of id 0.
    listItems(10, {{kPrv, 77, record(QStringLiteral("bob"), 11)}});
    ASSERT_TRUE(contact(QStringLiteral("bob")));
    EXPECT_EQ(contact(QStringLiteral("bob"))->ID(), 77);
    EXPECT_EQ(app->MyContacts()->Item2(QStringLiteral("bob"), IMNetworkTypePrivate)->ID(), 77);
}

TEST_F(ContactSearching, ASecondAdditionBeforeTheAnswerKeepsTheFirstGroup) {
    logOnWithList();
    app->AddContact(QStringLiteral("zoe"), IMNetworkTypePrivate, QStringLiteral("Friends"));
    // The second call still sends CmdAddContact, but the pending entry keeps the first group.
    app->AddContact(QStringLiteral("zoe"), IMNetworkTypePrivate, QStringLiteral("Other"));
    EXPECT_EQ(sentParams(CmdAddContact).size(), 2);
    EXPECT_EQ(app->PendingAdditions().Item(QStringLiteral("zoe")), QStringLiteral("Friends"));
    userInfo(301, QStringLiteral("zoe"));
    // The answer files the contact into folder 10, the folder of Friends, and no group named Other
    // is created.
    EXPECT_EQ(sentParams(CmdAddObject),
              QList<QByteArray>{(AddObjectParams{10, kPrv, 301, QStringLiteral("ZOE")}.build())});
    EXPECT_FALSE(app->GetGroup(QStringLiteral("Other")));
}

TEST_F(ContactSearching, AddContactRefusals) {
    logOnWithList({{kPrv, 201, record(QStringLiteral("bob"), 11)}});
    // Each case must raise with its number and text, with a source that starts at the AddContact
    // frame.
    const struct {
        const char* name;
        QString user;
        IMNetworkType type;
        IMErrorCode code;
        const char* text;
    } cases[] = {
        {"a listed private contact, whatever the network", QStringLiteral("bob"), IMNetworkTypeMSN,
         IMErrorCode_ContactAlreadyInMyList, "Contact is already in my contact list"},
        {"every network at once", QStringLiteral("zoe"), IMNetworkTypeAll, IMErrorCode_Invalid_Call, "Invalid Call"},
        {"a network that is offline", QStringLiteral("zoe"), IMNetworkTypeYHO, IMErrorCode_NotConnected,
         "Operation invalid when user is offline"},
        {"an empty name, before the own name is compared", QString(), IMNetworkTypePrivate, IMErrorCode_Invalid_Call,
         "Invalid Call"},
        {"the own name", QStringLiteral("Pedro"), IMNetworkTypePrivate, IMErrorCode_Invalid_Call, "Invalid Call"},
        {"a phone number with the separator", QStringLiteral("555|1"), IMNetworkTypeSMS, IMErrorCode_Invalid_Call,
         "Invalid Call"},
    };
    for (const auto& c : cases) {
        const auto failure = failureOf([&] { app->AddContact(c.user, c.type); });
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->number(), c.code) << c.name;
        EXPECT_EQ(failure->description(), QString::fromLatin1(c.text)) << c.name;
        EXPECT_TRUE(failure->source().startsWith(QStringLiteral("IMApp.AddContact("))) << c.name;
    }
    // No refused call sent a packet or fired an event.
    EXPECT_TRUE(server().sent.isEmpty());
    EXPECT_TRUE(events().isEmpty());
    app->Disconnect();
    // After Disconnect, even an otherwise valid addition fails with NotConnected.
    const auto offline = failureOf([&] { app->AddContact(QStringLiteral("zoe"), IMNetworkTypePrivate); });
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->number(), IMErrorCode_NotConnected);
}

TEST_F(ContactSearching, AddingAPhoneNumberSucceedsAtOnceAndTheListAnnouncesItAgain) {
    logOnWithList();
    // An SMS contact's id is the CRC32 of its number with -1 as the second argument.
    const qint32 id = Crc32::Compute(QStringLiteral("555"), -1);
    // A number needs no answer from the server. AddOk fires at once, and AddObject sends
    // "555|555", the number as its own display name, into folder 10.
    app->AddContact(QStringLiteral("555"), IMNetworkTypeSMS, QStringLiteral("Friends"));
    EXPECT_EQ(events(), QStringList{QStringLiteral("AddOk:555")});
    EXPECT_EQ(sentParams(CmdAddObject),
              QList<QByteArray>{(AddObjectParams{10, kSms, id, QStringLiteral("555|555")}.build())});
    ASSERT_TRUE(contact(id, IMNetworkTypeSMS));
    // The contact counts as in Friends at once but enters MyContacts only when the list echoes it,
    // which raises AddOk a second time.
    EXPECT_TRUE(app->IsUserInGroup(IMNetworkTypeSMS, id, QStringLiteral("Friends")));
    EXPECT_FALSE(inMyContacts(QStringLiteral("555"), IMNetworkTypeSMS));

    listItems(10, {{kSms, id, QStringLiteral("555|555")}});
    EXPECT_EQ(events(), (QStringList{QStringLiteral("AddOk:555"), QStringLiteral("AddOk:555")}));
    EXPECT_TRUE(inMyContacts(QStringLiteral("555"), IMNetworkTypeSMS));

    // Into a folder that already holds it: nothing goes to the server again.
    contact(id, IMNetworkTypeSMS)->CopyToGroup(QStringLiteral("Friends"));
    EXPECT_EQ(sentParams(CmdAddObject).size(), 1);
    contact(id, IMNetworkTypeSMS)->CopyToGroup(QString());
    EXPECT_EQ(sentParams(CmdAddObject).size(), 2);
}

TEST_F(ContactSearching, SeparatorsInAPeersChosenNamesShiftNoField) {
    logOnWithList();
    UserInfoParams info;
    info.id = 301;
    info.username = QStringLiteral("zoe");
    // The chosen names below contain the record separator in different places.
    info.displayName = QStringLiteral("Z|o|e");
    info.firstName = QStringLiteral("x|1|55");
    info.lastName = QStringLiteral("L|");
    info.email = QStringLiteral("|e@x");
    info.address = 9;
    server().deliver(packet(CmdUserInfo, info.build()));
    const std::shared_ptr<IMContact> zoe = contact(301);
    ASSERT_TRUE(zoe);
    // The display name keeps its separators, while each '|' in the first name, last name and email
    // becomes '-'.
    EXPECT_EQ(zoe->DisplayName(), QStringLiteral("Z|o|e"));
    EXPECT_EQ(zoe->FirstName(), QStringLiteral("x-1-55"));
    EXPECT_EQ(zoe->LastName(), QStringLiteral("L-"));
    EXPECT_EQ(zoe->Email(), QStringLiteral("-e@x"));
    EXPECT_FALSE(zoe->IsAutomaticContact());
    EXPECT_EQ(zoe->Status(), IMContactStatusUnknown);
    // The address lands in iIP; a user known only from user information is not automatic and shows
    // status Unknown.
    EXPECT_EQ(static_cast<IMPrvContact*>(zoe->GetInterface().get())->iIP, 9);
}

TEST_F(ContactSearching, TheServerAsksForAnAuthorizationRequest) {
    logOnWithList();
    // The server's request about user 77 makes the client send that user a stored Internal message
    // of kind AuthorizationAsked with a fixed two-byte body.
    server().deliver(packet(CmdAskAuthorization, UserParams::userId(77)));
    OutgoingMessage expected;
    expected.destinationId = 77;
    expected.channel = QString::fromLatin1(Channels::kInternal);
    expected.kind = Channels::kAuthorizationAsked;
    expected.body = QByteArray::fromHex("0800");
    EXPECT_EQ(sentParams(CmdSendMsgStored), QList<QByteArray>{expected.buildToId()});
}

}  // namespace
