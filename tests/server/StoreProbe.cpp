#include "StoreProbe.h"

#include <QDir>
#include <QFile>
#include <QVariant>

#include <sqlite3.h>

namespace testing_support {
namespace {

// The first column of the first row of a query with one id bound, or an invalid value.
QVariant firstValue(const QString& dataFolder, const char* sql, qint64 id) {
    const QByteArray path = QFile::encodeName(QDir(dataFolder).filePath(QStringLiteral("netserver.db")));
    sqlite3* db = nullptr;
    QVariant value;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_bind_int64(statement, 1, id) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
            if (sqlite3_column_type(statement, 0) == SQLITE_INTEGER)
                value = sqlite3_column_int64(statement, 0);
            else
                value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return value;
}

}  // namespace

int storedMessagesFor(const QString& dataFolder, qint32 recipient) {
    const QVariant count = firstValue(dataFolder, "SELECT COUNT(*) FROM offline WHERE recipient = ?", recipient);
    return count.isValid() ? count.toInt() : -1;
}

QString storedUserRecord(const QString& dataFolder, qint32 userId) {
    return firstValue(dataFolder, "SELECT record FROM users WHERE id = ?", userId).toString();
}

}  // namespace testing_support
