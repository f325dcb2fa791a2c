#pragma once
// The library's global procedures: its name, the reporter that event handlers,
// timer ticks and collections hand their failures to, and the host's setting for
// modeless windows.
#include "platform/Collection2.h"
#include "platform/Error.h"

#include <QString>

namespace Globals {

inline constexpr char kLibraryName[] = "Kelmora";
inline constexpr char kLibraryTitle[] = "Kelmora";
// The module label every report of this library carries.
inline constexpr char kModuleLabel[] = "ServerBrumelcore";

// Reports the failure being handled (the current exception; number 5 when there
// is none) as having happened at `line` of `procedure` ("Class.Member"): shows the
// error form when the host allows it and appends the report to "Error.log".
// Never throws.
void ReportError(const QString& procedure, int line = 0);

// Makes a new error form for these values. A failure of its own ends in a message box.
void ShowError(const QString& module, const QString& procedure, qint16 line, qint32 number);

// Whether the host program lets the library show modeless windows (off by
// default): without it a report only goes to "Error.log" and the clipboard.
void SetModelessFormsAllowed(bool allowed);
bool ModelessFormsAllowed();

// The reporter the library's keyed collections are made with.
platform::CollectionReporter CollectionReporter();

// A runtime failure of this library: the number with the system's text for it and
// the library's name as source (e.g. 91 for a missing object).
platform::Error RuntimeError(int number);
inline constexpr int kObjectNotSet = 91;

// Full path of this library's own file.
QString LibraryFile();

}  // namespace Globals

// Passes a failure on with the member's trail element in front of its source:
//   try { ... } KELMORA_PASS_ON("IMContacts.Add")
#define KELMORA_PASS_ON(where) PASS_ON_LIB(where, "Kelmora")

// Inside a catch block of an event handler: hands the failure to the reporter.
#define KELMORA_REPORT(procedure) Globals::ReportError(QStringLiteral(procedure), __LINE__)
