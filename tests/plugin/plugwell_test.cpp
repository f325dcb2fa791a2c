// The contracts in process: the do-nothing classes, the two versions of the host interface,
// the enumerations, and the dialog callbacks by name.
#include "ByName.h"
#include "CallEvery.h"
#include "RecordingApp.h"

#include "platform/Error.h"
#include "plugin/CreatableTApp.h"
#include "plugin/Creatable.h"
#include "plugin/DialogCallback.h"
#include "plugin/Identities.h"

#include <gtest/gtest.h>

#include <QMetaEnum>

using namespace plugin_test;

namespace {

// The template argument is named at each call, so the object is reached through the contract's
// interface reference and every call goes to the creatable class's override. The test expects
// kit.problems to stay empty. The cross-cast to QObject only labels a failure with the concrete
// class name, and it needs each contract object to be a QObject as well; if one is not,
// dynamic_cast to a reference throws std::bad_cast.
template <typename Contract>
void expectEmptyThroughInterface(Contract& contract) {
    CallKit kit;
    callEveryMember(contract, kit);
    EXPECT_EQ(kit.problems, QStringList()) << dynamic_cast<QObject&>(contract).metaObject()->className();
}

// One object of every creatable class.
class PlugwellCreatable : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so every test gets fresh objects and no state
    // carries over between tests.
    Plugwell::Creatable::TApp app;
    Plugwell::Creatable::TPI pi;
    Plugwell::Creatable::TObj obj;
    Plugwell::Creatable::TObjH objH;
    Plugwell::Creatable::TCmdH cmdH;
    Plugwell::Creatable::TBtnH btnH;
};

}  // namespace

TEST_F(PlugwellCreatable, EveryMemberThroughTheInterfaceGivesTheEmptyValueAndChangesNothing) {
    expectEmptyThroughInterface<Plugwell::TApp>(app);
    expectEmptyThroughInterface<Plugwell::TPI>(pi);
    expectEmptyThroughInterface<Plugwell::TObj>(obj);
    expectEmptyThroughInterface<Plugwell::TObjH>(objH);
    expectEmptyThroughInterface<Plugwell::TCmdH>(cmdH);
    expectEmptyThroughInterface<Plugwell::TBtnH>(btnH);
}

// The same six objects are reached only through Qt's meta-object system, by member name. The list
// of names called must equal byNameOrder for the contract's members, which is the order the
// by-name caller reaches them, and no call may record a problem.
TEST_F(PlugwellCreatable, EveryMemberByNameGivesTheEmptyValueAndChangesNothing) {
    const std::pair<QObject*, QStringList> cases[] = {
        {&app, membersOfTApp()},   {&pi, membersOfTPI()},     {&obj, membersOfTObj()},
        {&objH, membersOfTObjH()}, {&cmdH, membersOfTCmdH()}, {&btnH, membersOfTBtnH()},
    };
    for (const auto& [object, members] : cases) {
        // A fresh kit for each object keeps problems from one class out of the next class's
        // result.
        CallKit kit;
        const QStringList called = callEveryMemberByName(object, kit);
        EXPECT_EQ(called, byNameOrder(object, members)) << object->metaObject()->className();
        EXPECT_EQ(kit.problems, QStringList()) << object->metaObject()->className();
    }
}

TEST(PlugwellCreatableValues, NamedEmptyValues) {
    Plugwell::Creatable::TApp app;
    EXPECT_EQ(app.AppLang(), 0);
    // A failed setting lookup must leave the in/out data as it came in: "kept" stays "kept".
    QString name = QStringLiteral("Signature");
    QByteArray data("kept");
    EXPECT_FALSE(app.UserGetSetting(name, data));
    EXPECT_EQ(data, QByteArray("kept"));
    qint16 type = 1;
    qint32 id = 2;
    qint32 eventId = 3;
    // type, id and eventId start nonzero (1, 2, 3), and only the returned QVariant is checked; it
    // must be invalid.
    EXPECT_FALSE(app.ObjEventRemove(type, id, eventId).isValid());
    EXPECT_EQ(app.AppGetSharedObj(name), nullptr);

    Plugwell::Creatable::TObjH objH;
    Plugwell::Creatable::TObj given;
    // The out-pointer is preloaded with &given. After CreateObj returns false it must still point
    // there, so the creatable neither nulled it nor put a new object in it.
    Plugwell::TObj* obj = &given;
    QString params;
    EXPECT_FALSE(objH.CreateObj(type, id, obj, params));
    EXPECT_EQ(obj, &given);  // nothing given back, nothing changed

    Plugwell::Creatable::TObj tobj;
    EXPECT_EQ(tobj.Status(), Plugwell::Stat_Offline);
    QStringList titles, names;
    QList<bool> enabled;
    EXPECT_EQ(tobj.GetContextMenu(titles, names, enabled, type, id), 0);
    Plugwell::Creatable::TPI pi;
    EXPECT_EQ(pi.Name(), QString());
    Plugwell::TApp* host = &app;
    // Init refuses even when it is given a real host.
    EXPECT_FALSE(pi.Init(host));
}

// One TApp object must pass both qobject_cast and qt_metacast for the current identity and the
// first-version identity, while qt_metacast with TPI's identity gives nullptr. The identity of
// TAppV1 known to Qt must be the library's constant.
TEST(PlugwellTApp, AnswersToBothInterfaceIdentities) {
    Plugwell::Creatable::TApp app;
    QObject* object = &app;
    EXPECT_NE(qobject_cast<Plugwell::TApp*>(object), nullptr);
    EXPECT_NE(qobject_cast<Plugwell::TAppV1*>(object), nullptr);
    EXPECT_NE(object->qt_metacast(Plugwell::kTAppInterfaceId), nullptr);
    EXPECT_NE(object->qt_metacast(Plugwell::kTAppV1InterfaceId), nullptr);
    EXPECT_EQ(object->qt_metacast(Plugwell::kTPIInterfaceId), nullptr);
    EXPECT_STREQ(qobject_interface_iid<Plugwell::TAppV1*>(), Plugwell::kTAppV1InterfaceId);
}

// The published identities, written out: the interface identity declared to Qt's plug-in
// system, the library's constant of the same name, and the creatable class's "ClassId"
// must each be this text.
TEST_F(PlugwellCreatable, EveryContractAndClassCarriesItsIdentity) {
    // Each row ties together what Qt reports as the interface identity, the library's constant,
    // the literal text, and the class constant with its literal.
    const struct {
        QObject* object;
        const char* declared;  // as Qt's plug-in system knows the interface
        const char* constant;  // the library's constant for it
        const char* interfaceId;
        const char* classConstant;
        const char* classId;
    } cases[] = {
        {&app, qobject_interface_iid<Plugwell::TApp*>(), Plugwell::kTAppInterfaceId,
         "{675BC948-C144-4EB2-A994-01A4B97F3BB4}", Plugwell::kTAppClassId, "{C82A7961-DBC6-11D2-8CDD-00E09803BBEF}"},
        {&pi, qobject_interface_iid<Plugwell::TPI*>(), Plugwell::kTPIInterfaceId,
         "{1E4B6E8D-6729-4399-B6EB-6F15BDD9F10A}", Plugwell::kTPIClassId, "{C82A7965-DBC6-11D2-8CDD-00E09803BBEF}"},
        {&obj, qobject_interface_iid<Plugwell::TObj*>(), Plugwell::kTObjInterfaceId,
         "{42EAF352-CB96-46DF-BAC4-C533A665110D}", Plugwell::kTObjClassId, "{B5826099-F405-11D2-ADB3-004005A1290F}"},
        {&objH, qobject_interface_iid<Plugwell::TObjH*>(), Plugwell::kTObjHInterfaceId,
         "{C1EBC554-A82A-4607-ABAB-BFEA86B1FB6C}", Plugwell::kTObjHClassId, "{7FFE385C-E2C4-11D2-ADB3-004005A1290F}"},
        {&cmdH, qobject_interface_iid<Plugwell::TCmdH*>(), Plugwell::kTCmdHInterfaceId,
         "{21EDAEFA-B8DA-47A7-9C58-1930C9738544}", Plugwell::kTCmdHClassId, "{7FFE3852-E2C4-11D2-ADB3-004005A1290F}"},
        {&btnH, qobject_interface_iid<Plugwell::TBtnH*>(), Plugwell::kTBtnHInterfaceId,
         "{199F7217-651C-4F42-911E-589F7B5DD0F8}", Plugwell::kTBtnHClassId, "{5694E5CD-7828-11D3-A6E7-004005A1290F}"},
    };
    for (const auto& c : cases) {
        const QMetaObject* mo = c.object->metaObject();
        EXPECT_STREQ(c.declared, c.interfaceId) << mo->className();
        EXPECT_STREQ(c.constant, c.interfaceId) << mo->className();
        EXPECT_NE(c.object->qt_metacast(c.interfaceId), nullptr) << mo->className();
        EXPECT_STREQ(c.classConstant, c.classId) << mo->className();
        // If the class declares no "ClassId", indexOfClassInfo gives -1, the resulting class info
        // gives a null value, and the comparison fails without crashing.
        EXPECT_STREQ(mo->classInfo(mo->indexOfClassInfo("ClassId")).value(), c.classId) << mo->className();
    }
    // TAppV1 has no row of its own, because the same creatable TApp object serves it, and that
    // object's ClassId is already checked in the TApp row.
    EXPECT_STREQ(qobject_interface_iid<Plugwell::TAppV1*>(), "{2FC91B3B-33A1-4A07-B4DC-D48543A65359}");
    EXPECT_STREQ(Plugwell::kTAppV1InterfaceId, "{2FC91B3B-33A1-4A07-B4DC-D48543A65359}");
}

// RecordingApp is reached as TAppV1, so only the first version's members are called, and they must
// be recorded in that same order. TApp must have exactly one member more, and its last member,
// ObjIgnoreTypeGet, is the one a first-version caller cannot reach.
TEST(PlugwellTApp, ACallerOfTheFirstVersionReachesEveryMemberButTheLast) {
    RecordingApp app;
    auto* first = qobject_cast<Plugwell::TAppV1*>(static_cast<QObject*>(&app));
    ASSERT_NE(first, nullptr);
    CallKit kit;
    // The recorder writes to its arguments (see the "Setting+" check below), so the kit is told to
    // expect changes and not to flag them.
    kit.expectChanges = true;
    callEveryMember(*first, kit);
    EXPECT_EQ(kit.problems, QStringList());
    EXPECT_EQ(app.calls(), membersOfTAppV1());
    EXPECT_EQ(membersOfTAppV1().size() + 1, membersOfTApp().size());
    EXPECT_EQ(membersOfTApp().last(), QStringLiteral("ObjIgnoreTypeGet"));
}

TEST(PlugwellTApp, ArgumentsChangedByTheHostArriveBackByName) {
    RecordingApp app;
    CallKit kit;
    kit.expectChanges = true;
    const QStringList called = callEveryMemberByName(&app, kit);
    EXPECT_EQ(kit.problems, QStringList());
    EXPECT_EQ(app.calls(), called);
    EXPECT_EQ(called, byNameOrder(&app, membersOfTApp()));

    QString name = QStringLiteral("Setting");
    QByteArray data;
    bool found = false;
    // Q_ARG with reference types passes the address of the local variables, so whatever the host
    // writes lands in name and data. ASSERT is used because the checks after it mean nothing if
    // the invoke could not find the method.
    ASSERT_TRUE(QMetaObject::invokeMethod(&app, "UserGetSetting", Q_RETURN_ARG(bool, found), Q_ARG(QString&, name),
                                          Q_ARG(QByteArray&, data)));
    EXPECT_TRUE(found);
    EXPECT_EQ(data, QByteArray("\x03"));
    // The recorder appends "+", so "Setting" comes back as "Setting+".
    EXPECT_EQ(name, QStringLiteral("Setting+"));
}

// The numbers are fixed, with gaps: status values jump from 1 to 5, then to 9, then to 100.
TEST(PlugwellEnums, KeepTheirValues) {
    EXPECT_EQ(Plugwell::MustUseCurrent, 0);
    EXPECT_EQ(Plugwell::IfExistUseCurrent, 1);
    EXPECT_EQ(Plugwell::IfExistReCreate, 2);
    EXPECT_EQ(Plugwell::IfExistFail, 3);
    EXPECT_EQ(Plugwell::Stat_Offline, 0);
    EXPECT_EQ(Plugwell::Stat_Online, 1);
    EXPECT_EQ(Plugwell::Stat_NotAvailable, 5);
    EXPECT_EQ(Plugwell::Stat_Busy, 9);
    EXPECT_EQ(Plugwell::Stat_Unknown, 100);
    // Checked at compile time: both enumerations occupy 4 bytes.
    static_assert(sizeof(Plugwell::AddOptions) == 4 && sizeof(Plugwell::UserStat) == 4);

    const QMetaEnum stat = QMetaEnum::fromType<Plugwell::UserStat>();
    EXPECT_EQ(stat.keyCount(), 5);
    // Only the five listed statuses have keys, so every value in the gaps must map to no key.
    for (int notAStatus : {2, 3, 4, 6, 7, 8}) EXPECT_EQ(stat.valueToKey(notAStatus), nullptr) << notAStatus;
    EXPECT_EQ(QMetaEnum::fromType<Plugwell::AddOptions>().keyCount(), 4);
}

namespace {

// Its methods are Q_INVOKABLE so the dialog callbacks can find them by name through the
// meta-object system. Each call appends one line to answers.
class DialogAnswers : public QObject {
    Q_OBJECT

public:
    QStringList answers;
    Q_INVOKABLE void Pressed(QVariant Data, qint16 Button) {
        answers.append(Data.toString() + QStringLiteral(" ") + QString::number(Button));
    }
    Q_INVOKABLE void Entered(QVariant Data, QString Value, bool Cancel) {
        // An empty Value gives a double space: Data 8, Value "", Cancel true yields "8
        // cancelled".
        answers.append(Data.toString() + QStringLiteral(" ") + Value +
                       (Cancel ? QStringLiteral(" cancelled") : QString()));
    }
};

}  // namespace

TEST(PlugwellDialogCallback, CallsTheNamedMethodWithTheDialogsData) {
    DialogAnswers target;
    // The data "ask" and button 2 become "ask 2".
    Plugwell::DialogCallback::MsgBoxAnswered(&target, QStringLiteral("Pressed"), QStringLiteral("ask"), 2);
    Plugwell::DialogCallback::InputBoxAnswered(&target, QStringLiteral("Entered"), 7, QStringLiteral("typed"), false);
    Plugwell::DialogCallback::InputBoxAnswered(&target, QStringLiteral("Entered"), 8, QString(), true);
    EXPECT_EQ(target.answers,
              QStringList({QStringLiteral("ask 2"), QStringLiteral("7 typed"), QStringLiteral("8  cancelled")}));
}

// A null object must throw with number 91. An unknown method name must throw with 438, and so must
// "Entered", which exists but takes the input-box argument list and not the message-box one. Every
// error must give "Plugwell" as its source, and a call that returns without throwing is reported
// as a failure.
TEST(PlugwellDialogCallback, AMissingObjectOrMethodIsAClearError) {
    DialogAnswers target;
    const struct {
        QObject* object;
        const char* method;
        int number;
    } cases[] = {{nullptr, "Pressed", 91}, {&target, "NoSuchMethod", 438}, {&target, "Entered", 438}};
    for (const auto& c : cases) {
        try {
            Plugwell::DialogCallback::MsgBoxAnswered(c.object, QString::fromLatin1(c.method), {}, 1);
            ADD_FAILURE() << c.method;
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), c.number) << c.method;
            EXPECT_EQ(e.source(), QStringLiteral("Plugwell"));
        }
    }
    // None of the failing calls may have reached the target.
    EXPECT_TRUE(target.answers.isEmpty());
}

#include "plugwell_test.moc"
