/*
 * A non-modal message dialog, either kept by the tray form or created per message through ShowNew.
 * OpenWith fills the caption, label and text, and flags the install notice on an exact text match.
 * CloseCmd_Click then runs the install function for that notice, logs any failure and closes the
 * window.
 */
#include "frmMensaje.h"

#include "InstallRun.h"
#include "ShowWindow.h"
#include "TrayIcons.h"

#include "platform/Dialogs.h"
#include "platform/Error.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The install function defaults to RunSignatureInstall until setInstallRun replaces it.
frmMensaje::frmMensaje(QWidget* parent) : QDialog(parent), m_installRun(RunSignatureInstall) {
    setModal(false);
    setWindowIcon(IconResource(101));
    Label1 = new QLabel(this);
    Textotxt = new QPlainTextEdit(this);
    Textotxt->setReadOnly(true);
    // With no frame and the window background, the read-only text looks like a label.
    Textotxt->setFrameShape(QFrame::NoFrame);
    Textotxt->setBackgroundRole(QPalette::Window);
    Textotxt->viewport()->setAutoFillBackground(false);
    Textotxt->setFixedSize(360, 110);
    CentreLines(Textotxt);
    CloseCmd = new QPushButton(QStringLiteral("OK"), this);
    CloseCmd->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Textotxt);
    layout->addWidget(CloseCmd, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(CloseCmd, &QPushButton::clicked, this, &frmMensaje::CloseCmd_Click);
}

frmMensaje* frmMensaje::ShowNew(const QString& Caption, const QString& Textlbl, const QString& Texttxt) {
    auto* window = new frmMensaje;
    // Closing frees the window, so the returned pointer is not valid after it closes.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->OpenWith(Caption, Textlbl, Texttxt);
    return window;
}

void frmMensaje::OpenWith(const QString& Caption, const QString& Textlbl, const QString& Texttxt) {
    Textotxt->setPlainText(Texttxt);
    Label1->setText(Textlbl);
    setWindowTitle(Caption);
    // Recomputed on each call, so a later ordinary message clears the flag. The match is exact:
    // the notice text with a trailing space does not count.
    m_installNotice = Texttxt == QLatin1String(kInstallNotice) ? 1 : 0;
    ShowWindow(this, Texttxt);
}

void frmMensaje::CloseCmd_Click() {
    // A failed install is logged and swallowed, and the window closes either way.
    if (m_installNotice == 1 && m_installRun) {
        try {
            m_installRun();
        } catch (const platform::Error& e) {
            platform::logLine(QStringLiteral("Sabrel: the signature install run failed: ") + e.description());
        } catch (...) {
            platform::logLine(QStringLiteral("Sabrel: the signature install run failed"));
        }
    }
    UnloadWindow(this);
}
