#pragma once
// The tunnel library's error reporter and log sink. Both accept their texts and
// do nothing with them: failures inside the library never reach the application,
// and the only visible diagnostics are the lines of the "Check Bytes" window.
#include <QString>

#include <exception>
#include <functional>

namespace Brumel::Types {

// Called by every error handler with its trail and the error description.
void ReportError(const QString& text);

// The log sink; the debug routines hand it every line.
void LogMessage(const QString& text);

// Tests may watch the texts given to the reporter and the log sink; an empty
// function drops them again.
using TextObserver = std::function<void(const QString&)>;
void SetReportObserver(TextObserver observer);
void SetLogObserver(TextObserver observer);

// The trail element "Where(line):" followed by the description of what was thrown.
QString Trail(const char* where, int line, const std::exception_ptr& failure);

}  // namespace Brumel::Types

// Ends a procedure's try block: any failure is reported with the procedure's trail
// and the procedure carries on after the catch (usually to return its default).
#define BRUMEL_REPORT(where)                                                         \
    catch (...) {                                                                    \
        ::Brumel::Types::ReportError(                                                \
            ::Brumel::Types::Trail(where, __LINE__, std::current_exception()));      \
    }
