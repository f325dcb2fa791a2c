/*
 * Builds the Settings window: three captioned text boxes stacked in the left column, the preview
 * group across the two right columns, and the two buttons under it. No signals are connected here;
 * callers reach the boxes and buttons through the public widget pointers.
 */
#include "SettingsWindow.h"

#include "TrayIcons.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Copies the label's current font and changes only its weight, so its size and family stay as
// inherited.
QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

}  // namespace

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowIcon(IconResource(101));
    lblPreText = boldLabel(QStringLiteral("Text before status image:"), this);
    txtBeforeImage = new QPlainTextEdit(this);
    CreateSigCmd = new QPushButton(QStringLiteral("Create Signature"), this);
    CloseCmd = new QPushButton(QStringLiteral("Close"), this);
    lblLink = boldLabel(QStringLiteral("Link to Brax"), this);
    txtLink = new QPlainTextEdit(this);
    lblPosText = boldLabel(QStringLiteral("Text after status image:"), this);
    txtAfterImage = new QPlainTextEdit(this);
    frmPreview = new QGroupBox(QStringLiteral("         Vista Previa "), this);
    // Without this, a Tab key press would insert a tab character into the box instead of moving
    // focus.
    for (QPlainTextEdit* box : {txtBeforeImage, txtLink, txtAfterImage}) box->setTabChangesFocus(true);

    auto* texts = new QVBoxLayout;
    texts->addWidget(lblPreText);
    texts->addWidget(txtBeforeImage);
    texts->addWidget(lblLink);
    texts->addWidget(txtLink);
    texts->addWidget(lblPosText);
    texts->addWidget(txtAfterImage);
    auto* layout = new QGridLayout(this);
    layout->addLayout(texts, 0, 0);
    layout->addWidget(frmPreview, 0, 1, 1, 2);
    layout->addWidget(CreateSigCmd, 1, 1);
    layout->addWidget(CloseCmd, 1, 2);
    // Columns 0 and 1 share spare width equally; column 2, holding Close and the preview's right
    // half, gets none.
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    // Each call puts the second widget right after the first, so focus runs: before-image box,
    // Create Signature, Close, link box, after-image box.
    setTabOrder(txtBeforeImage, CreateSigCmd);
    setTabOrder(CreateSigCmd, CloseCmd);
    setTabOrder(CloseCmd, txtLink);
    setTabOrder(txtLink, txtAfterImage);
    resize(560, 380);
}
