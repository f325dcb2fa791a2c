#include "ShowWindow.h"

#include "platform/Dialogs.h"

#include <QPointer>
#include <QWidget>

void ShowWindow(QWidget* window, const QString& text) {
    platform::DialogRequest request;
    request.kind = platform::DialogKind::MessageBox;
    request.title = window->windowTitle();
    request.text = text;
    request.modal = false;
    request.present = [target = QPointer<QWidget>(window)] {
        if (!target) return;
        target->setWindowModality(Qt::NonModal);
        target->show();
        target->raise();
        target->activateWindow();
    };
    platform::showDialog(request);
}

void UnloadWindow(QWidget* window) { window->close(); }
