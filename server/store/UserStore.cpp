#include "server/store/UserStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace netserver {

namespace {

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

UserStore::UserStore(const QString& dataFolder) : m_folder(folderOf(dataFolder)) {}

QString UserStore::folderOf(const QString& dataFolder) { return QDir(dataFolder).filePath(QStringLiteral("users")); }

QString UserStore::pathOf(qint32 userId) const {
    return QDir(m_folder).filePath(QString::number(userId) + QStringLiteral(".json"));
}

bool UserStore::load(QString* error) {
    m_records.clear();
    const QDir dir(m_folder);
    if (!dir.exists()) return true;
    // Only "<id>.json": a temporary file left by an interrupted write is not a record.
    static const QRegularExpression recordName(QStringLiteral("^([1-9][0-9]{0,9})\\.json$"));
    QHash<qint32, UserRecord> loaded;
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QRegularExpressionMatch m = recordName.match(name);
        if (!m.hasMatch()) continue;
        const QString path = dir.filePath(name);
        const QString bad = path + QStringLiteral(" is not a valid user record; it was left unchanged: ");
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return fail(error, QStringLiteral("Cannot read ") + path);
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (!doc.isObject()) return fail(error, bad + parseError.errorString());
        QString why;
        const std::optional<UserRecord> record = UserRecord::fromJson(doc.object(), &why);
        if (!record) return fail(error, bad + why);
        if (QString::number(record->id) != m.captured(1))
            return fail(error, bad + QStringLiteral("it holds the record of user ") + QString::number(record->id));
        loaded.insert(record->id, *record);
    }
    m_records = loaded;
    return true;
}

UserRecord UserStore::record(qint32 userId) const {
    const auto it = m_records.constFind(userId);
    if (it != m_records.cend()) return *it;
    UserRecord fresh;
    fresh.id = userId;
    return fresh;
}

bool UserStore::save(const UserRecord& record, QString* error) {
    if (record.id <= 0) return fail(error, QStringLiteral("A user record needs a positive id"));
    const QString path = pathOf(record.id);
    if (!QDir().mkpath(m_folder)) return fail(error, QStringLiteral("Cannot create ") + m_folder);
    QSaveFile file(path);
    const QByteArray text = QJsonDocument(record.toJson()).toJson();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return fail(error, QStringLiteral("Cannot write ") + path);
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (!file.commit()) return fail(error, QStringLiteral("Cannot write ") + path);
    m_records.insert(record.id, record);
    return true;
}

QList<qint32> UserStore::watchersOf(qint32 userId) const {
    QList<qint32> out;
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it)
        if (it->contacts.contains(userId)) out.append(it.key());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace netserver
