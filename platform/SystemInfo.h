#pragma once
// What the libraries ask of the operating system for their diagnostics: the
// standard message of an error number, the system's version, the toolkit's own
// version and the file a library was loaded from.
#include <QString>

namespace platform {

// The standard message for a runtime error number; a generic text for numbers
// that have none.
QString systemErrorText(int number);

// Platform identifiers as the system reports them.
inline constexpr int kPlatformOther = 0;
inline constexpr int kPlatformWin32Windows = 1;
inline constexpr int kPlatformWin32NT = 2;

struct SystemVersion {
    int platformId = kPlatformOther;
    QString name;  // the system's own product name (used where platformId is kPlatformOther)
    int major = 0;
    int minor = 0;
    int build = 0;
};

SystemVersion systemVersion();

struct LibraryVersion {
    int major = 0;
    int minor = 0;
    int revision = 0;
};

// The version of the toolkit's libraries.
LibraryVersion libraryVersion();

// Full path of the library or program file that holds the given code address;
// empty when the system cannot tell.
QString moduleFile(const void* address);

}  // namespace platform
