#include "StoreProbe.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

namespace testing_support {

int storedMessagesFor(const QString& dataFolder, qint32 recipient) {
    const QByteArray path = QFile::encodeName(QDir(dataFolder).filePath(QStringLiteral("netserver.db")));
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM offline WHERE recipient = ?", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_bind_int64(statement, 1, recipient) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return count;
}

}  // namespace testing_support
