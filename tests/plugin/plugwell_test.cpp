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

template <typename Contract>
void expectEmptyThroughInterface(Contract& contract) {
    CallKit kit;
    callEveryMember(contract, kit);
    EXPECT_EQ(kit.problems, QStringList()) << dynamic_cast<QObject&>(contract).metaObject()->className();
}

// One object of every creatable class.
class PlugwellCreatable : public ::testing::Test {
protected:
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

TEST_F(PlugwellCreatable, EveryMemberByNameGivesTheEmptyValueAndChangesNothing) {
    const std::pair<QObject*, QStringList> cases[] = {
        {&app, membersOfTApp()},   {&pi, membersOfTPI()},     {&obj, membersOfTObj()},
        {&objH, membersOfTObjH()}, {&cmdH, membersOfTCmdH()}, {&btnH, membersOfTBtnH()},
    };
    for (const auto& [object, members] : cases) {
        CallKit kit;
        QStringList called = callEveryMemberByName(object, kit);
        QStringList expected = members;
        called.sort();
        expected.sort();
        EXPECT_EQ(called, expected) << object->metaObject()->className();
        EXPECT_EQ(kit.problems, QStringList()) << object->metaObject()->className();
    }
}

TEST(PlugwellCreatableValues, NamedEmptyValues) {
    Plugwell::Creatable::TApp app;
    EXPECT_EQ(app.AppLang(), 0);
    QString name = QStringLiteral("Signature");
    QByteArray data("kept");
    EXPECT_FALSE(app.UserGetSetting(name, data));
    EXPECT_EQ(data, QByteArray("kept"));
    qint16 type = 1;
    qint32 id = 2;
    qint32 eventId = 3;
    EXPECT_FALSE(app.ObjEventRemove(type, id, eventId).isValid());
    EXPECT_EQ(app.AppGetSharedObj(name), nullptr);

    Plugwell::Creatable::TObjH objH;
    Plugwell::Creatable::TObj given;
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
    EXPECT_FALSE(pi.Init(host));
}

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

TEST_F(PlugwellCreatable, EveryContractAndClassCarriesItsIdentity) {
    const struct {
        QObject* object;
        const char* interfaceIid;
        const char* interfaceId;
        const char* classId;
    } cases[] = {
        {&app, qobject_interface_iid<Plugwell::TApp*>(), Plugwell::kTAppInterfaceId, Plugwell::kTAppClassId},
        {&pi, qobject_interface_iid<Plugwell::TPI*>(), Plugwell::kTPIInterfaceId, Plugwell::kTPIClassId},
        {&obj, qobject_interface_iid<Plugwell::TObj*>(), Plugwell::kTObjInterfaceId, Plugwell::kTObjClassId},
        {&objH, qobject_interface_iid<Plugwell::TObjH*>(), Plugwell::kTObjHInterfaceId, Plugwell::kTObjHClassId},
        {&cmdH, qobject_interface_iid<Plugwell::TCmdH*>(), Plugwell::kTCmdHInterfaceId, Plugwell::kTCmdHClassId},
        {&btnH, qobject_interface_iid<Plugwell::TBtnH*>(), Plugwell::kTBtnHInterfaceId, Plugwell::kTBtnHClassId},
    };
    for (const auto& c : cases) {
        const QMetaObject* mo = c.object->metaObject();
        EXPECT_STREQ(c.interfaceIid, c.interfaceId) << mo->className();
        EXPECT_NE(c.object->qt_metacast(c.interfaceId), nullptr) << mo->className();
        EXPECT_STREQ(mo->classInfo(mo->indexOfClassInfo("ClassId")).value(), c.classId) << mo->className();
    }
}

TEST(PlugwellTApp, ACallerOfTheFirstVersionReachesEveryMemberButTheLast) {
    RecordingApp app;
    auto* first = qobject_cast<Plugwell::TAppV1*>(static_cast<QObject*>(&app));
    ASSERT_NE(first, nullptr);
    CallKit kit;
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
    QStringList called = callEveryMemberByName(&app, kit);
    EXPECT_EQ(kit.problems, QStringList());
    QStringList recorded = app.calls();
    called.sort();
    recorded.sort();
    EXPECT_EQ(recorded, called);

    QString name = QStringLiteral("Setting");
    QByteArray data;
    bool found = false;
    ASSERT_TRUE(QMetaObject::invokeMethod(&app, "UserGetSetting", Q_RETURN_ARG(bool, found), Q_ARG(QString&, name),
                                          Q_ARG(QByteArray&, data)));
    EXPECT_TRUE(found);
    EXPECT_EQ(data, QByteArray("\x03"));
    EXPECT_EQ(name, QStringLiteral("Setting+"));
}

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
    static_assert(sizeof(Plugwell::AddOptions) == 4 && sizeof(Plugwell::UserStat) == 4);

    const QMetaEnum stat = QMetaEnum::fromType<Plugwell::UserStat>();
    EXPECT_EQ(stat.keyCount(), 5);
    for (int notAStatus : {2, 3, 4, 6, 7, 8}) EXPECT_EQ(stat.valueToKey(notAStatus), nullptr) << notAStatus;
    EXPECT_EQ(QMetaEnum::fromType<Plugwell::AddOptions>().keyCount(), 4);
}

namespace {

class DialogAnswers : public QObject {
    Q_OBJECT

public:
    QStringList answers;
    Q_INVOKABLE void Pressed(QVariant Data, qint16 Button) {
        answers.append(Data.toString() + QStringLiteral(" ") + QString::number(Button));
    }
    Q_INVOKABLE void Entered(QVariant Data, QString Value, bool Cancel) {
        answers.append(Data.toString() + QStringLiteral(" ") + Value +
                       (Cancel ? QStringLiteral(" cancelled") : QString()));
    }
};

}  // namespace

TEST(PlugwellDialogCallback, CallsTheNamedMethodWithTheDialogsData) {
    DialogAnswers target;
    Plugwell::DialogCallback::MsgBoxAnswered(&target, QStringLiteral("Pressed"), QStringLiteral("ask"), 2);
    Plugwell::DialogCallback::InputBoxAnswered(&target, QStringLiteral("Entered"), 7, QStringLiteral("typed"), false);
    Plugwell::DialogCallback::InputBoxAnswered(&target, QStringLiteral("Entered"), 8, QString(), true);
    EXPECT_EQ(target.answers,
              QStringList({QStringLiteral("ask 2"), QStringLiteral("7 typed"), QStringLiteral("8  cancelled")}));
}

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
    EXPECT_TRUE(target.answers.isEmpty());
}

#include "plugwell_test.moc"
