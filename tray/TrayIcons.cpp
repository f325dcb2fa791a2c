/*
 * Draws the tray's status icons as coloured 16-pixel discs, and prefers a numbered .ico file from
 * a folder when one is readable.
 */
#include "TrayIcons.h"

#include <QFileInfo>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr int kIconSize = 16;

QColor colourOf(int number) {
    switch (number) {
    case 101: return QColor(0x2e, 0xa0, 0x43);  // available: green
    case 102: return QColor(0xc8, 0x3c, 0x32);  // not available: red
    default: return QColor(0xb0, 0xb0, 0xb0);   // connecting: grey
    }
}

}  // namespace

QIcon IconResource(int number) {
    QPixmap picture(kIconSize, kIconSize);
    // Filled transparent first, so the corners outside the disc stay see-through.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(colourOf(number));
    painter.drawEllipse(QRectF(1.5, 1.5, kIconSize - 3, kIconSize - 3));
    painter.end();
    return QIcon(picture);
}

QIcon IconFromFolder(const QString& folder, int number) {
    const QString path = folder + QStringLiteral("/") + QString::number(number) + QStringLiteral(".ico");
    if (QFileInfo(path).isFile()) {
        QIcon fromFile(path);
        // A file that exists but yields no 16-pixel picture falls through to the drawn disc; for
        // example, folder "/x" and number 102 look for "/x/102.ico".
        if (!fromFile.pixmap(kIconSize, kIconSize).isNull()) return fromFile;
    }
    return IconResource(number);
}
