/*
 * Keeps one replaceable observer for reported errors and one for log lines, each a function-local
 * static created on first use. ReportError and LogMessage pass text on only while an observer is
 * set. Trail builds a report prefix from the place, the line and the thrown failure's description.
 */
#include "Types.h"

#include "platform/Error.h"

namespace Brumel::Types {

namespace {

TextObserver& reportObserver() {
    static TextObserver o;
    return o;
}

TextObserver& logObserver() {
    static TextObserver o;
    return o;
}

}  // namespace

void ReportError(const QString& text) {
    // An empty std::function tests false, so texts are dropped until a setter installs a function.
    if (const TextObserver& o = reportObserver()) o(text);
}

void LogMessage(const QString& text) {
    if (const TextObserver& o = logObserver()) o(text);
}

void SetReportObserver(TextObserver o) { reportObserver() = std::move(o); }

void SetLogObserver(TextObserver o) { logObserver() = std::move(o); }

QString Trail(const char* where, int line, const std::exception_ptr& failure) {
    const platform::Error e = platform::toError(failure, QStringLiteral("Brumel"));
    return platform::trailElement(QString::fromLatin1(where), line) + e.description();
}

}  // namespace Brumel::Types
