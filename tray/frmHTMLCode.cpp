/*
 * A non-modal dialog that shows generated website code in a read-only box. OpenWith fills the box
 * and keeps a copy in m_code, which Copycmd_Click puts on the clipboard and Code() returns.
 */
#include "frmHTMLCode.h"

#include "ShowWindow.h"
#include "TrayIcons.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

frmHTMLCode::frmHTMLCode(QWidget* parent) : QDialog(parent) {
    setModal(false);
    setWindowTitle(QStringLiteral("HTML Code"));
    setWindowIcon(IconResource(101));
    Label1 = new QLabel(QStringLiteral("Copy the following HTML code:"), this);
    HTMLCodetxt = new QPlainTextEdit(this);
    HTMLCodetxt->setReadOnly(true);
    HTMLCodetxt->setFixedSize(460, 200);
    Copycmd = new QPushButton(QStringLiteral("Copy to Clipboard"), this);
    CloseCmd = new QPushButton(QStringLiteral("Close"), this);
    auto* layout = new QGridLayout(this);
    layout->addWidget(Label1, 0, 0, 1, 2);
    layout->addWidget(HTMLCodetxt, 1, 0, 1, 2);
    layout->addWidget(Copycmd, 2, 0, 1, 2);
    // Close sits right-aligned in the second column, under the Copy button that spans both
    // columns.
    layout->addWidget(CloseCmd, 3, 1, Qt::AlignRight);
    // The window takes the layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(Copycmd, &QPushButton::clicked, this, &frmHTMLCode::Copycmd_Click);
    connect(CloseCmd, &QPushButton::clicked, this, &frmHTMLCode::CloseCmd_Click);
}

void frmHTMLCode::OpenWith(const QString& text) {
    HTMLCodetxt->setPlainText(text);
    m_code = text;
    ShowWindow(this, text);
}

void frmHTMLCode::Copycmd_Click() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Cleared first so that no earlier content in other formats stays beside the new text.
    clipboard->clear();
    clipboard->setText(m_code);
}

void frmHTMLCode::CloseCmd_Click() { UnloadWindow(this); }
