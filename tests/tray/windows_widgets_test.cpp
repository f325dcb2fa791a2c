// The message, website-code and server-message windows on the offscreen platform: what they
// show, that they never block, what their buttons do.
#include "PaintedText.h"
#include "UrlRecorder.h"
#include "support/TestSupport.h"

#include "platform/Error.h"
#include "tray/OpenURL.h"
#include "tray/SrvMessage.h"
#include "tray/TrayIcons.h"
#include "tray/frmHTMLCode.h"
#include "tray/frmMensaje.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <cstdlib>

using testing_support::DialogRecorder;

namespace {

// Shows what the hook was asked to show, as the default hook does with a widgets application.
void presentAll(const DialogRecorder& recorder) {
    // A request that comes without a present callback is only checked, not shown; the windows in
    // these tests become visible only through this call, so every test runs it before looking at
    // isVisible.
    for (const auto& request : recorder.requests()) {
        EXPECT_FALSE(request.modal) << request.title.toStdString();
        if (request.present) request.present();
    }
}

}  // namespace

// OpenWith must make exactly one request to the hook, carrying the title and the text as given,
// and must ask for a non-modal window.
TEST(TrayMessageWindow, OpenWithFillsTheWindowAndShowsItWithoutBlocking) {
    DialogRecorder recorder;
    frmMensaje window;
    window.OpenWith(QStringLiteral("Attention"), QStringLiteral("label"), QStringLiteral("line 1\r\nline 2"));
    ASSERT_EQ(recorder.requests().size(), 1);
    EXPECT_EQ(recorder.requests()[0].title, QStringLiteral("Attention"));
    EXPECT_EQ(recorder.requests()[0].text, QStringLiteral("line 1\r\nline 2"));
    presentAll(recorder);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isModal());
    EXPECT_EQ(window.windowModality(), Qt::NonModal);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Attention"));
    EXPECT_EQ(window.Label1->text(), QStringLiteral("label"));
    EXPECT_TRUE(window.Textotxt->isReadOnly());
    EXPECT_EQ(window.Textotxt->toPlainText(), QStringLiteral("line 1\nline 2"));
    EXPECT_EQ(window.CloseCmd->text(), QStringLiteral("OK"));
    EXPECT_FALSE(window.windowIcon().isNull());
}

// The text shows centred on every line, whatever its length, in every kind of message the
// window carries (the install notice, the result of an install, About).
TEST(TrayMessageWindow, TheTextShowsCentred) {
    // A long single line, several lines ending in CR LF, and a short word, so that centring is
    // checked for wide, multi-line and narrow text.
    const char* texts[] = {"Please close your Email application before continue.",
                           "The Signature was successfully installed on:\r\nOutlook 2002\r\n", "OK"};
    for (const char* text : texts) {
        DialogRecorder recorder;
        frmMensaje window;
        window.OpenWith(QStringLiteral("Attention"), QString(), QString::fromUtf8(text));
        presentAll(recorder);
        // A left below zero stops this case before the centring checks; more than 20 pixels from
        // the edge rules out left-aligned text, and offCentre within 3 pixels allows for rounding.
        const tray_test::PaintedColumns shown = tray_test::paintedColumns(&window, window.Textotxt);
        ASSERT_GE(shown.left, 0) << text;
        EXPECT_GT(shown.left, 20) << text << ": the text starts at the left edge";
        EXPECT_LE(std::abs(shown.offCentre()), 3) << text;
    }
}

// The label shows centred once the caller centres it (About), across the window's width.
TEST(TrayMessageWindow, ACentredLabelShowsCentred) {
    DialogRecorder recorder;
    frmMensaje window;
    // The alignment is set before OpenWith, as a caller would for About; the width check then
    // shows that the label spans at least the width of the text box under it.
    window.Label1->setAlignment(Qt::AlignHCenter);
    window.OpenWith(QStringLiteral("About Sabrel"), QStringLiteral("Sabrel build 1.2.3"), QStringLiteral("text"));
    presentAll(recorder);
    const tray_test::PaintedColumns shown = tray_test::paintedColumns(&window, window.Label1);
    EXPECT_GE(shown.width, window.Textotxt->width());
    ASSERT_GE(shown.left, 0);
    EXPECT_GT(shown.left, 20);
    EXPECT_LE(std::abs(shown.offCentre()), 3);
}

// The notice is matched exactly: a missing full stop, a lower-case first letter, a trailing space
// or an empty text each turn "OK" into a plain close.
TEST(TrayMessageWindow, OnlyTheExactInstallNoticeRunsTheInstallOnOk) {
    const struct {
        const char* text;
        bool install;
    } cases[] = {
        {"Please close your Email application before continue.", true},
        {"Please close your Email application before continue", false},   // no full stop
        {"please close your Email application before continue.", false},  // case
        {"Please close your Email application before continue. ", false},
        {"", false},
    };
    for (const auto& c : cases) {
        DialogRecorder recorder;
        frmMensaje window;
        int runs = 0;
        bool openDuringRun = false;
        // The callback captures the window by reference so it can record whether the window was
        // still visible at the moment the install ran.
        window.setInstallRun([&] {
            ++runs;
            openDuringRun = window.isVisible();
        });
        window.OpenWith(QStringLiteral("Attention"), QString(), QString::fromUtf8(c.text));
        presentAll(recorder);
        EXPECT_EQ(window.IsInstallNotice(), c.install) << c.text;
        // For the notice, "OK" first runs the install callback once, while the window is shown,
        // and only then hides it; for any other text it only hides it.
        window.CloseCmd->click();
        EXPECT_EQ(runs, c.install ? 1 : 0) << c.text;
        EXPECT_EQ(openDuringRun, c.install) << "the run happens while the window is still open";
        EXPECT_FALSE(window.isVisible()) << c.text;
    }
}

TEST(TrayMessageWindow, AFailingInstallRunStillClosesTheWindow) {
    DialogRecorder recorder;
    frmMensaje window;
    // The error thrown from the install must not escape the click, or the test would fail on the
    // exception; the window still has to end up hidden.
    window.setInstallRun([] { throw platform::Error(53, QStringLiteral("File not found"), QStringLiteral("test")); });
    // The class's own constant is used, so the text is certain to be the exact notice.
    window.OpenWith(QStringLiteral("Attention"), QString(), QString::fromLatin1(frmMensaje::kInstallNotice));
    presentAll(recorder);
    window.CloseCmd->click();
    EXPECT_FALSE(window.isVisible());
}

TEST(TrayMessageWindow, ClosingByTheTitleBarRunsNothingAndTheWindowIsReusable) {
    DialogRecorder recorder;
    frmMensaje window;
    int runs = 0;
    window.setInstallRun([&] { ++runs; });
    window.OpenWith(QStringLiteral("Attention"), QString(), QString::fromLatin1(frmMensaje::kInstallNotice));
    presentAll(recorder);
    // A close that does not come through the OK button runs no install, even though the notice is
    // shown.
    window.close();
    EXPECT_EQ(runs, 0);
    // Opened again as a plain message, "OK" only closes it.
    recorder.clear();
    window.OpenWith(QStringLiteral("About"), QStringLiteral("b"), QStringLiteral("text"));
    presentAll(recorder);
    EXPECT_TRUE(window.isVisible());
    window.CloseCmd->click();
    EXPECT_EQ(runs, 0);
}

TEST(TrayHtmlCodeWindow, CopiesExactlyTheCodeShownReplacingTheClipboard) {
    DialogRecorder recorder;
    const QString code = QStringLiteral("<!--- CODE STARTS HERE --->\r\n\r\n<a href='x'>y</a>\r\n\r\n<!--- CODE ENDS HERE --->");
    // The clipboard is seeded first, so the test can tell that opening the window leaves it
    // untouched and that only Copy replaces it.
    QGuiApplication::clipboard()->setText(QStringLiteral("something before"));
    frmHTMLCode window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("HTML Code"));
    EXPECT_EQ(window.Label1->text(), QStringLiteral("Copy the following HTML code:"));
    EXPECT_EQ(window.Copycmd->text(), QStringLiteral("Copy to Clipboard"));
    EXPECT_EQ(window.CloseCmd->text(), QStringLiteral("Close"));
    window.OpenWith(code);
    ASSERT_EQ(recorder.requests().size(), 1);
    EXPECT_EQ(recorder.requests()[0].text, code);
    presentAll(recorder);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.HTMLCodetxt->isReadOnly());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("something before"));  // nothing before Copy
    window.Copycmd->click();
    // The clipboard must hold the code byte for byte, with its CR LF pairs, not the line-feed form
    // a text edit reads back.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code);  // CR LF kept
    window.CloseCmd->click();
    EXPECT_FALSE(window.isVisible());
}

// Buttons fill from the right: one text goes to the right button; two texts put the first in the
// middle and the second on the right. An empty first text hides every button, and an empty second
// text hides the third as well. Each text still opens its own address.
TEST(TrayServerMessage, LaysOutButtonsFromTheRightAndEachOpensItsOwnAddress) {
    // Texts given, then what the left, middle and right buttons show ("" = hidden), then which
    // address a click on the left, middle and right button opens ("" = only closes).
    const struct {
        const char* texts[3];
        const char* shown[3];
        const char* opens[3];
    } cases[] = {
        {{"", "", ""}, {"", "", ""}, {"", "", ""}},
        {{"", "B", "C"}, {"", "", ""}, {"", "", ""}},
        {{"A", "", ""}, {"", "", "A"}, {"", "", "http://one/"}},
        {{"A", "", "C"}, {"", "", "A"}, {"", "", "http://one/"}},
        {{"A", "B", ""}, {"", "A", "B"}, {"", "http://one/", "https://two/"}},
        {{"A", "B", "C"}, {"A", "B", "C"}, {"http://one/", "https://two/", "http://three/"}},
    };
    // Each shown button is tried in a window of its own, with fresh recorders, because a click
    // unloads the window.
    for (const auto& c : cases) {
        for (int clicked = 0; clicked < 3; ++clicked) {
            if (QString::fromUtf8(c.shown[clicked]).isEmpty()) continue;
            DialogRecorder recorder;
            UrlRecorder urls;
            QPointer<SrvMessage> window = SrvMessage::ShowNew(
                QStringLiteral("News"), QStringLiteral("Hello"), QString::fromUtf8(c.texts[0]),
                QStringLiteral("http://one/"), QString::fromUtf8(c.texts[1]), QStringLiteral("https://two/"),
                QString::fromUtf8(c.texts[2]), QStringLiteral("http://three/"));
            presentAll(recorder);
            ASSERT_EQ(recorder.requests().size(), 1);
            EXPECT_EQ(recorder.requests()[0].title, QStringLiteral("News"));
            EXPECT_EQ(window->Msgtxt->toPlainText(), QStringLiteral("Hello"));
            // The array runs left, middle, right, the same order as the table's columns, so
            // SrvCmd1 is the rightmost button.
            QPushButton* buttons[3] = {window->SrvCmd3, window->SrvCmd2, window->SrvCmd1};
            for (int b = 0; b < 3; ++b) {
                const QString shown = QString::fromUtf8(c.shown[b]);
                EXPECT_EQ(buttons[b]->isVisible(), !shown.isEmpty()) << c.texts[0] << c.texts[1] << c.texts[2] << b;
                if (!shown.isEmpty()) {
                    EXPECT_EQ(buttons[b]->text(), shown);
                }
            }
            buttons[clicked]->click();
            const QString opens = QString::fromUtf8(c.opens[clicked]);
            EXPECT_EQ(urls.opened, opens.isEmpty() ? QStringList() : QStringList{opens});
            // The window deletes itself through a deferred delete; sending the posted
            // DeferredDelete events runs that deletion now, after which the QPointer reads null.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(window.isNull()) << "the window unloads after a click";
        }
    }
}

TEST(TrayServerMessage, NoButtonsWhenTheFirstTextIsEmpty) {
    DialogRecorder recorder;
    QPointer<SrvMessage> window =
        SrvMessage::ShowNew(QStringLiteral("T"), QStringLiteral("M"), QString(), QStringLiteral("http://one/"),
                            QStringLiteral("B"), QStringLiteral("http://two/"), QStringLiteral("C"), QString());
    presentAll(recorder);
    EXPECT_TRUE(window->isVisible());
    for (QPushButton* b : {window->SrvCmd1, window->SrvCmd2, window->SrvCmd3}) EXPECT_FALSE(b->isVisible());
    // With no buttons at all, the message itself must show centred in the window.
    const tray_test::PaintedColumns shown = tray_test::paintedColumns(window, window->Msgtxt);
    EXPECT_GT(shown.left, 20) << "the message shows centred";
    EXPECT_LE(std::abs(shown.offCentre()), 3);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST(TrayServerMessage, AnEmptyOrNonWebAddressOnlyClosesTheWindow) {
    // An empty address, a file path, a script address, a bare path and an http address with no
    // host must each open nothing, while the click still closes the window.
    for (const char* address : {"", "file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "http://"}) {
        DialogRecorder recorder;
        UrlRecorder urls;
        QPointer<SrvMessage> window =
            SrvMessage::ShowNew(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("Go"),
                                QString::fromUtf8(address), QString(), QString(), QString(), QString());
        presentAll(recorder);
        ASSERT_TRUE(window->SrvCmd1->isVisible());
        window->SrvCmd1->click();
        EXPECT_EQ(urls.opened, QStringList()) << address;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull()) << address;
    }
}

TEST(TrayWebAddress, OnlyHttpAndHttpsAddressesReachTheDesktop) {
    UrlRecorder urls;
    EXPECT_TRUE(OpenURL(QStringLiteral("http://faq.example/help")));
    EXPECT_TRUE(OpenURL(QStringLiteral("HTTPS://faq.example/")));
    EXPECT_FALSE(OpenURL(QStringLiteral("ftp://faq.example/")));
    EXPECT_FALSE(OpenURL(QStringLiteral("mailto:a@b.c")));
    EXPECT_FALSE(OpenURL(QString()));
    EXPECT_EQ(urls.opened, QStringList({QStringLiteral("http://faq.example/help"), QStringLiteral("https://faq.example/")}));
}

TEST(TrayIcons, AnIconFileInTheProgramFolderReplacesTheBuiltInPicture) {
    const QString folder = testing_support::freshFolder(QStringLiteral("tray-icons"));
    QImage blue(16, 16, QImage::Format_ARGB32);
    blue.fill(QColor(0, 0, 255));
    // IconFromFolder looks for a file named after the number with ".ico" in the given folder; this
    // 16 by 16 blue picture stands in for icon 101.
    ASSERT_TRUE(blue.save(folder + QStringLiteral("/101.ico"), "ICO"));
    const QImage available = IconFromFolder(folder, 101).pixmap(16, 16).toImage();
    EXPECT_EQ(available.pixelColor(8, 8), QColor(0, 0, 255));
    // No file for 102, and a file that is no picture for 103: the built-in ones.
    QFile broken(folder + QStringLiteral("/103.ico"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an icon");
    broken.close();
    for (int number : {102, 103}) {
        EXPECT_EQ(IconFromFolder(folder, number).pixmap(16, 16).toImage(),
                  IconResource(number).pixmap(16, 16).toImage())
            << number;
    }
    // The built-in pictures differ from each other, so the equality checks above cannot pass
    // merely because every built-in picture is the same.
    EXPECT_NE(IconResource(101).pixmap(16, 16).toImage(), IconResource(102).pixmap(16, 16).toImage());
}

// ShowNew makes a separate window for each message instead of reusing one, so both messages are
// open at the same time.
TEST(TrayMessageWindow, ANewWindowPerMessageGoesAwayWhenClosed) {
    DialogRecorder recorder;
    QPointer<frmMensaje> first = frmMensaje::ShowNew(QStringLiteral("Message from System Administrator"), QString(),
                                                     QStringLiteral("one"));
    QPointer<frmMensaje> second = frmMensaje::ShowNew(QStringLiteral("Message from System Administrator"), QString(),
                                                      QStringLiteral("two"));
    presentAll(recorder);
    EXPECT_EQ(recorder.texts(), QStringList({QStringLiteral("one"), QStringLiteral("two")}));
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->isVisible() && second->isVisible()) << "several can be open at once";
    // One window is closed with its OK button and the other by close(); either way each window
    // deletes itself once the deferred deletes run.
    first->CloseCmd->click();
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
}
