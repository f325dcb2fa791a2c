#pragma once
// TPI: the plug-in itself. The host hands its TApp to Init (True: the plug-in is in use) and
// tells the plug-in the moments named by the other members: PostInit after initialisation,
// Terminate at the end, Conected and Disconected when the user logs on and off,
// StatusChanged, PostConected after logging on. Name is the display name.
// Conventions as in TApp.h.
#include "plugin/Enums.h"
#include "plugin/Identities.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Plugwell {

class TApp;

class TPI {
public:
    virtual ~TPI();

    virtual QString Name() = 0;
    virtual bool Init(Plugwell::TApp*& VomApp) = 0;
    virtual void PostInit() = 0;
    virtual void Terminate() = 0;
    virtual void Conected() = 0;
    virtual void Disconected() = 0;
    virtual void StatusChanged() = 0;
    virtual void PostConected() = 0;
};

}  // namespace Plugwell

Q_DECLARE_INTERFACE(Plugwell::TPI, "{1E4B6E8D-6729-4399-B6EB-6F15BDD9F10A}")
Q_DECLARE_METATYPE(Plugwell::TPI*)
