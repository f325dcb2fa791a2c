#pragma once
// The server's diagnostics: one line a message on standard output, flushed at once,
// so a test harness that reads the output sees every line as it happens.
#include <QString>

namespace netserver {

void serverLog(const QString& line);
// Errors that stop the program go to standard error.
void serverError(const QString& line);

}  // namespace netserver
