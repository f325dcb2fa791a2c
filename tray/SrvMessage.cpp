#include "SrvMessage.h"

#include "platform/Dialogs.h"

#include <QDesktopServices>
#include <QFont>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

std::array<QString, 3> SrvMessage::Layout(const QString& BtnText_1, const QString& BtnText_2,
                                          const QString& BtnText_3) {
    if (BtnText_1.isEmpty()) return {};
    if (BtnText_2.isEmpty()) return {QString(), QString(), BtnText_1};
    if (BtnText_3.isEmpty()) return {QString(), BtnText_1, BtnText_2};
    return {BtnText_1, BtnText_2, BtnText_3};
}

void SrvMessage::ShowNew(const QString& Title, const QString& Message, const QString& BtnText_1,
                         const QString& BtnURL_1, const QString& BtnText_2, const QString& BtnURL_2,
                         const QString& BtnText_3, const QString& BtnURL_3) {
    const std::array<QString, 3> captions = Layout(BtnText_1, BtnText_2, BtnText_3);
    platform::DialogRequest request;
    request.kind = platform::DialogKind::MessageBox;
    request.title = Title;
    request.text = Message;
    request.modal = false;
    request.present = [=] {
        auto* window = new SrvMessage;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(Title);
        window->Msgtxt->setPlainText(Message);
        window->Msgtxt->setAlignment(Qt::AlignHCenter);
        QPushButton* buttons[] = {window->SrvCmd3, window->SrvCmd2, window->SrvCmd1};
        for (int i = 0; i < 3; ++i) {
            buttons[i]->setText(captions[size_t(i)]);
            buttons[i]->setVisible(!captions[size_t(i)].isEmpty());
        }
        window->OpenWith(BtnURL_1, BtnURL_2, BtnURL_3, BtnText_1, BtnText_2, BtnText_3);
    };
    platform::showDialog(request);
}

SrvMessage::SrvMessage(QWidget* parent)
    : QDialog(parent), Msgtxt(new QTextEdit(this)), SrvCmd3(new QPushButton(this)), SrvCmd2(new QPushButton(this)),
      SrvCmd1(new QPushButton(this)) {
    Msgtxt->setReadOnly(true);
    Msgtxt->setFrameStyle(QFrame::NoFrame);
    Msgtxt->viewport()->setAutoFillBackground(false);
    QFont bold = Msgtxt->font();
    bold.setBold(true);
    bold.setPointSizeF(9.75);
    Msgtxt->setFont(bold);
    auto* row = new QHBoxLayout;
    for (QPushButton* button : {SrvCmd3, SrvCmd2, SrvCmd1}) {
        button->hide();
        row->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, button] { clicked(button); });
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Msgtxt);
    layout->addLayout(row);
}

void SrvMessage::OpenWith(const QString& l1, const QString& l2, const QString& l3, const QString& t1,
                          const QString& t2, const QString& t3) {
    m_urls = {l1, l2, l3};
    m_texts = {t1, t2, t3};
    show();
}

QString SrvMessage::AddressFor(int position) const {
    const std::array<QString, 3> captions = Layout(m_texts[0], m_texts[1], m_texts[2]);
    int shown = 0;
    for (const QString& caption : captions) shown += caption.isEmpty() ? 0 : 1;
    // The shown buttons are the right-most ones and carry texts 1 to `shown` in order.
    const int number = position - (3 - shown);
    if (position < 0 || position > 2 || number < 0) return {};
    return m_urls[size_t(number)];
}

bool SrvMessage::Openable(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

void SrvMessage::clicked(QPushButton* button) {
    const QString address = AddressFor(button == SrvCmd3 ? 0 : button == SrvCmd2 ? 1 : 2);
    // The address comes from the server: only a web address goes to the browser.
    if (Openable(address)) QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
    close();
}
