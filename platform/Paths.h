#pragma once
// Where the libraries look for their files ("net.dll", "Error.log", language files).
#include <QString>

namespace platform {

// The folder of the library or program; overridable (an empty text restores the default).
QString libraryFolder();
void setLibraryFolder(const QString& folder);

// The user's data folder for this toolkit (created when missing).
QString userDataFolder();

}  // namespace platform
