// Sabrel: keeps its user present on the private network from the notification area.
// Progress (the tray icon's states, a newly stored account) goes to standard output;
// SIGINT and SIGTERM end the program cleanly.
#include "Principal.h"
#include "SDKInter.h"
#include "SingleInstance.h"
#include "frmEmail.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};
bool g_ending = false;  // a signal asked the program to end

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

// Takes the signal's byte (an unread one would wake the notifier again at once), then
// ends the program. A box open now runs a loop of its own, which quitting the main loop
// does not end, nor does anything before the main loop runs: it is closed, so the code
// that opened it goes on and returns.
void endOnSignal() {
    char bytes[16];
    [[maybe_unused]] const ssize_t taken = ::read(g_signalPipe[0], bytes, sizeof bytes);
    g_ending = true;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QDialog*>(window); box && box->isVisible() && box->testAttribute(Qt::WA_ShowModal))
            box->reject();
    QCoreApplication::quit();
}

void progress(const QString& line) {
    QTextStream out(stdout);
    out << "Sabrel: " << line << Qt::endl;
}

}  // namespace

int main(int argc, char** argv) {
    // A second copy ends here, before it creates or writes anything.
    if (!SingleInstance::Acquire()) return 0;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sabrel"));
    QApplication::setQuitOnLastWindowClosed(false);
    frmEmail::setEndProgramOnShutDown(true);

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, endOnSignal);
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }

    progress(QStringLiteral("started"));
    if (!Principal::Main()) return 0;
    if (frmEmail::loaded()) progress(frmEmail::instance().TrayTip());
    QObject::connect(Principal::Presence.get(), &SDKInter::IconShown, &app,
                     [](int st) { progress(frmEmail::TipOf(st)); });
    QObject::connect(Principal::Presence.get(), &SDKInter::AccountStored, &app,
                     [](const QString& user) { progress(QStringLiteral("account registered: ") + user); });

    // A signal during start-up (a box was open) ends the program before its main loop.
    const int rc = g_ending ? 0 : QApplication::exec();
    progress(QStringLiteral("shutting down"));
    Principal::Shutdown();
    frmEmail::Unload();
    return rc;
}
