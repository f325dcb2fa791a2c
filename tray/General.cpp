/*
 * Builds version texts by zero-padding the minor and build numbers after the major number, and
 * answers platform questions from platform::systemVersion: the platform number and name and a
 * major.minor text. The system directory comes from the environment, not from that call.
 */
#include "General.h"

#include "platform/SystemInfo.h"

namespace General {

QString FormatVersion(qint32 Major, qint32 Minor) {
    // The field width pads but never cuts: 5, 1 gives "5.01", while a minor of 123 gives "5.123".
    return QString::number(Major) + QLatin1Char('.') + QStringLiteral("%1").arg(Minor, 2, 10, QLatin1Char('0'));
}

QString FormatVersion(qint32 Major, qint32 Minor, qint32 Build) {
    // The build is padded to four digits: 5, 1, 42 gives "5.01.0042".
    return FormatVersion(Major, Minor) + QLatin1Char('.') + QStringLiteral("%1").arg(Build, 4, 10, QLatin1Char('0'));
}

qint32 GetWindowsVersion(qint32& PlatformId, QString& PlatformName, QString& VersionText) {
    const platform::SystemVersion v = platform::systemVersion();
    PlatformId = v.platformId;
    // Every platform number other than kPlatformWin32NT gets the older name.
    PlatformName = PlatformId == platform::kPlatformWin32NT ? QStringLiteral("Microsoft Windows NT")
                                                            : QStringLiteral("Microsoft Windows 95");
    VersionText = FormatVersion(v.major, v.minor);
    return PlatformId;
}

QString WindowsPlatform() {
    return platform::systemVersion().platformId == platform::kPlatformWin32NT ? QStringLiteral("Windows NT")
                                                                              : QStringLiteral("Windows");
}

// Surrounding blanks are trimmed; an unset variable gives the empty text.
QString WindowsDirectory() { return qEnvironmentVariable("WINDIR").trimmed(); }

}  // namespace General
