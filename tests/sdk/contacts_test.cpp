/*
 * Tests the IMContacts collection and the IMContact facade against fake contacts and a fake
 * session link, with no server involved. FakeContact records each forwarded call as text and can
 * be set to raise from ID or SendMessage. Its GetIMC looks the contact up again in an all-contacts
 * collection that it holds only weakly, so the facade reached through a group list, by id or
 * through WrapIMC is the one that collection keeps. The tests cover lookups by case-insensitive
 * name or by 32-bit id within one network, duplicate adds and absent removes, enumeration order
 * and error trails. They also cover who keeps facades, contacts and the session alive, default
 * arguments added while forwarding, and the neutral defaults of a bare IMContactInterface.
 */
#include "sdk/model/ErrorState.h"
#include "sdk/model/IMContact.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/SessionLink.h"
#include "sdk/model/WrapIMC.h"

#include "platform/Error.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Supplies only the error state; an IMContacts given this session as parent records its failures
// there, while one without a parent just raises.
struct FakeSession : SessionLink {
    ErrorState errors;
    ErrorState& Errors() override { return errors; }
};

// A contact whose facade is the entry of an "all contacts" collection, as the
// network contact classes keep it.
class FakeContact : public IMContactInterface {
public:
    // Keeps name, id and network fixed, so a test can add the same name on two networks as two
    // distinct contacts.
    FakeContact(QString name, qint32 id, IMNetworkType net) : m_name(std::move(name)), m_id(id), m_net(net) {}

    QString Username() const override { return m_name; }
    qint32 ID() const override {
        // failId makes the collection's own ID read fail, and the source frame given here lets a
        // test check that IMContacts prefixes its own frame to it.
        if (failId) throw platform::Error(13, QStringLiteral("Type mismatch"), QStringLiteral("IMAOLContact.ID(Get)(4):Kelmora"));
        return m_id;
    }
    IMNetworkType NetworkType() const override { return m_net; }
    // Returns the facade that the all-contacts collection stores for this name and network. It
    // returns null when that collection is gone or does not hold the contact, and WrapIMC then
    // builds a fresh facade on each call.
    std::shared_ptr<IMContact> GetIMC() const override {
        const auto all = allContacts.lock();
        return all ? all->Item2(m_name, m_net) : nullptr;
    }
    void setTag(const QVariant& value) override { m_tag = value; }
    QVariant Tag() const override { return m_tag; }
    // Each forwarded member appends one text, so a test can compare the exact order and arguments,
    // defaults included.
    void Authorize(bool b) override { calls << QStringLiteral("Authorize:%1").arg(b ? "true" : "false"); }
    void AddContact(const QString& g) override { calls << QStringLiteral("AddContact:[%1]").arg(g); }
    void MoveToGroup(const QString& g, const QString& from) override {
        calls << QStringLiteral("MoveToGroup:[%1][%2]").arg(g, from);
    }
    void RemoveContact(const QString& g) override { calls << QStringLiteral("RemoveContact:[%1]").arg(g); }
    void SendMessage(const QString& m) override {
        // Raises with a fixed number, text and source so a test can check that the facade passes
        // the error on without touching its trail.
        if (failSend)
            throw platform::Error(IMErrorCode_NotConnected, QStringLiteral("Operation invalid when user is offline"),
                                  QStringLiteral("IMPrvContact.SendMessage(7):Kelmora"));
        calls << QStringLiteral("SendMessage:[%1]").arg(m);
    }

    // Held weakly so the contact never keeps the collection alive; the release test depends on
    // this.
    std::weak_ptr<IMContacts> allContacts;
    bool failId = false;
    bool failSend = false;
    QStringList calls;

private:
    QString m_name;
    qint32 m_id;
    IMNetworkType m_net;
    QVariant m_tag;
};

std::shared_ptr<FakeContact> contact(const char* name, qint32 id, IMNetworkType net = IMNetworkTypePrivate) {
    return std::make_shared<FakeContact>(QString::fromUtf8(name), id, net);
}

// Maps a missing contact to "<nothing>" so the lookup table can compare plain strings.
QString usernameOf(const std::shared_ptr<IMContact>& c) { return c ? c->Username() : QStringLiteral("<nothing>"); }

// Only a QVariant holding a qint32 counts as an id. qint16, qint64, double and digits given as
// text find nothing, and a name is matched without regard to case but only within its own network.
TEST(IMContacts, FindsByNameWithoutCaseAndByThirtyTwoBitId) {
    IMContacts list;
    list.Add(contact("pedro", 1234567), IMNetworkTypePrivate);
    list.Add(contact("ana", 1234), IMNetworkTypePrivate);
    list.Add(contact("alice", -1082277343, IMNetworkTypeAOLICQ), IMNetworkTypeAOLICQ);

    const struct {
        const char* name;
        QVariant key;
        IMNetworkType net;
        const char* found;
    } cases[] = {
        {"name", QStringLiteral("pedro"), IMNetworkTypePrivate, "pedro"},
        {"name in other case", QStringLiteral("PEDRO"), IMNetworkTypePrivate, "pedro"},
        {"32-bit id", QVariant(qint32(1234567)), IMNetworkTypePrivate, "pedro"},
        {"negative id", QVariant(qint32(-1082277343)), IMNetworkTypeAOLICQ, "alice"},
        {"other network", QStringLiteral("pedro"), IMNetworkTypeMSN, "<nothing>"},
        {"16-bit id", QVariant::fromValue(qint16(1234)), IMNetworkTypePrivate, "<nothing>"},
        {"64-bit id", QVariant(qint64(1234567)), IMNetworkTypePrivate, "<nothing>"},
        {"floating-point id", QVariant(1234567.0), IMNetworkTypePrivate, "<nothing>"},
        {"digits as text are a name", QStringLiteral("1234567"), IMNetworkTypePrivate, "<nothing>"},
        {"empty value", QVariant(), IMNetworkTypePrivate, "<nothing>"},
        {"absent name", QStringLiteral("nobody"), IMNetworkTypePrivate, "<nothing>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(usernameOf(list.Item(c.key, c.net)), QString::fromUtf8(c.found)) << c.name;

    // The default network is the private one.
    EXPECT_EQ(usernameOf(list.Item(QStringLiteral("ana"))), QStringLiteral("ana"));
    // ItemInterface returns the contact object itself rather than its facade, and null for an
    // absent name.
    EXPECT_EQ(list.ItemInterface(qint32(1234), IMNetworkTypePrivate)->Username(), QStringLiteral("ana"));
    EXPECT_EQ(list.ItemInterface(QStringLiteral("x"), IMNetworkTypePrivate), nullptr);
}

// IMNetworkTypeAll raises Invalid_Call whether or not a session is attached and leaves the list as
// it was; only the attached session keeps the last error and message.
TEST(IMContacts, AllNetworksLookupIsAnInvalidCall) {
    const auto session = std::make_shared<FakeSession>();
    IMContacts withSession;
    withSession.setParentApp(session);
    IMContacts withoutSession;
    for (IMContacts* list : {&withSession, &withoutSession}) {
        list->Add(contact("pedro", 1), IMNetworkTypePrivate);
        try {
            list->Item(QStringLiteral("pedro"), IMNetworkTypeAll);
            ADD_FAILURE() << "nothing raised";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), qint32(IMErrorCode_Invalid_Call));
            EXPECT_EQ(e.description(), QStringLiteral("Invalid Call"));
        }
        EXPECT_EQ(list->Count(), 1);
    }
    EXPECT_EQ(session->errors.LastError(), IMErrorCode_Invalid_Call);
    EXPECT_EQ(session->errors.LastErrorMsg(), QStringLiteral("Invalid Call"));
}

// Entries are keyed by network as well as by name, so one name on two networks gives two entries
// with their own ids.
TEST(IMContacts, SameNameOnTwoNetworksIsTwoEntries) {
    IMContacts list;
    list.Add(contact("bob", 11), IMNetworkTypePrivate);
    list.Add(contact("bob", 22, IMNetworkTypeMSN), IMNetworkTypeMSN);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Item(QStringLiteral("bob"), IMNetworkTypePrivate)->ID(), 11);
    EXPECT_EQ(list.Item(QStringLiteral("bob"), IMNetworkTypeMSN)->ID(), 22);
}

// The second Add of the same contact is ignored. Removing a contact that isn't there, or removing
// one under the wrong network, neither raises nor changes the count.
TEST(IMContacts, AddingTwiceAndRemovingAbsentChangeNothing) {
    IMContacts list;
    const auto pedro = contact("pedro", 7);
    list.Add(pedro, IMNetworkTypePrivate);
    list.Add(pedro, IMNetworkTypePrivate);
    EXPECT_EQ(list.Count(), 1);

    EXPECT_NO_THROW(list.Remove(contact("stranger", 8), IMNetworkTypePrivate));
    EXPECT_NO_THROW(list.Remove(pedro, IMNetworkTypeMSN));
    EXPECT_EQ(list.Count(), 1);

    // A real removal frees both the name key and the id key, so adding the contact again finds it
    // by id.
    list.Remove(pedro, IMNetworkTypePrivate);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Item(QStringLiteral("pedro")), nullptr);
    EXPECT_EQ(list.Item(qint32(7)), nullptr);
    // Both keys are free again.
    list.Add(pedro, IMNetworkTypePrivate);
    EXPECT_NE(list.Item(qint32(7)), nullptr);
}

TEST(IMContacts, EnumeratesFacadesInTheOrderAdded) {
    IMContacts list;
    // qHash just gives each name a different id; the walk must follow insertion order, not name or
    // id order.
    for (const char* name : {"carla", "ana", "bob"}) list.Add(contact(name, int(qHash(QString::fromUtf8(name)))), IMNetworkTypePrivate);
    QStringList seen;
    for (const std::shared_ptr<IMContact>& c : list) seen << c->Username();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("carla"), QStringLiteral("ana"), QStringLiteral("bob")}));

    // A copy can be walked while removing.
    for (const auto& c : list.Contacts()) list.Remove(c->GetInterface(), IMNetworkTypePrivate);
    EXPECT_EQ(list.Count(), 0);
}

// The caught source is "IMContacts.Add(" with its arguments, then "):" and the contact's own
// source. A failed Add leaves the collection empty.
TEST(IMContacts, FailureWhileAddingCarriesTheCollectionsTrail) {
    IMContacts list;
    const auto broken = contact("broken", 1);
    broken->failId = true;
    try {
        list.Add(broken, IMNetworkTypeAOLICQ);
        FAIL() << "nothing raised";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), 13);
        EXPECT_TRUE(e.source().startsWith(QStringLiteral("IMContacts.Add("))) << e.source().toStdString();
        EXPECT_TRUE(e.source().endsWith(QStringLiteral("):IMAOLContact.ID(Get)(4):Kelmora"))) << e.source().toStdString();
    }
    EXPECT_EQ(list.Count(), 0);
}

// The session's AllContacts plus a group's list, both holding the same contacts.
struct SessionLists : ::testing::Test {
    std::shared_ptr<IMContacts> all = std::make_shared<IMContacts>();
    IMContacts group;

    std::shared_ptr<FakeContact> known(const char* name, qint32 id) {
        auto c = contact(name, id);
        c->allContacts = all;
        all->Add(c, IMNetworkTypePrivate);
        group.Add(c, IMNetworkTypePrivate);
        return c;
    }
};

// The collections store the facade from GetIMC, so every path returns one object, and that
// object's interface is the contact itself.
TEST_F(SessionLists, OneFacadePerContactFromEveryPath) {
    const auto pedro = known("pedro", 1234567);
    const std::shared_ptr<IMContact> facade = all->Item(QStringLiteral("pedro"));
    ASSERT_NE(facade, nullptr);
    EXPECT_EQ(all->Item(qint32(1234567)), facade);
    EXPECT_EQ(group.Item(QStringLiteral("PEDRO")), facade);
    EXPECT_EQ(group.Item(qint32(1234567)), facade);
    EXPECT_EQ(Types::WrapIMC(pedro), facade);
    EXPECT_EQ(pedro->GetIMC(), facade);
    EXPECT_EQ(facade->GetInterface(), pedro);
}

// A contact that all doesn't hold gets null from GetIMC, so each WrapIMC call builds a new facade
// over the same interface.
TEST_F(SessionLists, ContactOutsideAllContactsGetsANewFacadeEachTime) {
    auto stranger = contact("stranger", 5);
    stranger->allContacts = all;
    EXPECT_EQ(stranger->GetIMC(), nullptr);
    const auto first = Types::WrapIMC(stranger);
    const auto second = Types::WrapIMC(stranger);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetInterface(), stranger);
    EXPECT_EQ(second->GetInterface(), stranger);
}

// The parent session is held weakly, so dropping the only shared_ptr leaves ParentApp null.
TEST_F(SessionLists, DroppingTheListsReleasesContactsAndSession) {
    std::weak_ptr<FakeContact> watched = known("pedro", 1);
    std::weak_ptr<IMContact> facade = all->Item(QStringLiteral("pedro"));
    auto session = std::make_shared<FakeSession>();
    all->setParentApp(session);
    session.reset();
    EXPECT_EQ(all->ParentApp(), nullptr);  // the back link does not keep the session

    // Leaving the group isn't enough to free the contact while all still holds it. Dropping all
    // then frees both the facade and the contact, which shows nothing else keeps them.
    group.Remove(watched.lock(), IMNetworkTypePrivate);
    EXPECT_FALSE(watched.expired());  // AllContacts still holds it
    all.reset();
    EXPECT_TRUE(facade.expired());
    EXPECT_TRUE(watched.expired());
}

TEST(IMContact, ForwardsMembersAndTheirFailuresUnchanged) {
    const auto c = contact("pedro", 99);
    const auto facade = Types::WrapIMC(c);

    // The facade fills in defaults before forwarding: an empty group for AddContact, " AllGroups "
    // as the source group of MoveToGroup and as the group of RemoveContact, and true for
    // AuthorizationRequestAccept.
    facade->SendMessage(QStringLiteral("hola"));
    facade->AddContact();
    facade->MoveToGroup(QStringLiteral("Work"));
    facade->RemoveContact();
    facade->RemoveContact(QStringLiteral("Work"));
    facade->AuthorizationRequestAccept();
    EXPECT_EQ(c->calls, (QStringList{QStringLiteral("SendMessage:[hola]"), QStringLiteral("AddContact:[]"),
                                     QStringLiteral("MoveToGroup:[Work][ AllGroups ]"),
                                     QStringLiteral("RemoveContact:[ AllGroups ]"),
                                     QStringLiteral("RemoveContact:[Work]"), QStringLiteral("Authorize:true")}));

    c->failSend = true;
    // Unlike IMContacts.Add, the facade adds no frame of its own, so number, text and source come
    // through exactly as raised.
    try {
        facade->SendMessage(QStringLiteral("x"));
        FAIL() << "nothing raised";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), qint32(IMErrorCode_NotConnected));
        EXPECT_EQ(e.description(), QStringLiteral("Operation invalid when user is offline"));
        EXPECT_EQ(e.source(), QStringLiteral("IMPrvContact.SendMessage(7):Kelmora"));
    }

    // Properties reach the contact through the object's meta-data as well.
    EXPECT_EQ(facade->property("Username").toString(), QStringLiteral("pedro"));
    EXPECT_EQ(facade->property("ID").toInt(), 99);
    EXPECT_EQ(facade->property("NetworkType").toInt(), int(IMNetworkTypePrivate));
}

TEST(IMContact, TagKeepsObjectsAndPlainValues) {
    const auto facade = Types::WrapIMC(contact("pedro", 1));
    // Tag stores a plain value and a shared_ptr to a QObject alike, and gives back the same
    // pointer.
    facade->setTag(42);
    EXPECT_EQ(facade->Tag(), QVariant(42));

    const auto object = std::make_shared<QObject>();
    facade->setTag(QVariant::fromValue(object));
    EXPECT_EQ(facade->Tag().value<std::shared_ptr<QObject>>(), object);
}

TEST(IMContact, ContractDefaultsAreNeutral) {
    // A bare IMContactInterface answers empty text, zero, Offline, false, null and empty values,
    // and AuthorizationRequestAccept on it raises nothing.
    const auto facade = Types::WrapIMC(std::make_shared<IMContactInterface>());
    EXPECT_EQ(facade->DisplayName(), QString());
    EXPECT_EQ(facade->ID(), 0);
    EXPECT_EQ(facade->Status(), IMContactStatusOffline);
    EXPECT_FALSE(facade->InAllContacts());
    EXPECT_FALSE(facade->Tag().isValid());
    EXPECT_EQ(facade->ParentApp(), nullptr);
    EXPECT_EQ(facade->ParentGroups(), nullptr);
    EXPECT_EQ(facade->SendFile(QStringLiteral("/tmp/x")), nullptr);
    EXPECT_EQ(facade->VoiceChat(), QString());
    EXPECT_FALSE(facade->GetInterface()->IsItTyping());
    EXPECT_NO_THROW(facade->AuthorizationRequestAccept());
}

TEST(IMContact, MissingObjectsFailInsteadOfCrashing) {
    // A facade with no contact raises number 91 instead of dereferencing null; WrapIMC of null and
    // removing a null contact also raise platform::Error.
    IMContact empty;
    try {
        empty.SendMessage(QStringLiteral("x"));
        FAIL() << "nothing raised";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), 91);
    }
    EXPECT_THROW(Types::WrapIMC(nullptr), platform::Error);
    IMContacts list;
    EXPECT_THROW(list.Remove(nullptr, IMNetworkTypePrivate), platform::Error);
}

}  // namespace
