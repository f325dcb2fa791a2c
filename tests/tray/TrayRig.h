#pragma once
// What the tray program's tests share: private XDG folders for the whole test program
// (so nothing touches the user's real settings, key, autostart entry or lock), a
// program folder per test, the settings key, and a recorder of the dialogs that
// also builds their windows.
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"
#include "tray/DataProtection.h"
#include "tray/Principal.h"
#include "tray/RegistryAccess.h"
#include "tray/frmEmail.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tray_test {

inline const QString kSettingsKey = QLatin1String(Principal::kSettingsKey);

inline QString setting(const QString& name) {
    RegistryAccess reg;
    return reg.GetKeyValue(reg.HKEY_LOCAL_MACHINE, kSettingsKey, name);
}
inline void setSetting(const QString& name, const QString& value) {
    RegistryAccess reg;
    ASSERT_TRUE(reg.UpdateKey(reg.HKEY_LOCAL_MACHINE, kSettingsKey, name, value));
}

// Points the XDG folders of this test program at a folder of its own (once).
inline void useOwnXdgFolders() {
    static const bool done = [] {
        const QString home = testing_support::freshFolder(QStringLiteral("tray/xdg"));
        for (const char* sub : {"data", "config", "runtime"}) QDir().mkpath(home + QLatin1Char('/') + QLatin1String(sub));
        QFile::setPermissions(home + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home + QStringLiteral("/runtime")));
        return true;
    }();
    (void)done;
}

// Records every dialog and builds its window (on the offscreen platform).
class DialogWindows {
public:
    DialogWindows()
        : m_scope([this](const platform::DialogRequest& r) {
              m_requests.append(r);
              if (r.present) r.present();
              return platform::kDialogOk;
          }) {}
    ~DialogWindows() { closeAll(); }
    const QList<platform::DialogRequest>& requests() const { return m_requests; }
    int count(const QString& title) const {
        int n = 0;
        for (const auto& r : m_requests) n += r.title == title ? 1 : 0;
        return n;
    }
    template <class Window>
    QList<Window*> windows() const {
        QList<Window*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* typed = qobject_cast<Window*>(w); typed && typed->isVisible()) found << typed;
        return found;
    }
    static void closeAll() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->testAttribute(Qt::WA_DeleteOnClose)) w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    QList<platform::DialogRequest> m_requests;
    platform::DialogHookScope m_scope;
};

// A program folder, an empty registry store and a key file of the test's own; the
// program's state is ended and reset afterwards.
class TrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        useOwnXdgFolders();
        m_folder = testing_support::freshFolder(
            QStringLiteral("tray/") +
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_suite()->name()) + QLatin1Char('.') +
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        platform::setLibraryFolder(m_folder);
        platform::Registry::instance().setDenyWrites(false);
        platform::Registry::instance().clear();
        DataProtection::SetKeyFile(m_folder + QStringLiteral("/Sabrel.key"));
        m_dialogs = std::make_unique<DialogWindows>();
    }
    void TearDown() override {
        Principal::Shutdown();
        frmEmail::Unload();
        m_dialogs.reset();
        testing_support::runFor(10);  // released session objects and timers go
        DataProtection::SetKeyFile(QString());
        platform::setLibraryFolder(QString());
        platform::Registry::instance().clear();
    }
    QString m_folder;
    std::unique_ptr<DialogWindows> m_dialogs;  // every dialog of the test
};

}  // namespace tray_test
