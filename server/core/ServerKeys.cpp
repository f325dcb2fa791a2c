/*
 * Loads or generates the server's private value, derives the public value from it with Keyforge,
 * writes values as upper-case hexadecimal lines and computes a session key for each client's
 * public value. loadOrCreate has to run first: writeKeyFile and sessionKey use the values it fills
 * in.
 */
#include "server/core/ServerKeys.h"

#include "platform/Keyforge.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace netserver {

namespace {

// Two hexadecimal digits per byte, so 256 for a 128-byte value.
constexpr int kHexDigits = ServerKeys::kKeyBytes * 2;

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// Keyforge works on raw byte pointers; these views keep the casts in one place.
quint8* bytes(QByteArray& a) { return reinterpret_cast<quint8*>(a.data()); }
const quint8* bytes(const QByteArray& a) { return reinterpret_cast<const quint8*>(a.constData()); }

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves any earlier file at the path as it was.
bool writeText(const QString& path, const QByteArray& text, QFile::Permissions permissions, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return fail(error, QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString());
    file.setPermissions(permissions);
    if (!file.commit()) return fail(error, QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString());
    return true;
}

}  // namespace

QString ServerKeys::privateKeyPath(const QString& dataFolder) {
    return QDir(dataFolder).filePath(QStringLiteral("server.key"));
}

QString ServerKeys::keyFilePath(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("net.dll"));
}

bool ServerKeys::loadOrCreate(const QString& dataFolder, QString* error) {
    if (!QDir().mkpath(dataFolder)) return fail(error, QStringLiteral("Cannot create the data folder ") + dataFolder);
    const QString path = privateKeyPath(dataFolder);
    // Zero-filled to kKeyBytes so that String2Hex or GetRandomPrivateKey has 128 bytes to write
    // into.
    m_private = QByteArray(kKeyBytes, '\0');
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) return fail(error, QStringLiteral("Cannot read ") + path);
        // Only the first line counts; trimmed drops the newline that writeText appends.
        const QString line = QString::fromLatin1(file.readLine().trimmed());
        // Both the digit count and the byte count that String2Hex reports must match; on failure
        // the file itself is not touched.
        if (line.size() != kHexDigits || Keyforge::String2Hex(line, bytes(m_private), kKeyBytes) != kKeyBytes)
            return fail(error, path + QStringLiteral(" does not hold 256 hexadecimal digits; it was left unchanged"));
    } else {
        Keyforge::GetRandomPrivateKey(bytes(m_private));
        // Stored in the same form that the read branch expects back: upper-case hex and a newline.
        if (!writeText(path, m_private.toHex().toUpper() + '\n', QFile::ReadOwner | QFile::WriteOwner, error))
            return false;
    }
    m_public = QByteArray(kKeyBytes, '\0');
    // The public value is recomputed from the private one on each load, not read back from a file.
    Keyforge::ComputeSendKey(bytes(m_public), bytes(m_private));
    return true;
}

bool ServerKeys::writeKeyFile(const QString& folder, QString* error) const {
    if (!QDir().mkpath(folder)) return fail(error, QStringLiteral("Cannot create the key folder ") + folder);
    // Unlike the private file, the key file is also readable by group and others.
    return writeText(keyFilePath(folder), m_public.toHex().toUpper() + '\n',
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther, error);
}

std::optional<QByteArray> ServerKeys::sessionKey(const QByteArray& clientPublic) const {
    // Both values must be exactly 128 bytes; this also refuses a call made before loadOrCreate has
    // filled the private value.
    if (clientPublic.size() != kKeyBytes || m_private.size() != kKeyBytes) return std::nullopt;
    QByteArray secret(kKeyBytes, '\0');
    // When GetSecretKey refuses the client value, the caller gets nothing rather than the
    // zero-filled buffer.
    if (!Keyforge::GetSecretKey(bytes(secret), bytes(clientPublic), bytes(m_private))) return std::nullopt;
    return secret;
}

}  // namespace netserver
