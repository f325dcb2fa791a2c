#include "SingleInstance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

#include <memory>

namespace SingleInstance {
namespace {

std::unique_ptr<QLockFile>& held() {
    static std::unique_ptr<QLockFile> lock;
    return lock;
}

}  // namespace

QString LockFile() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("Sabrel.lock"));
}

bool Acquire() {
    if (held()) return true;
    auto lock = std::make_unique<QLockFile>(LockFile());
    // Only a lock whose process is gone counts as stale, never an old but live one.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) return false;
    held() = std::move(lock);
    return true;
}

void Release() { held().reset(); }

}  // namespace SingleInstance
