/*
 * Loads plug-in libraries and starts each one, checking in order that the file exists, that Qt
 * metadata is present, that the IID matches kTPIInterfaceId, that the root instance casts to TPI,
 * and that Init succeeds. Every refusal leaves `error` naming the file first and returns nullptr.
 * Only started plug-ins join m_loaded, so earlier plug-ins stay untouched. The destructor ends
 * them in reverse load order.
 */
#include "StubHost.h"

#include "platform/Error.h"

#include <QFileInfo>
#include <QJsonObject>

namespace plugin_test {

StubHost::~StubHost() {
    // The newest plug-in is terminated first, and each plug-in's Terminate runs while its library
    // is still loaded, before unload.
    for (auto it = m_loaded.rbegin(); it != m_loaded.rend(); ++it) {
        it->plugin->Terminate();
        it->loader->unload();
    }
}

Plugwell::TPI* StubHost::load(const QString& path, QString& error) {
    const QString file = QFileInfo(path).fileName();
    if (!QFileInfo::exists(path)) {
        error = QStringLiteral("%1 could not be loaded: no such file").arg(file);
        return nullptr;
    }
    auto loader = std::make_unique<QPluginLoader>(path);
    const QJsonObject metaData = loader->metaData();
    const QString iid = metaData.value(QStringLiteral("IID")).toString();
    // An empty metadata object means the file carries no Qt plug-in metadata, so the loader's
    // errorString supplies the reason.
    if (metaData.isEmpty()) {
        error = QStringLiteral("%1 is not a plug-in library: %2").arg(file, loader->errorString());
        return nullptr;
    }
    if (iid != QLatin1String(Plugwell::kTPIInterfaceId)) {
        error = QStringLiteral("%1 is not a plug-in of this host (it offers %2)").arg(file, iid);
        return nullptr;
    }
    // instance() actually loads the library. A null root means loading failed, while a non-null
    // root that fails the cast offers another interface.
    QObject* root = loader->instance();
    auto* plugin = qobject_cast<Plugwell::TPI*>(root);
    if (plugin == nullptr) {
        error = root == nullptr ? QStringLiteral("%1 could not be loaded: %2").arg(file, loader->errorString())
                                : QStringLiteral("%1 is not a plug-in of this host").arg(file);
        loader->unload();
        return nullptr;
    }
    bool started = false;
    try {
        // Init takes a TApp*& reference, so it needs an lvalue copy of the host's address.
        Plugwell::TApp* app = &m_app;
        started = plugin->Init(app);
        if (!started) error = QStringLiteral("%1 refused to start (Init returned False)").arg(file);
    } catch (const platform::Error& e) {
        error = QStringLiteral("%1 failed to start: %2").arg(file, e.description());
    } catch (const std::exception& e) {
        error = QStringLiteral("%1 failed to start: %2").arg(file, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        error = QStringLiteral("%1 failed to start").arg(file);
    }
    // This branch covers both Init returning false and any exception caught above, because started
    // is only set from Init's return value.
    if (!started) {
        loader->unload();
        return nullptr;
    }
    m_loaded.push_back({std::move(loader), plugin});
    return plugin;
}

}  // namespace plugin_test
