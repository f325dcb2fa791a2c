#pragma once
// Where a window shows the text of one of its parts: the window is painted into an image and
// the columns inside the part whose pixels differ from the part's background are found.
// With TRAY_TEST_SHOTS naming a folder, each painted window is also kept there as a PNG.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

namespace tray_test {

struct PaintedColumns {
    int left = -1;   // first column with text, from the part's left edge; -1 when none
    int right = -1;  // last column with text
    int width = 0;   // the part's width

    // How far the text's middle lies from the part's middle, in pixels.
    int offCentre() const { return (left + right + 1) / 2 - width / 2; }
};

inline PaintedColumns paintedColumns(QWidget* window, QWidget* part) {
    // The layout a shown window settles into once its events have run (scroll bars a text
    // box shows before its first resize go away then).
    QCoreApplication::processEvents();
    const QImage shot = window->grab().toImage();
    const QString shots = qEnvironmentVariable("TRAY_TEST_SHOTS");
    static int taken = 0;
    if (!shots.isEmpty() && QDir().mkpath(shots)) {
        const QString title = window->windowTitle().replace(QLatin1Char(' '), QLatin1Char('_'));
        shot.save(QStringLiteral("%1/%2-%3.png").arg(shots).arg(++taken).arg(title));
    }
    const QPoint origin = part->mapTo(window, QPoint(0, 0));
    PaintedColumns found;
    found.width = part->width();
    const QRgb background = shot.pixel(origin);
    for (int x = 0; x < part->width(); ++x) {
        for (int y = 0; y < part->height(); ++y) {
            if (shot.pixel(origin.x() + x, origin.y() + y) == background) continue;
            if (found.left < 0) found.left = x;
            found.right = x;
            break;
        }
    }
    return found;
}

}  // namespace tray_test
