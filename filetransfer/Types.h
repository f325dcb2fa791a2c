#pragma once
// The file-transfer library's error reporter and log sink. A failure that a member
// or handler catches is shown in a message box with an OK button; the log sink
// accepts the library's texts and keeps nothing.
#include <QString>

#include <exception>
#include <functional>

namespace xferhub::Types {

inline const QString kBoxTitle = QStringLiteral("Xferhub");
inline const QString kLogLabel = QStringLiteral("Fanlow");

// Shows the text in a message box and waits until it is closed; a failure of the
// box itself is ignored.
void ReportError(const QString& Text);
// The log sink: does nothing with its texts (tests may watch them).
void LogMessage(const QString& AppName, const QString& Text);
// The library's own log line: LogMessage with the application label.
void LogEvent(const QString& Text);

// Tests may watch the texts given to the log sink; an empty function drops them again.
using TextObserver = std::function<void(const QString& AppName, const QString& Text)>;
void SetLogObserver(TextObserver observer);

// The trail element "Where(line):" followed by the description of what was thrown.
QString Trail(const char* where, int line, const std::exception_ptr& failure);
// The description of what was thrown.
QString Description(const std::exception_ptr& failure);

}  // namespace xferhub::Types

// Ends a procedure's try block: a failure is shown with the procedure's trail and
// the procedure carries on after the catch (usually to return its default).
#define XFERHUB_REPORT(where)                                                    \
    catch (...) {                                                                \
        ::xferhub::Types::ReportError(                                           \
            ::xferhub::Types::Trail(where, __LINE__, std::current_exception())); \
    }
