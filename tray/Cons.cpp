/*
 * Finds the program folder and writes whole text files as UTF-8.
 */
#include "Cons.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace Cons {

QString AppPath() {
    const QString folder = QDir::cleanPath(platform::libraryFolder());
    // For the root folder "/", the size check keeps the separator.
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) return folder.chopped(1);
    return folder;
}

bool SaveTextFile(const QString& Text, const QString& Folder, const QString& FileName) {
    if (Folder.isEmpty() || FileName.isEmpty()) return false;
    const QFileInfo folder(Folder);
    if (!folder.isDir() && !QDir().mkdir(Folder)) return false;
    QFile file(QDir(Folder).filePath(FileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray bytes = Text.toUtf8();
    // A short write counts as failure.
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    // The error is checked after close, so a failure while flushing on close is caught.
    return written && file.error() == QFileDevice::NoError;
}

}  // namespace Cons
