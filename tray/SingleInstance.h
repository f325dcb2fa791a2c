#pragma once
// One running copy of the program per user: a lock file in the user's runtime
// folder. A second copy finds the lock held and ends without writing anything; a
// lock left by a copy that died is taken over.
#include <QString>

namespace SingleInstance {

// True when this process holds the lock (taken now or earlier); False when another
// running copy holds it.
bool Acquire();
// Lets the lock go (at the end of the program, or of a test).
void Release();
// "Sabrel.lock" in the runtime folder (XDG_RUNTIME_DIR).
QString LockFile();

}  // namespace SingleInstance
