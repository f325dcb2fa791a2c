#pragma once
// Calls every member of a contract through its interface, in the interface's order, with
// sample arguments, and checks results and arguments (CallKit). The member lists name the
// members in that order (write members as setName).
#include "Samples.h"

namespace plugin_test {

inline void callEveryMember(Plugwell::TAppV1& target, CallKit& kit) {
    kit.result(QStringLiteral("AppVersion"), target.AppVersion());
    kit.result(QStringLiteral("AppID"), target.AppID());
    kit.result(QStringLiteral("AppLang"), target.AppLang());
    target.setAppLang(kit.sample<qint32>());
    kit.result(QStringLiteral("AppName"), target.AppName());
    {
        QString InText = kit.sample<QString>();
        kit.result(QStringLiteral("AppRename"), target.AppRename(InText));
        kit.after(QStringLiteral("AppRename"), QStringLiteral("InText"), InText);
    }
    kit.result(QStringLiteral("Util"), target.Util());
    {
        QString Mensaje = kit.sample<QString>();
        QString Titulo = kit.sample<QString>();
        qint32 Img = kit.sample<qint32>();
        bool Scroll = kit.sample<bool>();
        kit.result(QStringLiteral("MsgBox"), target.MsgBox(Mensaje, Titulo, Img, Scroll));
        kit.after(QStringLiteral("MsgBox"), QStringLiteral("Mensaje"), Mensaje);
        kit.after(QStringLiteral("MsgBox"), QStringLiteral("Titulo"), Titulo);
        kit.after(QStringLiteral("MsgBox"), QStringLiteral("Img"), Img);
        kit.after(QStringLiteral("MsgBox"), QStringLiteral("Scroll"), Scroll);
    }
    {
        QString Mensaje = kit.sample<QString>();
        QString Titulo = kit.sample<QString>();
        QString B1 = kit.sample<QString>();
        QString B2 = kit.sample<QString>();
        QString B3 = kit.sample<QString>();
        QVariant Data = kit.sample<QVariant>();
        QObject* CallbackObj = kit.sample<QObject*>();
        QString CallbackName = kit.sample<QString>();
        qint32 Img = kit.sample<qint32>();
        bool Scroll = kit.sample<bool>();
        kit.result(QStringLiteral("MsgBoxEx"), target.MsgBoxEx(Mensaje, Titulo, B1, B2, B3, Data, CallbackObj, CallbackName, Img, Scroll));
        kit.after(QStringLiteral("MsgBoxEx"), QStringLiteral("Mensaje"), Mensaje);
        kit.after(QStringLiteral("MsgBoxEx"), QStringLiteral("Titulo"), Titulo);
        kit.after(QStringLiteral("MsgBoxEx"), QStringLiteral("B1"), B1);
        kit.after(QStringLiteral("MsgBoxEx"), QStringLiteral("B2"), B2);
        kit.after(QStringLiteral("MsgBoxEx"), QStringLiteral("B3"), B3);
        kit.after(QStringLiteral("MsgBoxEx"), QStringLiteral("Data"), Data);
        kit.after(QStringLiteral("MsgBoxEx"), QStringLiteral("CallbackObj"), CallbackObj);
        kit.after(QStringLiteral("MsgBoxEx"), QStringLiteral("CallbackName"), CallbackName);
        kit.after(QStringLiteral("MsgBoxEx"), QStringLiteral("Img"), Img);
        kit.after(QStringLiteral("MsgBoxEx"), QStringLiteral("Scroll"), Scroll);
    }
    {
        qint32 MsgBoxID = kit.sample<qint32>();
        target.MsgBoxClose(MsgBoxID);
        kit.after(QStringLiteral("MsgBoxClose"), QStringLiteral("MsgBoxID"), MsgBoxID);
    }
    {
        QString Mensaje = kit.sample<QString>();
        QString Default = kit.sample<QString>();
        QString Titulo = kit.sample<QString>();
        QVariant Data = kit.sample<QVariant>();
        QObject* CallbackObj = kit.sample<QObject*>();
        QString CallbackName = kit.sample<QString>();
        bool IsPass = kit.sample<bool>();
        qint32 Maxlen = kit.sample<qint32>();
        kit.result(QStringLiteral("InputBox"), target.InputBox(Mensaje, Default, Titulo, Data, CallbackObj, CallbackName, IsPass, Maxlen));
        kit.after(QStringLiteral("InputBox"), QStringLiteral("Mensaje"), Mensaje);
        kit.after(QStringLiteral("InputBox"), QStringLiteral("Default"), Default);
        kit.after(QStringLiteral("InputBox"), QStringLiteral("Titulo"), Titulo);
        kit.after(QStringLiteral("InputBox"), QStringLiteral("Data"), Data);
        kit.after(QStringLiteral("InputBox"), QStringLiteral("CallbackObj"), CallbackObj);
        kit.after(QStringLiteral("InputBox"), QStringLiteral("CallbackName"), CallbackName);
        kit.after(QStringLiteral("InputBox"), QStringLiteral("IsPass"), IsPass);
        kit.after(QStringLiteral("InputBox"), QStringLiteral("Maxlen"), Maxlen);
    }
    {
        target.Quit();
    }
    {
        QString ModuleName = kit.sample<QString>();
        QString Text = kit.sample<QString>();
        target.DebugPrint(ModuleName, Text);
        kit.after(QStringLiteral("DebugPrint"), QStringLiteral("ModuleName"), ModuleName);
        kit.after(QStringLiteral("DebugPrint"), QStringLiteral("Text"), Text);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        Plugwell::TObjH* ObjH = kit.sample<Plugwell::TObjH*>();
        kit.result(QStringLiteral("AppRegisterObjHandler"), target.AppRegisterObjHandler(ObjType, ObjH));
        kit.after(QStringLiteral("AppRegisterObjHandler"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("AppRegisterObjHandler"), QStringLiteral("ObjH"), ObjH);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        kit.result(QStringLiteral("AppUnregisterObjHandler"), target.AppUnregisterObjHandler(ObjType));
        kit.after(QStringLiteral("AppUnregisterObjHandler"), QStringLiteral("ObjType"), ObjType);
    }
    {
        qint16 CmdNum = kit.sample<qint16>();
        Plugwell::TCmdH* CmdH = kit.sample<Plugwell::TCmdH*>();
        kit.result(QStringLiteral("AppRegisterCmdHandler"), target.AppRegisterCmdHandler(CmdNum, CmdH));
        kit.after(QStringLiteral("AppRegisterCmdHandler"), QStringLiteral("CmdNum"), CmdNum);
        kit.after(QStringLiteral("AppRegisterCmdHandler"), QStringLiteral("CmdH"), CmdH);
    }
    {
        qint16 CmdNum = kit.sample<qint16>();
        kit.result(QStringLiteral("AppUnregisterCmdHandler"), target.AppUnregisterCmdHandler(CmdNum));
        kit.after(QStringLiteral("AppUnregisterCmdHandler"), QStringLiteral("CmdNum"), CmdNum);
    }
    {
        QString Name = kit.sample<QString>();
        QObject* Obj = kit.sample<QObject*>();
        kit.result(QStringLiteral("AppRegisterSharedObj"), target.AppRegisterSharedObj(Name, Obj));
        kit.after(QStringLiteral("AppRegisterSharedObj"), QStringLiteral("Name"), Name);
        kit.after(QStringLiteral("AppRegisterSharedObj"), QStringLiteral("Obj"), Obj);
    }
    {
        QString Name = kit.sample<QString>();
        kit.result(QStringLiteral("AppUnregisterSharedObj"), target.AppUnregisterSharedObj(Name));
        kit.after(QStringLiteral("AppUnregisterSharedObj"), QStringLiteral("Name"), Name);
    }
    {
        QString Name = kit.sample<QString>();
        kit.result(QStringLiteral("AppGetSharedObj"), target.AppGetSharedObj(Name));
        kit.after(QStringLiteral("AppGetSharedObj"), QStringLiteral("Name"), Name);
    }
    {
        QImage Image = kit.sample<QImage>();
        kit.result(QStringLiteral("AppRegisterImage"), target.AppRegisterImage(Image));
        kit.after(QStringLiteral("AppRegisterImage"), QStringLiteral("Image"), Image);
    }
    {
        qint32 id = kit.sample<qint32>();
        kit.result(QStringLiteral("AppGetImage"), target.AppGetImage(id));
        kit.after(QStringLiteral("AppGetImage"), QStringLiteral("id"), id);
    }
    kit.result(QStringLiteral("AppImageList"), target.AppImageList());
    {
        QString SndName = kit.sample<QString>();
        target.AppPlaySound(SndName);
        kit.after(QStringLiteral("AppPlaySound"), QStringLiteral("SndName"), SndName);
    }
    {
        QString URL = kit.sample<QString>();
        target.AppGotoURL(URL);
        kit.after(QStringLiteral("AppGotoURL"), QStringLiteral("URL"), URL);
    }
    {
        qint16 CmdNum = kit.sample<qint16>();
        QByteArray Params = kit.sample<QByteArray>();
        bool LocalCmd = kit.sample<bool>();
        qint32 Size = kit.sample<qint32>();
        kit.result(QStringLiteral("CmdSend"), target.CmdSend(CmdNum, Params, LocalCmd, Size));
        kit.after(QStringLiteral("CmdSend"), QStringLiteral("CmdNum"), CmdNum);
        kit.after(QStringLiteral("CmdSend"), QStringLiteral("Params"), Params);
        kit.after(QStringLiteral("CmdSend"), QStringLiteral("LocalCmd"), LocalCmd);
        kit.after(QStringLiteral("CmdSend"), QStringLiteral("Size"), Size);
    }
    {
        qint16 CmdNum = kit.sample<qint16>();
        bool LocalCmd = kit.sample<bool>();
        qint32 Size = kit.sample<qint32>();
        kit.result(QStringLiteral("CmdSendNP"), target.CmdSendNP(CmdNum, LocalCmd, Size));
        kit.after(QStringLiteral("CmdSendNP"), QStringLiteral("CmdNum"), CmdNum);
        kit.after(QStringLiteral("CmdSendNP"), QStringLiteral("LocalCmd"), LocalCmd);
        kit.after(QStringLiteral("CmdSendNP"), QStringLiteral("Size"), Size);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        kit.result(QStringLiteral("ObjUpdateUI"), target.ObjUpdateUI(ObjType, ObjId));
        kit.after(QStringLiteral("ObjUpdateUI"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjUpdateUI"), QStringLiteral("ObjId"), ObjId);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        kit.result(QStringLiteral("ObjRemove"), target.ObjRemove(ObjType, ObjId));
        kit.after(QStringLiteral("ObjRemove"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjRemove"), QStringLiteral("ObjId"), ObjId);
    }
    {
        qint16 ParentObjType = kit.sample<qint16>();
        qint32 ParentObjId = kit.sample<qint32>();
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        kit.result(QStringLiteral("ObjRemoveInstance"), target.ObjRemoveInstance(ParentObjType, ParentObjId, ObjType, ObjId));
        kit.after(QStringLiteral("ObjRemoveInstance"), QStringLiteral("ParentObjType"), ParentObjType);
        kit.after(QStringLiteral("ObjRemoveInstance"), QStringLiteral("ParentObjId"), ParentObjId);
        kit.after(QStringLiteral("ObjRemoveInstance"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjRemoveInstance"), QStringLiteral("ObjId"), ObjId);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        qint16 KidObjType = kit.sample<qint16>();
        qint32 KidObjID = kit.sample<qint32>();
        Plugwell::AddOptions Options = kit.sample<Plugwell::AddOptions>();
        QString Params = kit.sample<QString>();
        kit.result(QStringLiteral("ObjAddKid"), target.ObjAddKid(ObjType, ObjId, KidObjType, KidObjID, Options, Params));
        kit.after(QStringLiteral("ObjAddKid"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjAddKid"), QStringLiteral("ObjId"), ObjId);
        kit.after(QStringLiteral("ObjAddKid"), QStringLiteral("KidObjType"), KidObjType);
        kit.after(QStringLiteral("ObjAddKid"), QStringLiteral("KidObjID"), KidObjID);
        kit.after(QStringLiteral("ObjAddKid"), QStringLiteral("Options"), Options);
        kit.after(QStringLiteral("ObjAddKid"), QStringLiteral("Params"), Params);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        QList<qint16> KidTypes = kit.sample<QList<qint16>>();
        QList<qint32> KidIDs = kit.sample<QList<qint32>>();
        kit.result(QStringLiteral("ObjGetKids"), target.ObjGetKids(ObjType, ObjId, KidTypes, KidIDs));
        kit.after(QStringLiteral("ObjGetKids"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjGetKids"), QStringLiteral("ObjId"), ObjId);
        kit.after(QStringLiteral("ObjGetKids"), QStringLiteral("KidTypes"), KidTypes);
        kit.after(QStringLiteral("ObjGetKids"), QStringLiteral("KidIDs"), KidIDs);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        QList<qint16> ParentTypes = kit.sample<QList<qint16>>();
        QList<qint32> ParentIDs = kit.sample<QList<qint32>>();
        kit.result(QStringLiteral("ObjGetParents"), target.ObjGetParents(ObjType, ObjId, ParentTypes, ParentIDs));
        kit.after(QStringLiteral("ObjGetParents"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjGetParents"), QStringLiteral("ObjId"), ObjId);
        kit.after(QStringLiteral("ObjGetParents"), QStringLiteral("ParentTypes"), ParentTypes);
        kit.after(QStringLiteral("ObjGetParents"), QStringLiteral("ParentIDs"), ParentIDs);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        kit.result(QStringLiteral("ObjExpand"), target.ObjExpand(ObjType, ObjId));
        kit.after(QStringLiteral("ObjExpand"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjExpand"), QStringLiteral("ObjId"), ObjId);
    }
    {
        qint16 ParentObjType = kit.sample<qint16>();
        qint32 ParentObjId = kit.sample<qint32>();
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        kit.result(QStringLiteral("ObjExpandInstance"), target.ObjExpandInstance(ParentObjType, ParentObjId, ObjType, ObjId));
        kit.after(QStringLiteral("ObjExpandInstance"), QStringLiteral("ParentObjType"), ParentObjType);
        kit.after(QStringLiteral("ObjExpandInstance"), QStringLiteral("ParentObjId"), ParentObjId);
        kit.after(QStringLiteral("ObjExpandInstance"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjExpandInstance"), QStringLiteral("ObjId"), ObjId);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        kit.result(QStringLiteral("ObjColapse"), target.ObjColapse(ObjType, ObjId));
        kit.after(QStringLiteral("ObjColapse"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjColapse"), QStringLiteral("ObjId"), ObjId);
    }
    {
        qint16 ParentObjType = kit.sample<qint16>();
        qint32 ParentObjId = kit.sample<qint32>();
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        kit.result(QStringLiteral("ObjColapseInstance"), target.ObjColapseInstance(ParentObjType, ParentObjId, ObjType, ObjId));
        kit.after(QStringLiteral("ObjColapseInstance"), QStringLiteral("ParentObjType"), ParentObjType);
        kit.after(QStringLiteral("ObjColapseInstance"), QStringLiteral("ParentObjId"), ParentObjId);
        kit.after(QStringLiteral("ObjColapseInstance"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjColapseInstance"), QStringLiteral("ObjId"), ObjId);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        kit.result(QStringLiteral("ObjIsVisible"), target.ObjIsVisible(ObjType, ObjId));
        kit.after(QStringLiteral("ObjIsVisible"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjIsVisible"), QStringLiteral("ObjId"), ObjId);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        kit.result(QStringLiteral("ObjMakeVisible"), target.ObjMakeVisible(ObjType, ObjId));
        kit.after(QStringLiteral("ObjMakeVisible"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjMakeVisible"), QStringLiteral("ObjId"), ObjId);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        Plugwell::TObj* Obj = kit.sample<Plugwell::TObj*>();
        kit.result(QStringLiteral("ObjGet"), target.ObjGet(ObjType, ObjId, Obj));
        kit.after(QStringLiteral("ObjGet"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjGet"), QStringLiteral("ObjId"), ObjId);
        kit.after(QStringLiteral("ObjGet"), QStringLiteral("Obj"), Obj);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        Plugwell::TObj* Obj = kit.sample<Plugwell::TObj*>();
        kit.result(QStringLiteral("ObjSet"), target.ObjSet(ObjType, ObjId, Obj));
        kit.after(QStringLiteral("ObjSet"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjSet"), QStringLiteral("ObjId"), ObjId);
        kit.after(QStringLiteral("ObjSet"), QStringLiteral("Obj"), Obj);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        qint16 ParentObjType = kit.sample<qint16>();
        qint32 ParentObjId = kit.sample<qint32>();
        qint16 Button = kit.sample<qint16>();
        kit.result(QStringLiteral("ObjClick"), target.ObjClick(ObjType, ObjId, ParentObjType, ParentObjId, Button));
        kit.after(QStringLiteral("ObjClick"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjClick"), QStringLiteral("ObjId"), ObjId);
        kit.after(QStringLiteral("ObjClick"), QStringLiteral("ParentObjType"), ParentObjType);
        kit.after(QStringLiteral("ObjClick"), QStringLiteral("ParentObjId"), ParentObjId);
        kit.after(QStringLiteral("ObjClick"), QStringLiteral("Button"), Button);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        qint32 EventID = kit.sample<qint32>();
        qint32 EventIcon = kit.sample<qint32>();
        qint32 EventTrayIcon = kit.sample<qint32>();
        QString EventTitle = kit.sample<QString>();
        QVariant EventData = kit.sample<QVariant>();
        qint32 TimeOut = kit.sample<qint32>();
        bool Expire = kit.sample<bool>();
        kit.result(QStringLiteral("ObjEventNew"), target.ObjEventNew(ObjType, ObjId, EventID, EventIcon, EventTrayIcon, EventTitle, EventData, TimeOut, Expire));
        kit.after(QStringLiteral("ObjEventNew"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjEventNew"), QStringLiteral("ObjId"), ObjId);
        kit.after(QStringLiteral("ObjEventNew"), QStringLiteral("EventID"), EventID);
        kit.after(QStringLiteral("ObjEventNew"), QStringLiteral("EventIcon"), EventIcon);
        kit.after(QStringLiteral("ObjEventNew"), QStringLiteral("EventTrayIcon"), EventTrayIcon);
        kit.after(QStringLiteral("ObjEventNew"), QStringLiteral("EventTitle"), EventTitle);
        kit.after(QStringLiteral("ObjEventNew"), QStringLiteral("EventData"), EventData);
        kit.after(QStringLiteral("ObjEventNew"), QStringLiteral("TimeOut"), TimeOut);
        kit.after(QStringLiteral("ObjEventNew"), QStringLiteral("Expire"), Expire);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        qint32 EventID = kit.sample<qint32>();
        kit.result(QStringLiteral("ObjEventRemove"), target.ObjEventRemove(ObjType, ObjId, EventID));
        kit.after(QStringLiteral("ObjEventRemove"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjEventRemove"), QStringLiteral("ObjId"), ObjId);
        kit.after(QStringLiteral("ObjEventRemove"), QStringLiteral("EventID"), EventID);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        qint32 EventIcon = kit.sample<qint32>();
        target.ObjEventRemoveByIcon(ObjType, ObjId, EventIcon);
        kit.after(QStringLiteral("ObjEventRemoveByIcon"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjEventRemoveByIcon"), QStringLiteral("ObjId"), ObjId);
        kit.after(QStringLiteral("ObjEventRemoveByIcon"), QStringLiteral("EventIcon"), EventIcon);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        qint32 EventID = kit.sample<qint32>();
        qint32 NewTimeOut = kit.sample<qint32>();
        kit.result(QStringLiteral("ObjEventSetTimeOut"), target.ObjEventSetTimeOut(ObjType, ObjId, EventID, NewTimeOut));
        kit.after(QStringLiteral("ObjEventSetTimeOut"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjEventSetTimeOut"), QStringLiteral("ObjId"), ObjId);
        kit.after(QStringLiteral("ObjEventSetTimeOut"), QStringLiteral("EventID"), EventID);
        kit.after(QStringLiteral("ObjEventSetTimeOut"), QStringLiteral("NewTimeOut"), NewTimeOut);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        kit.result(QStringLiteral("ObjUIGetTitle"), target.ObjUIGetTitle(ObjType, ObjId));
        kit.after(QStringLiteral("ObjUIGetTitle"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjUIGetTitle"), QStringLiteral("ObjId"), ObjId);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        kit.result(QStringLiteral("ObjUIGetImgDefault"), target.ObjUIGetImgDefault(ObjType, ObjId));
        kit.after(QStringLiteral("ObjUIGetImgDefault"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjUIGetImgDefault"), QStringLiteral("ObjId"), ObjId);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        kit.result(QStringLiteral("ObjUIGetImgExpanded"), target.ObjUIGetImgExpanded(ObjType, ObjId));
        kit.after(QStringLiteral("ObjUIGetImgExpanded"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjUIGetImgExpanded"), QStringLiteral("ObjId"), ObjId);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        kit.result(QStringLiteral("ObjUIGetImgSelected"), target.ObjUIGetImgSelected(ObjType, ObjId));
        kit.after(QStringLiteral("ObjUIGetImgSelected"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjUIGetImgSelected"), QStringLiteral("ObjId"), ObjId);
    }
    kit.result(QStringLiteral("ObjLogEnabled"), target.ObjLogEnabled());
    {
        target.ObjLogConfig();
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        QString Title = kit.sample<QString>();
        QString Description = kit.sample<QString>();
        bool Sent = kit.sample<bool>();
        target.ObjLogAdd(ObjType, ObjId, Title, Description, Sent);
        kit.after(QStringLiteral("ObjLogAdd"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjLogAdd"), QStringLiteral("ObjId"), ObjId);
        kit.after(QStringLiteral("ObjLogAdd"), QStringLiteral("Title"), Title);
        kit.after(QStringLiteral("ObjLogAdd"), QStringLiteral("Description"), Description);
        kit.after(QStringLiteral("ObjLogAdd"), QStringLiteral("Sent"), Sent);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        QString UserName = kit.sample<QString>();
        QString Title = kit.sample<QString>();
        QString Description = kit.sample<QString>();
        bool Sent = kit.sample<bool>();
        target.ObjLogAdd2(ObjType, ObjId, UserName, Title, Description, Sent);
        kit.after(QStringLiteral("ObjLogAdd2"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjLogAdd2"), QStringLiteral("ObjId"), ObjId);
        kit.after(QStringLiteral("ObjLogAdd2"), QStringLiteral("UserName"), UserName);
        kit.after(QStringLiteral("ObjLogAdd2"), QStringLiteral("Title"), Title);
        kit.after(QStringLiteral("ObjLogAdd2"), QStringLiteral("Description"), Description);
        kit.after(QStringLiteral("ObjLogAdd2"), QStringLiteral("Sent"), Sent);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        QString Title = kit.sample<QString>();
        target.ObjLogShow(ObjType, ObjId, Title);
        kit.after(QStringLiteral("ObjLogShow"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjLogShow"), QStringLiteral("ObjId"), ObjId);
        kit.after(QStringLiteral("ObjLogShow"), QStringLiteral("Title"), Title);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        kit.result(QStringLiteral("ObjIgnoreGet"), target.ObjIgnoreGet(ObjType, ObjId));
        kit.after(QStringLiteral("ObjIgnoreGet"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjIgnoreGet"), QStringLiteral("ObjId"), ObjId);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        bool Ignore = kit.sample<bool>();
        target.ObjIgnoreSet(ObjType, ObjId, Ignore);
        kit.after(QStringLiteral("ObjIgnoreSet"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjIgnoreSet"), QStringLiteral("ObjId"), ObjId);
        kit.after(QStringLiteral("ObjIgnoreSet"), QStringLiteral("Ignore"), Ignore);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        target.ObjMsgShow(ObjType, ObjId);
        kit.after(QStringLiteral("ObjMsgShow"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjMsgShow"), QStringLiteral("ObjId"), ObjId);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        kit.result(QStringLiteral("ObjMsgIsOpen"), target.ObjMsgIsOpen(ObjType, ObjId));
        kit.after(QStringLiteral("ObjMsgIsOpen"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjMsgIsOpen"), QStringLiteral("ObjId"), ObjId);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        QString Message = kit.sample<QString>();
        target.ObjMsgReceived(ObjType, ObjId, Message);
        kit.after(QStringLiteral("ObjMsgReceived"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjMsgReceived"), QStringLiteral("ObjId"), ObjId);
        kit.after(QStringLiteral("ObjMsgReceived"), QStringLiteral("Message"), Message);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        QString Message = kit.sample<QString>();
        QDateTime SentDate = kit.sample<QDateTime>();
        target.ObjMsgOfflineReceived(ObjType, ObjId, Message, SentDate);
        kit.after(QStringLiteral("ObjMsgOfflineReceived"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjMsgOfflineReceived"), QStringLiteral("ObjId"), ObjId);
        kit.after(QStringLiteral("ObjMsgOfflineReceived"), QStringLiteral("Message"), Message);
        kit.after(QStringLiteral("ObjMsgOfflineReceived"), QStringLiteral("SentDate"), SentDate);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        bool IsTyping = kit.sample<bool>();
        target.ObjMsgTyping(ObjType, ObjId, IsTyping);
        kit.after(QStringLiteral("ObjMsgTyping"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjMsgTyping"), QStringLiteral("ObjId"), ObjId);
        kit.after(QStringLiteral("ObjMsgTyping"), QStringLiteral("IsTyping"), IsTyping);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        QString Message = kit.sample<QString>();
        target.ObjMsgSystem(ObjType, ObjId, Message);
        kit.after(QStringLiteral("ObjMsgSystem"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjMsgSystem"), QStringLiteral("ObjId"), ObjId);
        kit.after(QStringLiteral("ObjMsgSystem"), QStringLiteral("Message"), Message);
    }
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        target.ObjMsgACKReceived(ObjType, ObjId);
        kit.after(QStringLiteral("ObjMsgACKReceived"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjMsgACKReceived"), QStringLiteral("ObjId"), ObjId);
    }
    kit.result(QStringLiteral("UserApellido"), target.UserApellido());
    kit.result(QStringLiteral("UserNombre"), target.UserNombre());
    target.setUserApellido(kit.sample<QString>());
    target.setUserNombre(kit.sample<QString>());
    kit.result(QStringLiteral("UserName"), target.UserName());
    kit.result(QStringLiteral("UserPassword"), target.UserPassword());
    target.setUserPassword(kit.sample<QString>());
    kit.result(QStringLiteral("UserNick"), target.UserNick());
    target.setUserNick(kit.sample<QString>());
    kit.result(QStringLiteral("UserVoID"), target.UserVoID());
    kit.result(QStringLiteral("UserStatus"), target.UserStatus());
    kit.result(QStringLiteral("UserEmail"), target.UserEmail());
    target.setUserEmail(kit.sample<QString>());
    kit.result(QStringLiteral("UserSexo"), target.UserSexo());
    target.setUserSexo(kit.sample<QString>());
    kit.result(QStringLiteral("UserFechaNac"), target.UserFechaNac());
    target.setUserFechaNac(kit.sample<QDateTime>());
    kit.result(QStringLiteral("UserPais"), target.UserPais());
    target.setUserPais(kit.sample<qint32>());
    kit.result(QStringLiteral("UserFlag"), target.UserFlag());
    {
        QString Name = kit.sample<QString>();
        QByteArray Data = kit.sample<QByteArray>();
        target.UserSaveSetting(Name, Data);
        kit.after(QStringLiteral("UserSaveSetting"), QStringLiteral("Name"), Name);
        kit.after(QStringLiteral("UserSaveSetting"), QStringLiteral("Data"), Data);
    }
    {
        QString Name = kit.sample<QString>();
        kit.result(QStringLiteral("UserRemoveSetting"), target.UserRemoveSetting(Name));
        kit.after(QStringLiteral("UserRemoveSetting"), QStringLiteral("Name"), Name);
    }
    {
        QString Name = kit.sample<QString>();
        QByteArray Data = kit.sample<QByteArray>();
        kit.result(QStringLiteral("UserGetSetting"), target.UserGetSetting(Name, Data));
        kit.after(QStringLiteral("UserGetSetting"), QStringLiteral("Name"), Name);
        kit.after(QStringLiteral("UserGetSetting"), QStringLiteral("Data"), Data);
    }
    {
        QString Name = kit.sample<QString>();
        QString Value = kit.sample<QString>();
        bool Encoded = kit.sample<bool>();
        target.ComputerSaveSetting(Name, Value, Encoded);
        kit.after(QStringLiteral("ComputerSaveSetting"), QStringLiteral("Name"), Name);
        kit.after(QStringLiteral("ComputerSaveSetting"), QStringLiteral("Value"), Value);
        kit.after(QStringLiteral("ComputerSaveSetting"), QStringLiteral("Encoded"), Encoded);
    }
    {
        QString Name = kit.sample<QString>();
        bool Encoded = kit.sample<bool>();
        kit.result(QStringLiteral("ComputerRemoveSetting"), target.ComputerRemoveSetting(Name, Encoded));
        kit.after(QStringLiteral("ComputerRemoveSetting"), QStringLiteral("Name"), Name);
        kit.after(QStringLiteral("ComputerRemoveSetting"), QStringLiteral("Encoded"), Encoded);
    }
    {
        QString Name = kit.sample<QString>();
        QString Value = kit.sample<QString>();
        bool Encoded = kit.sample<bool>();
        kit.result(QStringLiteral("ComputerGetSetting"), target.ComputerGetSetting(Name, Value, Encoded));
        kit.after(QStringLiteral("ComputerGetSetting"), QStringLiteral("Name"), Name);
        kit.after(QStringLiteral("ComputerGetSetting"), QStringLiteral("Value"), Value);
        kit.after(QStringLiteral("ComputerGetSetting"), QStringLiteral("Encoded"), Encoded);
    }
    kit.result(QStringLiteral("PaisesArray"), target.PaisesArray());
    kit.result(QStringLiteral("WebServer"), target.WebServer());
    kit.result(QStringLiteral("LLA"), target.LLA());
    {
        QString FlagName = kit.sample<QString>();
        bool Value = kit.sample<bool>();
        target.SkinSetFlag(FlagName, Value);
        kit.after(QStringLiteral("SkinSetFlag"), QStringLiteral("FlagName"), FlagName);
        kit.after(QStringLiteral("SkinSetFlag"), QStringLiteral("Value"), Value);
    }
    {
        target.SkinUpdate();
    }
    {
        QString Name = kit.sample<QString>();
        QString Group = kit.sample<QString>();
        Plugwell::TBtnH* BtnHandler = kit.sample<Plugwell::TBtnH*>();
        QString Text = kit.sample<QString>();
        qint16 EnableMode = kit.sample<qint16>();
        qint32 Index = kit.sample<qint32>();
        kit.result(QStringLiteral("MenuAdd"), target.MenuAdd(Name, Group, BtnHandler, Text, EnableMode, Index));
        kit.after(QStringLiteral("MenuAdd"), QStringLiteral("Name"), Name);
        kit.after(QStringLiteral("MenuAdd"), QStringLiteral("Group"), Group);
        kit.after(QStringLiteral("MenuAdd"), QStringLiteral("BtnHandler"), BtnHandler);
        kit.after(QStringLiteral("MenuAdd"), QStringLiteral("Text"), Text);
        kit.after(QStringLiteral("MenuAdd"), QStringLiteral("EnableMode"), EnableMode);
        kit.after(QStringLiteral("MenuAdd"), QStringLiteral("Index"), Index);
    }
    {
        QString Name = kit.sample<QString>();
        kit.result(QStringLiteral("MenuRemove"), target.MenuRemove(Name));
        kit.after(QStringLiteral("MenuRemove"), QStringLiteral("Name"), Name);
    }
    {
        QString Name = kit.sample<QString>();
        bool ShouldEnable = kit.sample<bool>();
        kit.result(QStringLiteral("MenuEnable"), target.MenuEnable(Name, ShouldEnable));
        kit.after(QStringLiteral("MenuEnable"), QStringLiteral("Name"), Name);
        kit.after(QStringLiteral("MenuEnable"), QStringLiteral("ShouldEnable"), ShouldEnable);
    }
    {
        QString Name = kit.sample<QString>();
        QString Text = kit.sample<QString>();
        kit.result(QStringLiteral("MenuText"), target.MenuText(Name, Text));
        kit.after(QStringLiteral("MenuText"), QStringLiteral("Name"), Name);
        kit.after(QStringLiteral("MenuText"), QStringLiteral("Text"), Text);
    }
    {
        QString Name = kit.sample<QString>();
        kit.result(QStringLiteral("MenuClick"), target.MenuClick(Name));
        kit.after(QStringLiteral("MenuClick"), QStringLiteral("Name"), Name);
    }
}

inline void callEveryMember(Plugwell::TApp& target, CallKit& kit) {
    callEveryMember(static_cast<Plugwell::TAppV1&>(target), kit);
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        kit.result(QStringLiteral("ObjIgnoreTypeGet"), target.ObjIgnoreTypeGet(ObjType, ObjId));
        kit.after(QStringLiteral("ObjIgnoreTypeGet"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("ObjIgnoreTypeGet"), QStringLiteral("ObjId"), ObjId);
    }
}

inline void callEveryMember(Plugwell::TPI& target, CallKit& kit) {
    kit.result(QStringLiteral("Name"), target.Name());
    {
        Plugwell::TApp* VomApp = kit.sample<Plugwell::TApp*>();
        kit.result(QStringLiteral("Init"), target.Init(VomApp));
        kit.after(QStringLiteral("Init"), QStringLiteral("VomApp"), VomApp);
    }
    {
        target.PostInit();
    }
    {
        target.Terminate();
    }
    {
        target.Conected();
    }
    {
        target.Disconected();
    }
    {
        target.StatusChanged();
    }
    {
        target.PostConected();
    }
}

inline void callEveryMember(Plugwell::TObj& target, CallKit& kit) {
    kit.result(QStringLiteral("ObjType"), target.ObjType());
    kit.result(QStringLiteral("id"), target.id());
    kit.result(QStringLiteral("Title"), target.Title());
    kit.result(QStringLiteral("StatusText"), target.StatusText());
    kit.result(QStringLiteral("ImgDefaultNum"), target.ImgDefaultNum());
    kit.result(QStringLiteral("ImgExpandedNum"), target.ImgExpandedNum());
    kit.result(QStringLiteral("ImgSelectedNum"), target.ImgSelectedNum());
    kit.result(QStringLiteral("ImgRightNum"), target.ImgRightNum());
    kit.result(QStringLiteral("Index"), target.Index());
    {
        Plugwell::TObj* KidObj = kit.sample<Plugwell::TObj*>();
        target.KidAdded(KidObj);
        kit.after(QStringLiteral("KidAdded"), QStringLiteral("KidObj"), KidObj);
    }
    {
        Plugwell::TObj* KidObj = kit.sample<Plugwell::TObj*>();
        target.KidRemoved(KidObj);
        kit.after(QStringLiteral("KidRemoved"), QStringLiteral("KidObj"), KidObj);
    }
    {
        Plugwell::TObj* ParentObj = kit.sample<Plugwell::TObj*>();
        target.ParentAdded(ParentObj);
        kit.after(QStringLiteral("ParentAdded"), QStringLiteral("ParentObj"), ParentObj);
    }
    {
        Plugwell::TObj* ParentObj = kit.sample<Plugwell::TObj*>();
        target.ParentRemoved(ParentObj);
        kit.after(QStringLiteral("ParentRemoved"), QStringLiteral("ParentObj"), ParentObj);
    }
    {
        target.Expanded();
    }
    {
        target.Colapsed();
    }
    {
        qint16 Button = kit.sample<qint16>();
        qint16 ParentType = kit.sample<qint16>();
        qint32 ParentID = kit.sample<qint32>();
        kit.result(QStringLiteral("Click"), target.Click(Button, ParentType, ParentID));
        kit.after(QStringLiteral("Click"), QStringLiteral("Button"), Button);
        kit.after(QStringLiteral("Click"), QStringLiteral("ParentType"), ParentType);
        kit.after(QStringLiteral("Click"), QStringLiteral("ParentID"), ParentID);
    }
    {
        QStringList MenuTitles = kit.sample<QStringList>();
        QStringList MenuNames = kit.sample<QStringList>();
        QList<bool> MenuEnabled = kit.sample<QList<bool>>();
        qint16 ParentType = kit.sample<qint16>();
        qint32 ParentID = kit.sample<qint32>();
        kit.result(QStringLiteral("GetContextMenu"), target.GetContextMenu(MenuTitles, MenuNames, MenuEnabled, ParentType, ParentID));
        kit.after(QStringLiteral("GetContextMenu"), QStringLiteral("MenuTitles"), MenuTitles);
        kit.after(QStringLiteral("GetContextMenu"), QStringLiteral("MenuNames"), MenuNames);
        kit.after(QStringLiteral("GetContextMenu"), QStringLiteral("MenuEnabled"), MenuEnabled);
        kit.after(QStringLiteral("GetContextMenu"), QStringLiteral("ParentType"), ParentType);
        kit.after(QStringLiteral("GetContextMenu"), QStringLiteral("ParentID"), ParentID);
    }
    {
        QString MenuName = kit.sample<QString>();
        qint16 ParentType = kit.sample<qint16>();
        qint32 ParentID = kit.sample<qint32>();
        target.ContextMenuClick(MenuName, ParentType, ParentID);
        kit.after(QStringLiteral("ContextMenuClick"), QStringLiteral("MenuName"), MenuName);
        kit.after(QStringLiteral("ContextMenuClick"), QStringLiteral("ParentType"), ParentType);
        kit.after(QStringLiteral("ContextMenuClick"), QStringLiteral("ParentID"), ParentID);
    }
    {
        qint32 EventID = kit.sample<qint32>();
        qint32 EventIcon = kit.sample<qint32>();
        QString EventTitle = kit.sample<QString>();
        QVariant EventData = kit.sample<QVariant>();
        bool TrayClick = kit.sample<bool>();
        target.EventClick(EventID, EventIcon, EventTitle, EventData, TrayClick);
        kit.after(QStringLiteral("EventClick"), QStringLiteral("EventID"), EventID);
        kit.after(QStringLiteral("EventClick"), QStringLiteral("EventIcon"), EventIcon);
        kit.after(QStringLiteral("EventClick"), QStringLiteral("EventTitle"), EventTitle);
        kit.after(QStringLiteral("EventClick"), QStringLiteral("EventData"), EventData);
        kit.after(QStringLiteral("EventClick"), QStringLiteral("TrayClick"), TrayClick);
    }
    {
        QString Message = kit.sample<QString>();
        kit.result(QStringLiteral("MsgSend"), target.MsgSend(Message));
        kit.after(QStringLiteral("MsgSend"), QStringLiteral("Message"), Message);
    }
    {
        bool IsTyping = kit.sample<bool>();
        target.MsgTyping(IsTyping);
        kit.after(QStringLiteral("MsgTyping"), QStringLiteral("IsTyping"), IsTyping);
    }
    {
        kit.result(QStringLiteral("FileCanSend"), target.FileCanSend());
    }
    {
        QString FilePath = kit.sample<QString>();
        target.FileSend(FilePath);
        kit.after(QStringLiteral("FileSend"), QStringLiteral("FilePath"), FilePath);
    }
    {
        kit.result(QStringLiteral("ObjCanMove"), target.ObjCanMove());
    }
    {
        kit.result(QStringLiteral("ObjCanAcceptMoved"), target.ObjCanAcceptMoved());
    }
    {
        qint16 OldParentType = kit.sample<qint16>();
        qint32 OldParentID = kit.sample<qint32>();
        qint16 NewParentType = kit.sample<qint16>();
        qint32 NewParentID = kit.sample<qint32>();
        bool Copy = kit.sample<bool>();
        target.ObjMove(OldParentType, OldParentID, NewParentType, NewParentID, Copy);
        kit.after(QStringLiteral("ObjMove"), QStringLiteral("OldParentType"), OldParentType);
        kit.after(QStringLiteral("ObjMove"), QStringLiteral("OldParentID"), OldParentID);
        kit.after(QStringLiteral("ObjMove"), QStringLiteral("NewParentType"), NewParentType);
        kit.after(QStringLiteral("ObjMove"), QStringLiteral("NewParentID"), NewParentID);
        kit.after(QStringLiteral("ObjMove"), QStringLiteral("Copy"), Copy);
    }
    kit.result(QStringLiteral("Status"), target.Status());
}

inline void callEveryMember(Plugwell::TObjH& target, CallKit& kit) {
    {
        qint16 ObjType = kit.sample<qint16>();
        qint32 ObjId = kit.sample<qint32>();
        Plugwell::TObj* Obj = kit.sample<Plugwell::TObj*>();
        QString Params = kit.sample<QString>();
        kit.result(QStringLiteral("CreateObj"), target.CreateObj(ObjType, ObjId, Obj, Params));
        kit.after(QStringLiteral("CreateObj"), QStringLiteral("ObjType"), ObjType);
        kit.after(QStringLiteral("CreateObj"), QStringLiteral("ObjId"), ObjId);
        kit.after(QStringLiteral("CreateObj"), QStringLiteral("Params"), Params);
    }
    {
        Plugwell::TObj* Obj = kit.sample<Plugwell::TObj*>();
        target.DestroyObj(Obj);
        kit.after(QStringLiteral("DestroyObj"), QStringLiteral("Obj"), Obj);
    }
}

inline void callEveryMember(Plugwell::TCmdH& target, CallKit& kit) {
    {
        qint16 Cmd = kit.sample<qint16>();
        QByteArray Params = kit.sample<QByteArray>();
        bool LocalCmd = kit.sample<bool>();
        target.CmdReceived(Cmd, Params, LocalCmd);
        kit.after(QStringLiteral("CmdReceived"), QStringLiteral("Cmd"), Cmd);
        kit.after(QStringLiteral("CmdReceived"), QStringLiteral("Params"), Params);
        kit.after(QStringLiteral("CmdReceived"), QStringLiteral("LocalCmd"), LocalCmd);
    }
}

inline void callEveryMember(Plugwell::TBtnH& target, CallKit& kit) {
    {
        QString BtnName = kit.sample<QString>();
        target.BtnClick(BtnName);
        kit.after(QStringLiteral("BtnClick"), QStringLiteral("BtnName"), BtnName);
    }
    {
        QString BtnName = kit.sample<QString>();
        QString MenuName = kit.sample<QString>();
        target.BtnMenuClick(BtnName, MenuName);
        kit.after(QStringLiteral("BtnMenuClick"), QStringLiteral("BtnName"), BtnName);
        kit.after(QStringLiteral("BtnMenuClick"), QStringLiteral("MenuName"), MenuName);
    }
}

inline QStringList membersOfTAppV1() {
    return {QStringLiteral("AppVersion"), QStringLiteral("AppID"), QStringLiteral("AppLang"), QStringLiteral("setAppLang"), QStringLiteral("AppName"), QStringLiteral("AppRename"), QStringLiteral("Util"), QStringLiteral("MsgBox"), QStringLiteral("MsgBoxEx"), QStringLiteral("MsgBoxClose"), QStringLiteral("InputBox"), QStringLiteral("Quit"), QStringLiteral("DebugPrint"), QStringLiteral("AppRegisterObjHandler"), QStringLiteral("AppUnregisterObjHandler"), QStringLiteral("AppRegisterCmdHandler"), QStringLiteral("AppUnregisterCmdHandler"), QStringLiteral("AppRegisterSharedObj"), QStringLiteral("AppUnregisterSharedObj"), QStringLiteral("AppGetSharedObj"), QStringLiteral("AppRegisterImage"), QStringLiteral("AppGetImage"), QStringLiteral("AppImageList"), QStringLiteral("AppPlaySound"), QStringLiteral("AppGotoURL"), QStringLiteral("CmdSend"), QStringLiteral("CmdSendNP"), QStringLiteral("ObjUpdateUI"), QStringLiteral("ObjRemove"), QStringLiteral("ObjRemoveInstance"), QStringLiteral("ObjAddKid"), QStringLiteral("ObjGetKids"), QStringLiteral("ObjGetParents"), QStringLiteral("ObjExpand"), QStringLiteral("ObjExpandInstance"), QStringLiteral("ObjColapse"), QStringLiteral("ObjColapseInstance"), QStringLiteral("ObjIsVisible"), QStringLiteral("ObjMakeVisible"), QStringLiteral("ObjGet"), QStringLiteral("ObjSet"), QStringLiteral("ObjClick"), QStringLiteral("ObjEventNew"), QStringLiteral("ObjEventRemove"), QStringLiteral("ObjEventRemoveByIcon"), QStringLiteral("ObjEventSetTimeOut"), QStringLiteral("ObjUIGetTitle"), QStringLiteral("ObjUIGetImgDefault"), QStringLiteral("ObjUIGetImgExpanded"), QStringLiteral("ObjUIGetImgSelected"), QStringLiteral("ObjLogEnabled"), QStringLiteral("ObjLogConfig"), QStringLiteral("ObjLogAdd"), QStringLiteral("ObjLogAdd2"), QStringLiteral("ObjLogShow"), QStringLiteral("ObjIgnoreGet"), QStringLiteral("ObjIgnoreSet"), QStringLiteral("ObjMsgShow"), QStringLiteral("ObjMsgIsOpen"), QStringLiteral("ObjMsgReceived"), QStringLiteral("ObjMsgOfflineReceived"), QStringLiteral("ObjMsgTyping"), QStringLiteral("ObjMsgSystem"), QStringLiteral("ObjMsgACKReceived"), QStringLiteral("UserApellido"), QStringLiteral("UserNombre"), QStringLiteral("setUserApellido"), QStringLiteral("setUserNombre"), QStringLiteral("UserName"), QStringLiteral("UserPassword"), QStringLiteral("setUserPassword"), QStringLiteral("UserNick"), QStringLiteral("setUserNick"), QStringLiteral("UserVoID"), QStringLiteral("UserStatus"), QStringLiteral("UserEmail"), QStringLiteral("setUserEmail"), QStringLiteral("UserSexo"), QStringLiteral("setUserSexo"), QStringLiteral("UserFechaNac"), QStringLiteral("setUserFechaNac"), QStringLiteral("UserPais"), QStringLiteral("setUserPais"), QStringLiteral("UserFlag"), QStringLiteral("UserSaveSetting"), QStringLiteral("UserRemoveSetting"), QStringLiteral("UserGetSetting"), QStringLiteral("ComputerSaveSetting"), QStringLiteral("ComputerRemoveSetting"), QStringLiteral("ComputerGetSetting"), QStringLiteral("PaisesArray"), QStringLiteral("WebServer"), QStringLiteral("LLA"), QStringLiteral("SkinSetFlag"), QStringLiteral("SkinUpdate"), QStringLiteral("MenuAdd"), QStringLiteral("MenuRemove"), QStringLiteral("MenuEnable"), QStringLiteral("MenuText"), QStringLiteral("MenuClick")};
}

inline QStringList membersOfTApp() {
    return {QStringLiteral("AppVersion"), QStringLiteral("AppID"), QStringLiteral("AppLang"), QStringLiteral("setAppLang"), QStringLiteral("AppName"), QStringLiteral("AppRename"), QStringLiteral("Util"), QStringLiteral("MsgBox"), QStringLiteral("MsgBoxEx"), QStringLiteral("MsgBoxClose"), QStringLiteral("InputBox"), QStringLiteral("Quit"), QStringLiteral("DebugPrint"), QStringLiteral("AppRegisterObjHandler"), QStringLiteral("AppUnregisterObjHandler"), QStringLiteral("AppRegisterCmdHandler"), QStringLiteral("AppUnregisterCmdHandler"), QStringLiteral("AppRegisterSharedObj"), QStringLiteral("AppUnregisterSharedObj"), QStringLiteral("AppGetSharedObj"), QStringLiteral("AppRegisterImage"), QStringLiteral("AppGetImage"), QStringLiteral("AppImageList"), QStringLiteral("AppPlaySound"), QStringLiteral("AppGotoURL"), QStringLiteral("CmdSend"), QStringLiteral("CmdSendNP"), QStringLiteral("ObjUpdateUI"), QStringLiteral("ObjRemove"), QStringLiteral("ObjRemoveInstance"), QStringLiteral("ObjAddKid"), QStringLiteral("ObjGetKids"), QStringLiteral("ObjGetParents"), QStringLiteral("ObjExpand"), QStringLiteral("ObjExpandInstance"), QStringLiteral("ObjColapse"), QStringLiteral("ObjColapseInstance"), QStringLiteral("ObjIsVisible"), QStringLiteral("ObjMakeVisible"), QStringLiteral("ObjGet"), QStringLiteral("ObjSet"), QStringLiteral("ObjClick"), QStringLiteral("ObjEventNew"), QStringLiteral("ObjEventRemove"), QStringLiteral("ObjEventRemoveByIcon"), QStringLiteral("ObjEventSetTimeOut"), QStringLiteral("ObjUIGetTitle"), QStringLiteral("ObjUIGetImgDefault"), QStringLiteral("ObjUIGetImgExpanded"), QStringLiteral("ObjUIGetImgSelected"), QStringLiteral("ObjLogEnabled"), QStringLiteral("ObjLogConfig"), QStringLiteral("ObjLogAdd"), QStringLiteral("ObjLogAdd2"), QStringLiteral("ObjLogShow"), QStringLiteral("ObjIgnoreGet"), QStringLiteral("ObjIgnoreSet"), QStringLiteral("ObjMsgShow"), QStringLiteral("ObjMsgIsOpen"), QStringLiteral("ObjMsgReceived"), QStringLiteral("ObjMsgOfflineReceived"), QStringLiteral("ObjMsgTyping"), QStringLiteral("ObjMsgSystem"), QStringLiteral("ObjMsgACKReceived"), QStringLiteral("UserApellido"), QStringLiteral("UserNombre"), QStringLiteral("setUserApellido"), QStringLiteral("setUserNombre"), QStringLiteral("UserName"), QStringLiteral("UserPassword"), QStringLiteral("setUserPassword"), QStringLiteral("UserNick"), QStringLiteral("setUserNick"), QStringLiteral("UserVoID"), QStringLiteral("UserStatus"), QStringLiteral("UserEmail"), QStringLiteral("setUserEmail"), QStringLiteral("UserSexo"), QStringLiteral("setUserSexo"), QStringLiteral("UserFechaNac"), QStringLiteral("setUserFechaNac"), QStringLiteral("UserPais"), QStringLiteral("setUserPais"), QStringLiteral("UserFlag"), QStringLiteral("UserSaveSetting"), QStringLiteral("UserRemoveSetting"), QStringLiteral("UserGetSetting"), QStringLiteral("ComputerSaveSetting"), QStringLiteral("ComputerRemoveSetting"), QStringLiteral("ComputerGetSetting"), QStringLiteral("PaisesArray"), QStringLiteral("WebServer"), QStringLiteral("LLA"), QStringLiteral("SkinSetFlag"), QStringLiteral("SkinUpdate"), QStringLiteral("MenuAdd"), QStringLiteral("MenuRemove"), QStringLiteral("MenuEnable"), QStringLiteral("MenuText"), QStringLiteral("MenuClick"), QStringLiteral("ObjIgnoreTypeGet")};
}

inline QStringList membersOfTPI() {
    return {QStringLiteral("Name"), QStringLiteral("Init"), QStringLiteral("PostInit"), QStringLiteral("Terminate"), QStringLiteral("Conected"), QStringLiteral("Disconected"), QStringLiteral("StatusChanged"), QStringLiteral("PostConected")};
}

inline QStringList membersOfTObj() {
    return {QStringLiteral("ObjType"), QStringLiteral("id"), QStringLiteral("Title"), QStringLiteral("StatusText"), QStringLiteral("ImgDefaultNum"), QStringLiteral("ImgExpandedNum"), QStringLiteral("ImgSelectedNum"), QStringLiteral("ImgRightNum"), QStringLiteral("Index"), QStringLiteral("KidAdded"), QStringLiteral("KidRemoved"), QStringLiteral("ParentAdded"), QStringLiteral("ParentRemoved"), QStringLiteral("Expanded"), QStringLiteral("Colapsed"), QStringLiteral("Click"), QStringLiteral("GetContextMenu"), QStringLiteral("ContextMenuClick"), QStringLiteral("EventClick"), QStringLiteral("MsgSend"), QStringLiteral("MsgTyping"), QStringLiteral("FileCanSend"), QStringLiteral("FileSend"), QStringLiteral("ObjCanMove"), QStringLiteral("ObjCanAcceptMoved"), QStringLiteral("ObjMove"), QStringLiteral("Status")};
}

inline QStringList membersOfTObjH() {
    return {QStringLiteral("CreateObj"), QStringLiteral("DestroyObj")};
}

inline QStringList membersOfTCmdH() {
    return {QStringLiteral("CmdReceived")};
}

inline QStringList membersOfTBtnH() {
    return {QStringLiteral("BtnClick"), QStringLiteral("BtnMenuClick")};
}

}  // namespace plugin_test
