#pragma once
// The creatable classes of the plug-in side whose members do nothing: no name, False, 0, no
// object, an empty variant, and nothing changed. A plug-in derives from them and overrides what
// it handles; the members stay callable by name (methods are Q_INVOKABLE, read members are
// properties), and the overrides are what a call by name reaches.
#include "plugin/TApp.h"
#include "plugin/TBtnH.h"
#include "plugin/TCmdH.h"
#include "plugin/TObj.h"
#include "plugin/TObjH.h"
#include "plugin/TPI.h"

namespace Plugwell::Creatable {

class TPI : public QObject, public Plugwell::TPI {
    Q_OBJECT
    Q_INTERFACES(Plugwell::TPI)
    Q_CLASSINFO("ClassId", "{C82A7965-DBC6-11D2-8CDD-00E09803BBEF}")
    Q_PROPERTY(QString Name READ Name)

public:
    explicit TPI(QObject* parent = nullptr) : QObject(parent) {}

    QString Name() override { return {}; }
    Q_INVOKABLE bool Init(Plugwell::TApp*& /*VomApp*/) override { return {}; }
    Q_INVOKABLE void PostInit() override {}
    Q_INVOKABLE void Terminate() override {}
    Q_INVOKABLE void Conected() override {}
    Q_INVOKABLE void Disconected() override {}
    Q_INVOKABLE void StatusChanged() override {}
    Q_INVOKABLE void PostConected() override {}
};

class TObj : public QObject, public Plugwell::TObj {
    Q_OBJECT
    Q_INTERFACES(Plugwell::TObj)
    Q_CLASSINFO("ClassId", "{B5826099-F405-11D2-ADB3-004005A1290F}")
    Q_PROPERTY(qint16 ObjType READ ObjType)
    Q_PROPERTY(qint32 id READ id)
    Q_PROPERTY(QString Title READ Title)
    Q_PROPERTY(QString StatusText READ StatusText)
    Q_PROPERTY(qint32 ImgDefaultNum READ ImgDefaultNum)
    Q_PROPERTY(qint32 ImgExpandedNum READ ImgExpandedNum)
    Q_PROPERTY(qint32 ImgSelectedNum READ ImgSelectedNum)
    Q_PROPERTY(qint32 ImgRightNum READ ImgRightNum)
    Q_PROPERTY(qint32 Index READ Index)
    Q_PROPERTY(Plugwell::UserStat Status READ Status)

public:
    explicit TObj(QObject* parent = nullptr) : QObject(parent) {}

    qint16 ObjType() override { return {}; }
    qint32 id() override { return {}; }
    QString Title() override { return {}; }
    QString StatusText() override { return {}; }
    qint32 ImgDefaultNum() override { return {}; }
    qint32 ImgExpandedNum() override { return {}; }
    qint32 ImgSelectedNum() override { return {}; }
    qint32 ImgRightNum() override { return {}; }
    qint32 Index() override { return {}; }
    Q_INVOKABLE void KidAdded(Plugwell::TObj*& /*KidObj*/) override {}
    Q_INVOKABLE void KidRemoved(Plugwell::TObj*& /*KidObj*/) override {}
    Q_INVOKABLE void ParentAdded(Plugwell::TObj*& /*ParentObj*/) override {}
    Q_INVOKABLE void ParentRemoved(Plugwell::TObj*& /*ParentObj*/) override {}
    Q_INVOKABLE void Expanded() override {}
    Q_INVOKABLE void Colapsed() override {}
    Q_INVOKABLE bool Click(qint16& /*Button*/, qint16& /*ParentType*/, qint32& /*ParentID*/) override { return {}; }
    Q_INVOKABLE qint32 GetContextMenu(QStringList& /*MenuTitles*/, QStringList& /*MenuNames*/,
                                      QList<bool>& /*MenuEnabled*/, qint16& /*ParentType*/,
                                      qint32& /*ParentID*/) override {
        return {};
    }
    Q_INVOKABLE void ContextMenuClick(QString& /*MenuName*/, qint16& /*ParentType*/, qint32& /*ParentID*/) override {}
    Q_INVOKABLE void EventClick(qint32& /*EventID*/, qint32& /*EventIcon*/, QString& /*EventTitle*/,
                                QVariant& /*EventData*/, bool& /*TrayClick*/) override {}
    Q_INVOKABLE bool MsgSend(QString& /*Message*/) override { return {}; }
    Q_INVOKABLE void MsgTyping(bool& /*IsTyping*/) override {}
    Q_INVOKABLE bool FileCanSend() override { return {}; }
    Q_INVOKABLE void FileSend(QString& /*FilePath*/) override {}
    Q_INVOKABLE bool ObjCanMove() override { return {}; }
    Q_INVOKABLE bool ObjCanAcceptMoved() override { return {}; }
    Q_INVOKABLE void ObjMove(qint16& /*OldParentType*/, qint32& /*OldParentID*/, qint16& /*NewParentType*/,
                             qint32& /*NewParentID*/, bool& /*Copy*/) override {}
    Plugwell::UserStat Status() override { return {}; }
};

class TObjH : public QObject, public Plugwell::TObjH {
    Q_OBJECT
    Q_INTERFACES(Plugwell::TObjH)
    Q_CLASSINFO("ClassId", "{7FFE385C-E2C4-11D2-ADB3-004005A1290F}")

public:
    explicit TObjH(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE bool CreateObj(qint16& /*ObjType*/, qint32& /*ObjId*/, Plugwell::TObj*& /*Obj*/,
                               QString& /*Params*/) override {
        return {};
    }
    Q_INVOKABLE void DestroyObj(Plugwell::TObj*& /*Obj*/) override {}
};

class TCmdH : public QObject, public Plugwell::TCmdH {
    Q_OBJECT
    Q_INTERFACES(Plugwell::TCmdH)
    Q_CLASSINFO("ClassId", "{7FFE3852-E2C4-11D2-ADB3-004005A1290F}")

public:
    explicit TCmdH(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE void CmdReceived(qint16& /*Cmd*/, QByteArray& /*Params*/, bool& /*LocalCmd*/) override {}
};

class TBtnH : public QObject, public Plugwell::TBtnH {
    Q_OBJECT
    Q_INTERFACES(Plugwell::TBtnH)
    Q_CLASSINFO("ClassId", "{5694E5CD-7828-11D3-A6E7-004005A1290F}")

public:
    explicit TBtnH(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE void BtnClick(QString& /*BtnName*/) override {}
    Q_INVOKABLE void BtnMenuClick(QString& /*BtnName*/, QString& /*MenuName*/) override {}
};

}  // namespace Plugwell::Creatable
