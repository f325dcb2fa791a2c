/*
 * Works out the folders the libraries read from and write to. For the library folder, a folder set
 * through setLibraryFolder wins, then the running program's folder, then the folder of the binary
 * holding this code, then the working directory. The user data folder is made on every call if it
 * is missing.
 */
#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <dlfcn.h>

namespace platform {
namespace {

QString& overrideFolder() {
    static QString folder;
    return folder;
}

QString folderOfThisLibrary() {
    Dl_info info{};
    // dladdr on one of this file's own functions gives the path of the binary it was loaded from.
    if (dladdr(reinterpret_cast<const void*>(&folderOfThisLibrary), &info) != 0 && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return {};
}

}  // namespace

QString libraryFolder() {
    if (!overrideFolder().isEmpty()) return overrideFolder();
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    const QString lib = folderOfThisLibrary();
    return lib.isEmpty() ? QDir::currentPath() : lib;
}

void setLibraryFolder(const QString& folder) { overrideFolder() = folder; }

QString userDataFolder() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.local/share");
    dir += QStringLiteral("/messaging-toolkit");
    QDir().mkpath(dir);
    return dir;
}

}  // namespace platform
