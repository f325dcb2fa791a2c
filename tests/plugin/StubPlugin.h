#pragma once
// The stub plug-in, built as a Qt plug-in library. Init keeps the host's TApp and says True;
// PostInit calls back every TApp member through the interface, handing the host the stub's
// handlers and tree object, and keeps what went wrong in the dynamic property "problems".
// Built again with STUB_INIT_REFUSES (Init says False) and STUB_INIT_THROWS (Init throws).
#include "StubRecorders.h"

#include <QtPlugin>

namespace plugin_test {

class StubObjH : public StubObjHBase {
public:
    StubObjH(Plugwell::TObj* made, QObject* parent) : StubObjHBase(parent), m_made(made) {}

    // Gives back the stub's tree object.
    bool CreateObj(qint16& ObjType, qint32& ObjId, Plugwell::TObj*& Obj, QString& Params) override;

private:
    Plugwell::TObj* m_made;
};

class StubPlugin : public StubPluginBase {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "{1E4B6E8D-6729-4399-B6EB-6F15BDD9F10A}")
    Q_INTERFACES(Plugwell::TPI)

public:
    StubPlugin();

    bool Init(Plugwell::TApp*& VomApp) override;
    void PostInit() override;

    // Dialog answers, called by name by the host (see plugin/DialogCallback.h).
    Q_INVOKABLE void MsgBoxAnswered(QVariant Data, qint16 Button);
    Q_INVOKABLE void InputBoxAnswered(QVariant Data, QString Value, bool Cancel);

private:
    Plugwell::TApp* m_app = nullptr;
    StubObj m_obj;
    StubObjH m_objH;
    StubCmdH m_cmdH;
    StubBtnH m_btnH;
};

}  // namespace plugin_test
