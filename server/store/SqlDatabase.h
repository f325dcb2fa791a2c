#pragma once
// The server's database: one SQLite file "netserver.db" in the data folder, shared
// by the accounts, the user records and the offline messages. Every change is one
// transaction, written through before it is taken in (write-ahead log, synchronous
// FULL: a change that was committed survives a crash of the process or the machine).
// The file and its log are created readable by the owner only.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace netserver {

class SqlDatabase {
public:
    static constexpr const char* kFileName = "netserver.db";
    static QString pathIn(const QString& dataFolder);

    // One prepared statement; bind counts from 1, columns from 0.
    class Statement {
    public:
        Statement(Statement&&) noexcept;
        ~Statement();
        Statement& bind(int index, qint64 value);
        Statement& bind(int index, const QString& text);
        Statement& bind(int index, const QByteArray& blob);
        // True while there is a row; false when done or failed (see ok()).
        bool next();
        // Back to the start, the bindings cleared, for another run.
        void reset();
        bool ok() const { return m_ok; }
        qint64 integer(int column) const;
        QString text(int column) const;
        QByteArray blob(int column) const;
        bool isNull(int column) const;

    private:
        friend class SqlDatabase;
        Statement(SqlDatabase& db, sqlite3_stmt* statement, bool ok) : m_db(db), m_statement(statement), m_ok(ok) {}
        SqlDatabase& m_db;
        sqlite3_stmt* m_statement;
        bool m_ok;
    };

    SqlDatabase() = default;
    ~SqlDatabase();
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    // Opens (or creates) the file in the data folder and makes the tables of the
    // schema that are missing; once open, does nothing. A file that is not this
    // server's database is an error and is left as it is.
    bool open(const QString& dataFolder, QString* error, const char* schema = nullptr);
    bool isOpen() const { return m_db != nullptr; }

    bool exec(const char* sql, QString* error);
    Statement prepare(const char* sql);
    // Runs one statement to its end; false with a message when it failed.
    bool run(Statement& statement, QString* error);

    // Runs body in one transaction: committed when it gives true, rolled back when it
    // gives false or anything fails (the message is in *error).
    bool transaction(const std::function<bool(QString*)>& body, QString* error);

    // Small named values of the database itself (import marks, the next user id).
    std::optional<qint64> meta(const QString& key);
    bool setMeta(const QString& key, qint64 value, QString* error);

    // The last error of the connection, with what was being done.
    QString failure(const QString& what) const;

private:
    sqlite3* m_db = nullptr;
    QString m_path;
};

}  // namespace netserver
