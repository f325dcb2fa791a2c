#pragma once
// The text a procedure of this library hands to Types2::ReportError for the
// failure being handled: "Class.Member(step):" + source + " - " + description.
#include "platform/Error.h"

#include <QString>

#include <exception>

namespace Pelorin {

inline QString reportTrail(const QString& where, int step, std::exception_ptr failure) {
    const platform::Error e = platform::toError(failure, QStringLiteral("Pelorin"));
    return platform::trailElement(where, step) + e.source() + QStringLiteral(" - ") + e.description();
}

}  // namespace Pelorin
