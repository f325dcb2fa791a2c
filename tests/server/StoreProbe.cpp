/*
 * Answers questions about a server's stored data by opening its netserver.db read-only with
 * SQLite. Each answer opens the database, runs one query with one bound key, reads at most one row
 * and closes again. Each public function starts from a value meaning "not read" and only replaces
 * it when a row comes back. Any failure to open, prepare, bind or step therefore leaves that
 * value.
 */
#include "StoreProbe.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

namespace testing_support {

namespace {

// Runs a query of one row and one bound key on the database, read-only; `read` takes the row.
template <typename Read>
void queryOne(const QString& dataFolder, const char* sql, qint64 key, Read read) {
    const QByteArray path = QFile::encodeName(QDir(dataFolder).filePath(QStringLiteral("netserver.db")));
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // If the running server holds a lock, waits up to 1000 ms instead of failing at once.
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_bind_int64(statement, 1, key) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            read(statement);
        // sqlite3_finalize accepts a null statement, so it is called even when prepare failed.
        sqlite3_finalize(statement);
    }
    // Called even when the open failed, because sqlite3_open_v2 can return a handle on failure;
    // closing a null handle does nothing.
    sqlite3_close_v2(db);
}

}  // namespace

int storedMessagesFor(const QString& dataFolder, qint32 recipient) {
    // COUNT(*) always yields a row, so -1 is left only when the database could not be opened or
    // queried.
    int count = -1;
    queryOne(dataFolder, "SELECT COUNT(*) FROM offline WHERE recipient = ?", recipient,
             [&](sqlite3_stmt* row) { count = sqlite3_column_int(row, 0); });
    return count;
}

QString storedUserRecord(const QString& dataFolder, qint32 userId) {
    QString record;
    queryOne(dataFolder, "SELECT record FROM users WHERE id = ?", userId, [&](sqlite3_stmt* row) {
        record = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)));
    });
    return record;
}

}  // namespace testing_support
