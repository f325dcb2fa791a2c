/*
 * Reports errors in a modal message box and forwards log texts to one process-wide observer, which
 * stays empty until SetLogObserver installs one. The observer lives in a function-local static,
 * built on first use.
 */
#include "Types.h"

#include "platform/Dialogs.h"
#include "platform/Error.h"

namespace xferhub::Types {
namespace {

TextObserver& logObserver() {
    static TextObserver o;
    return o;
}

}  // namespace

void ReportError(const QString& Text) {
    try {
        platform::showDialog({platform::DialogKind::MessageBox, kBoxTitle, Text, true, {}});
    } catch (...) {
        // The box is the last resort: nothing is left to tell.
    }
}

void LogMessage(const QString& AppName, const QString& Text) {
    // An empty std::function tests false, so texts are dropped while no observer is set.
    if (const TextObserver& o = logObserver()) o(AppName, Text);
}

void LogEvent(const QString& Text) { LogMessage(kLogLabel, Text); }

void SetLogObserver(TextObserver observer) { logObserver() = std::move(observer); }

QString Description(const std::exception_ptr& failure) {
    return platform::toError(failure, QStringLiteral("Xferhub")).description();
}

QString Trail(const char* where, int line, const std::exception_ptr& failure) {
    // The trail element comes first and the description of what was thrown follows, in one string.
    return platform::trailElement(QString::fromLatin1(where), line) + Description(failure);
}

}  // namespace xferhub::Types
