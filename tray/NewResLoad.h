#pragma once
// The language texts of the tray program, looked up by number in the language file
// beside the program: its file name without extension followed by ".lng", UTF-8,
// one "number:text" a line. In a text "\n" becomes CR LF and "\r" is dropped.
#include <QString>

namespace NewResLoad {

inline constexpr int kTextCount = 1001;  // 0 to 1000; 1000 stays empty
inline constexpr int kFileTexts = 1000;  // 0 to 999 come from the file

// The text of number Id Mod 1000 (the empty text when the file has none, or for a
// negative number). The first call reads the file; when that fails the failure is
// raised once and every later call gives the empty text.
QString ResText(int Id);

// Reads the language file into the table (marking it read first, so a failed read
// is not tried again).
void LoadResTexts();

// The language file of this program; in a host's process, when the host has none of
// its own, the file "Sabrel.lng" beside the plug-in library.
QString LanguageFile();

// Forgets what was read, so the next ResText reads the file again.
void ResetResTexts();

}  // namespace NewResLoad
