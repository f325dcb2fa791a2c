/*
 * The default Collection2 failure reporter, which logs the failing procedure's name.
 */
#include "Collection2.h"

#include "Dialogs.h"

namespace platform {

void logCollectionFailure(const QString& procedure) { logLine(QStringLiteral("Collection failure in ") + procedure); }

}  // namespace platform
