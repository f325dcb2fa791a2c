#pragma once
// TObj: an object that a plug-in places in the host's tree. Its read members describe it to the
// host (type and id, the pair by which TApp names it; title; status text; icon numbers from
// TApp::AppRegisterImage; position; presence); the methods are the host's notices and
// questions. GetContextMenu fills captions, names and enabled flags and returns the count.
// Conventions as in TApp.h.
#include "plugin/Enums.h"
#include "plugin/Identities.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Plugwell {

class TObj {
public:
    virtual ~TObj();

    virtual qint16 ObjType() = 0;
    virtual qint32 id() = 0;
    virtual QString Title() = 0;
    virtual QString StatusText() = 0;
    virtual qint32 ImgDefaultNum() = 0;
    virtual qint32 ImgExpandedNum() = 0;
    virtual qint32 ImgSelectedNum() = 0;
    virtual qint32 ImgRightNum() = 0;
    virtual qint32 Index() = 0;
    virtual void KidAdded(Plugwell::TObj*& KidObj) = 0;
    virtual void KidRemoved(Plugwell::TObj*& KidObj) = 0;
    virtual void ParentAdded(Plugwell::TObj*& ParentObj) = 0;
    virtual void ParentRemoved(Plugwell::TObj*& ParentObj) = 0;
    virtual void Expanded() = 0;
    virtual void Colapsed() = 0;
    virtual bool Click(qint16& Button, qint16& ParentType, qint32& ParentID) = 0;
    virtual qint32 GetContextMenu(QStringList& MenuTitles, QStringList& MenuNames, QList<bool>& MenuEnabled,
                                  qint16& ParentType, qint32& ParentID) = 0;
    virtual void ContextMenuClick(QString& MenuName, qint16& ParentType, qint32& ParentID) = 0;
    virtual void EventClick(qint32& EventID, qint32& EventIcon, QString& EventTitle, QVariant& EventData,
                            bool& TrayClick) = 0;
    virtual bool MsgSend(QString& Message) = 0;
    virtual void MsgTyping(bool& IsTyping) = 0;
    virtual bool FileCanSend() = 0;
    virtual void FileSend(QString& FilePath) = 0;
    virtual bool ObjCanMove() = 0;
    virtual bool ObjCanAcceptMoved() = 0;
    virtual void ObjMove(qint16& OldParentType, qint32& OldParentID, qint16& NewParentType, qint32& NewParentID,
                         bool& Copy) = 0;
    virtual Plugwell::UserStat Status() = 0;
};

}  // namespace Plugwell

Q_DECLARE_INTERFACE(Plugwell::TObj, "{42EAF352-CB96-46DF-BAC4-C533A665110D}")
Q_DECLARE_METATYPE(Plugwell::TObj*)
