// The tray form on the offscreen platform: loading, the icon states, the clicks on the icon,
// every state of the popup menu and every command in it, and the "Settings" window.
#include "MenuHostApp.h"
#include "PaintedText.h"
#include "TrayFormFixture.h"
#include "UrlRecorder.h"

#include "tray/SettingsWindow.h"
#include "tray/TPI.h"
#include "tray/TrayIcons.h"
#include "tray/frmHTMLCode.h"
#include "tray/frmMensaje.h"
#include "tray/frmPreferences.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdlib>

using tray_test::TrayForm;

namespace {

// Renders the icon at 16 by 16 pixels so that two icons can be compared picture against picture
// with QImage equality, since QIcon itself offers no equality.
QImage pictureOf(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }

// Snapshot of the popup entries whose state depends on the presence: the switch entry's caption
// plus the enabled flag of five entries. About and Shut Down are not part of it.
struct MenuState {
    QString switchCaption;
    bool switchAv, addOut, addWeb, preferences, faq;
};

// Reads the actions in the same field order as MenuState, so the brace-initialised expectations in
// the tests line up field for field.
MenuState menuState(const frmEmail& f) {
    return {f.mnuSwitchAv->text(),      f.mnuSwitchAv->isEnabled(),    f.mnuAddOut->isEnabled(),
            f.mnuAddWeb->isEnabled(),   f.mnuPreferences->isEnabled(), f.mnuFAQ->isEnabled()};
}

// Flattens a snapshot into one string so that a failing comparison prints every field at once
// instead of only reporting that two structs differ.
std::string describe(const MenuState& m) {
    return QStringLiteral("%1 switch=%2 out=%3 web=%4 prefs=%5 faq=%6")
        .arg(m.switchCaption)
        .arg(m.switchAv)
        .arg(m.addOut)
        .arg(m.addWeb)
        .arg(m.preferences)
        .arg(m.faq)
        .toStdString();
}

}  // namespace

// Checks the state right after form() loads the form, before any presence call.
TEST_F(TrayForm, LoadingShowsTheConnectingIconBuildsTheMenuAndStartsTheInstallLog) {
    frmEmail& f = form();
    EXPECT_EQ(f.IconState(), frmEmail::kConnecting);
    EXPECT_EQ(f.TrayTip(), QStringLiteral("Connecting..."));
    EXPECT_TRUE(f.InTray());
    // The connecting state shows built-in resource 103.
    EXPECT_EQ(pictureOf(f.TrayIcon()->icon()), pictureOf(IconResource(103)));
    EXPECT_TRUE(dialogs.requests().isEmpty()) << "nothing is shown at load";

    QStringList captions;
    // Separators are recorded as "-", so the expected list also pins the single separator between
    // About and Shut Down.
    for (QAction* a : f.mnuPopUp()->actions()) captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(captions, QStringList({QStringLiteral("Switch to Available to Chat"),
                                     QStringLiteral("Add to Outlook/Outlook Express"),
                                     QStringLiteral("Add to Website / Webmail"), QStringLiteral("Preferences"),
                                     QStringLiteral("Frequently Asked Questions"), QStringLiteral("About"),
                                     QStringLiteral("-"), QStringLiteral("Shut Down")}));
    EXPECT_EQ(f.mnuPopUp()->title(), QStringLiteral("PopUpMenu"));
    EXPECT_TRUE(f.mnuFAQ->isVisible());

    // The load log lives in the fixture's program folder, unlike the Outlook install log checked
    // further down.
    const QByteArray log = installLog(folder + QStringLiteral("/EmailLog.txt"));
    EXPECT_TRUE(log.startsWith(QByteArray("\r\n" + QByteArray(34, '*') + "\r\nLog started: "))) << log.constData();
    EXPECT_TRUE(log.endsWith("\r\n"));
    // Three CRLFs are expected: one before the stars, one after them, and one ending the start
    // line. Loading therefore writes the header and nothing more.
    EXPECT_EQ(log.count("\r\n"), 3);
}

TEST_F(TrayForm, WithoutALanguageFileTheLoadStopsBeforeTheLogAndTheCommandsShowEmptyTexts) {
    // Clearing the cached texts and deleting the language file before form() makes the load run
    // with no texts at all.
    NewResLoad::ResetResTexts();
    QFile::remove(NewResLoad::LanguageFile());
    frmEmail& f = form();
    EXPECT_EQ(f.TrayTip(), QStringLiteral("Connecting..."));
    EXPECT_TRUE(f.InTray());
    // The load returns before the log is started, so the file is never written.
    EXPECT_TRUE(installLog(folder + QStringLiteral("/EmailLog.txt")).isEmpty());
    f.mnuAbout->trigger();
    ASSERT_EQ(dialogs.requests().size(), 1);
    // About still opens, and its text is the two empty paragraphs joined by the blank CRLF line
    // that SwitchPreferencesFaqAndAboutCommands shows with real paragraphs.
    EXPECT_EQ(dialogs.requests()[0].text, QStringLiteral("\r\n\r\n"));
    UrlRecorder urls;
    f.mnuFAQ->trigger();
    // With an empty FAQ address the command opens no URL.
    EXPECT_TRUE(urls.opened.isEmpty());
}

TEST_F(TrayForm, WithoutAnFaqAddressTheMenuHasNoFaqEntry) {
    // The argument false writes the language file without the FAQ address, and the entry is then
    // hidden rather than disabled.
    writeLanguageFile(false);
    EXPECT_FALSE(form().mnuFAQ->isVisible());
}

TEST_F(TrayForm, IconStatesAndIconFilesOfTheProgramFolder) {
    // Writes a solid blue 101.ico into the program folder. Only state 1 is then expected to show a
    // file from the folder instead of the built-in resource.
    QImage blue(16, 16, QImage::Format_ARGB32);
    blue.fill(QColor(0, 0, 255));
    ASSERT_TRUE(blue.save(folder + QStringLiteral("/101.ico"), "ICO"));
    frmEmail& f = form();
    QList<int> signalled;
    // Collects the value carried by every IconChanged signal.
    QObject::connect(&f, &frmEmail::IconChanged, [&](int st) { signalled << st; });
    const struct {
        int st;
        const char* tip;
        int resource;
    } cases[] = {{1, "Available to Chat", 101}, {2, "Not Available to Chat", 102}, {3, "Connecting...", 103},
                 {0, "Connecting...", 103},     {7, "Connecting...", 103}};
    // States 0 and 7 lie outside 1 to 3 and fall back to the connecting tip and icon 103, the same
    // as state 3.
    for (const auto& c : cases) {
        f.ChangeIcon(c.st);
        EXPECT_EQ(f.TrayTip(), QString::fromLatin1(c.tip)) << c.st;
        EXPECT_TRUE(f.InTray());
        const QImage shown = pictureOf(f.TrayIcon()->icon());
        // Only 101.ico was written, so state 1 must show the blue centre pixel. The other states
        // must match their built-in resources.
        if (c.resource == 101) {
            EXPECT_EQ(shown.pixelColor(8, 8), QColor(0, 0, 255));
        } else {
            EXPECT_EQ(shown, pictureOf(IconResource(c.resource))) << c.st;
        }
    }
    // The signal carries the requested value as given, including 0 and 7, not the connecting state
    // the form fell back to.
    EXPECT_EQ(signalled, QList<int>({1, 2, 3, 0, 7}));
}

TEST_F(TrayForm, ALeftClickSwitchesOnlyWhileAvailableOrNotAvailable) {
    frmEmail& f = form();
    const struct {
        int st;  // -1: only the load step has run
        int button;
        int switches;
    } cases[] = {{-1, 1, 0}, {3, 1, 0}, {0, 1, 0}, {1, 1, 1}, {2, 1, 1}, {1, 4, 0}, {2, 2, 0}};
    for (const auto& c : cases) {
        if (c.st >= 0) f.ChangeIcon(c.st);
        // Resetting the counter on each row makes every row count only its own click.
        presence.switches = 0;
        f.TrayIconClick(c.button);
        EXPECT_EQ(presence.switches, c.switches) << c.st << " button " << c.button;
    }
}

TEST_F(TrayForm, TheRightClickBringsEveryMenuStateAndPopsTheMenUpWithoutWaiting) {
    frmEmail& f = form();
    // Presence and connected flag in popup order, then the menu they leave. A popup while
    // not available or away changes only the switch entry; the others keep their state.
    const struct {
        // Presence status the fake reports at the moment of the popup.
        qint16 status;
        bool connected;
        MenuState expected;
    } cases[] = {
        {0, false, {QStringLiteral("Switch to Available to Chat"), false, false, false, false, true}},  // connecting
        {9, true, {QStringLiteral("Switch to Available"), true, false, false, false, true}},   // away, after connecting
        {1, true, {QStringLiteral("Switch to Not Available"), true, true, true, true, true}},  // connected
        {5, true, {QStringLiteral("Switch to Available"), true, true, true, true, true}},      // not available
        {9, true, {QStringLiteral("Switch to Available"), true, true, true, true, true}},      // away
        {1, false, {QStringLiteral("Switch to Available"), false, false, false, false, true}},  // 1 but not connected
        {1, true, {QStringLiteral("Switch to Not Available"), true, true, true, true, true}},
        {0, false, {QStringLiteral("Switch to Not Available"), false, false, false, false, true}},  // connection lost
    };
    // All rows run on one form, so an expected menu can depend on earlier rows. While not
    // connected, the caption from the previous popup is kept and every entry but FAQ is disabled.
    // For example, the row with 1 but not connected keeps the "Switch to Available" left by the
    // away row.
    for (const auto& c : cases) {
        presence.status = c.status;
        presence.connected = c.connected;
        f.TrayMenuClick(frmEmail::kRightButton);
        const MenuState m = menuState(f);
        EXPECT_EQ(describe(m), describe(c.expected)) << c.status << " " << c.connected;
        // The switch entry is never left checked, whatever its caption.
        EXPECT_FALSE(f.mnuSwitchAv->isChecked());
        // The menu is visible as soon as TrayMenuClick returns, so the popup does not block. Each
        // row hides it before the next one.
        EXPECT_TRUE(f.mnuPopUp()->isVisible()) << "popped up, and the call returned";
        // The switch entry is the menu's default action, which QMenu draws in bold.
        EXPECT_EQ(f.mnuPopUp()->defaultAction(), f.mnuSwitchAv);
        f.mnuPopUp()->hide();
    }
    // Other buttons do nothing.
    presence.status = 1;
    presence.connected = true;
    // Left and middle clicks leave the menu hidden. The caption checked below is the one the last
    // right-click row left.
    f.TrayMenuClick(frmEmail::kLeftButton);
    f.TrayMenuClick(frmEmail::kMiddleButton);
    EXPECT_FALSE(f.mnuPopUp()->isVisible());
    EXPECT_EQ(f.mnuSwitchAv->text(), QStringLiteral("Switch to Not Available"));
}

TEST_F(TrayForm, APresenceThatCannotAnswerShowsTheOfflineMenu) {
    frmEmail& f = form();
    // A presence that fails to answer gives the same menu as the connecting row, and the menu
    // still pops up.
    presence.failsToAnswer = true;
    f.TrayMenuClick(frmEmail::kRightButton);
    EXPECT_EQ(describe(menuState(f)),
              describe({QStringLiteral("Switch to Available to Chat"), false, false, false, false, true}));
    EXPECT_TRUE(f.mnuPopUp()->isVisible());
}

TEST_F(TrayForm, SwitchPreferencesFaqAndAboutCommands) {
    frmEmail& f = form();
    // The switch command calls the presence's switch exactly once.
    f.mnuSwitchAv->trigger();
    EXPECT_EQ(presence.switches, 1);

    f.mnuPreferences->trigger();
    // Each window opens through the fixture's dialog queue, and nothing is on screen until
    // presentAll() shows the queued request.
    ASSERT_EQ(dialogs.requests().size(), 1);
    presentAll();
    EXPECT_TRUE(f.PreferencesWindow()->isVisible());
    EXPECT_FALSE(f.PreferencesWindow()->isModal());
    dialogs.clear();

    UrlRecorder urls;
    f.mnuFAQ->trigger();
    // The FAQ address from the language file is opened once, as it stands.
    EXPECT_EQ(urls.opened, QStringList{QStringLiteral("http://faq.example.net/FAQ.asp")});

    f.mnuAbout->trigger();
    ASSERT_EQ(dialogs.requests().size(), 1);
    presentAll();
    frmMensaje* about = f.MessageWindow();
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Sabrel"));
    EXPECT_EQ(about->Label1->text(), QStringLiteral("Sabrel build 1.2.3"));
    EXPECT_TRUE(about->Label1->alignment() & Qt::AlignHCenter);
    // Measures the painted text columns. A left edge more than 20 pixels in and a centre within 3
    // pixels of the label's centre show that the text is actually drawn centred, beyond the
    // alignment flag.
    const tray_test::PaintedColumns label = tray_test::paintedColumns(about, about->Label1);
    EXPECT_GT(label.left, 20) << "the label shows centred";
    EXPECT_LE(std::abs(label.offCentre()), 3);
    EXPECT_EQ(dialogs.requests()[0].text, QStringLiteral("First paragraph.\r\n\r\nSecond paragraph."));
    // About is not the install notice, so closing it does not start an install.
    EXPECT_FALSE(about->IsInstallNotice());
}

TEST_F(TrayForm, AddToWebsiteShowsTheWebsiteCodeAndCopiesIt) {
    frmEmail& f = form();
    f.mnuAddWeb->trigger();
    ASSERT_EQ(dialogs.requests().size(), 1);
    presentAll();
    frmHTMLCode* window = f.HtmlCodeWindow();
    EXPECT_TRUE(window->isVisible());
    // Variant 2 is the website code. Its start pins the code marker and the link with the user
    // name.
    const QString code = f.GenerarHTML(2);
    EXPECT_TRUE(code.startsWith(QStringLiteral("<!--- CODE STARTS HERE --->\r\n\r\n<a target='_blank' href='http://web.example.net/WebPanel/WebChat.asp?NombreUsuario=SabrelAbCdEfGhIjKlMnO&")))
        << code.toStdString();
    EXPECT_EQ(window->Code(), code);
    // Copy puts exactly the shown code on the system clipboard.
    window->Copycmd->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code);
    // The same window is reused for the next opening.
    window->CloseCmd->click();
    f.mnuAddWeb->trigger();
    // After Close and a new trigger the form hands back the same window object, not a new one.
    EXPECT_EQ(f.HtmlCodeWindow(), window);
}

TEST_F(TrayForm, AddToOutlookAsksFirstAndConfirmingRunsTheInstall) {
    frmEmail& f = form();
    f.mnuAddOut->trigger();
    ASSERT_EQ(dialogs.requests().size(), 1);
    presentAll();
    frmMensaje* notice = f.MessageWindow();
    EXPECT_EQ(notice->windowTitle(), QStringLiteral("Attention"));
    // The install notice has an empty label.
    EXPECT_EQ(notice->Label1->text(), QString());
    EXPECT_TRUE(notice->IsInstallNotice());
    // The install log is the relative "EmailLog.txt" of the current folder, and it stays empty
    // until the notice is confirmed.
    EXPECT_TRUE(installLog(QStringLiteral("EmailLog.txt")).isEmpty()) << "nothing installed before OK";
    // Clearing the queue means the one request counted below is the install's result message.
    dialogs.clear();
    // The notice's Close button acts as its OK, and clicking it runs the install.
    notice->CloseCmd->click();
    EXPECT_FALSE(notice->isVisible());
    // The run went through on this empty machine and said so in a new window; its log is the
    // bare "EmailLog.txt" of the current folder.
    ASSERT_EQ(dialogs.requests().size(), 1);
    EXPECT_EQ(dialogs.requests()[0].title, QStringLiteral("Sabrel"));
    EXPECT_EQ(dialogs.requests()[0].text, QStringLiteral("Sabrel could not detect any account on Outlook or Outlook Express"));
    const QByteArray log = installLog(QStringLiteral("EmailLog.txt"));
    // The install log opens with its own header, not the load log's line of stars, and it ends
    // with a finish line.
    EXPECT_TRUE(log.startsWith("Signature installation started\r\n")) << log.constData();
    EXPECT_TRUE(log.contains("Log finished: ")) << log.constData();
}

TEST_F(TrayForm, ShutDownDisconnectsAndUnloadsAndTheNextIconChangeLoadsAnew) {
    frmEmail& f = form();
    f.ChangeIcon(frmEmail::kAvailable);
    // QPointer makes the later deletion of the tray icon observable.
    QPointer<QSystemTrayIcon> icon = f.TrayIcon();
    f.mnuShutDown->trigger();
    EXPECT_EQ(presence.disconnects, 1);
    EXPECT_FALSE(frmEmail::loaded());
    ASSERT_TRUE(icon);
    EXPECT_FALSE(icon->isVisible()) << "the icon leaves the tray at once";
    // The icon is hidden at once but deleted only through deleteLater. Flushing DeferredDelete
    // events destroys it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(icon.isNull());
    // After unloading, form() loads a new form, which starts again in the connecting state.
    frmEmail& again = form();
    EXPECT_EQ(again.IconState(), frmEmail::kConnecting);
    EXPECT_EQ(again.TrayTip(), QStringLiteral("Connecting..."));
    again.ChangeIcon(frmEmail::kNotAvailable);
    EXPECT_EQ(again.TrayTip(), QStringLiteral("Not Available to Chat"));
    // Both loads append to the same log file, giving two start headers.
    EXPECT_EQ(installLog(folder + QStringLiteral("/EmailLog.txt")).count("Log started: "), 2);
}

TEST_F(TrayForm, TheSettingsWindowItsLinkTextAndItsButtons) {
    frmEmail& f = form();
    // The settings window exists from the load on but stays hidden until ShowSettings.
    SettingsWindow* settings = f.Settings();
    EXPECT_FALSE(settings->isVisible());
    f.ShowSettings();
    ASSERT_EQ(dialogs.requests().size(), 1);
    presentAll();
    EXPECT_TRUE(settings->isVisible());
    EXPECT_FALSE(settings->isModal());
    EXPECT_EQ(settings->windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(settings->lblPreText->text(), QStringLiteral("Text before status image:"));
    EXPECT_EQ(settings->lblLink->text(), QStringLiteral("Link to Brax"));
    EXPECT_EQ(settings->lblPosText->text(), QStringLiteral("Text after status image:"));
    EXPECT_TRUE(settings->lblLink->font().bold());
    // The preview frame's title is kept exactly as the form sets it, leading spaces included.
    EXPECT_EQ(settings->frmPreview->title(), QStringLiteral("         Vista Previa "));
    EXPECT_EQ(settings->CreateSigCmd->text(), QStringLiteral("Create Signature"));
    EXPECT_EQ(settings->CloseCmd->text(), QStringLiteral("Close"));

    // The link box's text becomes the signature's link text; the other two boxes do not enter.
    EXPECT_TRUE(f.GenerarHTML(0).contains(QStringLiteral("' border='0'></a>")));
    settings->txtLink->setPlainText(QStringLiteral("Chat with me"));
    settings->txtBeforeImage->setPlainText(QStringLiteral("before"));
    settings->txtAfterImage->setPlainText(QStringLiteral("after"));
    const QString page = f.GenerarHTML(0);
    EXPECT_TRUE(page.contains(QStringLiteral("' border='0'>Chat with me</a>"))) << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("before")) || page.contains(QStringLiteral("after")));
    // Variants 0 and 1 produce the same code.
    EXPECT_EQ(f.GenerarHTML(1), page);

    // "Create Signature": the install steps into the form's own log, no message.
    dialogs.clear();
    // Create Signature writes its steps into the folder's EmailLog.txt after the load header, and
    // unlike the Outlook command it shows no result message.
    settings->CreateSigCmd->click();
    EXPECT_TRUE(dialogs.requests().isEmpty());
    const QByteArray log = installLog(folder + QStringLiteral("/EmailLog.txt"));
    EXPECT_TRUE(log.contains("Log started: ") && log.contains("Signature installation started\r\n") &&
                log.contains("Log finished: "))
        << log.constData();

    // "Close" unloads the form.
    settings->CloseCmd->click();
    // Close on the settings window unloads the whole form.
    EXPECT_FALSE(frmEmail::loaded());
}

TEST_F(TrayForm, SetCaptionNamesTheSettingsWindowAndAMinimisedOneComesBack) {
    frmEmail& f = form();
    // A caption set before ShowSettings becomes the settings window's title.
    f.SetCaption(QStringLiteral("Email Signature"));
    f.ShowSettings();
    presentAll();
    EXPECT_EQ(f.Settings()->windowTitle(), QStringLiteral("Email Signature"));
    // Minimising and then calling ShowSettings again restores the window instead of leaving it
    // minimised.
    f.Settings()->showMinimized();
    dialogs.clear();
    f.ShowSettings();
    presentAll();
    EXPECT_FALSE(f.Settings()->isMinimized());
}

TEST_F(TrayForm, WithoutAPresenceObjectTheClicksAndCommandsChangeNothing) {
    // No presence object is set here. The form is taken from instance() directly, and every call
    // below must run without one.
    ASSERT_EQ(Principal::Presence, nullptr);
    frmEmail& f = frmEmail::instance();  // the program's own forwarders, as in the plug-in
    f.ChangeIcon(frmEmail::kAvailable);
    f.TrayIconClick(frmEmail::kLeftButton);
    f.mnuSwitchAv->trigger();
    f.TrayMenuClick(frmEmail::kRightButton);
    // The popup still opens, with the switch entry disabled.
    EXPECT_FALSE(f.mnuSwitchAv->isEnabled());
    f.mnuPopUp()->hide();
    f.mnuShutDown->trigger();
    EXPECT_FALSE(frmEmail::loaded());
}

TEST_F(TrayForm, ShutDownEndsTheStandAloneProgramOnceNoOtherWindowIsOpen) {
    // Closes the windows left by earlier tests, so that only this test's windows can keep the
    // program running.
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();  // what earlier tests left open
    // Makes shutdown end the event loop. The setting is switched off again at the end so later
    // tests keep running.
    frmEmail::setEndProgramOnShutDown(true);
    const int failed = 1;
    const auto runProgram = [&] {
        // A guard timer: if the program never ends, exec returns 1 after the limit, so a hang
        // shows up as a failed check instead of blocking the run.
        QTimer::singleShot(testing_support::kFailureLimitRealMs, qApp, [&] { QCoreApplication::exit(failed); });
        return QApplication::exec();
    };

    // No other window: the program ends.
    form();
    // A zero timer runs the shutdown inside exec, where ending the program can take effect.
    QTimer::singleShot(0, qApp, [] { frmEmail::instance().mnuShutDown->trigger(); });
    // A result of 0 means the program ended by itself before the guard fired.
    EXPECT_EQ(runProgram(), 0);
    EXPECT_FALSE(frmEmail::loaded());

    // A server message still open: the program ends when it is closed, not before.
    dialogs.clear();
    form();
    // A QPointer is used because closing the message may delete it.
    QPointer<frmMensaje> message = frmMensaje::ShowNew(QStringLiteral("Message from System Administrator"),
                                                       QString(), QStringLiteral("hello"));
    presentAll();
    bool openAtShutDown = false;
    // The nested zero timer runs after the shutdown. It records whether the message was still
    // visible and then closes it, and closing it should end the program.
    QTimer::singleShot(0, qApp, [&] {
        frmEmail::instance().mnuShutDown->trigger();
        QTimer::singleShot(0, qApp, [&] {
            openAtShutDown = message && message->isVisible();
            if (message) message->CloseCmd->click();
        });
    });
    EXPECT_EQ(runProgram(), 0);
    EXPECT_TRUE(openAtShutDown) << "the program went on while the message was open";
    frmEmail::setEndProgramOnShutDown(false);
}

// The plug-in class takes the host's language number as the base of every text number:
// with language 2 the name is looked up as 2001, which finds text 1 of the file.
TEST_F(TrayForm, ThePluginClassLooksTextsUpInTheHostsLanguageBlock) {
    tray_test::MenuHostApp host;
    TPI plugin;
    Plugwell::TApp* app = &host;
    // Runs Init once for each of the languages 2, 0 and 7 on the same plug-in object.
    for (const qint32 language : {2, 0, 7}) {
        host.language = language;
        ASSERT_TRUE(plugin.Init(app));
        // The base is the language times 1000, for example 7 gives 7000.
        EXPECT_EQ(Principal::LangBase, language * 1000);
        // The same name is expected for the bases 2000, 0 and 7000.
        EXPECT_EQ(plugin.Name(), QStringLiteral("Email Signature")) << language;
    }
    Plugwell::TApp* none = nullptr;
    // Init without a host still succeeds and resets the base to 0 after the 7000 left by the loop.
    ASSERT_TRUE(plugin.Init(none));
    EXPECT_EQ(Principal::LangBase, 0);
}
