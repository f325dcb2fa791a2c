/*
 * Implements every plug-in contract member the stub does not write by hand. Each member records
 * its own name through Recorder, then passes each reference argument to touch, which changes
 * values through Values<T>::change and stores object pointers in the matching last* field. It then
 * returns answer<T>(). The caller's CallKit with expectChanges set therefore sees each value
 * argument changed once, each object pointer unchanged, and each result equal to
 * Values<T>::answer.
 */
#pragma once
// The stub plug-in's objects: every member records its call, changes its arguments and
// answers (Recorder). StubPluginBase and StubObjHBase leave out the members the stub plug-in
// writes by hand (Init and PostInit; CreateObj).
#include "Samples.h"

#include "plugin/Creatable.h"

namespace plugin_test {

class StubObj : public Plugwell::Creatable::TObj, public Recorder {
public:
    // Recorder receives this object as its QObject, so the "recordedCalls" property lives on the
    // same object the host holds.
    explicit StubObj(QObject* parent = nullptr) : Plugwell::Creatable::TObj(parent), Recorder(this) {}

    // Integer answers are 7, string answers are "answer" and bool answers are true.
    qint16 ObjType() override {
        record(QStringLiteral("ObjType"));
        return answer<qint16>();
    }
    qint32 id() override {
        record(QStringLiteral("id"));
        return answer<qint32>();
    }
    QString Title() override {
        record(QStringLiteral("Title"));
        return answer<QString>();
    }
    QString StatusText() override {
        record(QStringLiteral("StatusText"));
        return answer<QString>();
    }
    qint32 ImgDefaultNum() override {
        record(QStringLiteral("ImgDefaultNum"));
        return answer<qint32>();
    }
    qint32 ImgExpandedNum() override {
        record(QStringLiteral("ImgExpandedNum"));
        return answer<qint32>();
    }
    qint32 ImgSelectedNum() override {
        record(QStringLiteral("ImgSelectedNum"));
        return answer<qint32>();
    }
    qint32 ImgRightNum() override {
        record(QStringLiteral("ImgRightNum"));
        return answer<qint32>();
    }
    qint32 Index() override {
        record(QStringLiteral("Index"));
        return answer<qint32>();
    }
    // The pointer overload of touch only stores the argument in lastObj. The caller's reference
    // keeps its value, as CallKit::after expects for objects.
    void KidAdded(Plugwell::TObj*& KidObj) override {
        record(QStringLiteral("KidAdded"));
        touch(KidObj);
    }
    void KidRemoved(Plugwell::TObj*& KidObj) override {
        record(QStringLiteral("KidRemoved"));
        touch(KidObj);
    }
    void ParentAdded(Plugwell::TObj*& ParentObj) override {
        record(QStringLiteral("ParentAdded"));
        touch(ParentObj);
    }
    void ParentRemoved(Plugwell::TObj*& ParentObj) override {
        record(QStringLiteral("ParentRemoved"));
        touch(ParentObj);
    }
    // These members take no arguments, so recording the name is their only effect.
    void Expanded() override { record(QStringLiteral("Expanded")); }
    void Colapsed() override { record(QStringLiteral("Colapsed")); }
    // Each qint16 and qint32 sample goes from 3 to 4.
    bool Click(qint16& Button, qint16& ParentType, qint32& ParentID) override {
        record(QStringLiteral("Click"));
        touch(Button);
        touch(ParentType);
        touch(ParentID);
        return answer<bool>();
    }
    // Both string lists go from {"a"} to {"a","b"}, and MenuEnabled goes from {true} to
    // {true,false}, because ListValues appends E(0).
    qint32 GetContextMenu(QStringList& MenuTitles, QStringList& MenuNames, QList<bool>& MenuEnabled, qint16& ParentType,
                          qint32& ParentID) override {
        record(QStringLiteral("GetContextMenu"));
        touch(MenuTitles);
        touch(MenuNames);
        touch(MenuEnabled);
        touch(ParentType);
        touch(ParentID);
        return answer<qint32>();
    }
    void ContextMenuClick(QString& MenuName, qint16& ParentType, qint32& ParentID) override {
        record(QStringLiteral("ContextMenuClick"));
        touch(MenuName);
        touch(ParentType);
        touch(ParentID);
    }
    // The QVariant becomes the string "data+" and TrayClick flips from false to true.
    void EventClick(qint32& EventID, qint32& EventIcon, QString& EventTitle, QVariant& EventData,
                    bool& TrayClick) override {
        record(QStringLiteral("EventClick"));
        touch(EventID);
        touch(EventIcon);
        touch(EventTitle);
        touch(EventData);
        touch(TrayClick);
    }
    bool MsgSend(QString& Message) override {
        record(QStringLiteral("MsgSend"));
        touch(Message);
        return answer<bool>();
    }
    void MsgTyping(bool& IsTyping) override {
        record(QStringLiteral("MsgTyping"));
        touch(IsTyping);
    }
    bool FileCanSend() override {
        record(QStringLiteral("FileCanSend"));
        return answer<bool>();
    }
    void FileSend(QString& FilePath) override {
        record(QStringLiteral("FileSend"));
        touch(FilePath);
    }
    bool ObjCanMove() override {
        record(QStringLiteral("ObjCanMove"));
        return answer<bool>();
    }
    bool ObjCanAcceptMoved() override {
        record(QStringLiteral("ObjCanAcceptMoved"));
        return answer<bool>();
    }
    void ObjMove(qint16& OldParentType, qint32& OldParentID, qint16& NewParentType, qint32& NewParentID,
                 bool& Copy) override {
        record(QStringLiteral("ObjMove"));
        touch(OldParentType);
        touch(OldParentID);
        touch(NewParentType);
        touch(NewParentID);
        touch(Copy);
    }
    // The status answer is Stat_Busy. A caller expecting no changes would instead compare it with
    // a value-initialised UserStat.
    Plugwell::UserStat Status() override {
        record(QStringLiteral("Status"));
        return answer<Plugwell::UserStat>();
    }
};

// This base gives only DestroyObj, so a subclass must still supply CreateObj before it can be
// built.
class StubObjHBase : public Plugwell::Creatable::TObjH, public Recorder {
public:
    explicit StubObjHBase(QObject* parent = nullptr) : Plugwell::Creatable::TObjH(parent), Recorder(this) {}

    // Records the object and keeps the pointer in lastObj without destroying anything.
    void DestroyObj(Plugwell::TObj*& Obj) override {
        record(QStringLiteral("DestroyObj"));
        touch(Obj);
    }
};

class StubCmdH : public Plugwell::Creatable::TCmdH, public Recorder {
public:
    explicit StubCmdH(QObject* parent = nullptr) : Plugwell::Creatable::TCmdH(parent), Recorder(this) {}

    // Params gains a trailing 0x03 byte, turning the two sample bytes into three.
    void CmdReceived(qint16& Cmd, QByteArray& Params, bool& LocalCmd) override {
        record(QStringLiteral("CmdReceived"));
        touch(Cmd);
        touch(Params);
        touch(LocalCmd);
    }
};

class StubBtnH : public Plugwell::Creatable::TBtnH, public Recorder {
public:
    explicit StubBtnH(QObject* parent = nullptr) : Plugwell::Creatable::TBtnH(parent), Recorder(this) {}

    // Button and menu names come back with "+" appended, as in "text" → "text+".
    void BtnClick(QString& BtnName) override {
        record(QStringLiteral("BtnClick"));
        touch(BtnName);
    }
    void BtnMenuClick(QString& BtnName, QString& MenuName) override {
        record(QStringLiteral("BtnMenuClick"));
        touch(BtnName);
        touch(MenuName);
    }
};

// Init and PostInit are left to the derived plug-in.
class StubPluginBase : public Plugwell::Creatable::TPI, public Recorder {
public:
    explicit StubPluginBase(QObject* parent = nullptr) : Plugwell::Creatable::TPI(parent), Recorder(this) {}

    // The test calls this on a plug-in that survived refused loads and expects "answer".
    QString Name() override {
        record(QStringLiteral("Name"));
        return answer<QString>();
    }
    // StubHost's destructor calls this before unloading the library, so the call is recorded even
    // during teardown.
    void Terminate() override { record(QStringLiteral("Terminate")); }
    void Conected() override { record(QStringLiteral("Conected")); }
    void Disconected() override { record(QStringLiteral("Disconected")); }
    void StatusChanged() override { record(QStringLiteral("StatusChanged")); }
    void PostConected() override { record(QStringLiteral("PostConected")); }
};

}  // namespace plugin_test
