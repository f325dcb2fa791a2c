#pragma once
// The one place where a library calls an application's object by method name (late-bound,
// through Qt's meta-object system). The method must be a Q_INVOKABLE member or slot whose
// parameter types are those of the arguments given (Q_ARG), e.g.
//   platform::callByName(obj, QStringLiteral("Answer"), QStringLiteral("Plugwell"),
//                        Q_ARG(QVariant, data), Q_ARG(qint16, button));
#include <QGenericArgument>
#include <QObject>
#include <QString>

namespace platform {

inline constexpr int kObjectNotSetNumber = 91;
inline constexpr int kNoSuchMethodNumber = 438;

// Throws platform::Error 91 when the object is gone, 438 when it has no such method;
// `library` is the failure's source.
void callByName(QObject* target, const QString& method, const QString& library, QGenericArgument a0 = {},
                QGenericArgument a1 = {}, QGenericArgument a2 = {}, QGenericArgument a3 = {});

}  // namespace platform
