#pragma once
// The automatic-start entry of the program: the value "Sabrel" under the Run key of the
// local machine in the registry store, holding the program's path, and beside it the
// desktop's autostart file in the user's configuration folder, which is what starts the
// program at log-in here.
#include <QString>

namespace StartEntry {

inline constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char kRunValue[] = "Sabrel";

// The path the entry starts: the program folder followed by the program's file name.
QString ProgramPath();

// The desktop's autostart file of the program.
QString AutostartFile();

// Writes both (an existing entry is overwritten). False when either could not be written.
bool Write();

// Removes both; a missing entry is no error.
void Remove();

// True when the Run value is there.
bool Exists();

}  // namespace StartEntry
