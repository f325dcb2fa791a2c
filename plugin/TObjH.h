#pragma once
// TObjH: the object handler a plug-in registers for an object type (TApp::AppRegisterObjHandler).
// CreateObj gives the object of a type and id back in Obj and says whether it did;
// DestroyObj is told of an object that goes away.
// Conventions as in TApp.h.
#include "plugin/Enums.h"
#include "plugin/Identities.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Plugwell {

class TObj;

class TObjH {
public:
    virtual ~TObjH();

    virtual bool CreateObj(qint16& ObjType, qint32& ObjId, Plugwell::TObj*& Obj, QString& Params) = 0;
    virtual void DestroyObj(Plugwell::TObj*& Obj) = 0;
};

}  // namespace Plugwell

Q_DECLARE_INTERFACE(Plugwell::TObjH, "{C1EBC554-A82A-4607-ABAB-BFEA86B1FB6C}")
Q_DECLARE_METATYPE(Plugwell::TObjH*)
