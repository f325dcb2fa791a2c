#pragma once
// The stub host: loads plug-in libraries with Qt's plug-in loader, finds TPI by its identity
// and starts each with Init. A library that cannot be loaded, has no TPI, or whose Init says
// False or throws is refused with a clear error and unloaded; the plug-ins already loaded
// are not touched.
#include "plugin/TApp.h"
#include "plugin/TPI.h"

#include <QPluginLoader>

#include <memory>
#include <vector>

namespace plugin_test {

class StubHost {
public:
    explicit StubHost(Plugwell::TApp& app) : m_app(app) {}
    ~StubHost();
    StubHost(const StubHost&) = delete;
    StubHost& operator=(const StubHost&) = delete;

    // The started plug-in, or nullptr with the reason in `error`.
    Plugwell::TPI* load(const QString& path, QString& error);

    int loadedCount() const { return int(m_loaded.size()); }

private:
    struct Loaded {
        std::unique_ptr<QPluginLoader> loader;
        Plugwell::TPI* plugin;
    };
    Plugwell::TApp& m_app;
    std::vector<Loaded> m_loaded;
};

}  // namespace plugin_test
