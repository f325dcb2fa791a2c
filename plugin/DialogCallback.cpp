/*
 * Forwards a host's dialog answer to the plug-in's named callback through platform::callByName,
 * passing the dialog's Data first, then either the pressed button or the entered text and the
 * cancel flag.
 */
#include "DialogCallback.h"

#include "platform/CallByName.h"

namespace Plugwell::DialogCallback {
namespace {

// The library name handed to each platform::callByName call below.
QString library() { return QStringLiteral("Plugwell"); }

}  // namespace

void MsgBoxAnswered(QObject* CallbackObj, const QString& CallbackName, const QVariant& Data, qint16 Button) {
    platform::callByName(CallbackObj, CallbackName, library(), Q_ARG(QVariant, Data), Q_ARG(qint16, Button));
}

void InputBoxAnswered(QObject* CallbackObj, const QString& CallbackName, const QVariant& Data, const QString& Value,
                      bool Cancel) {
    platform::callByName(CallbackObj, CallbackName, library(), Q_ARG(QVariant, Data), Q_ARG(QString, Value),
                         Q_ARG(bool, Cancel));
}

}  // namespace Plugwell::DialogCallback
