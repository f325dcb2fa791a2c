/*
 * Reads one registry value and returns it as text, opening the key with read rights and closing it
 * before the value's type is looked at. Every failure, whether returned or thrown, ends in an
 * empty string, and thrown ones are also reported.
 */
#include "RegKeys.h"

#include "ReportTrail.h"
#include "Types2.h"

namespace RegKeys {

QString GetKeyValue(platform::RegRoot root, const QString& keyName, const QString& valueName) {
    platform::Registry& registry = platform::Registry::instance();
    platform::RegHandle key = 0;
    bool opened = false;
    try {
        // Read rights only: a user who may not change the key can still read it.
        if (registry.OpenKey(root, keyName, platform::kKeyRead, key) != platform::kRegOk) return {};
        opened = true;
        platform::RegValue value;
        const long rc = registry.QueryValue(key, valueName, value);
        // The key is closed right after the query and opened goes false, so the handler never
        // closes it a second time.
        registry.CloseKey(key);
        opened = false;
        if (rc != platform::kRegOk) return {};
        switch (value.type) {
        case platform::kRegSz:
        case platform::kRegExpandSz: {
            const QString text = value.data.toString();
            const qsizetype end = text.indexOf(QChar(0));
            return end < 0 ? text : text.left(end);
        }
        case platform::kRegDword:
            // The cast to qint32 makes a stored 4294967295 come out as -1.
            return QString::number(qint32(value.data.toUInt()));
        default:
            return {};
        }
    } catch (...) {
        if (opened) registry.CloseKey(key);
        Types2::ReportError(Pelorin::reportTrail(QStringLiteral("RegKeys.GetKeyValue"), __LINE__, std::current_exception()));
        return {};
    }
}

}  // namespace RegKeys
