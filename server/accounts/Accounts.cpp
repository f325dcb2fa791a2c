/*
 * Keeps the user directory in an SQL table, with two in-memory indexes: case-folded name to
 * account, and id to case-folded name. load() clears both, imports the earlier JSON file once (a
 * meta flag records that it was done), then rebuilds the indexes from the table only if every row
 * is sound. setUser and addUser write each change in one transaction and update the indexes only
 * after it succeeds. The next id to give is kept both in memory and as a meta value, so ids stay
 * unique across restarts.
 */
#include "server/accounts/Accounts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <limits>
#include <utility>

namespace netserver {

namespace {

// The largest 32-bit id, held as qint64 so that m_nextId can stand one past it to mark that no id
// is left.
constexpr qint64 kHighestId = std::numeric_limits<qint32>::max();
// Meta key of the flag that says the earlier file was already imported.
const QString kImported = QStringLiteral("imported accounts");
// Meta key of the stored next user id.
const QString kNextId = QStringLiteral("next user id");

// Stores the message only when the caller gave a place for it, and returns false so callers can
// write "return fail(...)".
bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// An entry is complete when it has a name, an id from 1 to 2147483647, a hash of exactly
// kHashBytes bytes and positive iterations; the salt is not checked.
bool isComplete(const QString& name, qint64 id, const PasswordHash& password) {
    return !name.isEmpty() && id > 0 && id <= kHighestId && password.hash.size() == PasswordHash::kHashBytes &&
           password.iterations > 0;
}

}  // namespace

Accounts::Accounts(QString filePath) : m_path(std::move(filePath)) {}

QString Accounts::defaultPath(const QString& dataFolder) {
    return QDir(dataFolder).filePath(QStringLiteral("accounts.json"));
}

// The database is opened in the folder that holds m_path. The UNIQUE folded column makes the
// database itself refuse two names that differ only in case.
bool Accounts::openTable(QString* error) {
    return m_db.open(QFileInfo(m_path).absolutePath(), error,
                     "CREATE TABLE IF NOT EXISTS accounts(id INTEGER PRIMARY KEY, name TEXT NOT NULL, folded TEXT "
                     "NOT NULL UNIQUE, salt BLOB NOT NULL, hash BLOB NOT NULL, iterations INTEGER NOT NULL)");
}

// Memory is cleared first, so any failure below leaves an empty directory with m_nextId at
// kFirstUserId.
bool Accounts::load(QString* error) {
    m_byName.clear();
    m_nameById.clear();
    m_nextId = kFirstUserId;
    if (!openTable(error)) return false;
    // The import runs only while the flag is missing; importFile sets the flag in the same
    // transaction as the imported rows.
    if (!m_db.meta(kImported) && !importFile(error)) return false;

    QHash<QString, Account> loaded;
    QHash<qint32, QString> names;
    // Starts one below kFirstUserId, so an empty table gives 1001 as the next id.
    qint64 highest = kFirstUserId - 1;
    SqlDatabase::Statement rows = m_db.prepare("SELECT id, name, salt, hash, iterations FROM accounts");
    while (rows.next()) {
        Account a;
        const qint64 id = rows.integer(0);
        a.name = rows.text(1);
        a.password.salt = rows.blob(2);
        a.password.hash = rows.blob(3);
        // A stored value outside the int range is clamped; zero or a negative value then fails
        // isComplete below.
        a.password.iterations = int(qBound(qint64(0), rows.integer(4), qint64(std::numeric_limits<int>::max())));
        // The first bad or repeated entry ends the load, and the indexes stay empty.
        if (!isComplete(a.name, id, a.password) || loaded.contains(a.name.toCaseFolded()))
            return fail(error, SqlDatabase::pathIn(QFileInfo(m_path).absolutePath()) +
                                   QStringLiteral(" holds a damaged account entry; it was left unchanged"));
        a.id = qint32(id);
        highest = qMax(highest, id);
        names.insert(a.id, a.name.toCaseFolded());
        loaded.insert(a.name.toCaseFolded(), a);
    }
    // next() returning false means either the end of the rows or a read error; ok() tells them
    // apart.
    if (!rows.ok()) return fail(error, m_db.failure(QStringLiteral("Cannot read the accounts")));
    // The indexes are filled only once every row has passed.
    m_byName = loaded;
    m_nameById = names;
    // The stored next id can never fall below an id in use: with highest 1005, a stored 1003 or a
    // missing value (0) gives 1006, and a stored value past the 32-bit range gives 2147483648,
    // which marks every id taken.
    m_nextId = qBound(highest + 1, m_db.meta(kNextId).value_or(0), kHighestId + 1);
    return true;
}

// A missing file imports no users but still records 1001 as the next id and sets the flag, so
// later loads do not look for the file again. The ids in the file are kept as they are.
bool Accounts::importFile(QString* error) {
    QList<Account> accounts;
    qint64 nextId = kFirstUserId;
    QFile file(m_path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) return fail(error, QStringLiteral("Cannot read ") + m_path);
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        const QString bad = m_path + QStringLiteral(" is not a valid account file; it was left unchanged");
        if (doc.isNull() || !doc.isObject())
            return fail(error, bad + QStringLiteral(": ") + parseError.errorString());
        const QJsonObject root = doc.object();
        QSet<QString> names;
        QSet<qint64> ids;
        qint64 highest = kFirstUserId - 1;
        // A missing or non-array "users" value gives an empty list, so nothing is imported.
        for (const QJsonValue& v : root.value(QStringLiteral("users")).toArray()) {
            const QJsonObject o = v.toObject();
            Account a;
            a.name = o.value(QStringLiteral("name")).toString();
            const QJsonValue idValue = o.value(QStringLiteral("id"));
            // toInteger gives 0 for a fraction or a value beyond 64 bits: refused below.
            const qint64 id = idValue.toInteger();
            a.password.salt = QByteArray::fromHex(o.value(QStringLiteral("salt")).toString().toLatin1());
            a.password.hash = QByteArray::fromHex(o.value(QStringLiteral("hash")).toString().toLatin1());
            // A missing or non-numeric value gives 0, which isComplete refuses.
            a.password.iterations = o.value(QStringLiteral("iterations")).toInt();
            if (!isComplete(a.name, id, a.password) || names.contains(a.name.toCaseFolded()))
                return fail(error, bad + QStringLiteral(": a user entry is incomplete or repeated"));
            // Checked apart from the name test only to give a message that names the id.
            if (ids.contains(id))
                return fail(error, bad + QStringLiteral(": the id ") + QString::number(id) +
                                       QStringLiteral(" is given to more than one user"));
            a.id = qint32(id);
            names.insert(a.name.toCaseFolded());
            ids.insert(id);
            highest = qMax(highest, id);
            accounts.append(a);
        }
        // Clamped as in load: a missing "nextId" gives highest + 1.
        nextId = qBound(highest + 1, root.value(QStringLiteral("nextId")).toInteger(), kHighestId + 1);
    }
    // The rows and both meta values commit together; if any write fails, nothing is kept, the flag
    // stays unset, and the next load tries the import again.
    return m_db.transaction(
        [&](QString* why) {
            for (const Account& a : std::as_const(accounts))
                if (!write(a, true, 0, why)) return false;
            return m_db.setMeta(kNextId, nextId, why) && m_db.setMeta(kImported, 1, why);
        },
        error);
}

// Both statements list salt, hash and iterations first, then id, name and folded name, so the same
// bind positions serve an insert and an update. The update changes only the row whose id, name and
// folded name all match.
bool Accounts::write(const Account& a, bool isNew, qint64 nextId, QString* error) {
    // A new account never takes the place of another: an id in use fails the insert.
    SqlDatabase::Statement s = m_db.prepare(
        isNew ? "INSERT INTO accounts(salt, hash, iterations, id, name, folded) VALUES(?, ?, ?, ?, ?, ?)"
              : "UPDATE accounts SET salt = ?, hash = ?, iterations = ? WHERE id = ? AND name = ? AND folded = ?");
    s.bind(1, a.password.salt).bind(2, a.password.hash).bind(3, qint64(a.password.iterations));
    s.bind(4, qint64(a.id)).bind(5, a.name).bind(6, a.name.toCaseFolded());
    if (!m_db.run(s, error)) return false;
    // A nextId of 0 leaves the stored next id as it is.
    return nextId == 0 || m_db.setMeta(kNextId, nextId, error);
}

// The lookup ignores case; a missing name gives a default Account whose id 0 marks it as new. An
// existing account keeps its id and its name as first written, and only its password changes.
std::optional<qint32> Accounts::setUser(const QString& name, const QString& password, QString* error) {
    if (name.isEmpty()) {
        fail(error, QStringLiteral("A user name cannot be empty"));
        return std::nullopt;
    }
    const QString key = name.toCaseFolded();
    Account a = m_byName.value(key);
    qint64 nextId = 0;  // unchanged
    const bool isNew = a.id == 0;
    // For example, with m_nextId at 1001 the new account gets 1001 and 1002 is stored as the next
    // id; at 2147483648 the user is refused.
    if (isNew) {
        if (m_nextId > kHighestId) {
            fail(error, QStringLiteral("No user id is left for the new user ") + name);
            return std::nullopt;
        }
        a.name = name;
        a.id = qint32(m_nextId);
        nextId = m_nextId + 1;
    }
    // Each call draws a new salt, so setting the same password again still gives a different hash.
    a.password = PasswordHash::make(password);
    // Makes sure the database is open and has its table before the write.
    if (!openTable(error)) return std::nullopt;
    // The indexes and m_nextId change only after the transaction succeeds, so memory never holds
    // an account that was not stored.
    if (!m_db.transaction([&](QString* why) { return write(a, isNew, nextId, why); }, error)) return std::nullopt;
    m_byName.insert(key, a);
    m_nameById.insert(a.id, key);
    if (nextId != 0) m_nextId = nextId;
    return a.id;
}

std::optional<qint32> Accounts::addUser(const QString& name, const QString& password, QString* error) {
    // The test ignores case, so "Anna" is refused when "anna" exists; setUser would otherwise give
    // the existing account a new password.
    if (m_byName.contains(name.toCaseFolded())) {
        fail(error, QStringLiteral("The user name ") + name + QStringLiteral(" is taken"));
        return std::nullopt;
    }
    return setUser(name, password, error);
}

// An unknown name is reported before any password check; userId is written only when the password
// is accepted.
Accounts::Check Accounts::check(const QString& name, const QString& password, qint32* userId) const {
    const auto it = m_byName.constFind(name.toCaseFolded());
    if (it == m_byName.cend()) return Check::UnknownUser;
    if (!it->password.matches(password)) return Check::WrongPassword;
    if (userId) *userId = it->id;
    return Check::Accepted;
}

std::optional<qint32> Accounts::userId(const QString& name) const {
    const auto it = m_byName.constFind(name.toCaseFolded());
    if (it == m_byName.cend()) return std::nullopt;
    return it->id;
}

// Goes from id to folded name, then to the account, so the name comes back in the case it was
// created with.
std::optional<QString> Accounts::nameOf(qint32 userId) const {
    const auto it = m_nameById.constFind(userId);
    if (it == m_nameById.cend()) return std::nullopt;
    return m_byName.value(*it).name;
}

QList<QPair<qint32, QString>> Accounts::users() const {
    QList<QPair<qint32, QString>> out;
    for (const Account& a : m_byName) out.append({a.id, a.name});
    // The pairs compare by id first, and ids are unique, so this gives increasing id order.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace netserver
