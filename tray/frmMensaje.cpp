#include "frmMensaje.h"

#include "platform/Dialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

const QString frmMensaje::kInstallNotice = QStringLiteral("Please close your Email application before continue.");

void frmMensaje::ShowNew(const QString& Caption, const QString& Textlbl, const QString& Texttxt) {
    platform::DialogRequest request;
    request.kind = platform::DialogKind::MessageBox;
    request.title = Caption;
    request.text = Textlbl.isEmpty() ? Texttxt : Textlbl + QLatin1Char('\n') + Texttxt;
    request.modal = false;
    request.present = [Caption, Textlbl, Texttxt] {
        auto* window = new frmMensaje;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->OpenWith(Caption, Textlbl, Texttxt);
    };
    platform::showDialog(request);
}

frmMensaje::frmMensaje(QWidget* parent)
    : QDialog(parent), Label1(new QLabel(this)), Textotxt(new QTextEdit(this)),
      CloseCmd(new QPushButton(QStringLiteral("OK"), this)) {
    Textotxt->setReadOnly(true);
    Textotxt->setFrameStyle(QFrame::NoFrame);
    Textotxt->viewport()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Textotxt);
    layout->addWidget(CloseCmd, 0, Qt::AlignHCenter);
    // The install run that the notice's "OK" starts comes with the signature installers.
    connect(CloseCmd, &QPushButton::clicked, this, &QDialog::close);
}

void frmMensaje::OpenWith(const QString& Caption, const QString& Textlbl, const QString& Texttxt) {
    Textotxt->setPlainText(Texttxt);
    Textotxt->setAlignment(Qt::AlignHCenter);
    Label1->setText(Textlbl);
    setWindowTitle(Caption);
    m_installNotice = Texttxt == kInstallNotice;
    show();
}
