#pragma once
// The system's version, platform and directory, as the signature installers ask for them.
#include <QString>
#include <QtGlobal>

namespace General {

// Major "#0." then minor "00"; with a build, major "#0.", minor "00." and build "0000"
// (5, 1 give "5.01"; 5, 1, 2600 give "5.01.2600").
QString FormatVersion(qint32 Major, qint32 Minor);
QString FormatVersion(qint32 Major, qint32 Minor, qint32 Build);

// Fills the platform number, its name ("Microsoft Windows NT" for 2, otherwise
// "Microsoft Windows 95") and the version text; gives the platform number.
qint32 GetWindowsVersion(qint32& PlatformId, QString& PlatformName, QString& VersionText);

// "Windows NT" on platform 2, otherwise "Windows".
QString WindowsPlatform();

// The system directory named by the environment variable "WINDIR"; the empty text
// where the system has none.
QString WindowsDirectory();

}  // namespace General
