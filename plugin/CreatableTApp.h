#pragma once
// The creatable host class TApp whose members do nothing: every member returns the empty value
// of its result (0, the empty text, False, no object, an empty variant) and changes nothing.
// It answers to both versions of the host interface, and every member can be called by name:
// methods are Q_INVOKABLE, read and write members are properties.
#include "plugin/TApp.h"
#include "plugin/TBtnH.h"
#include "plugin/TCmdH.h"
#include "plugin/TObj.h"
#include "plugin/TObjH.h"

namespace Plugwell::Creatable {

class TApp : public QObject, public Plugwell::TApp {
    Q_OBJECT
    Q_INTERFACES(Plugwell::TAppV1 Plugwell::TApp)
    Q_CLASSINFO("ClassId", "{C82A7961-DBC6-11D2-8CDD-00E09803BBEF}")
    Q_PROPERTY(qint32 AppVersion READ AppVersion)
    Q_PROPERTY(qint32 AppID READ AppID)
    Q_PROPERTY(qint32 AppLang READ AppLang WRITE setAppLang)
    Q_PROPERTY(QString AppName READ AppName)
    Q_PROPERTY(QObject* Util READ Util)
    Q_PROPERTY(QObject* AppImageList READ AppImageList)
    Q_PROPERTY(bool ObjLogEnabled READ ObjLogEnabled)
    Q_PROPERTY(QString UserApellido READ UserApellido WRITE setUserApellido)
    Q_PROPERTY(QString UserNombre READ UserNombre WRITE setUserNombre)
    Q_PROPERTY(QString UserName READ UserName)
    Q_PROPERTY(QString UserPassword READ UserPassword WRITE setUserPassword)
    Q_PROPERTY(QString UserNick READ UserNick WRITE setUserNick)
    Q_PROPERTY(qint32 UserVoID READ UserVoID)
    Q_PROPERTY(qint16 UserStatus READ UserStatus)
    Q_PROPERTY(QString UserEmail READ UserEmail WRITE setUserEmail)
    Q_PROPERTY(QString UserSexo READ UserSexo WRITE setUserSexo)
    Q_PROPERTY(QDateTime UserFechaNac READ UserFechaNac WRITE setUserFechaNac)
    Q_PROPERTY(qint32 UserPais READ UserPais WRITE setUserPais)
    Q_PROPERTY(qint16 UserFlag READ UserFlag)
    Q_PROPERTY(QVariant PaisesArray READ PaisesArray)
    Q_PROPERTY(QString WebServer READ WebServer)
    Q_PROPERTY(QString LLA READ LLA)

public:
    explicit TApp(QObject* parent = nullptr) : QObject(parent) {}

    qint32 AppVersion() override { return {}; }
    qint32 AppID() override { return {}; }
    qint32 AppLang() override { return {}; }
    void setAppLang(qint32) override {}
    QString AppName() override { return {}; }
    Q_INVOKABLE QString AppRename(QString& /*InText*/) override { return {}; }
    QObject* Util() override { return {}; }
    Q_INVOKABLE qint32 MsgBox(QString& /*Mensaje*/, QString& /*Titulo*/, qint32& /*Img*/, bool& /*Scroll*/) override {
        return {};
    }
    Q_INVOKABLE qint32 MsgBoxEx(QString& /*Mensaje*/, QString& /*Titulo*/, QString& /*B1*/, QString& /*B2*/,
                                QString& /*B3*/, QVariant& /*Data*/, QObject*& /*CallbackObj*/,
                                QString& /*CallbackName*/, qint32& /*Img*/, bool& /*Scroll*/) override {
        return {};
    }
    Q_INVOKABLE void MsgBoxClose(qint32& /*MsgBoxID*/) override {}
    Q_INVOKABLE qint32 InputBox(QString& /*Mensaje*/, QString& /*Default*/, QString& /*Titulo*/, QVariant& /*Data*/,
                                QObject*& /*CallbackObj*/, QString& /*CallbackName*/, bool& /*IsPass*/,
                                qint32& /*Maxlen*/) override {
        return {};
    }
    Q_INVOKABLE void Quit() override {}
    Q_INVOKABLE void DebugPrint(QString& /*ModuleName*/, QString& /*Text*/) override {}
    Q_INVOKABLE bool AppRegisterObjHandler(qint16& /*ObjType*/, Plugwell::TObjH*& /*ObjH*/) override { return {}; }
    Q_INVOKABLE bool AppUnregisterObjHandler(qint16& /*ObjType*/) override { return {}; }
    Q_INVOKABLE bool AppRegisterCmdHandler(qint16& /*CmdNum*/, Plugwell::TCmdH*& /*CmdH*/) override { return {}; }
    Q_INVOKABLE bool AppUnregisterCmdHandler(qint16& /*CmdNum*/) override { return {}; }
    Q_INVOKABLE bool AppRegisterSharedObj(QString& /*Name*/, QObject*& /*Obj*/) override { return {}; }
    Q_INVOKABLE bool AppUnregisterSharedObj(QString& /*Name*/) override { return {}; }
    Q_INVOKABLE QObject* AppGetSharedObj(QString& /*Name*/) override { return {}; }
    Q_INVOKABLE qint32 AppRegisterImage(QImage& /*Image*/) override { return {}; }
    Q_INVOKABLE QImage AppGetImage(qint32& /*id*/) override { return {}; }
    QObject* AppImageList() override { return {}; }
    Q_INVOKABLE void AppPlaySound(QString& /*SndName*/) override {}
    Q_INVOKABLE void AppGotoURL(QString& /*URL*/) override {}
    Q_INVOKABLE bool CmdSend(qint16& /*CmdNum*/, QByteArray& /*Params*/, bool& /*LocalCmd*/,
                             qint32& /*Size*/) override {
        return {};
    }
    Q_INVOKABLE bool CmdSendNP(qint16& /*CmdNum*/, bool& /*LocalCmd*/, qint32& /*Size*/) override { return {}; }
    Q_INVOKABLE bool ObjUpdateUI(qint16& /*ObjType*/, qint32& /*ObjId*/) override { return {}; }
    Q_INVOKABLE bool ObjRemove(qint16& /*ObjType*/, qint32& /*ObjId*/) override { return {}; }
    Q_INVOKABLE bool ObjRemoveInstance(qint16& /*ParentObjType*/, qint32& /*ParentObjId*/, qint16& /*ObjType*/,
                                       qint32& /*ObjId*/) override {
        return {};
    }
    Q_INVOKABLE bool ObjAddKid(qint16& /*ObjType*/, qint32& /*ObjId*/, qint16& /*KidObjType*/, qint32& /*KidObjID*/,
                               Plugwell::AddOptions& /*Options*/, QString& /*Params*/) override {
        return {};
    }
    Q_INVOKABLE qint32 ObjGetKids(qint16& /*ObjType*/, qint32& /*ObjId*/, QList<qint16>& /*KidTypes*/,
                                  QList<qint32>& /*KidIDs*/) override {
        return {};
    }
    Q_INVOKABLE qint32 ObjGetParents(qint16& /*ObjType*/, qint32& /*ObjId*/, QList<qint16>& /*ParentTypes*/,
                                     QList<qint32>& /*ParentIDs*/) override {
        return {};
    }
    Q_INVOKABLE bool ObjExpand(qint16& /*ObjType*/, qint32& /*ObjId*/) override { return {}; }
    Q_INVOKABLE bool ObjExpandInstance(qint16& /*ParentObjType*/, qint32& /*ParentObjId*/, qint16& /*ObjType*/,
                                       qint32& /*ObjId*/) override {
        return {};
    }
    Q_INVOKABLE bool ObjColapse(qint16& /*ObjType*/, qint32& /*ObjId*/) override { return {}; }
    Q_INVOKABLE bool ObjColapseInstance(qint16& /*ParentObjType*/, qint32& /*ParentObjId*/, qint16& /*ObjType*/,
                                        qint32& /*ObjId*/) override {
        return {};
    }
    Q_INVOKABLE bool ObjIsVisible(qint16& /*ObjType*/, qint32& /*ObjId*/) override { return {}; }
    Q_INVOKABLE bool ObjMakeVisible(qint16& /*ObjType*/, qint32& /*ObjId*/) override { return {}; }
    Q_INVOKABLE bool ObjGet(qint16& /*ObjType*/, qint32& /*ObjId*/, Plugwell::TObj*& /*Obj*/) override { return {}; }
    Q_INVOKABLE bool ObjSet(qint16& /*ObjType*/, qint32& /*ObjId*/, Plugwell::TObj*& /*Obj*/) override { return {}; }
    Q_INVOKABLE bool ObjClick(qint16& /*ObjType*/, qint32& /*ObjId*/, qint16& /*ParentObjType*/,
                              qint32& /*ParentObjId*/, qint16& /*Button*/) override {
        return {};
    }
    Q_INVOKABLE bool ObjEventNew(qint16& /*ObjType*/, qint32& /*ObjId*/, qint32& /*EventID*/, qint32& /*EventIcon*/,
                                 qint32& /*EventTrayIcon*/, QString& /*EventTitle*/, QVariant& /*EventData*/,
                                 qint32& /*TimeOut*/, bool& /*Expire*/) override {
        return {};
    }
    Q_INVOKABLE QVariant ObjEventRemove(qint16& /*ObjType*/, qint32& /*ObjId*/, qint32& /*EventID*/) override {
        return {};
    }
    Q_INVOKABLE void ObjEventRemoveByIcon(qint16& /*ObjType*/, qint32& /*ObjId*/, qint32& /*EventIcon*/) override {}
    Q_INVOKABLE bool ObjEventSetTimeOut(qint16& /*ObjType*/, qint32& /*ObjId*/, qint32& /*EventID*/,
                                        qint32& /*NewTimeOut*/) override {
        return {};
    }
    Q_INVOKABLE QString ObjUIGetTitle(qint16& /*ObjType*/, qint32& /*ObjId*/) override { return {}; }
    Q_INVOKABLE qint32 ObjUIGetImgDefault(qint16& /*ObjType*/, qint32& /*ObjId*/) override { return {}; }
    Q_INVOKABLE qint32 ObjUIGetImgExpanded(qint16& /*ObjType*/, qint32& /*ObjId*/) override { return {}; }
    Q_INVOKABLE qint32 ObjUIGetImgSelected(qint16& /*ObjType*/, qint32& /*ObjId*/) override { return {}; }
    bool ObjLogEnabled() override { return {}; }
    Q_INVOKABLE void ObjLogConfig() override {}
    Q_INVOKABLE void ObjLogAdd(qint16& /*ObjType*/, qint32& /*ObjId*/, QString& /*Title*/, QString& /*Description*/,
                               bool& /*Sent*/) override {}
    Q_INVOKABLE void ObjLogAdd2(qint16& /*ObjType*/, qint32& /*ObjId*/, QString& /*UserName*/, QString& /*Title*/,
                                QString& /*Description*/, bool& /*Sent*/) override {}
    Q_INVOKABLE void ObjLogShow(qint16& /*ObjType*/, qint32& /*ObjId*/, QString& /*Title*/) override {}
    Q_INVOKABLE bool ObjIgnoreGet(qint16& /*ObjType*/, qint32& /*ObjId*/) override { return {}; }
    Q_INVOKABLE void ObjIgnoreSet(qint16& /*ObjType*/, qint32& /*ObjId*/, bool& /*Ignore*/) override {}
    Q_INVOKABLE void ObjMsgShow(qint16& /*ObjType*/, qint32& /*ObjId*/) override {}
    Q_INVOKABLE bool ObjMsgIsOpen(qint16& /*ObjType*/, qint32& /*ObjId*/) override { return {}; }
    Q_INVOKABLE void ObjMsgReceived(qint16& /*ObjType*/, qint32& /*ObjId*/, QString& /*Message*/) override {}
    Q_INVOKABLE void ObjMsgOfflineReceived(qint16& /*ObjType*/, qint32& /*ObjId*/, QString& /*Message*/,
                                           QDateTime& /*SentDate*/) override {}
    Q_INVOKABLE void ObjMsgTyping(qint16& /*ObjType*/, qint32& /*ObjId*/, bool& /*IsTyping*/) override {}
    Q_INVOKABLE void ObjMsgSystem(qint16& /*ObjType*/, qint32& /*ObjId*/, QString& /*Message*/) override {}
    Q_INVOKABLE void ObjMsgACKReceived(qint16& /*ObjType*/, qint32& /*ObjId*/) override {}
    QString UserApellido() override { return {}; }
    QString UserNombre() override { return {}; }
    void setUserApellido(QString) override {}
    void setUserNombre(QString) override {}
    QString UserName() override { return {}; }
    QString UserPassword() override { return {}; }
    void setUserPassword(QString) override {}
    QString UserNick() override { return {}; }
    void setUserNick(QString) override {}
    qint32 UserVoID() override { return {}; }
    qint16 UserStatus() override { return {}; }
    QString UserEmail() override { return {}; }
    void setUserEmail(QString) override {}
    QString UserSexo() override { return {}; }
    void setUserSexo(QString) override {}
    QDateTime UserFechaNac() override { return {}; }
    void setUserFechaNac(QDateTime) override {}
    qint32 UserPais() override { return {}; }
    void setUserPais(qint32) override {}
    qint16 UserFlag() override { return {}; }
    Q_INVOKABLE void UserSaveSetting(QString& /*Name*/, QByteArray& /*Data*/) override {}
    Q_INVOKABLE bool UserRemoveSetting(QString& /*Name*/) override { return {}; }
    Q_INVOKABLE bool UserGetSetting(QString& /*Name*/, QByteArray& /*Data*/) override { return {}; }
    Q_INVOKABLE void ComputerSaveSetting(QString& /*Name*/, QString& /*Value*/, bool& /*Encoded*/) override {}
    Q_INVOKABLE bool ComputerRemoveSetting(QString& /*Name*/, bool& /*Encoded*/) override { return {}; }
    Q_INVOKABLE bool ComputerGetSetting(QString& /*Name*/, QString& /*Value*/, bool& /*Encoded*/) override {
        return {};
    }
    QVariant PaisesArray() override { return {}; }
    QString WebServer() override { return {}; }
    QString LLA() override { return {}; }
    Q_INVOKABLE void SkinSetFlag(QString& /*FlagName*/, bool& /*Value*/) override {}
    Q_INVOKABLE void SkinUpdate() override {}
    Q_INVOKABLE bool MenuAdd(QString& /*Name*/, QString& /*Group*/, Plugwell::TBtnH*& /*BtnHandler*/, QString& /*Text*/,
                             qint16& /*EnableMode*/, qint32& /*Index*/) override {
        return {};
    }
    Q_INVOKABLE bool MenuRemove(QString& /*Name*/) override { return {}; }
    Q_INVOKABLE bool MenuEnable(QString& /*Name*/, bool& /*ShouldEnable*/) override { return {}; }
    Q_INVOKABLE bool MenuText(QString& /*Name*/, QString& /*Text*/) override { return {}; }
    Q_INVOKABLE bool MenuClick(QString& /*Name*/) override { return {}; }
    Q_INVOKABLE qint16 ObjIgnoreTypeGet(qint16& /*ObjType*/, qint32& /*ObjId*/) override { return {}; }
};

}  // namespace Plugwell::Creatable
