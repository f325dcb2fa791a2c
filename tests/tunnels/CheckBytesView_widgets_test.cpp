// The real "Check Bytes" window under a widgets application (offscreen).
#include "tunnels/CTMngr2.h"
#include "tunnels/DebugLog.h"
#include "tunnels/frmCheckBytes.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Brumel;

namespace {

// Returns the first visible top-level window titled "Check Bytes", or null if there is none;
// hidden windows are skipped, so a closed window still waiting for deletion is not found.
QWidget* checkBytesWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QStringLiteral("Check Bytes") && w->isVisible()) return w;
    return nullptr;
}

TEST(CheckBytesView, ShowsTheBoxesAndLoadsAgainAfterClosing) {
    frmCheckBytes& form = frmCheckBytes::instance();
    {
        // The manager lives only inside this block. Its SetDebug call raises the debug level,
        // which lets both the DebugLog and DebugLog2 lines below reach the window.
        CTMngr2 manager;
        manager.SetDebug(true);
    }
    DebugLog(QStringLiteral("level one"));
    DebugLog2(QStringLiteral("level two"));
    QWidget* window = checkBytesWindow();
    ASSERT_NE(window, nullptr);
    // The first box takes DebugLog lines and the second takes DebugLog2 lines, so the test expects
    // exactly two boxes.
    const QList<QPlainTextEdit*> boxes = window->findChildren<QPlainTextEdit*>();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0]->toPlainText().contains(QStringLiteral("level one")));
    EXPECT_TRUE(boxes[1]->toPlainText().contains(QStringLiteral("level two")));

    // findChild returns the first button it finds, and the test relies on that button being Clear.
    window->findChild<QPushButton*>()->click();  // "Clear"
    EXPECT_TRUE(boxes[0]->toPlainText().isEmpty());
    EXPECT_TRUE(form.txt().isEmpty());

    DebugLog(QStringLiteral("before closing"));
    window->close();
    EXPECT_FALSE(form.IsLoaded());
    // Flushes pending deletions so the closed window is gone before the next DebugLog loads a
    // fresh one. That fresh window must not show "before closing".
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DebugLog(QStringLiteral("after closing"));
    QWidget* again = checkBytesWindow();
    ASSERT_NE(again, nullptr);
    const QString text = again->findChildren<QPlainTextEdit*>().at(0)->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("after closing")));
    EXPECT_FALSE(text.contains(QStringLiteral("before closing")));
    // Resets the shared singleton so later tests start at level zero with no window.
    SetDebugLevel(0);
    form.Unload();
}

}  // namespace
