/*
 * Gives access to two registry roots through the platform::Registry singleton. Each operation maps
 * the caller's root number, opens or creates one key, reads, writes or deletes one value, and
 * closes the handle before returning. The writes share writeValue; the read turns text and 32-bit
 * number values into text. Every failure ends in False or the empty text, never a raised error.
 */
#include "RegistryAccess.h"

#include "platform/Registry.h"

#include <QByteArray>

#include <optional>

namespace {

// Rights of the write operations: query, set, create sub-key, enumerate, notify,
// create link and read control, without delete and ownership rights.
constexpr quint32 kWriteAccess = 0x2003F;

// Only two roots map; the classes, users and performance-data numbers give nothing, so every
// operation on them quietly fails. The cast is needed because these numbers are negative as
// qint32.
std::optional<platform::RegRoot> rootOf(qint32 keyRoot) {
    switch (quint32(keyRoot)) {
    case 0x80000001u:
        return platform::RegRoot::CurrentUser;
    case 0x80000002u:
        return platform::RegRoot::LocalMachine;
    default:
        return std::nullopt;
    }
}

// Creates or opens the key, writes one value, closes the key.
bool writeValue(qint32 keyRoot, const QString& keyName, const QString& valueName, const platform::RegValue& value) {
    const std::optional<platform::RegRoot> root = rootOf(keyRoot);
    if (!root) return false;
    platform::Registry& reg = platform::Registry::instance();
    platform::RegHandle key = 0;
    // Opens the key or creates its whole path; when that fails, no value is written.
    if (reg.CreateKey(*root, keyName, key) != platform::kRegOk) return false;
    const bool written = reg.SetValue(key, valueName, value) == platform::kRegOk;
    // The handle is closed whether or not the value was set.
    reg.CloseKey(key);
    return written;
}

}  // namespace

bool RegistryAccess::UpdateKey(qint32 KeyRoot, const QString& KeyName, const QString& SubKeyName,
                               const QString& SubKeyValue) {
    // An empty text is stored as " ", and a later GetKeyValue returns that blank rather than the
    // empty text.
    const QString text = SubKeyValue.isEmpty() ? QStringLiteral(" ") : SubKeyValue;
    return writeValue(KeyRoot, KeyName, SubKeyName, {platform::kRegSz, text});
}

bool RegistryAccess::CreateWordKey(qint32 KeyRoot, const QString& KeyName, const QString& SubKeyName,
                                   qint32 SubKeyValue) {
    // A negative number is stored as its bit pattern: -1 becomes 0xFFFFFFFF, and GetKeyValue turns
    // it back into "-1".
    return writeValue(KeyRoot, KeyName, SubKeyName, {platform::kRegDword, quint32(SubKeyValue)});
}

bool RegistryAccess::CreateBinaryKey(qint32 KeyRoot, const QString& KeyName, const QString& SubKeyName,
                                     const QString& SubKeyValue) {
    // GetKeyValue gives the empty text for binary values, so these can be written but not read
    // back through this class.
    return writeValue(KeyRoot, KeyName, SubKeyName, {platform::kRegBinary, SubKeyValue.toLatin1()});
}

QString RegistryAccess::GetKeyValue(qint32 KeyRoot, const QString& KeyName, const QString& SubKeyRef) const {
    const std::optional<platform::RegRoot> root = rootOf(KeyRoot);
    if (!root) return {};
    platform::Registry& reg = platform::Registry::instance();
    platform::RegHandle key = 0;
    // The key is opened with read rights only.
    if (reg.OpenKey(*root, KeyName, platform::kKeyRead, key) != platform::kRegOk) return {};
    platform::RegValue value;
    const long rc = reg.QueryValue(key, SubKeyRef, value);
    // Closed before the type switch, so every later return has already released the handle.
    reg.CloseKey(key);
    if (rc != platform::kRegOk) return {};
    switch (value.type) {
    case platform::kRegSz:
    case platform::kRegExpandSz: {
        const QString text = value.data.toString();
        // The data with its terminating zero must fit the read buffer, else nothing is read.
        if (text.toUtf8().size() + 1 > kReadBufferBytes) return {};
        const qsizetype zero = text.indexOf(QChar(0));
        // Text after an embedded zero is dropped.
        return zero < 0 ? text : text.left(zero);
    }
    case platform::kRegDword:
        // Read as signed: a stored 4294967295 gives "-1".
        return QString::number(qint32(value.data.toUInt()));
    default:
        return {};
    }
}

bool RegistryAccess::DeleteKeyValue(qint32 KeyRoot, const QString& KeyName, const QString& SubKeyRef) {
    const std::optional<platform::RegRoot> root = rootOf(KeyRoot);
    if (!root) return false;
    platform::Registry& reg = platform::Registry::instance();
    platform::RegHandle key = 0;
    // Opened with the narrower write rights; deleting a value that does not exist gives False.
    if (reg.OpenKey(*root, KeyName, kWriteAccess, key) != platform::kRegOk) return false;
    const bool deleted = reg.DeleteValue(key, SubKeyRef) == platform::kRegOk;
    reg.CloseKey(key);
    return deleted;
}
