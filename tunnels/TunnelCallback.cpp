#include "TunnelCallback.h"

#include "platform/Error.h"

namespace Brumel::TunnelCallback {
namespace {

constexpr int kObjectNotSet = 91;
constexpr int kNoSuchMethod = 438;

}  // namespace

void Invoke(QObject* target, const QString& method, const QVariant& data, int state) {
    if (target == nullptr)
        throw platform::Error(kObjectNotSet, QStringLiteral("Object variable or With block variable not set"),
                              QStringLiteral("Brumel"));
    const QByteArray name = method.toUtf8();
    if (!QMetaObject::invokeMethod(target, name.constData(), Qt::DirectConnection, Q_ARG(QVariant, data),
                                   Q_ARG(int, state)))
        throw platform::Error(kNoSuchMethod, QStringLiteral("Object doesn't support this property or method"),
                              QStringLiteral("Brumel"));
}

}  // namespace Brumel::TunnelCallback
