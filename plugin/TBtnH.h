#pragma once
// TBtnH: the handler of a named button or menu entry (TApp::MenuAdd). BtnMenuClick carries the
// button's name and the chosen menu entry's name.
// Conventions as in TApp.h.
#include "plugin/Enums.h"
#include "plugin/Identities.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Plugwell {

class TBtnH {
public:
    virtual ~TBtnH();

    virtual void BtnClick(QString& BtnName) = 0;
    virtual void BtnMenuClick(QString& BtnName, QString& MenuName) = 0;
};

}  // namespace Plugwell

Q_DECLARE_INTERFACE(Plugwell::TBtnH, "{199F7217-651C-4F42-911E-589F7B5DD0F8}")
Q_DECLARE_METATYPE(Plugwell::TBtnH*)
