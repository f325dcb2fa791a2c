#include "server/accounts/Accounts.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <utility>

namespace netserver {

namespace {

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

Accounts::Accounts(QString filePath) : m_path(std::move(filePath)) {}

QString Accounts::defaultPath(const QString& dataFolder) {
    return QDir(dataFolder).filePath(QStringLiteral("accounts.json"));
}

bool Accounts::load(QString* error) {
    m_byName.clear();
    m_nextId = kFirstUserId;
    QFile file(m_path);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) return fail(error, QStringLiteral("Cannot read ") + m_path);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    const QString bad = m_path + QStringLiteral(" is not a valid account file; it was left unchanged");
    if (doc.isNull() || !doc.isObject()) return fail(error, bad + QStringLiteral(": ") + parseError.errorString());
    const QJsonObject root = doc.object();
    QHash<QString, Account> loaded;
    qint32 highest = kFirstUserId - 1;
    const QJsonArray users = root.value(QStringLiteral("users")).toArray();
    for (const QJsonValue& v : users) {
        const QJsonObject o = v.toObject();
        Account a;
        a.name = o.value(QStringLiteral("name")).toString();
        a.id = qint32(o.value(QStringLiteral("id")).toInteger());
        a.password.salt = QByteArray::fromHex(o.value(QStringLiteral("salt")).toString().toLatin1());
        a.password.hash = QByteArray::fromHex(o.value(QStringLiteral("hash")).toString().toLatin1());
        a.password.iterations = o.value(QStringLiteral("iterations")).toInt();
        const QString key = a.name.toCaseFolded();
        if (a.name.isEmpty() || a.id <= 0 || a.password.hash.size() != PasswordHash::kHashBytes ||
            a.password.iterations <= 0 || loaded.contains(key))
            return fail(error, bad + QStringLiteral(": a user entry is incomplete or repeated"));
        highest = qMax(highest, a.id);
        loaded.insert(key, a);
    }
    m_byName = loaded;
    m_nextId = qMax<qint32>(highest + 1, qint32(root.value(QStringLiteral("nextId")).toInteger()));
    return true;
}

bool Accounts::save(QString* error) const {
    QJsonArray users;
    for (const Account& a : m_byName) {
        QJsonObject o;
        o.insert(QStringLiteral("name"), a.name);
        o.insert(QStringLiteral("id"), a.id);
        o.insert(QStringLiteral("salt"), QString::fromLatin1(a.password.salt.toHex()));
        o.insert(QStringLiteral("hash"), QString::fromLatin1(a.password.hash.toHex()));
        o.insert(QStringLiteral("iterations"), a.password.iterations);
        users.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("nextId"), m_nextId);
    root.insert(QStringLiteral("users"), users);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    const QByteArray text = QJsonDocument(root).toJson();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return fail(error, QStringLiteral("Cannot write ") + m_path);
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (!file.commit()) return fail(error, QStringLiteral("Cannot write ") + m_path);
    return true;
}

std::optional<qint32> Accounts::setUser(const QString& name, const QString& password, QString* error) {
    if (name.isEmpty()) {
        fail(error, QStringLiteral("A user name cannot be empty"));
        return std::nullopt;
    }
    const QString key = name.toCaseFolded();
    const QHash<QString, Account> before = m_byName;
    const qint32 nextBefore = m_nextId;
    Account& a = m_byName[key];
    if (a.id == 0) {
        a.name = name;
        a.id = m_nextId++;
    }
    a.password = PasswordHash::make(password);
    const qint32 id = a.id;
    if (!save(error)) {
        m_byName = before;
        m_nextId = nextBefore;
        return std::nullopt;
    }
    return id;
}

std::optional<qint32> Accounts::addUser(const QString& name, const QString& password, QString* error) {
    if (m_byName.contains(name.toCaseFolded())) {
        fail(error, QStringLiteral("The user name ") + name + QStringLiteral(" is taken"));
        return std::nullopt;
    }
    return setUser(name, password, error);
}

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

std::optional<QString> Accounts::nameOf(qint32 userId) const {
    for (const Account& a : m_byName)
        if (a.id == userId) return a.name;
    return std::nullopt;
}

QList<QPair<qint32, QString>> Accounts::users() const {
    QList<QPair<qint32, QString>> out;
    for (const Account& a : m_byName) out.append({a.id, a.name});
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace netserver
