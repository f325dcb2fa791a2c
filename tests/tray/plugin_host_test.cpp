// The tray program's plug-in library loaded by the stub host of the plug-in contracts: Init
// keeps the host and takes its language, the menu entry comes with the user's logon (unless
// the host has the setting "FUNC") and goes with the logoff, and choosing it shows the tray
// form's "Settings" window.
#include "MenuHostApp.h"
#include "plugin/StubHost.h"
#include "support/TestSupport.h"

#include "platform/Paths.h"
#include "plugin/TBtnH.h"
#include "plugin/TCmdH.h"
#include "plugin/TObjH.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

using tray_test::MenuHostApp;

namespace {

constexpr char kEntry[] = "EmailSignature:Signature";

// The language file of this program in a folder: text 1 serves every host language.
void writeLanguageFile(const QString& folder) {
    QFile language(folder + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() +
                   QStringLiteral(".lng"));
    ASSERT_TRUE(language.open(QIODevice::WriteOnly));
    language.write("1:Email Signature\n");
}

QWidget* shownWindow(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title) return w;
    return nullptr;
}

class TrayPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testing_support::freshFolder(QStringLiteral("tray/plugin"));
        platform::setLibraryFolder(folder);
        qputenv("XDG_CONFIG_HOME", (folder + QStringLiteral("/config")).toUtf8());
        writeLanguageFile(folder);
        QString error;
        plugin = host.load(QStringLiteral(SABREL_PLUGIN_PATH), error);
        ASSERT_NE(plugin, nullptr) << error.toStdString();
    }
    void TearDown() override {
        // The host logs off before it unloads the library, so the form goes with the entry.
        if (plugin != nullptr) plugin->Disconected();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::setLibraryFolder(QString());
        qunsetenv("XDG_CONFIG_HOME");
    }

    QString folder;
    MenuHostApp app;
    plugin_test::StubHost host{app};
    Plugwell::TPI* plugin = nullptr;
};

}  // namespace

TEST_F(TrayPlugin, InitKeepsTheHostAndTheLogonAddsTheEntryThroughMenuAdd) {
    EXPECT_EQ(app.calls, QStringList{QStringLiteral("AppLang")});
    EXPECT_EQ(plugin->Name(), QStringLiteral("Email Signature"));
    plugin->Conected();
    EXPECT_EQ(app.calls.mid(1), QStringList({QStringLiteral("UserGetSetting FUNC"),
                                             QStringLiteral("MenuAdd EmailSignature:Signature")}));
    ASSERT_TRUE(app.menu.contains(QLatin1String(kEntry)));
    const MenuHostApp::Entry entry = app.menu.value(QLatin1String(kEntry));
    EXPECT_EQ(entry.group, QStringLiteral("Configuracion"));
    EXPECT_EQ(entry.text, QStringLiteral("Email Signature"));
    EXPECT_EQ(entry.enableMode, 1);
    EXPECT_EQ(entry.index, -1);
    EXPECT_EQ(dynamic_cast<QObject*>(entry.handler), dynamic_cast<QObject*>(plugin)) << "the plug-in handles its entry";
    // The other contracts the class carries answer as the program's plug-in does.
    QObject* object = dynamic_cast<QObject*>(plugin);
    auto* objH = qobject_cast<Plugwell::TObjH*>(object);
    auto* cmdH = qobject_cast<Plugwell::TCmdH*>(object);
    ASSERT_NE(objH, nullptr);
    ASSERT_NE(cmdH, nullptr);
    qint16 type = 3;
    qint32 id = 4;
    Plugwell::TObj* made = nullptr;
    QString params;
    EXPECT_FALSE(objH->CreateObj(type, id, made, params));
    EXPECT_EQ(made, nullptr);
    qint16 cmd = 7;
    QByteArray bytes("x");
    bool local = false;
    cmdH->CmdReceived(cmd, bytes, local);
}

TEST_F(TrayPlugin, ChoosingTheEntryShowsTheSettingsWindowUnderTheEntrysName) {
    plugin->Conected();
    EXPECT_EQ(shownWindow(QStringLiteral("Email Signature")), nullptr);
    ASSERT_TRUE(app.choose(QLatin1String(kEntry)));
    QWidget* settings = shownWindow(QStringLiteral("Email Signature"));
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(settings->isModal());
    EXPECT_EQ(settings->windowModality(), Qt::NonModal);
    // Another entry name does nothing; a click on the button itself shows the form as it is.
    settings->hide();
    QString button = QLatin1String(kEntry);
    QString other = QStringLiteral("Other:Entry");
    auto* handler = qobject_cast<Plugwell::TBtnH*>(dynamic_cast<QObject*>(plugin));
    ASSERT_NE(handler, nullptr);
    handler->BtnMenuClick(button, other);
    EXPECT_FALSE(settings->isVisible());
    handler->BtnClick(button);
    EXPECT_TRUE(settings->isVisible());
}

TEST_F(TrayPlugin, TheLogoffRemovesTheEntryAndUnloadsTheForm) {
    plugin->Conected();
    ASSERT_TRUE(app.choose(QLatin1String(kEntry)));
    ASSERT_NE(shownWindow(QStringLiteral("Email Signature")), nullptr);
    plugin->Disconected();
    EXPECT_EQ(app.calls.last(), QStringLiteral("MenuRemove EmailSignature:Signature"));
    EXPECT_TRUE(app.menu.isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shownWindow(QStringLiteral("Email Signature")), nullptr) << "the form unloaded on the notifier";
    EXPECT_FALSE(app.choose(QLatin1String(kEntry)));
}

TEST_F(TrayPlugin, WithTheHostSettingFuncNoEntryIsAddedButTheLogoffStillRemovesIt) {
    app.userSettings.insert(QStringLiteral("FUNC"), QByteArray("\x01", 1));
    plugin->Conected();
    EXPECT_TRUE(app.menu.isEmpty());
    EXPECT_FALSE(app.calls.contains(QStringLiteral("MenuAdd EmailSignature:Signature")));
    plugin->Disconected();
    EXPECT_EQ(app.calls.last(), QStringLiteral("MenuRemove EmailSignature:Signature"));
}

TEST_F(TrayPlugin, ALogoffWithoutLogonAndCallsAfterTerminateAreHarmless) {
    plugin->Disconected();  // no notifier yet
    EXPECT_EQ(app.calls.last(), QStringLiteral("MenuRemove EmailSignature:Signature"));
    plugin->Terminate();
    app.calls.clear();
    plugin->Conected();
    plugin->Disconected();
    EXPECT_EQ(app.calls, QStringList()) << "the host was dropped";
}

TEST(TrayPluginLanguage, AMissingLanguageFileGivesAnEmptyNameNotAFailure) {
    const QString folder = testing_support::freshFolder(QStringLiteral("tray/plugin-no-language"));
    platform::setLibraryFolder(folder);
    MenuHostApp app;
    {
        plugin_test::StubHost host{app};
        QString error;
        Plugwell::TPI* plugin = host.load(QStringLiteral(SABREL_PLUGIN_PATH), error);
        ASSERT_NE(plugin, nullptr) << error.toStdString();
        EXPECT_NO_THROW(plugin->Name());
        EXPECT_NO_THROW(plugin->Conected());
        EXPECT_NO_THROW(plugin->Disconected());
    }
    platform::setLibraryFolder(QString());
}

// Loaded by a host of another language, the library still finds the file's texts (its
// numbers count within the host's block of 1000). That the base follows the host's
// language is checked in process, where the base can be read (tray_form_widgets_test).
TEST(TrayPluginLanguage, AHostOfAnotherLanguageFindsTheTextsOfTheFile) {
    const QString folder = testing_support::freshFolder(QStringLiteral("tray/plugin-language"));
    platform::setLibraryFolder(folder);
    writeLanguageFile(folder);
    MenuHostApp app;
    app.language = 2;
    {
        plugin_test::StubHost host{app};
        QString error;
        Plugwell::TPI* plugin = host.load(QStringLiteral(SABREL_PLUGIN_PATH), error);
        ASSERT_NE(plugin, nullptr) << error.toStdString();
        // 2 x 1000 + 1 is looked up as 2001, which is text 1 of the file.
        EXPECT_EQ(plugin->Name(), QStringLiteral("Email Signature"));
    }
    platform::setLibraryFolder(QString());
}
