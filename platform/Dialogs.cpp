/*
 * Sends every window request through one process-wide hook. Without a hook, the default logs when
 * no widgets application runs, otherwise hands off to the request's own present function or shows
 * a plain message box, modal or self-deleting.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {
namespace {

int defaultHook(const DialogRequest& request) {
    if (!widgetsAvailable()) {
        logLine(request.title.isEmpty() ? request.text : request.title + QStringLiteral(": ") + request.text);
        return kDialogOk;
    }
    if (request.present) {
        request.present();
        return kDialogOk;
    }
    // A modal box runs a nested event loop, so timers keep ticking meanwhile.
    QMessageBox box(QMessageBox::NoIcon, request.title.isEmpty() ? QApplication::applicationName() : request.title,
                    request.text, QMessageBox::Ok);
    if (request.modal) {
        box.exec();
        return kDialogOk;
    }
    // The stack box only supplied the title with its application-name fallback; this heap box
    // outlives the call and deletes itself when closed.
    auto* modeless = new QMessageBox(QMessageBox::NoIcon, box.windowTitle(), request.text, QMessageBox::Ok);
    modeless->setAttribute(Qt::WA_DeleteOnClose);
    modeless->show();
    return kDialogOk;
}

DialogHook& currentHook() {
    static DialogHook hook;
    return hook;
}

}  // namespace

int showDialog(const DialogRequest& request) {
    const DialogHook& hook = currentHook();
    return hook ? hook(request) : defaultHook(request);
}

DialogHook setDialogHook(DialogHook hook) {
    DialogHook previous = std::move(currentHook());
    currentHook() = std::move(hook);
    return previous;
}

// False with no application object or with a non-widgets one, since the cast yields null for both.
bool widgetsAvailable() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

void logLine(const QString& text) { qInfo().noquote() << text; }

}  // namespace platform
