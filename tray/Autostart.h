#pragma once
// The automatic-start entry of the program: the value "Sabrel" under the Run key of
// the registry store, and the desktop's autostart entry ("autostart/Sabrel.desktop"
// in the user's configuration folder) that starts the program at log-in.
#include <QString>

namespace Autostart {

inline constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char kRunValue[] = "Sabrel";

// The program file the entry starts: the program folder followed by "/Sabrel".
QString ProgramPath();

// Writes both (overwriting what is there); True when both were written.
bool Write();

// Removes both; a missing entry is no error.
void Remove();

// True when the Run value is there.
bool Exists();

// The autostart entry's path, and its text for a program path (the path quoted as
// the desktop entry format wants it; a path with control characters gives nothing).
QString DesktopEntryFile();
QString DesktopEntryText(const QString& programPath);

}  // namespace Autostart
