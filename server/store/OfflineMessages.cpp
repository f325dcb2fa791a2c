#include "server/store/OfflineMessages.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <limits>
#include <optional>

namespace netserver {

namespace {

const QString kSender = QStringLiteral("sender");
const QString kSent = QStringLiteral("sent");
const QString kChannel = QStringLiteral("channel");
const QString kKind = QStringLiteral("kind");
const QString kBody = QStringLiteral("body");

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

QJsonObject toJson(const StoredMessage& m) {
    return QJsonObject{{kSender, m.sender},
                       {kSent, m.sent.toString(Qt::ISODateWithMs)},
                       {kChannel, m.channel},
                       {kKind, m.kind},
                       {kBody, QString::fromLatin1(m.body.toHex())}};
}

std::optional<StoredMessage> fromJson(const QJsonValue& value) {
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
    if (!m.sent.isValid()) return std::nullopt;
    return m;
}

}  // namespace

OfflineMessages::OfflineMessages(const QString& dataFolder)
    : m_folder(QDir(dataFolder).filePath(QStringLiteral("messages"))) {}

QString OfflineMessages::pathOf(qint32 recipient) const {
    return QDir(m_folder).filePath(QString::number(recipient) + QStringLiteral(".json"));
}

bool OfflineMessages::load(QString* error) {
    m_messages.clear();
    const QDir dir(m_folder);
    if (!dir.exists()) return true;
    static const QRegularExpression fileName(QStringLiteral("^([1-9][0-9]{0,9})\\.json$"));
    QHash<qint32, QList<StoredMessage>> loaded;
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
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
        QList<StoredMessage> list;
        for (const QJsonValue& v : doc.array()) {
            const std::optional<StoredMessage> m = fromJson(v);
            if (!m) return fail(error, bad);
            list.append(*m);
        }
        if (!list.isEmpty()) loaded.insert(recipient, list);
    }
    m_messages = loaded;
    return true;
}

bool OfflineMessages::add(qint32 recipient, const StoredMessage& message, QString* error) {
    QList<StoredMessage> list = m_messages.value(recipient);
    if (list.size() >= kMaxPerRecipient)
        return fail(error, QStringLiteral("user ") + QString::number(recipient) +
                               QStringLiteral(" has the most stored messages already"));
    list.append(message);
    if (!write(recipient, list, error)) return false;
    m_messages.insert(recipient, list);
    return true;
}

bool OfflineMessages::clear(qint32 recipient, QString* error) {
    if (!m_messages.contains(recipient)) return true;
    const QString path = pathOf(recipient);
    if (QFile::exists(path) && !QFile::remove(path)) return fail(error, QStringLiteral("Cannot remove ") + path);
    m_messages.remove(recipient);
    return true;
}

bool OfflineMessages::write(qint32 recipient, const QList<StoredMessage>& messages, QString* error) {
    if (!QDir().mkpath(m_folder)) return fail(error, QStringLiteral("Cannot create ") + m_folder);
    QJsonArray array;
    for (const StoredMessage& m : messages) array.append(toJson(m));
    const QString path = pathOf(recipient);
    QSaveFile file(path);
    const QByteArray text = QJsonDocument(array).toJson(QJsonDocument::Compact);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return fail(error, QStringLiteral("Cannot write ") + path);
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (!file.commit()) return fail(error, QStringLiteral("Cannot write ") + path);
    return true;
}

}  // namespace netserver
