#pragma once
// TApp: the host application as a plug-in sees it. The host implements it and hands it to
// TPI::Init. Two versions of the interface exist: TAppV1, and TApp, which appends
// ObjIgnoreTypeGet; an implementation declares both (Q_INTERFACES(Plugwell::TAppV1 Plugwell::TApp))
// so that a caller built against either version finds it.
//
// Conventions of every contract of this library: arguments are references and the callee
// may change them; results come back as the member's value. Integer is qint16, Long qint32,
// Boolean bool, arrays are lists. A member marked "optional:" has arguments a caller may not
// care about: it passes the value in parentheses, or else the empty value of the type.
// Objects handed across (handlers, tree objects, shared objects) stay owned by their maker.
#include "plugin/Enums.h"
#include "plugin/Identities.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Plugwell {

class TObj;
class TObjH;
class TCmdH;
class TBtnH;

// The first version of the host interface.
class TAppV1 {
public:
    virtual ~TAppV1();

    // Application: version, identifier, language number, name, a text passed through the
    // host's renaming, and the utility object of the host's utility library.
    virtual qint32 AppVersion() = 0;
    virtual qint32 AppID() = 0;
    virtual qint32 AppLang() = 0;
    virtual void setAppLang(qint32 value) = 0;
    virtual QString AppName() = 0;
    virtual QString AppRename(QString& InText) = 0;
    virtual QObject* Util() = 0;

    // Dialogs and program control. When MsgBoxEx or InputBox get both CallbackObj and
    // CallbackName, the host answers later by calling that method on that object by name
    // (Plugwell::DialogCallback). The result is the dialog's number, for MsgBoxClose.
    // optional: Titulo, Img, Scroll
    virtual qint32 MsgBox(QString& Mensaje, QString& Titulo, qint32& Img, bool& Scroll) = 0;
    // optional: Titulo, B1, B2, B3, Data, CallbackObj, CallbackName, Img, Scroll
    virtual qint32 MsgBoxEx(QString& Mensaje, QString& Titulo, QString& B1, QString& B2, QString& B3, QVariant& Data,
                            QObject*& CallbackObj, QString& CallbackName, qint32& Img, bool& Scroll) = 0;
    virtual void MsgBoxClose(qint32& MsgBoxID) = 0;
    // optional: Default, Titulo, Data, CallbackObj, CallbackName, IsPass (false), Maxlen
    virtual qint32 InputBox(QString& Mensaje, QString& Default, QString& Titulo, QVariant& Data, QObject*& CallbackObj,
                            QString& CallbackName, bool& IsPass, qint32& Maxlen) = 0;
    virtual void Quit() = 0;
    virtual void DebugPrint(QString& ModuleName, QString& Text) = 0;

    // Handlers and shared objects: the host asks a registered object handler to create and
    // destroy the objects of its type and passes the commands of a number to its command handler.
    virtual bool AppRegisterObjHandler(qint16& ObjType, Plugwell::TObjH*& ObjH) = 0;
    virtual bool AppUnregisterObjHandler(qint16& ObjType) = 0;
    virtual bool AppRegisterCmdHandler(qint16& CmdNum, Plugwell::TCmdH*& CmdH) = 0;
    virtual bool AppUnregisterCmdHandler(qint16& CmdNum) = 0;
    virtual bool AppRegisterSharedObj(QString& Name, QObject*& Obj) = 0;
    virtual bool AppUnregisterSharedObj(QString& Name) = 0;
    virtual QObject* AppGetSharedObj(QString& Name) = 0;

    // Images, sounds and web pages. A registered picture gets a number; the icon numbers of
    // tree objects and events are such numbers.
    virtual qint32 AppRegisterImage(QImage& Image) = 0;
    virtual QImage AppGetImage(qint32& id) = 0;
    virtual QObject* AppImageList() = 0;
    virtual void AppPlaySound(QString& SndName) = 0;
    virtual void AppGotoURL(QString& URL) = 0;

    // Commands: a number with parameter bytes (or none), local or not, with a size.
    // optional: LocalCmd (false), Size (-1)
    virtual bool CmdSend(qint16& CmdNum, QByteArray& Params, bool& LocalCmd, qint32& Size) = 0;
    // optional: LocalCmd (false), Size (-1)
    virtual bool CmdSendNP(qint16& CmdNum, bool& LocalCmd, qint32& Size) = 0;

    // Tree objects, named by their type and id; members named ...Instance name one occurrence
    // below the given parent. ObjGetKids and ObjGetParents fill the two arrays and return the count.
    virtual bool ObjUpdateUI(qint16& ObjType, qint32& ObjId) = 0;
    virtual bool ObjRemove(qint16& ObjType, qint32& ObjId) = 0;
    virtual bool ObjRemoveInstance(qint16& ParentObjType, qint32& ParentObjId, qint16& ObjType, qint32& ObjId) = 0;
    // optional: Options (MustUseCurrent), Params
    virtual bool ObjAddKid(qint16& ObjType, qint32& ObjId, qint16& KidObjType, qint32& KidObjID,
                           Plugwell::AddOptions& Options, QString& Params) = 0;
    virtual qint32 ObjGetKids(qint16& ObjType, qint32& ObjId, QList<qint16>& KidTypes, QList<qint32>& KidIDs) = 0;
    virtual qint32 ObjGetParents(qint16& ObjType, qint32& ObjId, QList<qint16>& ParentTypes,
                                 QList<qint32>& ParentIDs) = 0;
    virtual bool ObjExpand(qint16& ObjType, qint32& ObjId) = 0;
    virtual bool ObjExpandInstance(qint16& ParentObjType, qint32& ParentObjId, qint16& ObjType, qint32& ObjId) = 0;
    virtual bool ObjColapse(qint16& ObjType, qint32& ObjId) = 0;
    virtual bool ObjColapseInstance(qint16& ParentObjType, qint32& ParentObjId, qint16& ObjType, qint32& ObjId) = 0;
    virtual bool ObjIsVisible(qint16& ObjType, qint32& ObjId) = 0;
    virtual bool ObjMakeVisible(qint16& ObjType, qint32& ObjId) = 0;
    virtual bool ObjGet(qint16& ObjType, qint32& ObjId, Plugwell::TObj*& Obj) = 0;
    virtual bool ObjSet(qint16& ObjType, qint32& ObjId, Plugwell::TObj*& Obj) = 0;
    virtual bool ObjClick(qint16& ObjType, qint32& ObjId, qint16& ParentObjType, qint32& ParentObjId,
                          qint16& Button) = 0;
    // optional: EventTrayIcon, EventTitle, EventData, TimeOut, Expire
    virtual bool ObjEventNew(qint16& ObjType, qint32& ObjId, qint32& EventID, qint32& EventIcon, qint32& EventTrayIcon,
                             QString& EventTitle, QVariant& EventData, qint32& TimeOut, bool& Expire) = 0;
    virtual QVariant ObjEventRemove(qint16& ObjType, qint32& ObjId, qint32& EventID) = 0;
    virtual void ObjEventRemoveByIcon(qint16& ObjType, qint32& ObjId, qint32& EventIcon) = 0;
    virtual bool ObjEventSetTimeOut(qint16& ObjType, qint32& ObjId, qint32& EventID, qint32& NewTimeOut) = 0;
    virtual QString ObjUIGetTitle(qint16& ObjType, qint32& ObjId) = 0;
    virtual qint32 ObjUIGetImgDefault(qint16& ObjType, qint32& ObjId) = 0;
    virtual qint32 ObjUIGetImgExpanded(qint16& ObjType, qint32& ObjId) = 0;
    virtual qint32 ObjUIGetImgSelected(qint16& ObjType, qint32& ObjId) = 0;

    // The host's message log per object.
    virtual bool ObjLogEnabled() = 0;
    virtual void ObjLogConfig() = 0;
    // optional: Description (empty), Sent
    virtual void ObjLogAdd(qint16& ObjType, qint32& ObjId, QString& Title, QString& Description, bool& Sent) = 0;
    // optional: Sent
    virtual void ObjLogAdd2(qint16& ObjType, qint32& ObjId, QString& UserName, QString& Title, QString& Description,
                            bool& Sent) = 0;
    // optional: Title (empty)
    virtual void ObjLogShow(qint16& ObjType, qint32& ObjId, QString& Title) = 0;

    // Ignore list.
    virtual bool ObjIgnoreGet(qint16& ObjType, qint32& ObjId) = 0;
    // optional: Ignore (true)
    virtual void ObjIgnoreSet(qint16& ObjType, qint32& ObjId, bool& Ignore) = 0;

    // The host's message window of an object, and what a plug-in reports into it.
    virtual void ObjMsgShow(qint16& ObjType, qint32& ObjId) = 0;
    virtual bool ObjMsgIsOpen(qint16& ObjType, qint32& ObjId) = 0;
    virtual void ObjMsgReceived(qint16& ObjType, qint32& ObjId, QString& Message) = 0;
    virtual void ObjMsgOfflineReceived(qint16& ObjType, qint32& ObjId, QString& Message, QDateTime& SentDate) = 0;
    virtual void ObjMsgTyping(qint16& ObjType, qint32& ObjId, bool& IsTyping) = 0;
    virtual void ObjMsgSystem(qint16& ObjType, qint32& ObjId, QString& Message) = 0;
    virtual void ObjMsgACKReceived(qint16& ObjType, qint32& ObjId) = 0;

    // The logged-on user as the host knows it.
    virtual QString UserApellido() = 0;
    virtual QString UserNombre() = 0;
    virtual void setUserApellido(QString value) = 0;
    virtual void setUserNombre(QString value) = 0;
    virtual QString UserName() = 0;
    virtual QString UserPassword() = 0;
    virtual void setUserPassword(QString value) = 0;
    virtual QString UserNick() = 0;
    virtual void setUserNick(QString value) = 0;
    virtual qint32 UserVoID() = 0;
    virtual qint16 UserStatus() = 0;
    virtual QString UserEmail() = 0;
    virtual void setUserEmail(QString value) = 0;
    virtual QString UserSexo() = 0;
    virtual void setUserSexo(QString value) = 0;
    virtual QDateTime UserFechaNac() = 0;
    virtual void setUserFechaNac(QDateTime value) = 0;
    virtual qint32 UserPais() = 0;
    virtual void setUserPais(qint32 value) = 0;
    virtual qint16 UserFlag() = 0;

    // Settings: per user (named byte arrays) and per computer (named texts, optionally encoded).
    // The Get members return False when there is no setting of that name.
    virtual void UserSaveSetting(QString& Name, QByteArray& Data) = 0;
    virtual bool UserRemoveSetting(QString& Name) = 0;
    virtual bool UserGetSetting(QString& Name, QByteArray& Data) = 0;
    // optional: Encoded
    virtual void ComputerSaveSetting(QString& Name, QString& Value, bool& Encoded) = 0;
    // optional: Encoded
    virtual bool ComputerRemoveSetting(QString& Name, bool& Encoded) = 0;
    // optional: Encoded
    virtual bool ComputerGetSetting(QString& Name, QString& Value, bool& Encoded) = 0;

    // Host data: the countries (a variant holding an array), the web server, and a text whose
    // meaning the host defines.
    virtual QVariant PaisesArray() = 0;
    virtual QString WebServer() = 0;
    virtual QString LLA() = 0;

    // Skin.
    virtual void SkinSetFlag(QString& FlagName, bool& Value) = 0;
    virtual void SkinUpdate() = 0;

    // Menu entries in a named group; the host calls BtnHandler when the entry is chosen.
    // optional: EnableMode, Index (-1)
    virtual bool MenuAdd(QString& Name, QString& Group, Plugwell::TBtnH*& BtnHandler, QString& Text, qint16& EnableMode,
                         qint32& Index) = 0;
    virtual bool MenuRemove(QString& Name) = 0;
    virtual bool MenuEnable(QString& Name, bool& ShouldEnable) = 0;
    virtual bool MenuText(QString& Name, QString& Text) = 0;
    virtual bool MenuClick(QString& Name) = 0;
};

// The current host interface: the first version and one member more.
class TApp : public TAppV1 {
public:
    ~TApp() override;

    // The ignore state of an object by its type.
    virtual qint16 ObjIgnoreTypeGet(qint16& ObjType, qint32& ObjId) = 0;
};

}  // namespace Plugwell

Q_DECLARE_INTERFACE(Plugwell::TAppV1, "{2FC91B3B-33A1-4A07-B4DC-D48543A65359}")
Q_DECLARE_INTERFACE(Plugwell::TApp, "{675BC948-C144-4EB2-A994-01A4B97F3BB4}")
Q_DECLARE_METATYPE(Plugwell::TApp*)
