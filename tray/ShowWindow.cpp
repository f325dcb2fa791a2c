/*
 * Hands windows to the platform dialog hook as non-modal message-box requests, closes them, and
 * centres the lines of text boxes.
 */
#include "ShowWindow.h"

#include "platform/Dialogs.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <QTextOption>
#include <QWidget>

void ShowWindow(QWidget* window, const QString& text) {
    platform::DialogRequest request;
    request.kind = platform::DialogKind::MessageBox;
    request.title = window->windowTitle();
    request.text = text;
    request.modal = false;
    // The QPointer turns null if the window is deleted before the hook calls present, and the call
    // then does nothing.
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

void CentreLines(QPlainTextEdit* box) {
    QTextDocument* document = box->document();
    // Starting from the document's current option keeps its other settings and changes only the
    // alignment.
    QTextOption option = document->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    document->setDefaultTextOption(option);
}
