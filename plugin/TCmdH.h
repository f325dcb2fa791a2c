#pragma once
// TCmdH: the handler a plug-in registers for a command number (TApp::AppRegisterCmdHandler).
// Conventions as in TApp.h.
#include "plugin/Enums.h"
#include "plugin/Identities.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Plugwell {

class TCmdH {
public:
    virtual ~TCmdH();

    virtual void CmdReceived(qint16& Cmd, QByteArray& Params, bool& LocalCmd) = 0;
};

}  // namespace Plugwell

Q_DECLARE_INTERFACE(Plugwell::TCmdH, "{21EDAEFA-B8DA-47A7-9C58-1930C9738544}")
Q_DECLARE_METATYPE(Plugwell::TCmdH*)
