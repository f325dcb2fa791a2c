/*
 * Turns each log record into one tab-separated UTF-8 line and appends it to a per-user file in the
 * data folder's logs directory.
 */
#include "server/store/ConversationLog.h"

#include <QDir>
#include <QFile>

namespace netserver {

ConversationLog::ConversationLog(const QString& dataFolder) : m_folder(QDir(dataFolder).filePath(QStringLiteral("logs"))) {}

QString ConversationLog::pathOf(qint32 userId) const {
    return QDir(m_folder).filePath(QString::number(userId) + QStringLiteral(".log"));
}

QString ConversationLog::escaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        // Doubling the backslash keeps the two-character text \t, written \\t, distinct from a
        // real tab, which is written \t.
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        default: out += c; break;
        }
    }
    return out;
}

QString ConversationLog::line(const LogRecord& record, const QDateTime& when) {
    const QChar tab = QLatin1Char('\t');
    return when.toUTC().toString(Qt::ISODate) + tab + QString::number(record.kind) + tab +
           QString::number(record.contactId) + tab + escaped(record.username) + tab + escaped(record.what) + tab +
           escaped(record.text) + tab + QString::number(record.direction);
}

bool ConversationLog::append(qint32 userId, const LogRecord& record, const QDateTime& when, QString* error) {
    const QString path = pathOf(userId);
    QFile file(path);
    const QByteArray bytes = (line(record, when) + QLatin1Char('\n')).toUtf8();
    // Private from its creation on; a file made by an earlier version is made private too.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // mkpath runs on every append, so a missing logs folder is created again. The permissions
    // given to open apply only when the file is new, which is why they are checked again below.
    if (!QDir().mkpath(m_folder) || !file.open(QIODevice::WriteOnly | QIODevice::Append, ownerOnly) ||
        file.write(bytes) != bytes.size()) {
        if (error) *error = QStringLiteral("Cannot write ") + path;
        return false;
    }
    if (file.permissions() != ownerOnly) file.setPermissions(ownerOnly);
    return true;
}

}  // namespace netserver
