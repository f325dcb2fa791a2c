/*
 * Raises Terminate; a failure thrown from a directly connected slot is reported in a message box.
 */
#include "Notifier.h"

#include "Types.h"

namespace xferhub {

Notifier::Notifier(QObject* parent) : QObject(parent) {}

void Notifier::RaiseTerminate() {
    try {
        emit Terminate();
    } XFERHUB_REPORT("Notifier.RaiseTerminate")
}

}  // namespace xferhub
