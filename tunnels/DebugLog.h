#pragma once
// Debug lines of the tunnel library. Level 1 lines go to the first box of the
// "Check Bytes" window when the debug level is above 0, level 2 lines to the second
// box when it is above 1; every line also goes to the log sink.
#include <QString>

namespace Brumel {

// 0 when the library loads; the manager's SetDebug raises it to 2.
int DebugLevel();
void SetDebugLevel(int level);

void DebugLog(const QString& text);
void DebugLog2(const QString& text);

}  // namespace Brumel
