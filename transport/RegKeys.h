#pragma once
// One registry read of the transport.
#include "platform/Registry.h"

#include <QString>

namespace RegKeys {

// The value as text: types 1 and 2 as stored (cut at a zero character), type 4 as
// signed decimal; empty for a missing key or value, another type, or a failure.
QString GetKeyValue(platform::RegRoot root, const QString& keyName, const QString& valueName);

}  // namespace RegKeys
