/*
 * Sets up, removes and checks the program's automatic start in two places: a Run value in the
 * registry store and a desktop autostart entry in the user's configuration folder. Write builds
 * the entry text from ProgramPath and saves it through QSaveFile. Exists looks only at the Run
 * value.
 */
#include "Autostart.h"

#include "Cons.h"
#include "RegistryAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace Autostart {
namespace {

// One argument of an Exec line: in double quotes, with the characters that are
// special inside them escaped, and "%" doubled so it is not a field code.
QString quotedExecArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // The value is a string of the entry format, where a backslash is written doubled.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // For /opt/a$b the loop gives "/opt/a\$b" and the doubling gives "/opt/a\\$b"; a "%" comes out
    // as "%%".
    return quoted;
}

}  // namespace

QString ProgramPath() { return QDir(Cons::AppPath()).filePath(QStringLiteral("Sabrel")); }

QString DesktopEntryFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart/Sabrel.desktop"));
}

QString DesktopEntryText(const QString& programPath) {
    for (const QChar c : programPath)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return {};
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Sabrel\n"
                          "Exec=") +
           quotedExecArgument(programPath) +
           QStringLiteral("\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n");
}

bool Write() {
    RegistryAccess reg;
    const QString program = ProgramPath();
    // The registry result is kept, and the file is still written when it fails, but Write then
    // returns false.
    const bool stored =
        reg.UpdateKey(reg.HKEY_LOCAL_MACHINE, QLatin1String(kRunKey), QLatin1String(kRunValue), program);
    const QString text = DesktopEntryText(program);
    // Reached after the Run value may already be stored, which stays in place.
    if (text.isEmpty()) return false;
    const QString file = DesktopEntryFile();
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) return false;
    // QSaveFile replaces the entry only on commit, so a failed write leaves any earlier entry
    // intact.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(text.toUtf8());
    return out.commit() && stored;
}

void Remove() {
    RegistryAccess reg;
    reg.DeleteKeyValue(reg.HKEY_LOCAL_MACHINE, QLatin1String(kRunKey), QLatin1String(kRunValue));
    QFile::remove(DesktopEntryFile());
}

bool Exists() {
    RegistryAccess reg;
    return !reg.GetKeyValue(reg.HKEY_LOCAL_MACHINE, QLatin1String(kRunKey), QLatin1String(kRunValue)).isEmpty();
}

}  // namespace Autostart
