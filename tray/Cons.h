#pragma once
// General helpers of the tray program: the program folder and writing a whole text file.
#include <QString>

namespace Cons {

// The program folder, without a trailing separator (the root folder keeps its "/").
QString AppPath();

// Creates Folder when it does not exist (its last level only: a missing parent fails),
// writes Text exactly into Folder/FileName (an existing file is overwritten).
// True on success, False when any step fails.
bool SaveTextFile(const QString& Text, const QString& Folder, const QString& FileName);

}  // namespace Cons
