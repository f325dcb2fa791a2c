/*
 * Keeps each recipient's stored messages both in memory and in a database table. The table is
 * written first, and memory changes only after that succeeds. load fills memory from the table,
 * importing the per-recipient JSON files first unless a meta flag says this was already done. add
 * and clear each work inside a transaction and call openTable first.
 */
#include "server/store/OfflineMessages.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <limits>
#include <optional>

namespace netserver {

namespace {

const QString kSender = QStringLiteral("sender");
const QString kSent = QStringLiteral("sent");
const QString kChannel = QStringLiteral("channel");
const QString kKind = QStringLiteral("kind");
const QString kBody = QStringLiteral("body");
const QString kImported = QStringLiteral("imported stored messages");

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

std::optional<StoredMessage> fromJson(const QJsonValue& value) {
    // The body must be lowercase hex with an even number of digits; an empty body also matches.
    static const QRegularExpression hex(QStringLiteral("^([0-9a-f]{2})*$"));
    const QJsonObject o = value.toObject();
    const QJsonValue sender = o.value(kSender), sent = o.value(kSent), channel = o.value(kChannel),
                     kind = o.value(kKind), body = o.value(kBody);
    if (!value.isObject() || !sender.isDouble() || sender.toInteger() <= 0 ||
        sender.toInteger() > std::numeric_limits<qint32>::max() || !sent.isString() || !channel.isString() ||
        !kind.isDouble() || kind.toInteger() < std::numeric_limits<qint16>::min() ||
        kind.toInteger() > std::numeric_limits<qint16>::max() || !body.isString() ||
        !hex.match(body.toString()).hasMatch())
        return std::nullopt;
    StoredMessage m{qint32(sender.toInteger()), QDateTime::fromString(sent.toString(), Qt::ISODateWithMs),
                    channel.toString(), qint16(kind.toInteger()), QByteArray::fromHex(body.toString().toLatin1())};
    // An unparsable time gives an invalid QDateTime, which rejects the message here, just as
    // valid() does for rows and new messages.
    if (!m.sent.isValid()) return std::nullopt;
    return m;
}

bool valid(const StoredMessage& m) { return m.sender > 0 && m.sent.isValid(); }

}  // namespace

OfflineMessages::OfflineMessages(const QString& dataFolder)
    : m_dataFolder(dataFolder), m_folder(QDir(dataFolder).filePath(QStringLiteral("messages"))) {}

QString OfflineMessages::pathOf(qint32 recipient) const {
    return QDir(m_folder).filePath(QString::number(recipient) + QStringLiteral(".json"));
}

bool OfflineMessages::openTable(QString* error) {
    // IF NOT EXISTS lets this run before every operation without touching stored rows; the index
    // on (recipient, seq) serves the per-recipient delete.
    return m_db.open(m_dataFolder, error,
                     "CREATE TABLE IF NOT EXISTS offline(seq INTEGER PRIMARY KEY, recipient INTEGER NOT NULL, "
                     "sender INTEGER NOT NULL, sent TEXT NOT NULL, channel TEXT NOT NULL, kind INTEGER NOT NULL, "
                     "body BLOB NOT NULL);"
                     "CREATE INDEX IF NOT EXISTS offline_by_recipient ON offline(recipient, seq)");
}

bool OfflineMessages::load(QString* error) {
    // Memory is cleared first, so after a failed load it holds no messages; loaded replaces it
    // only on success.
    m_messages.clear();
    if (!openTable(error)) return false;
    if (!m_db.meta(kImported) && !importFiles(error)) return false;
    QHash<qint32, QList<StoredMessage>> loaded;
    SqlDatabase::Statement rows =
        m_db.prepare("SELECT recipient, sender, sent, channel, kind, body FROM offline ORDER BY seq");
    while (rows.next()) {
        const qint64 recipient = rows.integer(0), sender = rows.integer(1), kind = rows.integer(4);
        const StoredMessage m{qint32(sender), QDateTime::fromString(rows.text(2), Qt::ISODateWithMs), rows.text(3),
                              qint16(kind), rows.blob(5)};
        // A narrowed value is checked by comparing it back: a sender of 4294967297 becomes a
        // different qint32 and is rejected, as is a kind outside qint16. A single damaged row
        // fails the whole load.
        if (recipient <= 0 || recipient > std::numeric_limits<qint32>::max() || m.sender != sender ||
            m.kind != kind || !valid(m))
            return fail(error, SqlDatabase::pathIn(m_dataFolder) +
                                   QStringLiteral(" holds a damaged stored message; it was left unchanged"));
        loaded[qint32(recipient)].append(m);
    }
    if (!rows.ok()) return fail(error, m_db.failure(QStringLiteral("Cannot read the stored messages")));
    m_messages = loaded;
    return true;
}

bool OfflineMessages::importFiles(QString* error) {
    QList<QPair<qint32, StoredMessage>> all;
    const QDir dir(m_folder);
    // The pattern admits up to ten digits, so 9999999999 matches, then fails toInt and stops the
    // import; files whose names do not match are skipped.
    static const QRegularExpression fileName(QStringLiteral("^([1-9][0-9]{0,9})\\.json$"));
    const QStringList names = dir.exists() ? dir.entryList(QDir::Files, QDir::Name) : QStringList();
    for (const QString& name : names) {
        const QRegularExpressionMatch match = fileName.match(name);
        if (!match.hasMatch()) continue;
        const QString path = dir.filePath(name);
        const QString bad = path + QStringLiteral(" is not a valid message store; it was left unchanged");
        bool ok = false;
        const qint32 recipient = match.captured(1).toInt(&ok);
        if (!ok) return fail(error, bad);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return fail(error, QStringLiteral("Cannot read ") + path);
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        if (!doc.isArray() || doc.array().size() > kMaxPerRecipient) return fail(error, bad);
        for (const QJsonValue& v : doc.array()) {
            const std::optional<StoredMessage> m = fromJson(v);
            if (!m) return fail(error, bad);
            all.append({recipient, *m});
        }
    }
    // Every file has been parsed before this point, so a bad file stops the import with the table
    // untouched. The flag is written only after every insert has returned true. The files
    // themselves are left in place.
    return m_db.transaction(
        [&](QString* why) {
            for (const auto& [recipient, m] : std::as_const(all))
                if (!insert(recipient, m, why)) return false;
            return m_db.setMeta(kImported, 1, why);
        },
        error);
}

bool OfflineMessages::insert(qint32 recipient, const StoredMessage& m, QString* error) {
    SqlDatabase::Statement s =
        m_db.prepare("INSERT INTO offline(recipient, sender, sent, channel, kind, body) VALUES(?, ?, ?, ?, ?, ?)");
    // Parameters are numbered from 1; the time is stored as ISO text with milliseconds, the format
    // load parses.
    s.bind(1, qint64(recipient)).bind(2, qint64(m.sender)).bind(3, m.sent.toString(Qt::ISODateWithMs));
    s.bind(4, m.channel).bind(5, qint64(m.kind)).bind(6, m.body);
    return m_db.run(s, error);
}

bool OfflineMessages::add(qint32 recipient, const StoredMessage& message, QString* error) {
    // operator[] creates an empty entry for a new recipient, which the database-failure path below
    // removes again.
    QList<StoredMessage>& list = m_messages[recipient];
    if (list.size() >= kMaxPerRecipient)
        return fail(error, QStringLiteral("user ") + QString::number(recipient) +
                               QStringLiteral(" has the most stored messages already"));
    if (!valid(message)) return fail(error, QStringLiteral("A stored message needs a sender and a time"));
    if (!openTable(error) ||
        !m_db.transaction([&](QString* why) { return insert(recipient, message, why); }, error)) {
        if (list.isEmpty()) m_messages.remove(recipient);
        return false;
    }
    list.append(message);
    return true;
}

bool OfflineMessages::clear(qint32 recipient, QString* error) {
    // A recipient with nothing in memory needs no database work.
    if (!m_messages.contains(recipient)) return true;
    if (!openTable(error)) return false;
    const bool done = m_db.transaction(
        [&](QString* why) {
            SqlDatabase::Statement s = m_db.prepare("DELETE FROM offline WHERE recipient = ?");
            s.bind(1, qint64(recipient));
            return m_db.run(s, why);
        },
        error);
    // Memory changes only after the delete succeeds, so a failed delete leaves the messages in
    // memory as well.
    if (done) m_messages.remove(recipient);
    return done;
}

}  // namespace netserver
