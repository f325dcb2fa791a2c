// The library's error reporter, for the parsers-only build: a handler that caught a
// failure and reports it (the markup converter does) ends the run, so the fuzzer
// keeps the input.
#include "sdk/model/Globals.h"

namespace Globals {

void ReportError(const QString&, int) { __builtin_trap(); }

}  // namespace Globals
