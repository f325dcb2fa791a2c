#pragma once
// The server's diagnostics: one line a message on standard output, flushed at once,
// so a test harness that reads the output sees every line as it happens.
#include <QString>
#include <QtGlobal>

namespace netserver {

void serverLog(const QString& line);
// Errors that stop the program go to standard error.
void serverError(const QString& line);

// Lines caused by traffic of peers that have not logged on (connections, pre-logins,
// refused or unusable logins, stray datagrams and requests). Anyone can cause them, so
// they share one budget: a burst of kQuietLogBurst lines, then kQuietLogPerSecond lines a
// nominal second. Lines over the budget are left out and counted; the next line that
// is written says how many were left out.
inline constexpr int kQuietLogBurst = 200;      // a start of many clients is still logged in full
inline constexpr int kQuietLogPerSecond = 20;   // about 1 KB/s of log under a flood
void unauthenticatedLog(const QString& line);
// Lines left out so far.
qint64 unauthenticatedLinesLeftOut();

}  // namespace netserver
