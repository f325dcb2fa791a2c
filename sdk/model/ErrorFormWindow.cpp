/*
 * Builds the visible window for a shared frmError. A grid of caption and value labels is filled
 * from the form's report, followed by the form's note and a plain-text box whose every edit is
 * copied into the form. Help and Print call into the form, while End and Continue only close the
 * window. Because of WA_DeleteOnClose, closing deletes the widget and drops its share of the form.
 * On each window activation, Form_Activate runs first and then the file time, path and system
 * labels are read from the report again.
 */
#include "ErrorFormWindow.h"

#include "sdk/model/frmError.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

QPushButton* makeButton(QWidget* parent, const char* name, const char* text, const char* tip) {
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(QString::fromLatin1(tip));
    return button;
}

}  // namespace

ErrorFormWindow::ErrorFormWindow(std::shared_ptr<frmError> form) : m_form(std::move(form)) {
    // Deletes the widget once it is closed; the destructor then releases m_form.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmError"));
    setWindowTitle(m_form->Caption());
    const ErrorReport& report = m_form->Report();

    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* image = new QLabel(this);
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    top->addWidget(image, 0, Qt::AlignTop);
    // m_grid must exist before the first addRow, because addRow places each row from the grid's
    // current row count.
    m_grid = new QGridLayout;
    top->addLayout(m_grid, 1);
    outer->addLayout(top);

    addRow("lblModule", "Module:", "lblModuleTxt")->setText(report.module);
    addRow("lblProc", "Procedure:", "lblProcTxt")->setText(report.procedure);
    addRow("lblLineNum", "Line Number:", "lblLineNumTxt")->setText(QString::number(report.line));
    addRow("lblErrNum", "Error Number:", "lblErrNumTxt")->setText(QString::number(report.number));
    addRow("lblErrCat", "Error Category:", "lblErrCatTxt")->setText(report.category);
    addRow("lblErrDesc", "Error Description:", "lblErrDescTxt")->setText(report.description);
    addRow("lblProgVers", "Program Version:", "lblProgVersTxt")->setText(report.programVersion);
    // These three labels are kept as members because refreshLabels sets them again on every
    // activation. The rows above are set only here.
    m_fileTime = addRow("lblFileTime", "File Time:", "lblFileTimeTxt");
    m_programPath = addRow("lblProgPath", "Program Path:", "lblProgPathTxt");
    m_operatingSystem = addRow("lblOS", "Operating System:", "lblOSTxt");

    auto* note = new QLabel(m_form->Note(), this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setWordWrap(true);
    outer->addWidget(note);

    auto* prompt = new QLabel(QStringLiteral("Please enter a description of the steps that produced the error."), this);
    prompt->setObjectName(QStringLiteral("lblDesc"));
    outer->addWidget(prompt);
    m_description = new QTextEdit(this);
    m_description->setObjectName(QStringLiteral("txtDesc"));
    m_description->setAcceptRichText(false);
    // Wraps at ErrorReport::kDescriptionColumns, the same width DescriptionLines uses, so the user
    // sees the lines as they are later written to the report.
    m_description->setLineWrapMode(QTextEdit::FixedColumnWidth);
    m_description->setLineWrapColumnOrWidth(ErrorReport::kDescriptionColumns);
    // Each edit copies the whole plain text into the form, so the form always holds the current
    // description without reading the widget back.
    connect(m_description, &QTextEdit::textChanged, this,
            [this] { m_form->setUserDescription(m_description->toPlainText()); });
    outer->addWidget(m_description);

    auto* hint = new QLabel(QStringLiteral("Continue unless in an error loop."), this);
    hint->setObjectName(QStringLiteral("lblCmd"));
    outer->addWidget(hint);

    auto* buttons = new QHBoxLayout;
    QPushButton* help = makeButton(this, "cmdHelp", "&Help", "Help Information");
    QPushButton* end = makeButton(this, "cmdEnd", "&End ", "End the program.");
    QPushButton* cont = makeButton(this, "cmdContinue", "&Continue", "Continue program operation.");
    QPushButton* print = makeButton(this, "cmdPrint", "&Print Error", "Print the error data on your printer");
    for (QPushButton* b : {help, end, cont, print}) buttons->addWidget(b);
    outer->addLayout(buttons);

    connect(help, &QPushButton::clicked, this, [this] { m_form->cmdHelp_Click(); });
    connect(print, &QPushButton::clicked, this, [this] { m_form->cmdPrint_Click(); });
    // Both close the form only; End does not stop the host program.
    connect(end, &QPushButton::clicked, this, &QWidget::close);
    connect(cont, &QPushButton::clicked, this, &QWidget::close);

    // The labels are filled before adjustSize so the size fits their text. The window is centred
    // only after that, once its final size is known.
    refreshLabels();
    adjustSize();
    centreOnScreen();
}

ErrorFormWindow::~ErrorFormWindow() = default;

QLabel* ErrorFormWindow::addRow(const char* captionName, const char* captionText, const char* valueName) {
    // Each call appends a row after the existing ones, so rows appear in the order addRow is
    // called.
    const int row = m_grid->rowCount();
    auto* caption = new QLabel(QString::fromLatin1(captionText), this);
    caption->setObjectName(QString::fromLatin1(captionName));
    auto* value = new QLabel(this);
    value->setObjectName(QString::fromLatin1(valueName));
    // Lets the user select and copy a value without being able to edit it.
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_grid->addWidget(caption, row, 0, Qt::AlignRight | Qt::AlignTop);
    m_grid->addWidget(value, row, 1);
    return value;
}

void ErrorFormWindow::refreshLabels() {
    const ErrorReport& report = m_form->Report();
    m_fileTime->setText(report.fileTime);
    // The label shows the shortened path, for example "C:\...\App\x.dll", while the tooltip keeps
    // the full path.
    m_programPath->setText(ErrorReport::ShortenPath(report.programPath));
    m_programPath->setToolTip(report.programPath);
    m_operatingSystem->setText(report.operatingSystem);
}

void ErrorFormWindow::centreOnScreen() {
    // primaryScreen can return null; in that case the window keeps its current position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // frameGeometry includes the window frame, so the whole decorated window is centred rather
        // than only its client area.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

bool ErrorFormWindow::event(QEvent* e) {
    // The base handler runs first, and its result is returned whatever the activation branch does.
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::WindowActivate) {
        m_form->Form_Activate();
        refreshLabels();
    }
    return handled;
}
