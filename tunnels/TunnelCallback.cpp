/*
 * Calls the application's named method with the tunnel's data as a QVariant and its state as an
 * int, through platform::callByName under the name "Brumel".
 */
#include "TunnelCallback.h"

#include "platform/CallByName.h"

namespace Brumel::TunnelCallback {

void Invoke(QObject* target, const QString& method, const QVariant& data, int state) {
    platform::callByName(target, method, QStringLiteral("Brumel"), Q_ARG(QVariant, data), Q_ARG(int, state));
}

}  // namespace Brumel::TunnelCallback
