/*
 * Drives each contract interface through direct C++ calls, the counterpart of the by-name caller.
 * Each overload walks one interface in its own order. Getters hand their value to kit.result, and
 * setters receive kit.sample of their type. Other members go through kit.call, with the result
 * type first, then the argument types, then a lambda forwarding the kit's arguments. The matching
 * membersOf list names the same steps in the same sequence, setters as setName, so recorded calls
 * and byNameOrder can be compared with it by position; any change to a call needs the same change
 * in its list.
 */
#pragma once
// Calls every member of a contract through its interface, in the interface's order, with
// sample arguments, and checks results and arguments (CallKit). The member lists name the
// members in that order (write members as setName).
#include "Samples.h"

namespace plugin_test {

// Reads, writes and calls are interleaved as the interface orders them. For example, AppLang is
// read and set before AppName, whereas the by-name caller runs all methods first.
inline void callEveryMember(Plugwell::TAppV1& target, CallKit& kit) {
    kit.result(QStringLiteral("AppVersion"), target.AppVersion());
    kit.result(QStringLiteral("AppID"), target.AppID());
    kit.result(QStringLiteral("AppLang"), target.AppLang());
    // The value is the kit's qint32 sample, the same value the by-name path writes, since the
    // table's sample for a type is kit.sample of it.
    target.setAppLang(kit.sample<qint32>());
    kit.result(QStringLiteral("AppName"), target.AppName());
    // The lambda takes auto&..., so the kit's argument objects arrive as lvalues, and a member
    // that takes a parameter by non-const reference can write into them.
    kit.call<QString, QString>(QStringLiteral("AppRename"), [&](auto&... a) { return target.AppRename(a...); });
    kit.result(QStringLiteral("Util"), target.Util());
    kit.call<qint32, QString, QString, qint32, bool>(QStringLiteral("MsgBox"),
                                                     [&](auto&... a) { return target.MsgBox(a...); });
    // MsgBoxEx has ten argument types after its result type, the most the by-name caller can pass;
    // an eleventh would be reported there as too many arguments.
    kit.call<qint32, QString, QString, QString, QString, QString, QVariant, QObject*, QString, qint32, bool>(
        QStringLiteral("MsgBoxEx"), [&](auto&... a) { return target.MsgBoxEx(a...); });
    // void as the first type marks a member with no result; here there is one qint32 argument.
    kit.call<void, qint32>(QStringLiteral("MsgBoxClose"), [&](auto&... a) { return target.MsgBoxClose(a...); });
    kit.call<qint32, QString, QString, QString, QVariant, QObject*, QString, bool, qint32>(
        QStringLiteral("InputBox"), [&](auto&... a) { return target.InputBox(a...); });
    // With no argument types the pack is empty, so the lambda calls target.Quit().
    kit.call<void>(QStringLiteral("Quit"), [&](auto&... a) { return target.Quit(a...); });
    kit.call<void, QString, QString>(QStringLiteral("DebugPrint"), [&](auto&... a) { return target.DebugPrint(a...); });
    // Handler objects are passed as pointers to the interface types. The by-name table lists these
    // pointer types too, so both paths can supply a sample.
    kit.call<bool, qint16, Plugwell::TObjH*>(QStringLiteral("AppRegisterObjHandler"),
                                             [&](auto&... a) { return target.AppRegisterObjHandler(a...); });
    kit.call<bool, qint16>(QStringLiteral("AppUnregisterObjHandler"),
                           [&](auto&... a) { return target.AppUnregisterObjHandler(a...); });
    kit.call<bool, qint16, Plugwell::TCmdH*>(QStringLiteral("AppRegisterCmdHandler"),
                                             [&](auto&... a) { return target.AppRegisterCmdHandler(a...); });
    kit.call<bool, qint16>(QStringLiteral("AppUnregisterCmdHandler"),
                           [&](auto&... a) { return target.AppUnregisterCmdHandler(a...); });
    // A plain QObject* goes in here, and AppGetSharedObj below returns one.
    kit.call<bool, QString, QObject*>(QStringLiteral("AppRegisterSharedObj"),
                                      [&](auto&... a) { return target.AppRegisterSharedObj(a...); });
    kit.call<bool, QString>(QStringLiteral("AppUnregisterSharedObj"),
                            [&](auto&... a) { return target.AppUnregisterSharedObj(a...); });
    kit.call<QObject*, QString>(QStringLiteral("AppGetSharedObj"),
                                [&](auto&... a) { return target.AppGetSharedObj(a...); });
    // QImage is used both as an argument and as a result.
    kit.call<qint32, QImage>(QStringLiteral("AppRegisterImage"),
                             [&](auto&... a) { return target.AppRegisterImage(a...); });
    kit.call<QImage, qint32>(QStringLiteral("AppGetImage"), [&](auto&... a) { return target.AppGetImage(a...); });
    kit.result(QStringLiteral("AppImageList"), target.AppImageList());
    kit.call<void, QString>(QStringLiteral("AppPlaySound"), [&](auto&... a) { return target.AppPlaySound(a...); });
    kit.call<void, QString>(QStringLiteral("AppGotoURL"), [&](auto&... a) { return target.AppGotoURL(a...); });
    // CmdSend takes a QByteArray payload and returns bool.
    kit.call<bool, qint16, QByteArray, bool, qint32>(QStringLiteral("CmdSend"),
                                                     [&](auto&... a) { return target.CmdSend(a...); });
    kit.call<bool, qint16, bool, qint32>(QStringLiteral("CmdSendNP"),
                                         [&](auto&... a) { return target.CmdSendNP(a...); });
    kit.call<bool, qint16, qint32>(QStringLiteral("ObjUpdateUI"), [&](auto&... a) { return target.ObjUpdateUI(a...); });
    kit.call<bool, qint16, qint32>(QStringLiteral("ObjRemove"), [&](auto&... a) { return target.ObjRemove(a...); });
    kit.call<bool, qint16, qint32, qint16, qint32>(QStringLiteral("ObjRemoveInstance"),
                                                   [&](auto&... a) { return target.ObjRemoveInstance(a...); });
    // Plugwell::AddOptions is also in the by-name table, so the by-name path can build a sample of
    // it.
    kit.call<bool, qint16, qint32, qint16, qint32, Plugwell::AddOptions, QString>(
        QStringLiteral("ObjAddKid"), [&](auto&... a) { return target.ObjAddKid(a...); });
    // QList<qint16> and QList<qint32> are the argument types whose by-name lookup may need the
    // short/int fallback.
    kit.call<qint32, qint16, qint32, QList<qint16>, QList<qint32>>(QStringLiteral("ObjGetKids"),
                                                                   [&](auto&... a) { return target.ObjGetKids(a...); });
    kit.call<qint32, qint16, qint32, QList<qint16>, QList<qint32>>(
        QStringLiteral("ObjGetParents"), [&](auto&... a) { return target.ObjGetParents(a...); });
    kit.call<bool, qint16, qint32>(QStringLiteral("ObjExpand"), [&](auto&... a) { return target.ObjExpand(a...); });
    kit.call<bool, qint16, qint32, qint16, qint32>(QStringLiteral("ObjExpandInstance"),
                                                   [&](auto&... a) { return target.ObjExpandInstance(a...); });
    kit.call<bool, qint16, qint32>(QStringLiteral("ObjColapse"), [&](auto&... a) { return target.ObjColapse(a...); });
    kit.call<bool, qint16, qint32, qint16, qint32>(QStringLiteral("ObjColapseInstance"),
                                                   [&](auto&... a) { return target.ObjColapseInstance(a...); });
    kit.call<bool, qint16, qint32>(QStringLiteral("ObjIsVisible"),
                                   [&](auto&... a) { return target.ObjIsVisible(a...); });
    kit.call<bool, qint16, qint32>(QStringLiteral("ObjMakeVisible"),
                                   [&](auto&... a) { return target.ObjMakeVisible(a...); });
    // ObjGet and ObjSet take a TObj*. By name, that argument is compared after the call like any
    // other; only CreateObj's object argument is skipped.
    kit.call<bool, qint16, qint32, Plugwell::TObj*>(QStringLiteral("ObjGet"),
                                                    [&](auto&... a) { return target.ObjGet(a...); });
    kit.call<bool, qint16, qint32, Plugwell::TObj*>(QStringLiteral("ObjSet"),
                                                    [&](auto&... a) { return target.ObjSet(a...); });
    kit.call<bool, qint16, qint32, qint16, qint32, qint16>(QStringLiteral("ObjClick"),
                                                           [&](auto&... a) { return target.ObjClick(a...); });
    // ObjEventNew takes nine argument types, including a QVariant.
    kit.call<bool, qint16, qint32, qint32, qint32, qint32, QString, QVariant, qint32, bool>(
        QStringLiteral("ObjEventNew"), [&](auto&... a) { return target.ObjEventNew(a...); });
    // A QVariant result, which the by-name path boxes and unboxes.
    kit.call<QVariant, qint16, qint32, qint32>(QStringLiteral("ObjEventRemove"),
                                               [&](auto&... a) { return target.ObjEventRemove(a...); });
    kit.call<void, qint16, qint32, qint32>(QStringLiteral("ObjEventRemoveByIcon"),
                                           [&](auto&... a) { return target.ObjEventRemoveByIcon(a...); });
    kit.call<bool, qint16, qint32, qint32, qint32>(QStringLiteral("ObjEventSetTimeOut"),
                                                   [&](auto&... a) { return target.ObjEventSetTimeOut(a...); });
    kit.call<QString, qint16, qint32>(QStringLiteral("ObjUIGetTitle"),
                                      [&](auto&... a) { return target.ObjUIGetTitle(a...); });
    kit.call<qint32, qint16, qint32>(QStringLiteral("ObjUIGetImgDefault"),
                                     [&](auto&... a) { return target.ObjUIGetImgDefault(a...); });
    kit.call<qint32, qint16, qint32>(QStringLiteral("ObjUIGetImgExpanded"),
                                     [&](auto&... a) { return target.ObjUIGetImgExpanded(a...); });
    kit.call<qint32, qint16, qint32>(QStringLiteral("ObjUIGetImgSelected"),
                                     [&](auto&... a) { return target.ObjUIGetImgSelected(a...); });
    // Read only through kit.result; no setter call follows.
    kit.result(QStringLiteral("ObjLogEnabled"), target.ObjLogEnabled());
    kit.call<void>(QStringLiteral("ObjLogConfig"), [&](auto&... a) { return target.ObjLogConfig(a...); });
    kit.call<void, qint16, qint32, QString, QString, bool>(QStringLiteral("ObjLogAdd"),
                                                           [&](auto&... a) { return target.ObjLogAdd(a...); });
    kit.call<void, qint16, qint32, QString, QString, QString, bool>(
        QStringLiteral("ObjLogAdd2"), [&](auto&... a) { return target.ObjLogAdd2(a...); });
    kit.call<void, qint16, qint32, QString>(QStringLiteral("ObjLogShow"),
                                            [&](auto&... a) { return target.ObjLogShow(a...); });
    kit.call<bool, qint16, qint32>(QStringLiteral("ObjIgnoreGet"),
                                   [&](auto&... a) { return target.ObjIgnoreGet(a...); });
    kit.call<void, qint16, qint32, bool>(QStringLiteral("ObjIgnoreSet"),
                                         [&](auto&... a) { return target.ObjIgnoreSet(a...); });
    kit.call<void, qint16, qint32>(QStringLiteral("ObjMsgShow"), [&](auto&... a) { return target.ObjMsgShow(a...); });
    kit.call<bool, qint16, qint32>(QStringLiteral("ObjMsgIsOpen"),
                                   [&](auto&... a) { return target.ObjMsgIsOpen(a...); });
    kit.call<void, qint16, qint32, QString>(QStringLiteral("ObjMsgReceived"),
                                            [&](auto&... a) { return target.ObjMsgReceived(a...); });
    // QDateTime appears here as an argument, and later as UserFechaNac's sample.
    kit.call<void, qint16, qint32, QString, QDateTime>(QStringLiteral("ObjMsgOfflineReceived"),
                                                       [&](auto&... a) { return target.ObjMsgOfflineReceived(a...); });
    kit.call<void, qint16, qint32, bool>(QStringLiteral("ObjMsgTyping"),
                                         [&](auto&... a) { return target.ObjMsgTyping(a...); });
    kit.call<void, qint16, qint32, QString>(QStringLiteral("ObjMsgSystem"),
                                            [&](auto&... a) { return target.ObjMsgSystem(a...); });
    kit.call<void, qint16, qint32>(QStringLiteral("ObjMsgACKReceived"),
                                   [&](auto&... a) { return target.ObjMsgACKReceived(a...); });
    // UserApellido and UserNombre are both read before either is set, and the list keeps that
    // order. byNameOrder would instead put each read directly before its own write.
    kit.result(QStringLiteral("UserApellido"), target.UserApellido());
    kit.result(QStringLiteral("UserNombre"), target.UserNombre());
    target.setUserApellido(kit.sample<QString>());
    target.setUserNombre(kit.sample<QString>());
    // UserName, UserVoID, UserStatus and UserFlag get no setter call, so their list entries have
    // no set form.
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
    // The sample written is kit.sample<QDateTime>().
    target.setUserFechaNac(kit.sample<QDateTime>());
    kit.result(QStringLiteral("UserPais"), target.UserPais());
    target.setUserPais(kit.sample<qint32>());
    kit.result(QStringLiteral("UserFlag"), target.UserFlag());
    // UserSaveSetting returns nothing; UserGetSetting returns bool and takes a QString and a
    // QByteArray.
    kit.call<void, QString, QByteArray>(QStringLiteral("UserSaveSetting"),
                                        [&](auto&... a) { return target.UserSaveSetting(a...); });
    kit.call<bool, QString>(QStringLiteral("UserRemoveSetting"),
                            [&](auto&... a) { return target.UserRemoveSetting(a...); });
    kit.call<bool, QString, QByteArray>(QStringLiteral("UserGetSetting"),
                                        [&](auto&... a) { return target.UserGetSetting(a...); });
    kit.call<void, QString, QString, bool>(QStringLiteral("ComputerSaveSetting"),
                                           [&](auto&... a) { return target.ComputerSaveSetting(a...); });
    kit.call<bool, QString, bool>(QStringLiteral("ComputerRemoveSetting"),
                                  [&](auto&... a) { return target.ComputerRemoveSetting(a...); });
    kit.call<bool, QString, QString, bool>(QStringLiteral("ComputerGetSetting"),
                                           [&](auto&... a) { return target.ComputerGetSetting(a...); });
    // These three are only read, with no setter call.
    kit.result(QStringLiteral("PaisesArray"), target.PaisesArray());
    kit.result(QStringLiteral("WebServer"), target.WebServer());
    kit.result(QStringLiteral("LLA"), target.LLA());
    kit.call<void, QString, bool>(QStringLiteral("SkinSetFlag"), [&](auto&... a) { return target.SkinSetFlag(a...); });
    kit.call<void>(QStringLiteral("SkinUpdate"), [&](auto&... a) { return target.SkinUpdate(a...); });
    // MenuAdd receives a TBtnH* sample among its six arguments.
    kit.call<bool, QString, QString, Plugwell::TBtnH*, QString, qint16, qint32>(
        QStringLiteral("MenuAdd"), [&](auto&... a) { return target.MenuAdd(a...); });
    kit.call<bool, QString>(QStringLiteral("MenuRemove"), [&](auto&... a) { return target.MenuRemove(a...); });
    kit.call<bool, QString, bool>(QStringLiteral("MenuEnable"), [&](auto&... a) { return target.MenuEnable(a...); });
    kit.call<bool, QString, QString>(QStringLiteral("MenuText"), [&](auto&... a) { return target.MenuText(a...); });
    kit.call<bool, QString>(QStringLiteral("MenuClick"), [&](auto&... a) { return target.MenuClick(a...); });
}

// The cast makes this call pick the TAppV1 overload; without it, overload resolution would choose
// this TApp& overload again and recurse without end. ObjIgnoreTypeGet comes last, just as
// membersOfTApp appends it.
inline void callEveryMember(Plugwell::TApp& target, CallKit& kit) {
    callEveryMember(static_cast<Plugwell::TAppV1&>(target), kit);
    kit.call<qint16, qint16, qint32>(QStringLiteral("ObjIgnoreTypeGet"),
                                     [&](auto&... a) { return target.ObjIgnoreTypeGet(a...); });
}

// Name is read; of the calls, only Init takes an argument, a Plugwell::TApp* sample.
inline void callEveryMember(Plugwell::TPI& target, CallKit& kit) {
    kit.result(QStringLiteral("Name"), target.Name());
    kit.call<bool, Plugwell::TApp*>(QStringLiteral("Init"), [&](auto&... a) { return target.Init(a...); });
    kit.call<void>(QStringLiteral("PostInit"), [&](auto&... a) { return target.PostInit(a...); });
    kit.call<void>(QStringLiteral("Terminate"), [&](auto&... a) { return target.Terminate(a...); });
    kit.call<void>(QStringLiteral("Conected"), [&](auto&... a) { return target.Conected(a...); });
    kit.call<void>(QStringLiteral("Disconected"), [&](auto&... a) { return target.Disconected(a...); });
    kit.call<void>(QStringLiteral("StatusChanged"), [&](auto&... a) { return target.StatusChanged(a...); });
    kit.call<void>(QStringLiteral("PostConected"), [&](auto&... a) { return target.PostConected(a...); });
}

// The getters from ObjType to Index come first and Status comes last, after ObjMove; membersOfTObj
// keeps that split.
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
    kit.call<void, Plugwell::TObj*>(QStringLiteral("KidAdded"), [&](auto&... a) { return target.KidAdded(a...); });
    kit.call<void, Plugwell::TObj*>(QStringLiteral("KidRemoved"), [&](auto&... a) { return target.KidRemoved(a...); });
    kit.call<void, Plugwell::TObj*>(QStringLiteral("ParentAdded"),
                                    [&](auto&... a) { return target.ParentAdded(a...); });
    kit.call<void, Plugwell::TObj*>(QStringLiteral("ParentRemoved"),
                                    [&](auto&... a) { return target.ParentRemoved(a...); });
    kit.call<void>(QStringLiteral("Expanded"), [&](auto&... a) { return target.Expanded(a...); });
    kit.call<void>(QStringLiteral("Colapsed"), [&](auto&... a) { return target.Colapsed(a...); });
    kit.call<bool, qint16, qint16, qint32>(QStringLiteral("Click"), [&](auto&... a) { return target.Click(a...); });
    // GetContextMenu takes two QStringList arguments and a QList<bool>, all of which are in the
    // by-name table.
    kit.call<qint32, QStringList, QStringList, QList<bool>, qint16, qint32>(
        QStringLiteral("GetContextMenu"), [&](auto&... a) { return target.GetContextMenu(a...); });
    kit.call<void, QString, qint16, qint32>(QStringLiteral("ContextMenuClick"),
                                            [&](auto&... a) { return target.ContextMenuClick(a...); });
    kit.call<void, qint32, qint32, QString, QVariant, bool>(QStringLiteral("EventClick"),
                                                            [&](auto&... a) { return target.EventClick(a...); });
    kit.call<bool, QString>(QStringLiteral("MsgSend"), [&](auto&... a) { return target.MsgSend(a...); });
    kit.call<void, bool>(QStringLiteral("MsgTyping"), [&](auto&... a) { return target.MsgTyping(a...); });
    kit.call<bool>(QStringLiteral("FileCanSend"), [&](auto&... a) { return target.FileCanSend(a...); });
    kit.call<void, QString>(QStringLiteral("FileSend"), [&](auto&... a) { return target.FileSend(a...); });
    kit.call<bool>(QStringLiteral("ObjCanMove"), [&](auto&... a) { return target.ObjCanMove(a...); });
    kit.call<bool>(QStringLiteral("ObjCanAcceptMoved"), [&](auto&... a) { return target.ObjCanAcceptMoved(a...); });
    kit.call<void, qint16, qint32, qint16, qint32, bool>(QStringLiteral("ObjMove"),
                                                         [&](auto&... a) { return target.ObjMove(a...); });
    kit.result(QStringLiteral("Status"), target.Status());
}

// CreateObj's TObj* argument is not compared after the call on the by-name path.
inline void callEveryMember(Plugwell::TObjH& target, CallKit& kit) {
    kit.call<bool, qint16, qint32, Plugwell::TObj*, QString>(QStringLiteral("CreateObj"),
                                                             [&](auto&... a) { return target.CreateObj(a...); });
    kit.call<void, Plugwell::TObj*>(QStringLiteral("DestroyObj"), [&](auto&... a) { return target.DestroyObj(a...); });
}

// CmdReceived returns nothing and takes a qint16, a QByteArray and a bool.
inline void callEveryMember(Plugwell::TCmdH& target, CallKit& kit) {
    kit.call<void, qint16, QByteArray, bool>(QStringLiteral("CmdReceived"),
                                             [&](auto&... a) { return target.CmdReceived(a...); });
}

// Both button members return nothing and take only QString arguments.
inline void callEveryMember(Plugwell::TBtnH& target, CallKit& kit) {
    kit.call<void, QString>(QStringLiteral("BtnClick"), [&](auto&... a) { return target.BtnClick(a...); });
    kit.call<void, QString, QString>(QStringLiteral("BtnMenuClick"),
                                     [&](auto&... a) { return target.BtnMenuClick(a...); });
}

// One entry per step of callEveryMember(TAppV1&), in the same order. byNameOrder treats a "set"
// entry as a write only when the rest of the name is a property of the contract class.
inline QStringList membersOfTAppV1() {
    return {QStringLiteral("AppVersion"),
            QStringLiteral("AppID"),
            QStringLiteral("AppLang"),
            QStringLiteral("setAppLang"),
            QStringLiteral("AppName"),
            QStringLiteral("AppRename"),
            QStringLiteral("Util"),
            QStringLiteral("MsgBox"),
            QStringLiteral("MsgBoxEx"),
            QStringLiteral("MsgBoxClose"),
            QStringLiteral("InputBox"),
            QStringLiteral("Quit"),
            QStringLiteral("DebugPrint"),
            QStringLiteral("AppRegisterObjHandler"),
            QStringLiteral("AppUnregisterObjHandler"),
            QStringLiteral("AppRegisterCmdHandler"),
            QStringLiteral("AppUnregisterCmdHandler"),
            QStringLiteral("AppRegisterSharedObj"),
            QStringLiteral("AppUnregisterSharedObj"),
            QStringLiteral("AppGetSharedObj"),
            QStringLiteral("AppRegisterImage"),
            QStringLiteral("AppGetImage"),
            QStringLiteral("AppImageList"),
            QStringLiteral("AppPlaySound"),
            QStringLiteral("AppGotoURL"),
            QStringLiteral("CmdSend"),
            QStringLiteral("CmdSendNP"),
            QStringLiteral("ObjUpdateUI"),
            QStringLiteral("ObjRemove"),
            QStringLiteral("ObjRemoveInstance"),
            QStringLiteral("ObjAddKid"),
            QStringLiteral("ObjGetKids"),
            QStringLiteral("ObjGetParents"),
            QStringLiteral("ObjExpand"),
            QStringLiteral("ObjExpandInstance"),
            QStringLiteral("ObjColapse"),
            QStringLiteral("ObjColapseInstance"),
            QStringLiteral("ObjIsVisible"),
            QStringLiteral("ObjMakeVisible"),
            QStringLiteral("ObjGet"),
            QStringLiteral("ObjSet"),
            QStringLiteral("ObjClick"),
            QStringLiteral("ObjEventNew"),
            QStringLiteral("ObjEventRemove"),
            QStringLiteral("ObjEventRemoveByIcon"),
            QStringLiteral("ObjEventSetTimeOut"),
            QStringLiteral("ObjUIGetTitle"),
            QStringLiteral("ObjUIGetImgDefault"),
            QStringLiteral("ObjUIGetImgExpanded"),
            QStringLiteral("ObjUIGetImgSelected"),
            QStringLiteral("ObjLogEnabled"),
            QStringLiteral("ObjLogConfig"),
            QStringLiteral("ObjLogAdd"),
            QStringLiteral("ObjLogAdd2"),
            QStringLiteral("ObjLogShow"),
            QStringLiteral("ObjIgnoreGet"),
            QStringLiteral("ObjIgnoreSet"),
            QStringLiteral("ObjMsgShow"),
            QStringLiteral("ObjMsgIsOpen"),
            QStringLiteral("ObjMsgReceived"),
            QStringLiteral("ObjMsgOfflineReceived"),
            QStringLiteral("ObjMsgTyping"),
            QStringLiteral("ObjMsgSystem"),
            QStringLiteral("ObjMsgACKReceived"),
            QStringLiteral("UserApellido"),
            QStringLiteral("UserNombre"),
            QStringLiteral("setUserApellido"),
            QStringLiteral("setUserNombre"),
            QStringLiteral("UserName"),
            QStringLiteral("UserPassword"),
            QStringLiteral("setUserPassword"),
            QStringLiteral("UserNick"),
            QStringLiteral("setUserNick"),
            QStringLiteral("UserVoID"),
            QStringLiteral("UserStatus"),
            QStringLiteral("UserEmail"),
            QStringLiteral("setUserEmail"),
            QStringLiteral("UserSexo"),
            QStringLiteral("setUserSexo"),
            QStringLiteral("UserFechaNac"),
            QStringLiteral("setUserFechaNac"),
            QStringLiteral("UserPais"),
            QStringLiteral("setUserPais"),
            QStringLiteral("UserFlag"),
            QStringLiteral("UserSaveSetting"),
            QStringLiteral("UserRemoveSetting"),
            QStringLiteral("UserGetSetting"),
            QStringLiteral("ComputerSaveSetting"),
            QStringLiteral("ComputerRemoveSetting"),
            QStringLiteral("ComputerGetSetting"),
            QStringLiteral("PaisesArray"),
            QStringLiteral("WebServer"),
            QStringLiteral("LLA"),
            QStringLiteral("SkinSetFlag"),
            QStringLiteral("SkinUpdate"),
            QStringLiteral("MenuAdd"),
            QStringLiteral("MenuRemove"),
            QStringLiteral("MenuEnable"),
            QStringLiteral("MenuText"),
            QStringLiteral("MenuClick")};
}

// The V1 list with the one extra name at the end, matching the TApp overload.
inline QStringList membersOfTApp() {
    QStringList members = membersOfTAppV1();
    members.append(QStringLiteral("ObjIgnoreTypeGet"));
    return members;
}

// Matches the TPI overload step by step.
inline QStringList membersOfTPI() {
    return {QStringLiteral("Name"),          QStringLiteral("Init"),        QStringLiteral("PostInit"),
            QStringLiteral("Terminate"),     QStringLiteral("Conected"),    QStringLiteral("Disconected"),
            QStringLiteral("StatusChanged"), QStringLiteral("PostConected")};
}

// Matches the TObj overload, with Status last.
inline QStringList membersOfTObj() {
    return {QStringLiteral("ObjType"),
            QStringLiteral("id"),
            QStringLiteral("Title"),
            QStringLiteral("StatusText"),
            QStringLiteral("ImgDefaultNum"),
            QStringLiteral("ImgExpandedNum"),
            QStringLiteral("ImgSelectedNum"),
            QStringLiteral("ImgRightNum"),
            QStringLiteral("Index"),
            QStringLiteral("KidAdded"),
            QStringLiteral("KidRemoved"),
            QStringLiteral("ParentAdded"),
            QStringLiteral("ParentRemoved"),
            QStringLiteral("Expanded"),
            QStringLiteral("Colapsed"),
            QStringLiteral("Click"),
            QStringLiteral("GetContextMenu"),
            QStringLiteral("ContextMenuClick"),
            QStringLiteral("EventClick"),
            QStringLiteral("MsgSend"),
            QStringLiteral("MsgTyping"),
            QStringLiteral("FileCanSend"),
            QStringLiteral("FileSend"),
            QStringLiteral("ObjCanMove"),
            QStringLiteral("ObjCanAcceptMoved"),
            QStringLiteral("ObjMove"),
            QStringLiteral("Status")};
}

// CreateObj comes before DestroyObj, as in the TObjH overload.
inline QStringList membersOfTObjH() { return {QStringLiteral("CreateObj"), QStringLiteral("DestroyObj")}; }

// The single member of TCmdH.
inline QStringList membersOfTCmdH() { return {QStringLiteral("CmdReceived")}; }

// In the same order as the TBtnH overload.
inline QStringList membersOfTBtnH() { return {QStringLiteral("BtnClick"), QStringLiteral("BtnMenuClick")}; }

}  // namespace plugin_test
