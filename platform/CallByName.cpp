/*
 * Calls an object's method by name through Qt's meta-object system, and turns a null object or a
 * failed call into a platform::Error naming the library.
 */
#include "CallByName.h"

#include "Error.h"

namespace platform {

void callByName(QObject* target, const QString& method, const QString& library, QGenericArgument a0,
                QGenericArgument a1, QGenericArgument a2, QGenericArgument a3) {
    if (target == nullptr)
        throw Error(kObjectNotSetNumber, QStringLiteral("Object variable or With block variable not set"), library);
    const QByteArray name = method.toUtf8();
    // DirectConnection runs the method at once on the calling thread.
    if (!QMetaObject::invokeMethod(target, name.constData(), Qt::DirectConnection, a0, a1, a2, a3))
        throw Error(kNoSuchMethodNumber, QStringLiteral("Object doesn't support this property or method"), library);
}

}  // namespace platform
