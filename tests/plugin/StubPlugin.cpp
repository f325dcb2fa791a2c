/*
 * Holds the stub members written by hand. Init keeps the host's TApp, and PostInit uses a CallKit
 * that expects changes to call every TApp member, offering the stub's own handlers and this
 * object. CreateObj hands back the stored tree object. The dialog answers fold their arguments
 * into the recorded call name.
 */
#include "StubPlugin.h"

#include "CallEvery.h"

#include "platform/Error.h"

namespace plugin_test {

// Changes ObjType, ObjId and Params like any recorder (4→5, 1234→1235, "p"→"p+"), then overwrites
// Obj with the made object instead of recording it.
bool StubObjH::CreateObj(qint16& ObjType, qint32& ObjId, Plugwell::TObj*& Obj, QString& Params) {
    record(QStringLiteral("CreateObj"));
    touch(ObjType);
    touch(ObjId);
    touch(Params);
    Obj = m_made;
    return true;
}

StubPlugin::StubPlugin() : m_obj(this), m_objH(&m_obj, this), m_cmdH(this), m_btnH(this) {}

bool StubPlugin::Init(Plugwell::TApp*& VomApp) {
    record(QStringLiteral("Init"));
#if defined(STUB_INIT_REFUSES)
    return false;
#elif defined(STUB_INIT_THROWS)
    throw platform::Error(5, QStringLiteral("the stub plug-in cannot start"), QStringLiteral("StubPlugin"));
#endif
    m_app = VomApp;
    return true;
}

void StubPlugin::PostInit() {
    record(QStringLiteral("PostInit"));
    // This guard means PostInit calls nothing back unless an earlier Init kept the app.
    if (m_app == nullptr) return;
    CallKit kit;
    kit.expectChanges = true;
    kit.app = m_app;
    kit.obj = &m_obj;
    kit.objH = &m_objH;
    kit.cmdH = &m_cmdH;
    kit.btnH = &m_btnH;
    kit.object = this;
    callEveryMember(*m_app, kit);
    // Problems found while calling the host are stored where the test can read them by name.
    setProperty("problems", kit.problems);
}

void StubPlugin::MsgBoxAnswered(QVariant Data, qint16 Button) {
    record(QStringLiteral("MsgBoxAnswered ") + Data.toString() + QStringLiteral(" ") + QString::number(Button));
}

void StubPlugin::InputBoxAnswered(QVariant Data, QString Value, bool Cancel) {
    record(QStringLiteral("InputBoxAnswered ") + Data.toString() + QStringLiteral(" ") + Value +
           (Cancel ? QStringLiteral(" cancelled") : QString()));
}

}  // namespace plugin_test
