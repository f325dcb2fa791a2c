/*
 * Builds the Check Bytes window: two read-only text boxes and a Clear button that forwards to the
 * form's Command1_Click while the form is attached. Closing the window detaches the form first and
 * then unloads it.
 */
#include "CheckBytesView.h"

#include "frmCheckBytes.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace Brumel {

CheckBytesView::CheckBytesView(frmCheckBytes& form)
    : m_form(&form), m_txt(new QPlainTextEdit(this)), m_txt2(new QPlainTextEdit(this)) {
    setWindowTitle(QStringLiteral("Check Bytes"));
    // The widget deletes itself once closed, so no pointer to it may be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    m_txt->setReadOnly(true);
    m_txt2->setReadOnly(true);
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    connect(clear, &QPushButton::clicked, this, [this] {
        if (m_form) m_form->Command1_Click();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_txt);
    layout->addWidget(m_txt2);
    layout->addWidget(clear);
}

void CheckBytesView::showBox(bool secondBox, const QString& text) {
    QPlainTextEdit* box = secondBox ? m_txt2 : m_txt;
    box->setPlainText(text);
    box->moveCursor(QTextCursor::End);
}

void CheckBytesView::closeEvent(QCloseEvent* event) {
    frmCheckBytes* form = m_form;
    // The pointer is cleared before Unload runs, so neither the Clear button nor anything
    // triggered by the unload reaches the form through this window again.
    m_form = nullptr;
    QWidget::closeEvent(event);
    if (form) form->Unload();
}

}  // namespace Brumel
