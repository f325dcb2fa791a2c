#pragma once
// File names that come from a peer.
#include <QString>

namespace xferhub {

// The bare name of a file named in a peer's offer, safe to join to a folder of the
// application's choice: no folder part (either separator), no drive, no control
// characters. Empty when nothing usable is left ("", ".", "..").
QString BareFileName(const QString& offered);

}  // namespace xferhub
