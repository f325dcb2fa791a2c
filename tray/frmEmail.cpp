/*
 * Runs the tray program's main form as one instance, owned by a function-local unique_ptr:
 * instance() creates it, and Unload or UnloadLater destroys it. The constructor maps tray icon
 * activations to the click handlers, builds the popup menu, and then runs Form_Load. Form_Load
 * creates the child windows and the shared signature logger and registry access, shows the
 * connecting icon and writes a log header. Presence reads and switches go through the PresenceLink
 * functions, and the switch and disconnect calls are wrapped so that a thrown failure is
 * swallowed. ChangeIcon stores the state, redraws the icon and emits IconChanged, while Shut Down
 * disconnects, unloads and may end the stand-alone program.
 */
#include "frmEmail.h"

#include "InstallRun.h"
#include "OpenURL.h"
#include "Principal.h"
#include "SettingsWindow.h"
#include "ShowWindow.h"
#include "TPI.h"
#include "TrayIcons.h"
#include "frmHTMLCode.h"
#include "frmMensaje.h"
#include "frmPreferences.h"

#include "filetransfer/Notifier.h"
#include "tray/Cons.h"
#include "tray/Loger.h"
#include "tray/NewResLoad.h"
#include "tray/RegistryAccess.h"
#include "tray/signature/SignatureHtml.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// Length of the asterisk line in the log header written by Form_Load.
constexpr int kAsterisks = 34;
// Joined to the program folder to form run.LogFile.
constexpr char kLogFileName[] = "EmailLog.txt";
// Language texts of the About box: caption, name, first and second paragraph.
constexpr int kAboutCaptionText = 48;
constexpr int kAboutNameText = 46;
constexpr int kAboutFirstText = 49;
constexpr int kAboutSecondText = 50;
// Language text passed as the image suffix into the values of GenerarHTML.
constexpr int kImageSuffixText = 53;

// A function-local static is built on first call rather than at static initialisation; a null
// pointer means the form is not loaded.
std::unique_ptr<frmEmail>& form() {
    static std::unique_ptr<frmEmail> instance;
    return instance;
}

// Read by mnuShutDown_Click; stays false unless setEndProgramOnShutDown(true) is called.
bool& endProgramOnShutDown() {
    static bool end = false;
    return end;
}

// State 1 gives 101, state 2 gives 102, and any other state (3, 0, 7) gives 103, matching the
// fallback of TipOf.
int resourceOf(int st) {
    switch (st) {
    case frmEmail::kAvailable: return 101;
    case frmEmail::kNotAvailable: return 102;
    default: return 103;
    }
}

// Short form for the menu handlers; it yields an empty string instead of throwing.
QString text(int number) { return frmEmail::Text(number); }

// The default link binds the four Principal functions; setPresence can replace it afterwards.
frmEmail::PresenceLink programPresence() {
    return {Principal::getEstado, Principal::IsConnected, Principal::CambioE, Principal::Disconnect};
}

// The presence's switch and disconnect from a handler of the form: a failure (no presence
// object, as in the plug-in) changes nothing and goes no further.
void quietly(const std::function<void()>& call) {
    // An empty function is skipped, and any exception is swallowed so the handler returns
    // normally.
    try {
        if (call) call();
    } catch (...) {
    }
}

// Ends the stand-alone program once none of its windows is open any more.
void endProgramWhenNoWindows() {
    // Only visible top-level widgets count, so windows already hidden by hideAll do not keep the
    // program alive.
    const auto anyOpen = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) return true;
        return false;
    };
    if (!anyOpen()) {
        // The quit is queued through a zero-delay timer so that it runs after the current menu
        // handler has returned to the event loop.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
        return;
    }
    // Otherwise waits for the last window to close, and quits only if no new form has been loaded
    // meanwhile.
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, [] {
        if (!frmEmail::loaded()) QCoreApplication::quit();
    });
}

}  // namespace

frmEmail& frmEmail::instance() {
    // After an unload the next call builds a fresh form, which runs Form_Load again.
    if (!form()) form().reset(new frmEmail);
    return *form();
}

bool frmEmail::loaded() { return form() != nullptr; }

// Destroys the form now; the destructor hides the icon and the windows.
void frmEmail::Unload() { form().reset(); }

// Ownership is released first, so loaded() turns false at once and a later instance() builds a new
// form. The object itself survives until the event loop deletes it, so the calling handler can
// still return through it.
void frmEmail::UnloadLater() {
    if (!form()) return;
    frmEmail* leaving = form().release();
    leaving->hideAll();
    leaving->deleteLater();
}

void frmEmail::setEndProgramOnShutDown(bool end) { endProgramOnShutDown() = end; }

// The tray object must exist before Form_Load, which sets its icon and tool tip.
frmEmail::frmEmail() : m_presence(programPresence()) {
    m_tray = std::make_unique<QSystemTrayIcon>();
    // Trigger and DoubleClick both map to the left button, Context to the right and MiddleClick to
    // the middle; other reasons are ignored.
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        // A quick second click comes as a double click: it is a click of its own all the same.
        case QSystemTrayIcon::Trigger:
        case QSystemTrayIcon::DoubleClick: TrayIconClick(kLeftButton); break;
        case QSystemTrayIcon::Context: TrayMenuClick(kRightButton); break;
        case QSystemTrayIcon::MiddleClick: TrayIconClick(kMiddleButton); break;
        default: break;
        }
    });
    buildMenu();
    Form_Load();
}

// Hides the icon and windows before the unique_ptr members owning them are destroyed.
frmEmail::~frmEmail() { hideAll(); }

void frmEmail::hideAll() {
    if (m_tray) m_tray->hide();
    if (m_menu) m_menu->hide();
    // Null entries are skipped: a Form_Load that stopped early leaves later windows uncreated.
    for (QWidget* w : {static_cast<QWidget*>(m_message.get()), static_cast<QWidget*>(m_preferences.get()),
                       static_cast<QWidget*>(m_htmlCode.get()), static_cast<QWidget*>(m_settings.get())})
        if (w) w->hide();
}

void frmEmail::buildMenu() {
    m_menu = std::make_unique<QMenu>(QStringLiteral("PopUpMenu"));
    // Adds an action whose triggered signal calls the given member handler, and returns it for the
    // public member.
    const auto item = [this](const QString& caption, void (frmEmail::*command)()) {
        QAction* action = m_menu->addAction(caption);
        connect(action, &QAction::triggered, this, command);
        return action;
    };
    mnuSwitchAv = item(QStringLiteral("Switch to Available to Chat"), &frmEmail::mnuSwitchAv_Click);
    mnuAddOut = item(QStringLiteral("Add to Outlook/Outlook Express"), &frmEmail::mnuAddOut_Click);
    mnuAddWeb = item(QStringLiteral("Add to Website / Webmail"), &frmEmail::mnuAddWeb_Click);
    mnuPreferences = item(QStringLiteral("Preferences"), &frmEmail::mnuPreferences_Click);
    mnuFAQ = item(QStringLiteral("Frequently Asked Questions"), &frmEmail::mnuFAQ_Click);
    mnuAbout = item(QStringLiteral("About"), &frmEmail::mnuAbout_Click);
    // The separator sets Shut Down apart from the other commands.
    mnuRaya = m_menu->addSeparator();
    mnuShutDown = item(QStringLiteral("Shut Down"), &frmEmail::mnuShutDown_Click);
}

void frmEmail::Form_Load() {
    // A failing step ends the load quietly: the steps after it are skipped.
    try {
        m_notifier = PluginNotifier();
        // Through this connection, the notifier's Terminate unloads the form later; QPointer turns
        // null if the notifier is destroyed.
        if (m_notifier) connect(m_notifier.data(), &xferhub::Notifier::Terminate, this, [] { UnloadLater(); });

        // Replaces any earlier logger and registry access in the shared run state, which the
        // signature install reuses.
        SignatureRunState& run = SignatureState();
        run.Log = std::make_unique<Loger>();
        run.Reg = std::make_unique<RegistryAccess>();
        m_message = std::make_unique<frmMensaje>();
        m_preferences = std::make_unique<frmPreferences>();
        m_htmlCode = std::make_unique<frmHTMLCode>();
        m_settings = std::make_unique<SettingsWindow>();
        // The Settings window's two buttons are handled by this form, not by the window.
        connect(m_settings->CreateSigCmd, &QPushButton::clicked, this, &frmEmail::CreateSigCmd_Click);
        connect(m_settings->CloseCmd, &QPushButton::clicked, this, &frmEmail::CloseCmd_Click);

        m_settings->setWindowIcon(IconResource(101));

        // The connecting icon is shown until the first ChangeIcon replaces it.
        m_tray->setIcon(IconFromFolder(Cons::AppPath(), resourceOf(kConnecting)));
        m_tray->setToolTip(TipOf(kConnecting));
        m_tray->show();

        // A language file that cannot be read ends the load here.
        mnuFAQ->setVisible(!NewResLoad::ResText(Principal::LangBase + kFaqText).isEmpty());

        // Gives "<program folder>/EmailLog.txt".
        run.LogFile = Cons::AppPath() + QLatin1Char('/') + QLatin1String(kLogFileName);
        const QDateTime now = QDateTime::currentDateTime();
        // Writes CRLF, 34 asterisks, CRLF, then "Log started: " with the locale's short date, a
        // space and a 24-hour HH:mm:ss time.
        run.Log->WriteLog(run.LogFile, QStringLiteral("\r\n") + QString(kAsterisks, QLatin1Char('*')) +
                                           QStringLiteral("\r\nLog started: ") +
                                           QLocale().toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                                           now.time().toString(QStringLiteral("HH:mm:ss")));
    } catch (...) {
    }
}

// Unlike the direct ResText call in Form_Load, a read failure here becomes an empty string.
QString frmEmail::Text(int number) {
    try {
        return NewResLoad::ResText(Principal::LangBase + number);
    } catch (...) {
        return {};
    }
}

// Any state other than 1 or 2 reads "Connecting...".
QString frmEmail::TipOf(int st) {
    switch (st) {
    case kAvailable: return QStringLiteral("Available to Chat");
    case kNotAvailable: return QStringLiteral("Not Available to Chat");
    default: return QStringLiteral("Connecting...");
    }
}

// Stores the number as given, even outside 1 to 3, so TrayIconClick then treats it as connecting.
// show() brings the icon back if it was hidden.
void frmEmail::ChangeIcon(int st) {
    m_state = st;
    m_tray->setToolTip(TipOf(st));
    m_tray->setIcon(IconFromFolder(Cons::AppPath(), resourceOf(st)));
    m_tray->show();
    emit IconChanged(st, TipOf(st));
}

QString frmEmail::TrayTip() const { return m_tray->toolTip(); }

bool frmEmail::InTray() const { return m_tray->isVisible(); }

// The middle button and any other button do nothing.
void frmEmail::TrayIconClick(int Button) {
    if (Button != kLeftButton) return;
    if (m_state != kAvailable && m_state != kNotAvailable) return;  // connecting: nothing to switch
    quietly(m_presence.CambioE);
}

void frmEmail::TrayMenuClick(int Button) {
    if (Button != kRightButton) return;
    // These defaults apply when a presence call throws, which leads to the disabling branch.
    qint16 presence = 0;
    bool connected = false;
    try {
        presence = m_presence.getEstado();
        connected = m_presence.IsConnected();
    } catch (...) {
        // No session to ask (before the first attempt): shown as offline.
    }
    // Presence 1 with a connection enables four entries and offers "Switch to Not Available".
    // Presence 9 or 5 enables only the switch entry and leaves the others as the last popup set
    // them. Anything else, such as 1 without a connection, disables all four while FAQ stays
    // enabled.
    if (presence == 1 && connected) {
        for (QAction* a : {mnuSwitchAv, mnuAddOut, mnuAddWeb, mnuPreferences}) a->setEnabled(true);
        mnuSwitchAv->setText(QStringLiteral("Switch to Not Available"));
        mnuSwitchAv->setChecked(false);
    } else if (presence == 9 || presence == 5) {
        mnuSwitchAv->setEnabled(true);
        mnuSwitchAv->setText(QStringLiteral("Switch to Available"));
        mnuSwitchAv->setChecked(false);
    } else {
        for (QAction* a : {mnuSwitchAv, mnuAddOut, mnuAddWeb, mnuPreferences}) a->setEnabled(false);
        mnuFAQ->setEnabled(true);
    }
    // popup returns without waiting for a choice, unlike exec.
    m_menu->setDefaultAction(mnuSwitchAv);
    m_menu->popup(QCursor::pos());
}

void frmEmail::mnuSwitchAv_Click() { quietly(m_presence.CambioE); }

void frmEmail::mnuAddOut_Click() {
    // This exact text marks the message window as the install notice, so its "OK" runs the
    // signature install.
    m_message->OpenWith(QStringLiteral("Attention"), QString(), QString::fromLatin1(frmMensaje::kInstallNotice));
}

void frmEmail::mnuAddWeb_Click() { m_htmlCode->OpenWith(GenerarHTML(Sabrel::kWebsiteCode)); }

void frmEmail::mnuPreferences_Click() { m_preferences->Open(); }

void frmEmail::mnuFAQ_Click() { OpenURL(text(kFaqText)); }

// The centred alignment stays on the shared message window. The name line reads "<name> build
// <BuildText>", and the two paragraphs are separated by one blank line.
void frmEmail::mnuAbout_Click() {
    m_message->Label1->setAlignment(Qt::AlignHCenter);
    m_message->OpenWith(text(kAboutCaptionText), text(kAboutNameText) + QStringLiteral(" build ") + Principal::BuildText,
                        text(kAboutFirstText) + QStringLiteral("\r\n\r\n") + text(kAboutSecondText));
}

// Disconnects while the form still holds the presence link; the program ends only when running
// stand-alone.
void frmEmail::mnuShutDown_Click() {
    quietly(m_presence.Disconnect);
    UnloadLater();
    if (endProgramOnShutDown()) endProgramWhenNoWindows();
}

void frmEmail::ShowSettings() {
    // Restores a minimised window first so that ShowWindow brings it up at its normal size.
    if (m_settings->isMinimized()) m_settings->showNormal();
    ShowWindow(m_settings.get(), m_settings->windowTitle());
}

void frmEmail::SetCaption(const QString& caption) { m_settings->setWindowTitle(caption); }

void frmEmail::CreateSigCmd_Click() { RunSignatureButtonInstall(); }

// Closing Settings unloads the whole form, the tray icon included.
void frmEmail::CloseCmd_Click() { UnloadLater(); }

QString frmEmail::GenerarHTML(int i) const {
    Sabrel::SignatureValues values;
    values.webHost = Principal::WebHost;
    values.userName = Principal::UserName;
    values.networkNumber = Principal::NetworkNumber;
    // The link text comes from the Settings window, or is empty when that window does not exist.
    values.linkText = m_settings ? m_settings->txtLink->toPlainText() : QString();
    values.imageSuffix = text(kImageSuffixText);
    return Sabrel::GenerarHTML(i, values);
}
