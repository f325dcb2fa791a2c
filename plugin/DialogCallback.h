#pragma once
// How a host answers a dialog that a plug-in opened with TApp::MsgBoxEx or TApp::InputBox
// when it gave CallbackObj and CallbackName: the method of that name on that object is called
// by name (platform::callByName). The plug-in declares it Q_INVOKABLE with these parameters:
//   MsgBoxEx:  void Name(QVariant Data, qint16 Button)        (Button: the button pressed)
//   InputBox:  void Name(QVariant Data, QString Value, bool Cancel)
// Data is the value the plug-in gave to the dialog. A missing object or method throws
// platform::Error (91, 438) with the source "Plugwell".
#include <QObject>
#include <QString>
#include <QVariant>

namespace Plugwell::DialogCallback {

void MsgBoxAnswered(QObject* CallbackObj, const QString& CallbackName, const QVariant& Data, qint16 Button);
void InputBoxAnswered(QObject* CallbackObj, const QString& CallbackName, const QVariant& Data, const QString& Value,
                      bool Cancel);

}  // namespace Plugwell::DialogCallback
