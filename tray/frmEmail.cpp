#include "frmEmail.h"

#include "Cons.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {

constexpr int kIconSize = 16;

std::unique_ptr<frmEmail>& form() {
    static std::unique_ptr<frmEmail> instance;
    return instance;
}

int resourceOf(int st) {
    switch (st) {
    case frmEmail::kAvailable:
        return 101;
    case frmEmail::kNotAvailable:
        return 102;
    default:
        return 103;
    }
}

// The built-in icons: a round light in the state's colour.
QIcon builtInIcon(int resource) {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = resource == 101 ? QColor(0x2e, 0xa0, 0x43) : resource == 102 ? QColor(0xc6, 0x28, 0x28)
                                                                                       : QColor(0xe0, 0xa8, 0x00);
    painter.setBrush(colour);
    painter.setPen(colour.darker(140));
    painter.drawEllipse(1, 1, kIconSize - 3, kIconSize - 3);
    return QIcon(pixmap);
}

}  // namespace

frmEmail& frmEmail::instance() {
    if (!form()) form().reset(new frmEmail);
    return *form();
}

bool frmEmail::loaded() { return form() != nullptr; }

void frmEmail::Unload() { form().reset(); }

frmEmail::frmEmail() : m_tray(std::make_unique<QSystemTrayIcon>()) {
    // Load: the connecting state, in the tray.
    m_tray->setIcon(iconOf(kConnecting));
    m_tray->setToolTip(TipOf(kConnecting));
    m_tray->show();
}

frmEmail::~frmEmail() = default;

QString frmEmail::TipOf(int st) {
    switch (st) {
    case kAvailable:
        return QStringLiteral("Available to Chat");
    case kNotAvailable:
        return QStringLiteral("Not Available to Chat");
    default:
        return QStringLiteral("Connecting...");
    }
}

QIcon frmEmail::iconOf(int st) {
    const int resource = resourceOf(st);
    const QString file = QDir(Cons::AppPath()).filePath(QString::number(resource) + QStringLiteral(".ico"));
    if (QFileInfo::exists(file)) {
        const QIcon icon(file);
        if (!icon.isNull()) return icon;
    }
    return builtInIcon(resource);
}

void frmEmail::ChangeIcon(int st) {
    m_state = st;
    m_tray->setToolTip(TipOf(st));
    m_tray->setIcon(iconOf(st));
    m_tray->show();
    emit IconChanged(st, TipOf(st));
}

QString frmEmail::TrayTip() const { return m_tray->toolTip(); }

bool frmEmail::InTray() const { return m_tray->isVisible(); }
