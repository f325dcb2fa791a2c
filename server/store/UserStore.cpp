/*
 * Keeps every user's record in memory, backed by the users table, with a watchers table indexing
 * who lists whom. load opens the database, imports the earlier JSON files once (marked in meta),
 * then reads every row and fills the cache only when all of them parse. save writes the record and
 * rebuilds its watcher rows in one transaction, and only after the commit updates the cache.
 * watchersOf reads the index straight from the database.
 */
#include "server/store/UserStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

namespace netserver {

namespace {

const QString kImported = QStringLiteral("imported user records");

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// Rows from the database and imported files go through the same parse, so both are held to the
// same rules.
std::optional<UserRecord> parse(const QByteArray& text, QString* why) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    if (!doc.isObject()) {
        *why = parseError.errorString();
        return std::nullopt;
    }
    return UserRecord::fromJson(doc.object(), why);
}

}  // namespace

UserStore::UserStore(const QString& dataFolder) : m_dataFolder(dataFolder) {}

QString UserStore::folderOf(const QString& dataFolder) { return QDir(dataFolder).filePath(QStringLiteral("users")); }

QString UserStore::pathOf(qint32 userId) const {
    return QDir(folderOf(m_dataFolder)).filePath(QString::number(userId) + QStringLiteral(".json"));
}

bool UserStore::openTables(QString* error) {
    // The schema runs only at the first successful open of m_db; later calls return at once.
    return m_db.open(m_dataFolder, error,
                     "CREATE TABLE IF NOT EXISTS users(id INTEGER PRIMARY KEY, record TEXT NOT NULL);"
                     "CREATE TABLE IF NOT EXISTS watchers(watched INTEGER NOT NULL, watcher INTEGER NOT NULL, "
                     "PRIMARY KEY(watched, watcher)) WITHOUT ROWID;"
                     "CREATE INDEX IF NOT EXISTS watchers_by_watcher ON watchers(watcher)");
}

bool UserStore::load(QString* error) {
    // Emptied first, so a failed load leaves no records at all rather than an old set.
    m_records.clear();
    if (!openTables(error)) return false;
    // The mark is written only together with a successful import, so after a failed import the
    // next start tries again.
    if (!m_db.meta(kImported) && !importFiles(error)) return false;

    QHash<qint32, UserRecord> loaded;
    SqlDatabase::Statement rows = m_db.prepare("SELECT id, record FROM users");
    while (rows.next()) {
        QString why;
        const std::optional<UserRecord> record = parse(rows.text(1).toUtf8(), &why);
        // A row whose JSON names an id other than its key is damaged too: user 7 stored under 8
        // stops the load.
        if (!record || record->id != rows.integer(0))
            return fail(error, SqlDatabase::pathIn(m_dataFolder) + QStringLiteral(" holds a damaged record of user ") +
                                   QString::number(rows.integer(0)) + QStringLiteral("; it was left unchanged: ") + why);
        loaded.insert(record->id, *record);
    }
    // A step error ends the loop just as the last row does; ok() tells them apart.
    if (!rows.ok()) return fail(error, m_db.failure(QStringLiteral("Cannot read the user records")));
    m_records = loaded;
    return true;
}

bool UserStore::importFiles(QString* error) {
    QList<UserRecord> records;
    const QDir dir(folderOf(m_dataFolder));
    // Only "<id>.json": a temporary file left by an interrupted write is not a record.
    static const QRegularExpression recordName(QStringLiteral("^([1-9][0-9]{0,9})\\.json$"));
    // With no folder there is nothing to import, but the mark is still written and the check is
    // not repeated.
    const QStringList names = dir.exists() ? dir.entryList(QDir::Files, QDir::Name) : QStringList();
    for (const QString& name : names) {
        const QRegularExpressionMatch m = recordName.match(name);
        if (!m.hasMatch()) continue;
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return fail(error, QStringLiteral("Cannot read ") + path);
        QString why;
        const std::optional<UserRecord> record = parse(file.readAll(), &why);
        const QString bad = path + QStringLiteral(" is not a valid user record; it was left unchanged: ");
        if (!record) return fail(error, bad + why);
        // The file name must match the id inside it: 12.json holding user 13 stops the start.
        if (QString::number(record->id) != m.captured(1))
            return fail(error, bad + QStringLiteral("it holds the record of user ") + QString::number(record->id));
        records.append(*record);
    }
    // Every record goes in one transaction together with the mark, so either all of them and the
    // mark are written or none is.
    return m_db.transaction(
        [&](QString* why) {
            for (const UserRecord& r : std::as_const(records))
                if (!write(r, why)) return false;
            return m_db.setMeta(kImported, 1, why);
        },
        error);
}

bool UserStore::write(const UserRecord& record, QString* error) {
    SqlDatabase::Statement put = m_db.prepare(
        "INSERT INTO users(id, record) VALUES(?, ?) ON CONFLICT(id) DO UPDATE SET record = excluded.record");
    // Stored as compact JSON of the same form the files held, so load reads both through parse.
    put.bind(1, qint64(record.id)).bind(2, QString::fromUtf8(QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact)));
    if (!m_db.run(put, error)) return false;
    // The user's watcher rows are rebuilt from scratch, so contacts removed from the list lose
    // their row.
    SqlDatabase::Statement forget = m_db.prepare("DELETE FROM watchers WHERE watcher = ?");
    forget.bind(1, qint64(record.id));
    if (!m_db.run(forget, error)) return false;
    // OR IGNORE turns an id listed twice into one row.
    SqlDatabase::Statement watch = m_db.prepare("INSERT OR IGNORE INTO watchers(watched, watcher) VALUES(?, ?)");
    for (const qint32 listed : record.contacts.ids()) {
        // next returning false with ok() still true is the normal end of an INSERT; only a false
        // ok() is a failure.
        if (!watch.bind(1, qint64(listed)).bind(2, qint64(record.id)).next() && !watch.ok())
            return fail(error, m_db.failure(QStringLiteral("Cannot write")));
        // Reset clears the bindings and the finished state, so the same prepared statement serves
        // the next id.
        watch.reset();
    }
    return true;
}

UserRecord UserStore::record(qint32 userId) const {
    const auto it = m_records.constFind(userId);
    if (it != m_records.cend()) return *it;
    // The empty record is not stored; only a save makes it one.
    UserRecord fresh;
    fresh.id = userId;
    return fresh;
}

bool UserStore::save(const UserRecord& record, QString* error) {
    if (record.id <= 0) return fail(error, QStringLiteral("A user record needs a positive id"));
    if (!openTables(error)) return false;
    // m_records changes only after the commit, so a failed write leaves the old record in force.
    if (!m_db.transaction([&](QString* why) { return write(record, why); }, error)) return false;
    m_records.insert(record.id, record);
    return true;
}

QList<qint32> UserStore::watchersOf(qint32 userId) const {
    QList<qint32> out;
    // Before load has opened the database there is nothing to read, and the list comes back empty.
    if (!m_db.isOpen()) return out;
    SqlDatabase::Statement rows = m_db.prepare("SELECT watcher FROM watchers WHERE watched = ? ORDER BY watcher");
    rows.bind(1, qint64(userId));
    while (rows.next()) out.append(qint32(rows.integer(0)));
    return out;
}

}  // namespace netserver
