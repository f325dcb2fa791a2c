/*
 * Formats one error report as CR LF text and provides helpers for the version, time, operating
 * system, shortened path and wrapped user description. Text emits a dash line, then one
 * tab-separated line per value, the system description on its own line, the user's block if the
 * description is not blank, and a closing dash line. Every line, including the empty first one,
 * ends in CR LF.
 */
#include "ErrorReport.h"

#include <QLocale>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QChar kTab = QLatin1Char('\t');

// A quote followed by kDashCount dashes and CR LF.
QString dashLine() { return QLatin1Char('\'') + QString(ErrorReport::kDashCount, QLatin1Char('-')) + kCrLf; }

// The names already end in ": ", so a tab follows, for example "Version: <tab>1.00<tab>..."
// becomes "Version: \t1.00\r\n".
QString field(const char* name, const QString& value) {
    return QString::fromLatin1(name) + kTab + value + kCrLf;
}

bool isSeparator(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

// Length of the part that is never dropped: "C:\" for a drive, "/" for a rooted path.
int headLength(const QString& path) {
    // "C:\x" gives 3 and "/usr" gives 1. "a\b" gives 0, so every folder in it can be dropped.
    if (path.size() >= 3 && path[1] == QLatin1Char(':') && isSeparator(path[2])) return 3;
    if (!path.isEmpty() && isSeparator(path[0])) return 1;
    return 0;
}

}  // namespace

QString ErrorReport::Text(const QDateTime& now) const {
    QString text = kCrLf + dashLine();
    text += field("Error in: ", title);
    text += field("Time: ", FormatTime(now));
    text += field("Version: ", programVersion);
    text += field("File Time: ", fileTime);
    text += field("Program Path: ", programPath);
    text += field("Operating System: ", operatingSystem);
    text += field("Module: ", module);
    text += field("Procedure: ", procedure);
    text += field("Line Number: ", QString::number(line));
    text += field("Error Number: ", QString::number(number));
    text += field("Error Category: ", category);
    // Unlike the fields above, the description starts on the line after its label and is not
    // joined by a tab.
    text += QStringLiteral("Error Description: ") + kCrLf + description + kCrLf;
    text += UserDescriptionBlock();
    text += dashLine();
    return text;
}

QString ErrorReport::UserDescriptionBlock() const {
    // A description made only of whitespace counts as blank and adds nothing to the report.
    if (userDescription.trimmed().isEmpty()) return {};
    QString block = QStringLiteral("User Description: ") + kCrLf + QLatin1Char('\'') + kCrLf;
    const QStringList lines = DescriptionLines(userDescription);
    // Each wrapped line is prefixed with a quote and a tab. A quote-only line opens and closes the
    // block.
    for (const QString& line : lines) block += QLatin1Char('\'') + kTab + line + kCrLf;
    block += QLatin1Char('\'') + kCrLf;
    return block;
}

QString ErrorReport::FormatVersion(int major, int minor, std::optional<int> revision) {
    // The width of 2 is a minimum: minor 5 gives "05", while minor 123 stays "123".
    QString text = QString::number(major) + QLatin1Char('.') + QStringLiteral("%1").arg(minor, 2, 10, QLatin1Char('0'));
    if (revision) text += QLatin1Char('.') + QStringLiteral("%1").arg(*revision, 4, 10, QLatin1Char('0'));
    return text;
}

QString ErrorReport::ShortenPath(const QString& path, int maxLength) {
    // Example with maxLength 20 on "C:\Program Files\App\x.dll" (26 characters): the head is
    // "C:\", the first separator after it is at 16, and the result is "C:\...\App\x.dll" (16
    // characters). Every dropped folder adds its own "...".
    if (path.size() <= maxLength) return path;
    const int head = headLength(path);
    QString shortHead = path.left(head);
    QString tail = path.mid(head);
    int from = head;
    while (shortHead.size() + tail.size() > maxLength) {
        int at = -1;
        for (int i = from; i < path.size(); ++i)
            if (isSeparator(path[i])) { at = i; break; }
        // When no separator is left, only the file name remains as the tail. The result may still
        // be longer than maxLength.
        if (at < 0) break;
        // Reuses the separator found in the path, so "/" paths get ".../".
        shortHead += QStringLiteral("...") + path[at];
        tail = path.mid(at + 1);
        from = at + 1;
    }
    return shortHead + tail;
}

QString ErrorReport::OperatingSystemText(const platform::SystemVersion& version) {
    // A system of neither Windows family goes by its own product name: either
    // Windows text would misname the system the report was written on.
    QString name = version.name;
    if (version.platformId == platform::kPlatformWin32NT)
        name = QStringLiteral("Microsoft Windows NT");
    else if (version.platformId == platform::kPlatformWin32Windows)
        name = QStringLiteral("Microsoft Windows 95");
    // Version 6.1 gives "6.01" through FormatVersion. Masking keeps the low 16 bits, so build
    // 65537 is shown as 1.
    return name + QStringLiteral(" Vers: ") + FormatVersion(version.major, version.minor) + QStringLiteral(" Build: ") +
           QString::number(version.build & 0xFFFF);
}

QString ErrorReport::FormatTime(const QDateTime& time) {
    // The C locale gives English day and month names whatever the user's locale is.
    return QLocale::c().toString(time, QStringLiteral("dddd MMM dd,yyyy @ HH:mm:ss"));
}

QStringList ErrorReport::DescriptionLines(const QString& text) {
    QString normal = text;
    // CR LF is replaced first, so it becomes one break rather than two.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines;
    const QStringList paragraphs = normal.split(QLatin1Char('\n'));
    for (QString rest : paragraphs) {
        while (rest.size() > kDescriptionColumns) {
            // Wrap at the last blank that leaves at most kDescriptionColumns characters, else cut hard.
            const int blank = rest.lastIndexOf(QLatin1Char(' '), kDescriptionColumns);
            if (blank > 0) {
                lines << rest.left(blank);
                rest = rest.mid(blank + 1);
            } else {
                lines << rest.left(kDescriptionColumns);
                rest = rest.mid(kDescriptionColumns);
            }
        }
        // The remainder always becomes a line, even an empty one, so blank lines in the text are
        // kept.
        lines << rest;
    }
    return lines;
}
