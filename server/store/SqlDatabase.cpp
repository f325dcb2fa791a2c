/*
 * Wraps one SQLite connection. open makes the folder and an owner-only file, turns on write-ahead
 * logging and full sync, then applies the meta table and the caller's schema. Statements are
 * prepared from the connection and carry their own ok flag: a failed bind or step sticks, so a
 * chain of binds followed by run reports the first failure once. transaction wraps a body in BEGIN
 * IMMEDIATE and COMMIT and rolls back on any false. meta and setMeta read and upsert integers in
 * the meta table, and errors go out through an optional QString holding the file path and the
 * library's message.
 */
#include "server/store/SqlDatabase.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace netserver {

namespace {

// Stores the text only when the caller asked for it; the result is always false, so a failing step
// can simply return fail(...).
bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// Creates the file owner-only before the library opens it: its log files take the
// same permissions.
bool createPrivate(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // O_CREAT without O_TRUNC keeps an existing database's content; the 0600 mode applies only
    // when the file is new.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

QString SqlDatabase::pathIn(const QString& dataFolder) {
    return QDir(dataFolder).filePath(QString::fromLatin1(kFileName));
}

SqlDatabase::~SqlDatabase() {
    if (m_db) sqlite3_close_v2(m_db);
}

QString SqlDatabase::failure(const QString& what) const {
    return what + QStringLiteral(" in ") + m_path + QStringLiteral(": ") +
           (m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("not open"));
}

bool SqlDatabase::open(const QString& dataFolder, QString* error, const char* schema) {
    // A second open returns at once, keeping the first folder; a later caller's schema is not run.
    if (m_db) return true;
    m_path = pathIn(dataFolder);
    if (!QDir().mkpath(dataFolder)) return fail(error, QStringLiteral("Cannot create ") + dataFolder);
    if (!createPrivate(m_path)) return fail(error, QStringLiteral("Cannot create ") + m_path);
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE the library opens only an existing file, which is the one
    // createPrivate has just made with its permissions.
    const int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The handle is kept even on failure, so failure() can read its message before it is closed.
    m_db = db;
    if (rc != SQLITE_OK) {
        const QString text = failure(QStringLiteral("Cannot open the database"));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return fail(error, text);
    }
    sqlite3_extended_result_codes(m_db, 1);
    // A statement waits up to one second for a lock held by another connection before it fails as
    // busy.
    sqlite3_busy_timeout(m_db, 1000);
    QString why;
    // The first statement reads the file: one that is not a database stops here.
    if (!exec("PRAGMA journal_mode=WAL", &why) || !exec("PRAGMA synchronous=FULL", &why) ||
        !exec("CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL)", &why) ||
        (schema && !exec(schema, &why))) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return fail(error, why + QStringLiteral("; it was left unchanged"));
    }
    return true;
}

bool SqlDatabase::exec(const char* sql, QString* error) {
    char* message = nullptr;
    // With no callback, any rows a statement yields are discarded; only success matters here.
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    const QString text = m_path + QStringLiteral(": ") +
                         (message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errmsg(m_db)));
    sqlite3_free(message);
    return fail(error, text);
}

SqlDatabase::Statement SqlDatabase::prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    // A failed prepare still yields a Statement marked not ok, so every later bind and next does
    // nothing and run reports the connection's error.
    const bool ok = sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) == SQLITE_OK;
    return Statement(*this, statement, ok);
}

bool SqlDatabase::run(Statement& statement, QString* error) {
    // Steps past every row; the loop ends on done or on the first error, and ok() tells which.
    while (statement.next()) {
    }
    return statement.ok() || fail(error, failure(QStringLiteral("Cannot write")));
}

bool SqlDatabase::transaction(const std::function<bool(QString*)>& body, QString* error) {
    // IMMEDIATE takes the write lock at the start, so a conflicting writer is met here, before the
    // body runs.
    if (!exec("BEGIN IMMEDIATE", error)) return false;
    QString why;
    if (body(&why) && exec("COMMIT", &why)) return true;
    // The rollback's own error is dropped; the message reported is the body's or the commit's.
    exec("ROLLBACK", nullptr);
    return fail(error, why);
}

std::optional<qint64> SqlDatabase::meta(const QString& key) {
    Statement s = prepare("SELECT value FROM meta WHERE key = ?");
    s.bind(1, key);
    // No row and a failed step both give nothing, so a read error looks like a missing key.
    if (!s.next()) return std::nullopt;
    return s.integer(0);
}

bool SqlDatabase::setMeta(const QString& key, qint64 value, QString* error) {
    // An upsert: setMeta(key, 1) called twice leaves one row holding 1.
    Statement s = prepare("INSERT INTO meta(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    s.bind(1, key).bind(2, value);
    return run(s, error);
}

SqlDatabase::Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db), m_statement(other.m_statement), m_ok(other.m_ok) {
    // The moved-from object keeps its connection but no statement, so its destructor has nothing
    // to finalize.
    other.m_statement = nullptr;
}

SqlDatabase::Statement::~Statement() { sqlite3_finalize(m_statement); }

SqlDatabase::Statement& SqlDatabase::Statement::bind(int index, qint64 value) {
    if (m_ok) m_ok = sqlite3_bind_int64(m_statement, index, value) == SQLITE_OK;
    return *this;
}

SqlDatabase::Statement& SqlDatabase::Statement::bind(int index, const QString& text) {
    // SQLITE_TRANSIENT makes the library copy the bytes, so the local utf8 buffer may go when the
    // function returns.
    const QByteArray utf8 = text.toUtf8();
    if (m_ok)
        m_ok = sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    return *this;
}

SqlDatabase::Statement& SqlDatabase::Statement::bind(int index, const QByteArray& blob) {
    // A zero-length blob still binds as a blob, never as NULL.
    if (m_ok)
        m_ok = sqlite3_bind_blob(m_statement, index, blob.isEmpty() ? "" : blob.constData(), int(blob.size()),
                                 SQLITE_TRANSIENT) == SQLITE_OK;
    return *this;
}

bool SqlDatabase::Statement::next() {
    if (!m_ok) return false;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) return true;
    // Any code other than ROW or DONE marks the statement failed; later next calls then return
    // false without stepping.
    m_ok = rc == SQLITE_DONE;
    return false;
}

void SqlDatabase::Statement::reset() {
    if (!m_statement) return;
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    // Clearing m_ok also clears an earlier failure, so a reused statement starts ok.
    m_ok = true;
}

qint64 SqlDatabase::Statement::integer(int column) const { return sqlite3_column_int64(m_statement, column); }

QString SqlDatabase::Statement::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    // For a NULL column the text pointer is null and the count zero, which gives an empty string.
    return QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
}

QByteArray SqlDatabase::Statement::blob(int column) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    return QByteArray(bytes, sqlite3_column_bytes(m_statement, column));
}

bool SqlDatabase::Statement::isNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

}  // namespace netserver
