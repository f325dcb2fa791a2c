#pragma once
// The values of one error report and the text that goes to "Error.log", the
// clipboard and the printer.
#include "platform/SystemInfo.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

struct ErrorReport {
    QString title;            // the library's title
    QString module;
    QString procedure;
    qint16 line = 0;
    qint32 number = 0;
    QString category;
    QString description;      // the system's message for the number
    QString programVersion;
    QString fileTime;
    QString programPath;      // full path of the library file
    QString operatingSystem;
    QString userDescription;  // as the user typed it

    // The report with `now` as its time; each report begins with an empty line.
    QString Text(const QDateTime& now) const;

    // Only the user's part of the report; empty when the description is blank.
    QString UserDescriptionBlock() const;

    // "1.00.0892": major, "." and two-digit minor, then "." and a four-digit revision when given.
    static QString FormatVersion(int major, int minor, std::optional<int> revision = std::nullopt);

    // Drops folders from the left, each replaced by "...\" (or ".../"), until the
    // path fits `maxLength` or no folder is left; short paths come back whole.
    static QString ShortenPath(const QString& path, int maxLength = kShortPathLength);

    // "<system> Vers: <major>.<minor> Build: <low 16 bits of the build>".
    static QString OperatingSystemText(const platform::SystemVersion& version);

    // "dddd mmm dd,yyyy @ hh:mm:ss" with English day and month names.
    static QString FormatTime(const QDateTime& time);

    // The lines of the user's description as a box of kDescriptionColumns shows them.
    static QStringList DescriptionLines(const QString& text);

    static constexpr int kShortPathLength = 45;
    static constexpr int kDescriptionColumns = 65;
    static constexpr int kDashCount = 70;
};
