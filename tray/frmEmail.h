#pragma once
// The tray program's main form: it owns the notification-area icon, the icon's popup menu
// with every command of the program, and one each of the message, preferences and website
// code windows. Its own window, "Settings", is shown only through the plug-in entry. One
// program-wide instance, loaded on its first use (normally the presence part's first icon
// change) and loaded anew on any use after it was unloaded.
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;
class SettingsWindow;
class frmHTMLCode;
class frmMensaje;
class frmPreferences;

namespace xferhub {
class Notifier;
}

class frmEmail : public QObject {
    Q_OBJECT

public:
    // Icon states; any other number shows the connecting state.
    static constexpr int kAvailable = 1;
    static constexpr int kNotAvailable = 2;
    static constexpr int kConnecting = 3;

    // Mouse buttons of the icon's clicks.
    static constexpr int kLeftButton = 1;
    static constexpr int kRightButton = 2;
    static constexpr int kMiddleButton = 4;

    static constexpr int kFaqText = 47;  // language text: the FAQ address; no FAQ entry when empty

    // What the form reads and switches of the presence part: Principal's forwarders unless a
    // test sets its own.
    struct PresenceLink {
        std::function<qint16()> getEstado;
        std::function<bool()> IsConnected;
        std::function<void()> CambioE;
        std::function<void()> Disconnect;
    };

    // The loaded form, loading it when needed.
    static frmEmail& instance();
    static bool loaded();
    // Unloads the form at once (its icon leaves the tray, its windows close).
    static void Unload();
    // The same from inside one of the form's own handlers: the icon and windows go at once,
    // the object after the handler has returned.
    static void UnloadLater();

    // Set by the stand-alone program: "Shut Down" then ends it once no other window is open.
    static void setEndProgramOnShutDown(bool end);

    ~frmEmail() override;

    // Shows an icon state: its tool tip, and its icon from "<101|102|103>.ico" of the program
    // folder or, without the file, the built-in one.
    void ChangeIcon(int st);

    int IconState() const { return m_state; }
    QString TrayTip() const;
    bool InTray() const;
    static QString TipOf(int st);

    // Language text LangBase + number; the empty text when the language file cannot be read,
    // so a handler never fails on it.
    static QString Text(int number);

    void setPresence(PresenceLink link) { m_presence = std::move(link); }

    // The icon's clicks: the left button switches availability unless the connecting icon is
    // shown; the right button brings the menu up to date and pops it up without waiting.
    void TrayIconClick(int Button);
    void TrayMenuClick(int Button);

    void mnuSwitchAv_Click();
    void mnuAddOut_Click();
    void mnuAddWeb_Click();
    void mnuPreferences_Click();
    void mnuFAQ_Click();
    void mnuAbout_Click();
    void mnuShutDown_Click();

    // The "Settings" window and its buttons.
    void ShowSettings();
    void SetCaption(const QString& caption);
    void CreateSigCmd_Click();
    void CloseCmd_Click();

    // The signature page (kind 0 or 1) or the website code (kind 2) of the program's account.
    QString GenerarHTML(int i) const;

    QSystemTrayIcon* TrayIcon() const { return m_tray.get(); }
    QMenu* mnuPopUp() const { return m_menu.get(); }
    QAction* mnuSwitchAv;
    QAction* mnuAddOut;
    QAction* mnuAddWeb;
    QAction* mnuPreferences;
    QAction* mnuFAQ;
    QAction* mnuAbout;
    QAction* mnuRaya;
    QAction* mnuShutDown;

    frmMensaje* MessageWindow() const { return m_message.get(); }
    frmPreferences* PreferencesWindow() const { return m_preferences.get(); }
    frmHTMLCode* HtmlCodeWindow() const { return m_htmlCode.get(); }
    SettingsWindow* Settings() const { return m_settings.get(); }

signals:
    // After every ChangeIcon: the state number as given and its tool tip.
    void IconChanged(int st, const QString& tip);

private:
    frmEmail();
    void Form_Load();
    void buildMenu();
    void hideAll();

    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<frmMensaje> m_message;
    std::unique_ptr<frmPreferences> m_preferences;
    std::unique_ptr<frmHTMLCode> m_htmlCode;
    std::unique_ptr<SettingsWindow> m_settings;
    QPointer<xferhub::Notifier> m_notifier;
    PresenceLink m_presence;
    int m_state = kConnecting;
};
