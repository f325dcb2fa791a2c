// The preferences window: what it loads, which idle entries it accepts, and what "OK" writes
// to the settings key, the Run key and the desktop's autostart folder.
#include "support/TestSupport.h"

#include "platform/Paths.h"
#include "platform/Registry.h"
#include "tray/RegistryAccess.h"
#include "tray/Autostart.h"
#include "tray/Principal.h"
#include "tray/frmPreferences.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The registry is cleared and XDG_CONFIG_HOME points into the test folder, so the settings, the
// Run value and the autostart file all start empty. The library folder contains a space ("program
// dir"), and the expected Run value and Exec line are built from it.
class TrayPreferences : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Registry::instance().clear();
        folder = testing_support::freshFolder(QStringLiteral("tray-preferences"));
        qputenv("XDG_CONFIG_HOME", (folder + QStringLiteral("/config")).toUtf8());
        platform::setLibraryFolder(folder + QStringLiteral("/program dir"));
    }
    void TearDown() override {
        platform::setLibraryFolder(QString());
        qunsetenv("XDG_CONFIG_HOME");
    }

    QString setting(const char* name) {
        // Reads the value under HKEY_LOCAL_MACHINE and kSettingsKey; the tests compare an absent
        // value with an empty QString.
        return reg.GetKeyValue(reg.HKEY_LOCAL_MACHINE, QString::fromLatin1(Principal::kSettingsKey),
                               QString::fromLatin1(name));
    }
    void setSetting(const char* name, const QString& value) {
        reg.UpdateKey(reg.HKEY_LOCAL_MACHINE, QString::fromLatin1(Principal::kSettingsKey),
                      QString::fromLatin1(name), value);
    }
    QString runValue() {
        return reg.GetKeyValue(reg.HKEY_LOCAL_MACHINE, QString::fromLatin1(Autostart::kRunKey),
                               QString::fromLatin1(Autostart::kRunValue));
    }
    // Gives empty bytes when the file cannot be opened, so isEmpty() covers both a missing file
    // and an empty one.
    QByteArray autostartFile() {
        QFile file(Autostart::DesktopEntryFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Opens the window as the tray menu does and shows it.
    void open() {
        // Open does not show the window itself; it leaves requests with the recorder. Each request
        // must be non-modal, and present() shows it.
        window.Open();
        for (const auto& r : recorder.requests()) {
            EXPECT_FALSE(r.modal);
            if (r.present) r.present();
        }
        // Cleared so that later checks of requests() see only requests the test caused.
        recorder.clear();
        ASSERT_TRUE(window.isVisible());
    }

    QString folder;
    RegistryAccess reg;
    testing_support::DialogRecorder recorder;
    // Declared after recorder, so the window is built after the recorder and destroyed before it.
    frmPreferences window;
};

}  // namespace

TEST_F(TrayPreferences, LoadsTheStoredSettings) {
    setSetting("TimeAway", QStringLiteral("15"));
    setSetting("Startup", QStringLiteral("1"));
    open();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Preferences"));
    EXPECT_EQ(window.StartupChk->text(), QStringLiteral("Load automatically when windows starts"));
    EXPECT_EQ(window.Savecmd->text(), QStringLiteral("OK"));
    EXPECT_EQ(window.CancelCmd->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(window.Timetxt->maxLength(), 2);
    EXPECT_EQ(window.Timetxt->text(), QStringLiteral("15"));
    EXPECT_TRUE(window.StartupChk->isChecked());
    // After Cancel the stored values change, and the next open must show the new values rather
    // than the old ones.
    window.CancelCmd->click();
    setSetting("Startup", QStringLiteral("0"));
    setSetting("TimeAway", QStringLiteral("3"));
    open();  // loaded anew
    EXPECT_FALSE(window.StartupChk->isChecked());
    EXPECT_EQ(window.Timetxt->text(), QStringLiteral("3"));
}

TEST_F(TrayPreferences, WithoutAStartupValueTheBoxShowsWhetherTheStartEntryIsThere) {
    // There is no Startup value and no start entry yet, so the box starts unchecked.
    open();
    EXPECT_FALSE(window.StartupChk->isChecked());
    window.CancelCmd->click();
    ASSERT_TRUE(Autostart::Write());
    open();
    EXPECT_TRUE(window.StartupChk->isChecked());
    // Confirming a new idle time keeps the entry the account's first start wrote.
    window.Timetxt->setText(QStringLiteral("5"));
    window.Savecmd->click();
    // Saving with the box left checked still writes Startup "1", and the Run value and desktop
    // file written by Autostart::Write stay in place.
    EXPECT_EQ(setting("Startup"), QStringLiteral("1"));
    EXPECT_EQ(runValue(), Autostart::ProgramPath());
    EXPECT_FALSE(autostartFile().isEmpty());
}

TEST_F(TrayPreferences, AcceptsOnlyAnIdleTimeAboveZeroAndAtMost99AndStoresItAsTyped) {
    // Accepted text is stored exactly as typed, so "05" and ".5" are not normalised. The values
    // "0" and "-1", text with letters, an empty box and a blank are all rejected without a
    // message: the window stays open and TimeAway keeps 7.
    const struct {
        const char* typed;
        bool accepted;
    } cases[] = {
        {"1", true}, {"99", true}, {"05", true}, {".5", true},  {"0", false},
        {"-1", false}, {"ab", false}, {"", false}, {"1a", false}, {" ", false},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the Startup check of a rejected case cannot see a value
        // written by an earlier accepted one.
        platform::Registry::instance().clear();
        setSetting("TimeAway", QStringLiteral("7"));
        open();
        window.Timetxt->setText(QString::fromUtf8(c.typed));
        window.Savecmd->click();
        EXPECT_EQ(setting("TimeAway"), c.accepted ? QString::fromUtf8(c.typed) : QStringLiteral("7")) << c.typed;
        EXPECT_EQ(window.isVisible(), !c.accepted) << c.typed;
        EXPECT_TRUE(recorder.requests().isEmpty()) << "no message for a rejected entry";
        if (!c.accepted) {
            EXPECT_EQ(setting("Startup"), QString()) << c.typed;
            // A rejected save leaves the window open, so it is closed before the next open.
            window.CancelCmd->click();
        }
    }
    window.Timetxt->setText(QStringLiteral("100"));
    // maxLength is 2, so setText cuts "100" to "10".
    EXPECT_EQ(window.Timetxt->text(), QStringLiteral("10")) << "a third digit cannot be typed";
}

TEST_F(TrayPreferences, TheStartEntryFollowsTheBoxOnlyWhenTheBoxChanged) {
    // Checked while "Startup" already reads "1": nothing is written for the start entry.
    setSetting("Startup", QStringLiteral("1"));
    setSetting("TimeAway", QStringLiteral("10"));
    // Startup already reads "1" and the box opens checked, so nothing changes and no start entry
    // is written.
    open();
    window.Savecmd->click();
    EXPECT_EQ(runValue(), QString());
    EXPECT_TRUE(autostartFile().isEmpty());

    // Checked after "0": "1" and the entry, in the Run key and as the desktop's autostart file.
    setSetting("Startup", QStringLiteral("0"));
    open();
    window.StartupChk->setChecked(true);
    window.Savecmd->click();
    EXPECT_EQ(setting("Startup"), QStringLiteral("1"));
    // Run holds the program's path in the library folder, and the desktop file's Exec line holds
    // the same path in quotes.
    EXPECT_EQ(runValue(), folder + QStringLiteral("/program dir/Sabrel"));
    EXPECT_TRUE(autostartFile().contains(QByteArray("\nExec=\"" + (folder + QStringLiteral("/program dir/Sabrel")).toUtf8() + "\"\n")))
        << autostartFile().constData();

    // Unchecked: "0", and both are gone.
    open();
    window.StartupChk->setChecked(false);
    window.Savecmd->click();
    EXPECT_EQ(setting("Startup"), QStringLiteral("0"));
    EXPECT_EQ(runValue(), QString());
    EXPECT_FALSE(QFile::exists(Autostart::DesktopEntryFile()));

    // Unchecked again with nothing left to delete: no error, the window closes.
    open();
    // Startup reads "0" and the box opens unchecked, so there is no change and nothing to delete.
    window.Savecmd->click();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(TrayPreferences, CancelWritesNothing) {
    setSetting("TimeAway", QStringLiteral("10"));
    open();
    window.Timetxt->setText(QStringLiteral("20"));
    window.StartupChk->setChecked(true);
    // Cancel closes the window and drops the edited time and the checked box, leaving TimeAway 10
    // and no Startup or Run value.
    window.CancelCmd->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(setting("TimeAway"), QStringLiteral("10"));
    EXPECT_EQ(setting("Startup"), QString());
    EXPECT_EQ(runValue(), QString());
}
