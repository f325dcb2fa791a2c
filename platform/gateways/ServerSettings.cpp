/*
 * Reads and writes a gateway component's sign-on settings as named values of one registry key per
 * component. load opens the key read-only and fills each field whose value is present, leaving the
 * defaults for the rest, so a missing key gives empty settings. store creates the key when needed
 * and sets or deletes each value, throwing on any failure. A scoped handle closes the key on every
 * path, the throws included.
 */
#include "ServerSettings.h"

#include "platform/Error.h"
#include "platform/Registry.h"

namespace gateways {
namespace {

QString keyOf(const QString& component) { return QStringLiteral("Software\\Gateways\\") + component; }

// Closes a key handle when it goes out of scope.
struct KeyHandle {
    // Zero means no key was opened, so the destructor closes only a handle that an open or create
    // call filled.
    platform::RegHandle handle = 0;
    ~KeyHandle() {
        if (handle) platform::Registry::instance().CloseKey(handle);
    }
};

}  // namespace

ServerSettings ServerSettings::load(const QString& component) {
    ServerSettings settings;
    auto& registry = platform::Registry::instance();
    KeyHandle key;
    // A key that cannot be opened is not an error: the defaults stand.
    if (registry.OpenKey(platform::RegRoot::CurrentUser, keyOf(component), platform::kKeyRead, key.handle) !=
        platform::kRegOk)
        return settings;
    platform::RegValue value;
    if (registry.QueryValue(key.handle, QStringLiteral("Host"), value) == platform::kRegOk)
        settings.host = value.data.toString().trimmed();
    if (registry.QueryValue(key.handle, QStringLiteral("Port"), value) == platform::kRegOk) {
        const uint port = value.data.toUInt();
        // A port of 0 or above 65535, for example 70000, is dropped and the field stays 0, the
        // standard port.
        if (port > 0 && port <= 65535) settings.port = quint16(port);
    }
    if (registry.QueryValue(key.handle, QStringLiteral("CAFile"), value) == platform::kRegOk)
        settings.caFile = value.data.toString().trimmed();
    if (registry.QueryValue(key.handle, QStringLiteral("Domain"), value) == platform::kRegOk)
        settings.domain = value.data.toString().trimmed().toLower();
    if (registry.QueryValue(key.handle, QStringLiteral("LoginFault"), value) == platform::kRegOk)
        settings.loginFault = value.data.toString().trimmed();
    return settings;
}

void ServerSettings::store(const QString& component, const ServerSettings& settings) {
    auto& registry = platform::Registry::instance();
    KeyHandle key;
    if (registry.CreateKey(platform::RegRoot::CurrentUser, keyOf(component), key.handle) != platform::kRegOk)
        throw platform::Error(platform::kRuntimeErrorNumber, QStringLiteral("Cannot write the gateway settings"),
                              QStringLiteral("ServerSettings.store"));
    // A value not wanted is deleted; deleting one that was never stored reports not-found, which
    // counts as success here.
    const auto put = [&](const QString& name, bool present, const platform::RegValue& value) {
        const long rc = present ? registry.SetValue(key.handle, name, value) : registry.DeleteValue(key.handle, name);
        if (rc != platform::kRegOk && rc != platform::kRegNotFound)
            throw platform::Error(platform::kRuntimeErrorNumber, QStringLiteral("Cannot write the gateway settings"),
                                  QStringLiteral("ServerSettings.store"));
    };
    put(QStringLiteral("Host"), !settings.host.isEmpty(), {platform::kRegSz, settings.host});
    put(QStringLiteral("Port"), settings.port != 0, {platform::kRegDword, quint32(settings.port)});
    put(QStringLiteral("CAFile"), !settings.caFile.isEmpty(), {platform::kRegSz, settings.caFile});
    put(QStringLiteral("Domain"), !settings.domain.isEmpty(), {platform::kRegSz, settings.domain});
    put(QStringLiteral("LoginFault"), !settings.loginFault.isEmpty(), {platform::kRegSz, settings.loginFault});
}

}  // namespace gateways
