// The tray form on a real display, for the tests under Xvfb: the form with a scripted presence
// (connecting until told "connect"; the switch toggles between available and not available as
// the presence part does). It reports on standard output what a test cannot see from outside
// and takes commands on standard input:
//   connect            the presence logs on: status 1, icon 1
//   screenshot PATH    saves the whole screen as PNG
//   quit
// Lines written: "ready <tray available 0|1>", "double-click-ms <interval>", "icon <state>", "menu <switch caption>;<enabled
// entries>", "menu-closed", "window <title> <window id> <x> <y>" (a point on the window's main button, in the
// window), "code <website code, percent-encoded>", "screenshot <path>".
#include "platform/Registry.h"
#include "tray/Principal.h"
#include "tray/SettingsWindow.h"
#include "tray/frmEmail.h"
#include "tray/frmHTMLCode.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTextStream>
#include <QUrl>

#include <unistd.h>

namespace {

void say(const QString& line) {
    QTextStream out(stdout);
    out << line << Qt::endl;
}

struct ScriptedPresence {
    qint16 status = 0;
    bool connected = false;
};

// Reports a window when it is shown.
class ShowWatcher : public QObject {
public:
    ShowWatcher(QWidget* window, QPushButton* button) : m_window(window), m_button(button) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Show) {
            const QPoint at = m_button->geometry().center();
            say(QStringLiteral("window %1 %2 %3 %4")
                    .arg(m_window->windowTitle().replace(QLatin1Char(' '), QLatin1Char('_')))
                    .arg(m_window->winId())
                    .arg(at.x())
                    .arg(at.y()));
        }
        return false;
    }

private:
    QWidget* m_window;
    QPushButton* m_button;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    platform::Registry::instance().setInMemory(true);
    Principal::UserName = QStringLiteral("SabrelDriverUser1");
    Principal::WebHost = QStringLiteral("web.example.net");
    Principal::NetworkNumber = 80045;

    ScriptedPresence presence;
    frmEmail& form = frmEmail::instance();
    form.setPresence({[&] { return presence.status; }, [&] { return presence.connected; },
                      [&] {
                          if (presence.status == 5) {
                              presence.status = 1;
                              frmEmail::instance().ChangeIcon(frmEmail::kAvailable);
                          } else if (presence.status == 1) {
                              presence.status = 5;
                              frmEmail::instance().ChangeIcon(frmEmail::kNotAvailable);
                          }
                      },
                      [&] { presence = {}; }});
    QObject::connect(&form, &frmEmail::IconChanged, &app, [](int st) { say(QStringLiteral("icon ") + QString::number(st)); });
    QObject::connect(form.mnuPopUp(), &QMenu::aboutToShow, &app, [&form] {
        QStringList enabled;
        for (QAction* a : form.mnuPopUp()->actions())
            if (a->isEnabled() && a->isVisible() && !a->isSeparator()) enabled << a->text();
        say(QStringLiteral("menu ") + form.mnuSwitchAv->text() + QLatin1Char(';') + enabled.join(QLatin1Char('|')));
    });
    QObject::connect(form.mnuPopUp(), &QMenu::aboutToHide, &app, [] { say(QStringLiteral("menu-closed")); });
    ShowWatcher codeWindow(form.HtmlCodeWindow(), form.HtmlCodeWindow()->Copycmd);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        for (const QString& command : QString::fromUtf8(buffer, int(n)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (command == QLatin1String("connect")) {
                presence.status = 1;
                presence.connected = true;
                frmEmail::instance().ChangeIcon(frmEmail::kAvailable);
            } else if (command.startsWith(QLatin1String("screenshot "))) {
                const QString path = command.mid(11);
                QGuiApplication::primaryScreen()->grabWindow(0).save(path, "PNG");
                say(QStringLiteral("screenshot ") + path);
            } else if (command == QLatin1String("quit")) {
                QCoreApplication::quit();
            }
        }
    });

    say(QStringLiteral("ready ") + QString::number(QSystemTrayIcon::isSystemTrayAvailable() ? 1 : 0));
    say(QStringLiteral("double-click-ms ") + QString::number(QGuiApplication::styleHints()->mouseDoubleClickInterval()));
    say(QStringLiteral("code ") + QString::fromLatin1(QUrl::toPercentEncoding(form.GenerarHTML(2))));
    const int rc = QApplication::exec();
    frmEmail::Unload();
    return rc;
}
