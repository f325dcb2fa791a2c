/*
 * Stands in for the host application in plug-in tests: every TApp member here is overridden so
 * that a call records its own name, passes each reference argument to touch in parameter order,
 * and returns answer<T>() for its declared return type. A test can then drive a plug-in against
 * this object, check which members it reached by the recorded names, and see the values the
 * plug-in holds after touch. Getters with no arguments only record and answer, and by-value
 * setters only record, since they have no reference for touch to reach.
 */
#pragma once
// The stub host's TApp: records every member called on it, changes every argument and
// answers (Recorder), and keeps the handlers and objects a plug-in hands it.
#include "Samples.h"

#include "plugin/CreatableTApp.h"

namespace plugin_test {

// The recorded strings are written out by hand in each method rather than derived, so each literal
// must match its method name exactly, including spellings such as ObjColapse, or a test that looks
// a call up by name will not find it.
class RecordingApp : public Plugwell::Creatable::TApp, public Recorder {
public:
    // Bases are constructed in declaration order, so the TApp part is already built when Recorder
    // receives this object's address.
    RecordingApp() : Recorder(this) {}

    // The type given to answer is the method's declared return type; the value is whatever answer
    // yields for that type, not something computed from app state, as this class has no fields of
    // its own.
    qint32 AppVersion() override {
        record(QStringLiteral("AppVersion"));
        return answer<qint32>();
    }
    qint32 AppID() override {
        record(QStringLiteral("AppID"));
        return answer<qint32>();
    }
    qint32 AppLang() override {
        record(QStringLiteral("AppLang"));
        return answer<qint32>();
    }
    // The argument is taken by value, so it is neither named nor touched: a change to a copy would
    // never reach the plug-in, so only the fact of the call is kept. Every by-value set member
    // below follows the same pattern.
    void setAppLang(qint32) override { record(QStringLiteral("setAppLang")); }
    QString AppName() override {
        record(QStringLiteral("AppName"));
        return answer<QString>();
    }
    // InText is a non-const reference, so it is touched as well as answered; one call can hand
    // back both a changed argument and a returned string, and the two are produced separately.
    QString AppRename(QString& InText) override {
        record(QStringLiteral("AppRename"));
        touch(InText);
        return answer<QString>();
    }
    // Nothing in this class owns or deletes the QObject pointer that answer returns here or in the
    // other pointer-returning members.
    QObject* Util() override {
        record(QStringLiteral("Util"));
        return answer<QObject*>();
    }
    // All four parameters are references, including Img and Scroll, so even plain int and bool
    // inputs are touched; the qint32 result comes from answer and does not depend on them.
    qint32 MsgBox(QString& Mensaje, QString& Titulo, qint32& Img, bool& Scroll) override {
        record(QStringLiteral("MsgBox"));
        touch(Mensaje);
        touch(Titulo);
        touch(Img);
        touch(Scroll);
        return answer<qint32>();
    }
    // Ten arguments are touched in parameter order; CallbackObj is a reference to a pointer, so a
    // change made through it reaches the pointer variable in the plug-in, not only the object it
    // points to.
    qint32 MsgBoxEx(QString& Mensaje, QString& Titulo, QString& B1, QString& B2, QString& B3, QVariant& Data,
                    QObject*& CallbackObj, QString& CallbackName, qint32& Img, bool& Scroll) override {
        record(QStringLiteral("MsgBoxEx"));
        touch(Mensaje);
        touch(Titulo);
        touch(B1);
        touch(B2);
        touch(B3);
        touch(Data);
        touch(CallbackObj);
        touch(CallbackName);
        touch(Img);
        touch(Scroll);
        return answer<qint32>();
    }
    // MsgBoxClose returns nothing, so the touched MsgBoxID is the only value that can flow back to
    // the caller from this call.
    void MsgBoxClose(qint32& MsgBoxID) override {
        record(QStringLiteral("MsgBoxClose"));
        touch(MsgBoxID);
    }
    // The touch calls are listed by hand in signature order, Data before CallbackObj and
    // CallbackName; if the signature changes, this list must be kept in step.
    qint32 InputBox(QString& Mensaje, QString& Default, QString& Titulo, QVariant& Data, QObject*& CallbackObj,
                    QString& CallbackName, bool& IsPass, qint32& Maxlen) override {
        record(QStringLiteral("InputBox"));
        touch(Mensaje);
        touch(Default);
        touch(Titulo);
        touch(Data);
        touch(CallbackObj);
        touch(CallbackName);
        touch(IsPass);
        touch(Maxlen);
        return answer<qint32>();
    }
    // Quit only records; nothing is torn down here, so a plug-in can call it during a test without
    // ending anything.
    void Quit() override { record(QStringLiteral("Quit")); }
    void DebugPrint(QString& ModuleName, QString& Text) override {
        record(QStringLiteral("DebugPrint"));
        touch(ModuleName);
        touch(Text);
    }
    // The handler pointer is passed by reference and touched; success is just the answer<bool>()
    // value, and nothing in this method checks whether ObjType was registered before.
    bool AppRegisterObjHandler(qint16& ObjType, Plugwell::TObjH*& ObjH) override {
        record(QStringLiteral("AppRegisterObjHandler"));
        touch(ObjType);
        touch(ObjH);
        return answer<bool>();
    }
    // Unregistering does not look up an earlier AppRegisterObjHandler call; the result comes from
    // answer alone, so unregistering a type never registered can still report true.
    bool AppUnregisterObjHandler(qint16& ObjType) override {
        record(QStringLiteral("AppUnregisterObjHandler"));
        touch(ObjType);
        return answer<bool>();
    }
    // Command handlers follow the same pattern as object handlers: CmdNum and the CmdH pointer
    // reference are touched, and neither this method nor AppUnregisterCmdHandler checks for
    // duplicate or unknown numbers.
    bool AppRegisterCmdHandler(qint16& CmdNum, Plugwell::TCmdH*& CmdH) override {
        record(QStringLiteral("AppRegisterCmdHandler"));
        touch(CmdNum);
        touch(CmdH);
        return answer<bool>();
    }
    bool AppUnregisterCmdHandler(qint16& CmdNum) override {
        record(QStringLiteral("AppUnregisterCmdHandler"));
        touch(CmdNum);
        return answer<bool>();
    }
    // Name and Obj are both touched; a Name already registered is not detected in this method.
    bool AppRegisterSharedObj(QString& Name, QObject*& Obj) override {
        record(QStringLiteral("AppRegisterSharedObj"));
        touch(Name);
        touch(Obj);
        return answer<bool>();
    }
    bool AppUnregisterSharedObj(QString& Name) override {
        record(QStringLiteral("AppUnregisterSharedObj"));
        touch(Name);
        return answer<bool>();
    }
    // The pointer returned here comes from answer<QObject*>(), not from what AppRegisterSharedObj
    // was given, so a lookup matches a registration only if the answers are arranged that way.
    QObject* AppGetSharedObj(QString& Name) override {
        record(QStringLiteral("AppGetSharedObj"));
        touch(Name);
        return answer<QObject*>();
    }
    qint32 AppRegisterImage(QImage& Image) override {
        record(QStringLiteral("AppRegisterImage"));
        touch(Image);
        return answer<qint32>();
    }
    // The id returned by AppRegisterImage and the id taken here are an answer and a touched value
    // respectively; no image store links them, so AppGetImage returns its answer whatever id is
    // passed.
    QImage AppGetImage(qint32& id) override {
        record(QStringLiteral("AppGetImage"));
        touch(id);
        return answer<QImage>();
    }
    QObject* AppImageList() override {
        record(QStringLiteral("AppImageList"));
        return answer<QObject*>();
    }
    void AppPlaySound(QString& SndName) override {
        record(QStringLiteral("AppPlaySound"));
        touch(SndName);
    }
    void AppGotoURL(QString& URL) override {
        record(QStringLiteral("AppGotoURL"));
        touch(URL);
    }
    // Params and Size are touched separately, so the Size the caller passes is never checked
    // against the length of Params here.
    bool CmdSend(qint16& CmdNum, QByteArray& Params, bool& LocalCmd, qint32& Size) override {
        record(QStringLiteral("CmdSend"));
        touch(CmdNum);
        touch(Params);
        touch(LocalCmd);
        touch(Size);
        return answer<bool>();
    }
    // CmdSendNP has no Params and records under its own name, so a test can tell the two send
    // paths apart.
    bool CmdSendNP(qint16& CmdNum, bool& LocalCmd, qint32& Size) override {
        record(QStringLiteral("CmdSendNP"));
        touch(CmdNum);
        touch(LocalCmd);
        touch(Size);
        return answer<bool>();
    }
    bool ObjUpdateUI(qint16& ObjType, qint32& ObjId) override {
        record(QStringLiteral("ObjUpdateUI"));
        touch(ObjType);
        touch(ObjId);
        return answer<bool>();
    }
    bool ObjRemove(qint16& ObjType, qint32& ObjId) override {
        record(QStringLiteral("ObjRemove"));
        touch(ObjType);
        touch(ObjId);
        return answer<bool>();
    }
    // Parent fields are touched before the child fields, following the parameter list;
    // ObjExpandInstance and ObjColapseInstance below keep the same order.
    bool ObjRemoveInstance(qint16& ParentObjType, qint32& ParentObjId, qint16& ObjType, qint32& ObjId) override {
        record(QStringLiteral("ObjRemoveInstance"));
        touch(ParentObjType);
        touch(ParentObjId);
        touch(ObjType);
        touch(ObjId);
        return answer<bool>();
    }
    // Options is a Plugwell::AddOptions reference and is touched like the scalar arguments,
    // between KidObjID and Params.
    bool ObjAddKid(qint16& ObjType, qint32& ObjId, qint16& KidObjType, qint32& KidObjID, Plugwell::AddOptions& Options,
                   QString& Params) override {
        record(QStringLiteral("ObjAddKid"));
        touch(ObjType);
        touch(ObjId);
        touch(KidObjType);
        touch(KidObjID);
        touch(Options);
        touch(Params);
        return answer<bool>();
    }
    // The returned qint32 comes from answer and is not tied to the sizes KidTypes and KidIDs have
    // after touch, so the count and the lists can disagree.
    qint32 ObjGetKids(qint16& ObjType, qint32& ObjId, QList<qint16>& KidTypes, QList<qint32>& KidIDs) override {
        record(QStringLiteral("ObjGetKids"));
        touch(ObjType);
        touch(ObjId);
        touch(KidTypes);
        touch(KidIDs);
        return answer<qint32>();
    }
    // As with ObjGetKids, the count returned here is independent of the touched ParentTypes and
    // ParentIDs lists.
    qint32 ObjGetParents(qint16& ObjType, qint32& ObjId, QList<qint16>& ParentTypes,
                         QList<qint32>& ParentIDs) override {
        record(QStringLiteral("ObjGetParents"));
        touch(ObjType);
        touch(ObjId);
        touch(ParentTypes);
        touch(ParentIDs);
        return answer<qint32>();
    }
    bool ObjExpand(qint16& ObjType, qint32& ObjId) override {
        record(QStringLiteral("ObjExpand"));
        touch(ObjType);
        touch(ObjId);
        return answer<bool>();
    }
    bool ObjExpandInstance(qint16& ParentObjType, qint32& ParentObjId, qint16& ObjType, qint32& ObjId) override {
        record(QStringLiteral("ObjExpandInstance"));
        touch(ParentObjType);
        touch(ParentObjId);
        touch(ObjType);
        touch(ObjId);
        return answer<bool>();
    }
    bool ObjColapse(qint16& ObjType, qint32& ObjId) override {
        record(QStringLiteral("ObjColapse"));
        touch(ObjType);
        touch(ObjId);
        return answer<bool>();
    }
    bool ObjColapseInstance(qint16& ParentObjType, qint32& ParentObjId, qint16& ObjType, qint32& ObjId) override {
        record(QStringLiteral("ObjColapseInstance"));
        touch(ParentObjType);
        touch(ParentObjId);
        touch(ObjType);
        touch(ObjId);
        return answer<bool>();
    }
    bool ObjIsVisible(qint16& ObjType, qint32& ObjId) override {
        record(QStringLiteral("ObjIsVisible"));
        touch(ObjType);
        touch(ObjId);
        return answer<bool>();
    }
    bool ObjMakeVisible(qint16& ObjType, qint32& ObjId) override {
        record(QStringLiteral("ObjMakeVisible"));
        touch(ObjType);
        touch(ObjId);
        return answer<bool>();
    }
    // ObjGet and ObjSet share one signature and differ only in the recorded name; the Obj pointer
    // reference is touched in both, so the name is the only way to tell a read from a write.
    bool ObjGet(qint16& ObjType, qint32& ObjId, Plugwell::TObj*& Obj) override {
        record(QStringLiteral("ObjGet"));
        touch(ObjType);
        touch(ObjId);
        touch(Obj);
        return answer<bool>();
    }
    bool ObjSet(qint16& ObjType, qint32& ObjId, Plugwell::TObj*& Obj) override {
        record(QStringLiteral("ObjSet"));
        touch(ObjType);
        touch(ObjId);
        touch(Obj);
        return answer<bool>();
    }
    bool ObjClick(qint16& ObjType, qint32& ObjId, qint16& ParentObjType, qint32& ParentObjId, qint16& Button) override {
        record(QStringLiteral("ObjClick"));
        touch(ObjType);
        touch(ObjId);
        touch(ParentObjType);
        touch(ParentObjId);
        touch(Button);
        return answer<bool>();
    }
    // Nine arguments, among them EventData as a QVariant and Expire as a bool, are touched in
    // order before the bool answer.
    bool ObjEventNew(qint16& ObjType, qint32& ObjId, qint32& EventID, qint32& EventIcon, qint32& EventTrayIcon,
                     QString& EventTitle, QVariant& EventData, qint32& TimeOut, bool& Expire) override {
        record(QStringLiteral("ObjEventNew"));
        touch(ObjType);
        touch(ObjId);
        touch(EventID);
        touch(EventIcon);
        touch(EventTrayIcon);
        touch(EventTitle);
        touch(EventData);
        touch(TimeOut);
        touch(Expire);
        return answer<bool>();
    }
    // Unlike the other event members, which answer bool or nothing, ObjEventRemove asks answer for
    // a QVariant.
    QVariant ObjEventRemove(qint16& ObjType, qint32& ObjId, qint32& EventID) override {
        record(QStringLiteral("ObjEventRemove"));
        touch(ObjType);
        touch(ObjId);
        touch(EventID);
        return answer<QVariant>();
    }
    // With no result, only the touched ObjType, ObjId and EventIcon can carry anything back to the
    // caller.
    void ObjEventRemoveByIcon(qint16& ObjType, qint32& ObjId, qint32& EventIcon) override {
        record(QStringLiteral("ObjEventRemoveByIcon"));
        touch(ObjType);
        touch(ObjId);
        touch(EventIcon);
    }
    bool ObjEventSetTimeOut(qint16& ObjType, qint32& ObjId, qint32& EventID, qint32& NewTimeOut) override {
        record(QStringLiteral("ObjEventSetTimeOut"));
        touch(ObjType);
        touch(ObjId);
        touch(EventID);
        touch(NewTimeOut);
        return answer<bool>();
    }
    QString ObjUIGetTitle(qint16& ObjType, qint32& ObjId) override {
        record(QStringLiteral("ObjUIGetTitle"));
        touch(ObjType);
        touch(ObjId);
        return answer<QString>();
    }
    qint32 ObjUIGetImgDefault(qint16& ObjType, qint32& ObjId) override {
        record(QStringLiteral("ObjUIGetImgDefault"));
        touch(ObjType);
        touch(ObjId);
        return answer<qint32>();
    }
    qint32 ObjUIGetImgExpanded(qint16& ObjType, qint32& ObjId) override {
        record(QStringLiteral("ObjUIGetImgExpanded"));
        touch(ObjType);
        touch(ObjId);
        return answer<qint32>();
    }
    qint32 ObjUIGetImgSelected(qint16& ObjType, qint32& ObjId) override {
        record(QStringLiteral("ObjUIGetImgSelected"));
        touch(ObjType);
        touch(ObjId);
        return answer<qint32>();
    }
    // This answer is not consulted by the logging members below, so ObjLogAdd and ObjLogAdd2 are
    // recorded whatever ObjLogEnabled returns.
    bool ObjLogEnabled() override {
        record(QStringLiteral("ObjLogEnabled"));
        return answer<bool>();
    }
    void ObjLogConfig() override { record(QStringLiteral("ObjLogConfig")); }
    void ObjLogAdd(qint16& ObjType, qint32& ObjId, QString& Title, QString& Description, bool& Sent) override {
        record(QStringLiteral("ObjLogAdd"));
        touch(ObjType);
        touch(ObjId);
        touch(Title);
        touch(Description);
        touch(Sent);
    }
    void ObjLogAdd2(qint16& ObjType, qint32& ObjId, QString& UserName, QString& Title, QString& Description,
                    bool& Sent) override {
        record(QStringLiteral("ObjLogAdd2"));
        touch(ObjType);
        touch(ObjId);
        touch(UserName);
        touch(Title);
        touch(Description);
        touch(Sent);
    }
    void ObjLogShow(qint16& ObjType, qint32& ObjId, QString& Title) override {
        record(QStringLiteral("ObjLogShow"));
        touch(ObjType);
        touch(ObjId);
        touch(Title);
    }
    // ObjIgnoreGet does not reflect an earlier ObjIgnoreSet; each is recorded on its own and the
    // getter's value is an answer.
    bool ObjIgnoreGet(qint16& ObjType, qint32& ObjId) override {
        record(QStringLiteral("ObjIgnoreGet"));
        touch(ObjType);
        touch(ObjId);
        return answer<bool>();
    }
    void ObjIgnoreSet(qint16& ObjType, qint32& ObjId, bool& Ignore) override {
        record(QStringLiteral("ObjIgnoreSet"));
        touch(ObjType);
        touch(ObjId);
        touch(Ignore);
    }
    void ObjMsgShow(qint16& ObjType, qint32& ObjId) override {
        record(QStringLiteral("ObjMsgShow"));
        touch(ObjType);
        touch(ObjId);
    }
    bool ObjMsgIsOpen(qint16& ObjType, qint32& ObjId) override {
        record(QStringLiteral("ObjMsgIsOpen"));
        touch(ObjType);
        touch(ObjId);
        return answer<bool>();
    }
    void ObjMsgReceived(qint16& ObjType, qint32& ObjId, QString& Message) override {
        record(QStringLiteral("ObjMsgReceived"));
        touch(ObjType);
        touch(ObjId);
        touch(Message);
    }
    // SentDate is a QDateTime reference and is touched along with the message fields.
    void ObjMsgOfflineReceived(qint16& ObjType, qint32& ObjId, QString& Message, QDateTime& SentDate) override {
        record(QStringLiteral("ObjMsgOfflineReceived"));
        touch(ObjType);
        touch(ObjId);
        touch(Message);
        touch(SentDate);
    }
    void ObjMsgTyping(qint16& ObjType, qint32& ObjId, bool& IsTyping) override {
        record(QStringLiteral("ObjMsgTyping"));
        touch(ObjType);
        touch(ObjId);
        touch(IsTyping);
    }
    void ObjMsgSystem(qint16& ObjType, qint32& ObjId, QString& Message) override {
        record(QStringLiteral("ObjMsgSystem"));
        touch(ObjType);
        touch(ObjId);
        touch(Message);
    }
    void ObjMsgACKReceived(qint16& ObjType, qint32& ObjId) override {
        record(QStringLiteral("ObjMsgACKReceived"));
        touch(ObjType);
        touch(ObjId);
    }
    // The User getters take no arguments, so each only records and asks answer for its own type:
    // qint16 for UserStatus and UserFlag, QDateTime for UserFechaNac, qint32 for UserVoID and
    // UserPais.
    QString UserApellido() override {
        record(QStringLiteral("UserApellido"));
        return answer<QString>();
    }
    QString UserNombre() override {
        record(QStringLiteral("UserNombre"));
        return answer<QString>();
    }
    // A set call is not stored, so a following getter such as UserApellido returns its answer
    // rather than the value just set.
    void setUserApellido(QString) override { record(QStringLiteral("setUserApellido")); }
    void setUserNombre(QString) override { record(QStringLiteral("setUserNombre")); }
    QString UserName() override {
        record(QStringLiteral("UserName"));
        return answer<QString>();
    }
    QString UserPassword() override {
        record(QStringLiteral("UserPassword"));
        return answer<QString>();
    }
    void setUserPassword(QString) override { record(QStringLiteral("setUserPassword")); }
    QString UserNick() override {
        record(QStringLiteral("UserNick"));
        return answer<QString>();
    }
    void setUserNick(QString) override { record(QStringLiteral("setUserNick")); }
    qint32 UserVoID() override {
        record(QStringLiteral("UserVoID"));
        return answer<qint32>();
    }
    qint16 UserStatus() override {
        record(QStringLiteral("UserStatus"));
        return answer<qint16>();
    }
    QString UserEmail() override {
        record(QStringLiteral("UserEmail"));
        return answer<QString>();
    }
    void setUserEmail(QString) override { record(QStringLiteral("setUserEmail")); }
    QString UserSexo() override {
        record(QStringLiteral("UserSexo"));
        return answer<QString>();
    }
    void setUserSexo(QString) override { record(QStringLiteral("setUserSexo")); }
    QDateTime UserFechaNac() override {
        record(QStringLiteral("UserFechaNac"));
        return answer<QDateTime>();
    }
    void setUserFechaNac(QDateTime) override { record(QStringLiteral("setUserFechaNac")); }
    qint32 UserPais() override {
        record(QStringLiteral("UserPais"));
        return answer<qint32>();
    }
    void setUserPais(qint32) override { record(QStringLiteral("setUserPais")); }
    qint16 UserFlag() override {
        record(QStringLiteral("UserFlag"));
        return answer<qint16>();
    }
    // UserSaveSetting only records and touches; nothing saved here is kept for UserGetSetting to
    // read back.
    void UserSaveSetting(QString& Name, QByteArray& Data) override {
        record(QStringLiteral("UserSaveSetting"));
        touch(Name);
        touch(Data);
    }
    bool UserRemoveSetting(QString& Name) override {
        record(QStringLiteral("UserRemoveSetting"));
        touch(Name);
        return answer<bool>();
    }
    // Data is touched as well as Name, so the caller sees whatever touch leaves in it, while the
    // bool result is a separate answer.
    bool UserGetSetting(QString& Name, QByteArray& Data) override {
        record(QStringLiteral("UserGetSetting"));
        touch(Name);
        touch(Data);
        return answer<bool>();
    }
    // Encoded is a bool reference in all three Computer members and is touched after Name, and
    // after Value where there is one.
    void ComputerSaveSetting(QString& Name, QString& Value, bool& Encoded) override {
        record(QStringLiteral("ComputerSaveSetting"));
        touch(Name);
        touch(Value);
        touch(Encoded);
    }
    bool ComputerRemoveSetting(QString& Name, bool& Encoded) override {
        record(QStringLiteral("ComputerRemoveSetting"));
        touch(Name);
        touch(Encoded);
        return answer<bool>();
    }
    bool ComputerGetSetting(QString& Name, QString& Value, bool& Encoded) override {
        record(QStringLiteral("ComputerGetSetting"));
        touch(Name);
        touch(Value);
        touch(Encoded);
        return answer<bool>();
    }
    // PaisesArray, WebServer and LLA take nothing and only record and answer.
    QVariant PaisesArray() override {
        record(QStringLiteral("PaisesArray"));
        return answer<QVariant>();
    }
    QString WebServer() override {
        record(QStringLiteral("WebServer"));
        return answer<QString>();
    }
    QString LLA() override {
        record(QStringLiteral("LLA"));
        return answer<QString>();
    }
    void SkinSetFlag(QString& FlagName, bool& Value) override {
        record(QStringLiteral("SkinSetFlag"));
        touch(FlagName);
        touch(Value);
    }
    void SkinUpdate() override { record(QStringLiteral("SkinUpdate")); }
    // BtnHandler is a reference to a Plugwell::TBtnH pointer and is touched like the other handler
    // pointers; Index is the last of the six touched arguments.
    bool MenuAdd(QString& Name, QString& Group, Plugwell::TBtnH*& BtnHandler, QString& Text, qint16& EnableMode,
                 qint32& Index) override {
        record(QStringLiteral("MenuAdd"));
        touch(Name);
        touch(Group);
        touch(BtnHandler);
        touch(Text);
        touch(EnableMode);
        touch(Index);
        return answer<bool>();
    }
    // MenuRemove, MenuEnable, MenuText and MenuClick look nothing up by Name; each result is an
    // answer, so a Name never passed to MenuAdd can still report success.
    bool MenuRemove(QString& Name) override {
        record(QStringLiteral("MenuRemove"));
        touch(Name);
        return answer<bool>();
    }
    bool MenuEnable(QString& Name, bool& ShouldEnable) override {
        record(QStringLiteral("MenuEnable"));
        touch(Name);
        touch(ShouldEnable);
        return answer<bool>();
    }
    bool MenuText(QString& Name, QString& Text) override {
        record(QStringLiteral("MenuText"));
        touch(Name);
        touch(Text);
        return answer<bool>();
    }
    bool MenuClick(QString& Name) override {
        record(QStringLiteral("MenuClick"));
        touch(Name);
        return answer<bool>();
    }
    // The answer here is requested as qint16, unlike the bool of ObjIgnoreGet, though both take
    // the same ObjType and ObjId references.
    qint16 ObjIgnoreTypeGet(qint16& ObjType, qint32& ObjId) override {
        record(QStringLiteral("ObjIgnoreTypeGet"));
        touch(ObjType);
        touch(ObjId);
        return answer<qint16>();
    }
};

}  // namespace plugin_test
