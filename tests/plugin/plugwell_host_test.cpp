// A stub host and stub plug-ins built as Qt plug-in libraries: the host finds TPI by its
// identity and calls every member of every contract through the interface and by name; the
// plug-in calls back every member of the host's TApp; bad plug-ins are refused.
#include "ByName.h"
#include "CallEvery.h"
#include "RecordingApp.h"
#include "StubHost.h"

#include "plugin/DialogCallback.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPluginLoader>

using namespace plugin_test;

namespace {

QStringList recordedCalls(const QObject* object) { return object->property("recordedCalls").toStringList(); }

template <typename Contract>
QObject* objectOf(Contract* contract) {
    return dynamic_cast<QObject*>(contract);
}

// Calls every member through the interface, then by name, and checks that the plug-in's
// object recorded both rounds.
template <typename Contract>
void callThroughInterfaceAndByName(Contract* contract, const QStringList& members, CallKit kit) {
    ASSERT_NE(contract, nullptr);
    QObject* object = objectOf(contract);
    ASSERT_NE(object, nullptr);
    const int before = int(recordedCalls(object).size());
    callEveryMember(*contract, kit);
    EXPECT_EQ(kit.problems, QStringList()) << "through the interface";
    EXPECT_EQ(recordedCalls(object).mid(before, members.size()), members);

    CallKit byName = kit;
    byName.problems.clear();
    const QStringList called = callEveryMemberByName(object, byName);
    EXPECT_EQ(byName.problems, QStringList()) << "by name";
    EXPECT_EQ(called, byNameOrder(object, members));
}

class PlugwellHost : public ::testing::Test {
protected:
    RecordingApp app;
    StubHost host{app};
};

}  // namespace

TEST_F(PlugwellHost, LoadsTheStubAndEveryContractIsCalledBothWays) {
    QString error;
    Plugwell::TPI* plugin = host.load(QStringLiteral(STUB_PLUGIN_PATH), error);
    ASSERT_NE(plugin, nullptr) << error.toStdString();
    QObject* pluginObject = objectOf(plugin);
    EXPECT_EQ(QPluginLoader(QStringLiteral(STUB_PLUGIN_PATH)).metaData().value(QStringLiteral("IID")).toString(),
              QLatin1String(Plugwell::kTPIInterfaceId));
    EXPECT_EQ(recordedCalls(pluginObject), QStringList{QStringLiteral("Init")});

    // The plug-in calls back every member of the TApp it was handed, and every argument the
    // host changed arrived back at the plug-in.
    plugin->PostInit();
    EXPECT_EQ(app.calls(), membersOfTApp());
    EXPECT_EQ(pluginObject->property("problems").toStringList(), QStringList());
    ASSERT_NE(app.lastObjH, nullptr);
    ASSERT_NE(app.lastCmdH, nullptr);
    ASSERT_NE(app.lastBtnH, nullptr);
    ASSERT_NE(app.lastObj, nullptr);
    EXPECT_EQ(app.lastObject, pluginObject);

    // The host calls every member of the handlers the plug-in registered.
    CallKit kit;
    kit.expectChanges = true;
    callThroughInterfaceAndByName(app.lastCmdH, membersOfTCmdH(), kit);
    callThroughInterfaceAndByName(app.lastBtnH, membersOfTBtnH(), kit);
    callThroughInterfaceAndByName(app.lastObjH, membersOfTObjH(), kit);

    // The object handler gives back the plug-in's tree object, whose members the host calls.
    qint16 type = 4;
    qint32 id = 1234;
    Plugwell::TObj* made = nullptr;
    QString params = QStringLiteral("p");
    EXPECT_TRUE(app.lastObjH->CreateObj(type, id, made, params));
    EXPECT_EQ(made, app.lastObj);
    EXPECT_EQ(type, 5);
    EXPECT_EQ(id, 1235);
    EXPECT_EQ(params, QStringLiteral("p+"));
    kit.obj = made;
    callThroughInterfaceAndByName(made, membersOfTObj(), kit);

    // And every member of the plug-in itself; its PostInit calls the host back again.
    kit.app = &app;
    app.clearCalls();
    callThroughInterfaceAndByName(plugin, membersOfTPI(), kit);
    EXPECT_EQ(app.calls().mid(0, membersOfTApp().size()), membersOfTApp());
    EXPECT_EQ(pluginObject->property("problems").toStringList(), QStringList());
}

TEST_F(PlugwellHost, AnswersTheStubsDialogsByName) {
    QString error;
    Plugwell::TPI* plugin = host.load(QStringLiteral(STUB_PLUGIN_PATH), error);
    ASSERT_NE(plugin, nullptr) << error.toStdString();
    QObject* pluginObject = objectOf(plugin);
    Plugwell::DialogCallback::MsgBoxAnswered(pluginObject, QStringLiteral("MsgBoxAnswered"), QStringLiteral("d"), 3);
    Plugwell::DialogCallback::InputBoxAnswered(pluginObject, QStringLiteral("InputBoxAnswered"), 9,
                                               QStringLiteral("name"), false);
    EXPECT_EQ(recordedCalls(pluginObject).mid(1),
              QStringList({QStringLiteral("MsgBoxAnswered d 3"), QStringLiteral("InputBoxAnswered 9 name")}));
}

TEST_F(PlugwellHost, RefusesBadPlugInsWithAClearErrorAndKeepsTheGoodOne) {
    QString error;
    Plugwell::TPI* good = host.load(QStringLiteral(STUB_PLUGIN_PATH), error);
    ASSERT_NE(good, nullptr) << error.toStdString();

    const struct {
        QString path;
        QString error;
    } cases[] = {
        {QStringLiteral(STUB_PLUGIN_PATH) + QStringLiteral(".missing"),
         QStringLiteral("could not be loaded: no such file")},
        {QStringLiteral(PLUGWELL_LIBRARY_PATH), QStringLiteral("is not a plug-in library")},
        {QStringLiteral(FOREIGN_PLUGIN_PATH),
         QStringLiteral("is not a plug-in of this host (it offers org.example.SomethingElse)")},
        {QStringLiteral(STUB_REFUSES_PATH), QStringLiteral("refused to start (Init returned False)")},
        {QStringLiteral(STUB_THROWS_PATH), QStringLiteral("failed to start: the stub plug-in cannot start")},
    };
    for (const auto& c : cases) {
        QString refused;
        EXPECT_EQ(host.load(c.path, refused), nullptr) << c.path.toStdString();
        EXPECT_TRUE(refused.contains(c.error)) << refused.toStdString();
        EXPECT_TRUE(refused.startsWith(QFileInfo(c.path).fileName())) << refused.toStdString();
    }
    EXPECT_EQ(host.loadedCount(), 1);
    EXPECT_TRUE(app.calls().isEmpty());  // no refused plug-in got as far as calling the host
    EXPECT_EQ(good->Name(), QStringLiteral("answer"));
    good->PostInit();
    EXPECT_EQ(app.calls(), membersOfTApp());
}
