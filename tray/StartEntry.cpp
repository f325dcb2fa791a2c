/*
 * Writes, removes and checks the program's start entry in two places: a value under the registry
 * store's Run key and a desktop autostart file. Exists looks only at the registry value.
 */
#include "StartEntry.h"

#include "tray/Cons.h"
#include "tray/RegistryAccess.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace StartEntry {

namespace {

constexpr char kProgramFile[] = "Sabrel";

// A path as one argument of the desktop entry's Exec line: quoted, with the characters the
// entry format reserves inside quotes escaped.
QString quotedForExec(const QString& path) {
    // Example: /opt/a$b becomes "/opt/a\$b"; percent signs are doubled afterwards, so 50% becomes
    // 50%%.
    QString escaped;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    escaped.replace(QLatin1String("%"), QLatin1String("%%"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

}  // namespace

QString ProgramPath() { return QDir(Cons::AppPath()).filePath(QString::fromLatin1(kProgramFile)); }

QString AutostartFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/Sabrel.desktop");
}

bool Write() {
    RegistryAccess reg;
    // The registry result is held while the file is still written, so a registry failure alone
    // does not skip the autostart file.
    const bool registry = reg.UpdateKey(reg.HKEY_LOCAL_MACHINE, QString::fromLatin1(kRunKey),
                                        QString::fromLatin1(kRunValue), ProgramPath());
    const QString file = AutostartFile();
    // Creates the autostart folder if it is missing; a failure here shows up as open failing
    // below.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier entry as it was.
    QSaveFile entry(file);
    if (!entry.open(QIODevice::WriteOnly)) return false;
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Sabrel\nExec=") +
                         quotedForExec(ProgramPath()) + QStringLiteral("\nX-GNOME-Autostart-enabled=true\n");
    entry.write(text.toUtf8());
    return entry.commit() && registry;
}

void Remove() {
    RegistryAccess reg;
    // Both results are ignored, so a missing value or file is no error.
    reg.DeleteKeyValue(reg.HKEY_LOCAL_MACHINE, QString::fromLatin1(kRunKey), QString::fromLatin1(kRunValue));
    QFile::remove(AutostartFile());
}

bool Exists() {
    RegistryAccess reg;
    return !reg.GetKeyValue(reg.HKEY_LOCAL_MACHINE, QString::fromLatin1(kRunKey), QString::fromLatin1(kRunValue))
                .isEmpty();
}

}  // namespace StartEntry
