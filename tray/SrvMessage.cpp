/*
 * Runs a non-modal server-message window. ShowNew fills a self-deleting instance, and Layout puts
 * the n given button texts on the n rightmost buttons. OpenWith keeps the addresses and texts,
 * then shows the window. A click maps its button back to its number through the stored texts,
 * opens that address if it is not empty, and closes the window.
 */
#include "SrvMessage.h"

#include "OpenURL.h"
#include "ShowWindow.h"
#include "TrayIcons.h"

#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>

SrvMessage::SrvMessage(QWidget* parent) : QDialog(parent) {
    setModal(false);
    setWindowIcon(IconResource(101));
    Msgtxt = new QPlainTextEdit(this);
    Msgtxt->setReadOnly(true);
    Msgtxt->setFrameShape(QFrame::NoFrame);
    Msgtxt->setBackgroundRole(QPalette::Window);
    Msgtxt->viewport()->setAutoFillBackground(false);
    QFont bold = Msgtxt->font();
    bold.setBold(true);
    bold.setPointSizeF(9.75);
    Msgtxt->setFont(bold);
    // With the layout's fixed-size constraint below, the dialog's size follows this box and
    // whichever buttons are visible.
    Msgtxt->setFixedSize(420, 140);
    CentreLines(Msgtxt);
    SrvCmd3 = new QPushButton(this);
    SrvCmd2 = new QPushButton(this);
    SrvCmd1 = new QPushButton(this);
    auto* layout = new QGridLayout(this);
    layout->addWidget(Msgtxt, 0, 0, 1, 3);
    layout->addWidget(SrvCmd3, 1, 0);
    layout->addWidget(SrvCmd2, 1, 1);
    layout->addWidget(SrvCmd1, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    for (QPushButton* button : {SrvCmd1, SrvCmd2, SrvCmd3}) {
        button->setFixedWidth(130);
        button->setVisible(false);
    }
    connect(SrvCmd1, &QPushButton::clicked, this, &SrvMessage::SrvCmd1_Click);
    connect(SrvCmd2, &QPushButton::clicked, this, &SrvMessage::SrvCmd2_Click);
    connect(SrvCmd3, &QPushButton::clicked, this, &SrvMessage::SrvCmd3_Click);
}

// Counting stops at the first empty text: ("A", "", "C") gives 1, so a text after a gap is never
// shown.
int SrvMessage::ButtonCount(const QString& t1, const QString& t2, const QString& t3) {
    if (t1.isEmpty()) return 0;
    if (t2.isEmpty()) return 1;
    return t3.isEmpty() ? 2 : 3;
}

std::array<QString, 3> SrvMessage::Layout(const QString& t1, const QString& t2, const QString& t3) {
    const QString texts[3] = {t1, t2, t3};
    const int shown = ButtonCount(t1, t2, t3);
    std::array<QString, 3> captions;  // left, middle, right
    // With texts ("A", "B", "") shown is 2: k=1 puts "B" at index 2 (right), k=2 puts "A" at index
    // 1 (middle), and index 0 (left) stays empty.
    for (int k = 1; k <= shown; ++k) captions[3 - k] = texts[shown - k];
    return captions;
}

// The inverse of Layout: with 2 shown, button 1 (right) carries number 2 and button 2 number 1;
// button 3 gives 0, which AddressFor treats as hidden.
int SrvMessage::NumberOnButton(int button) const { return ButtonCount(m_t[0], m_t[1], m_t[2]) - button + 1; }

QString SrvMessage::AddressFor(int position) const {
    const int number = NumberOnButton(3 - position);
    return number >= 1 && number <= 3 ? m_l[number - 1] : QString();
}

bool SrvMessage::Openable(const QString& address) { return IsWebAddress(address); }

SrvMessage* SrvMessage::ShowNew(const QString& Title, const QString& Message, const QString& BtnText_1,
                                const QString& BtnURL_1, const QString& BtnText_2, const QString& BtnURL_2,
                                const QString& BtnText_3, const QString& BtnURL_3) {
    auto* window = new SrvMessage;
    // Closing deletes the window, so the returned pointer must not be used after that.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(Title);
    window->Msgtxt->setPlainText(Message);
    const std::array<QString, 3> captions = Layout(BtnText_1, BtnText_2, BtnText_3);
    QPushButton* fromLeft[3] = {window->SrvCmd3, window->SrvCmd2, window->SrvCmd1};
    for (int position = 0; position < 3; ++position) {
        fromLeft[position]->setText(captions[position]);
        fromLeft[position]->setVisible(!captions[position].isEmpty());
    }
    // The texts must be stored before any click, because the address lookup counts buttons from
    // them.
    window->OpenWith(BtnURL_1, BtnURL_2, BtnURL_3, BtnText_1, BtnText_2, BtnText_3);
    return window;
}

void SrvMessage::OpenWith(const QString& l1, const QString& l2, const QString& l3, const QString& t1,
                          const QString& t2, const QString& t3) {
    m_l[0] = l1;
    m_l[1] = l2;
    m_l[2] = l3;
    m_t[0] = t1;
    m_t[1] = t2;
    m_t[2] = t3;
    ShowWindow(this, Msgtxt->toPlainText());
}

void SrvMessage::ButtonClick(int button) {
    // AddressFor(3 - button) undoes its own conversion, so this reads m_l at
    // NumberOnButton(button), the same number Layout put on this button.
    const QString address = AddressFor(3 - button);
    if (!address.isEmpty()) OpenURL(address);  // a refused or failing open still closes the window
    UnloadWindow(this);
}
