/*
 * Exercises the widget side of error reporting: a caught platform::Error is reported through
 * KELMORA_REPORT, and the result depends on Globals::SetModelessFormsAllowed. When the flag is
 * off, the report is written to Error.log and the clipboard at once. When it is on, a non-modal
 * ErrorForm request is handed to the DialogRecorder, and nothing is logged until the presented
 * ErrorFormWindow receives WindowActivate. The fixture points the library folder at a fresh folder
 * so each test reads only its own Error.log. TearDown closes every ErrorFormWindow, flushes
 * deferred deletes and resets the folder and the flag, so later tests start clean.
 */
#include "sdk/model/ErrorFormWindow.h"
#include "sdk/model/Globals.h"
#include "sdk/model/frmError.h"
#include "support/TestSupport.h"

#include "platform/Paths.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTextEdit>

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// A missing or unreadable log reads as empty text, so counts taken on it give 0 instead of
// failing.
QString readLog(const QString& folder) {
    QFile f(QDir(folder).filePath(QStringLiteral("Error.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Each report in the log carries exactly one "Error in: " header, so counting headers counts
// reports.
int reportCount(const QString& folder) { return int(readLog(folder).count(QStringLiteral("Error in: "))); }

// sendEvent delivers WindowActivate synchronously, so the form's activation handling has finished
// when this returns, without depending on the window system to give focus.
void activate(QWidget* w) {
    QEvent e(QEvent::WindowActivate);
    QApplication::sendEvent(w, &e);
}

class ErrorFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testing_support::freshFolder(QStringLiteral("sdk-error-form"));
        platform::setLibraryFolder(folder);
        QApplication::clipboard()->clear();
    }
    void TearDown() override {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* w : windows)
            if (qobject_cast<ErrorFormWindow*>(w)) w->close();
        // Flushes deferred deletes so any window scheduled for deletion by closing is destroyed
        // before the next test runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::setLibraryFolder(QString());
        // The modeless flag is global, so it is reset here; otherwise a later test that expects
        // log-only reporting would get a form.
        Globals::SetModelessFormsAllowed(false);
    }

    void report(int number = 9) {
        try {
            // The form does not show the description "x". It shows the text looked up for the
            // number, which is "File not found" for 53.
            throw platform::Error(number, QStringLiteral("x"), QStringLiteral("Kelmora"));
        } catch (...) {
            // Runs inside the catch handler, where the thrown error is still the current
            // exception. The procedure name given here is what lblProcTxt shows.
            KELMORA_REPORT("IMIntegrationManager.MSN_Disconnected");
        }
    }

    // Shows the form of the only recorded request and gives its window.
    ErrorFormWindow* showRecorded() {
        // Any count other than one is a test failure. Returning null lets callers stop with
        // ASSERT_NE instead of dereferencing.
        EXPECT_EQ(dialogs.requests().size(), 1);
        if (dialogs.requests().size() != 1) return nullptr;
        dialogs.requests().first().present();
        dialogs.clear();  // from here on only the window holds the form
        const QWidgetList windows = QApplication::topLevelWidgets();
        // After exactly one request has been presented, the first ErrorFormWindow among the
        // top-level widgets is the one it created.
        for (QWidget* w : windows)
            if (auto* form = qobject_cast<ErrorFormWindow*>(w)) return form;
        return nullptr;
    }

    QString folder;
    testing_support::DialogRecorder dialogs;
};

TEST_F(ErrorFormTest, HostWithoutModelessWindowsGetsLogAndClipboardOnly) {
    report();
    EXPECT_TRUE(dialogs.requests().isEmpty());
    EXPECT_EQ(reportCount(folder), 1);
    // Both texts are compared with CRLF turned into LF, so only their content has to match, not
    // their line endings.
    EXPECT_EQ(QApplication::clipboard()->text().replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
              readLog(folder).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

TEST_F(ErrorFormTest, AllowedHostSeesTheFormWithTheReportsValues) {
    Globals::SetModelessFormsAllowed(true);
    report(53);
    ASSERT_EQ(dialogs.requests().size(), 1);
    const platform::DialogRequest request = dialogs.requests().first();
    EXPECT_EQ(request.kind, platform::DialogKind::ErrorForm);
    EXPECT_FALSE(request.modal);
    EXPECT_TRUE(request.title.startsWith(QStringLiteral("An Error Occured in: Kelmora "))) << request.title.toStdString();
    EXPECT_EQ(reportCount(folder), 0);  // nothing logged before the form becomes active

    ErrorFormWindow* window = showRecorded();
    ASSERT_NE(window, nullptr);
    activate(window);
    EXPECT_EQ(reportCount(folder), 1);

    const auto label = [window](const char* name) { return window->findChild<QLabel*>(QString::fromLatin1(name)); };
    EXPECT_EQ(window->windowTitle(), request.title);
    EXPECT_EQ(label("lblModuleTxt")->text(), QStringLiteral("ServerBrumelcore"));
    EXPECT_EQ(label("lblProcTxt")->text(), QStringLiteral("IMIntegrationManager.MSN_Disconnected"));
    EXPECT_EQ(label("lblErrNumTxt")->text(), QStringLiteral("53"));
    EXPECT_EQ(label("lblErrDescTxt")->text(), QStringLiteral("File not found"));
    EXPECT_EQ(label("lblProgVersTxt")->text(), QStringLiteral("0.01.0000"));
    EXPECT_EQ(label("lblProgPathTxt")->toolTip(), Globals::LibraryFile());
    // The label holds the shortened path, which is at most 45 characters unless no folder is left
    // to drop. The tooltip keeps the full path.
    EXPECT_LE(label("lblProgPathTxt")->text().size(), qMax<qsizetype>(45, Globals::LibraryFile().size()));
    EXPECT_TRUE(label("lblNote")->text().contains(folder));
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("cmdPrint"))->toolTip(),
              QStringLiteral("Print the error data on your printer"));
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("Error Number: \t53")));
}

// Only the first activation writes a report. Once the user has typed a description, the next
// activation writes one more report, with each typed line prefixed by an apostrophe and a tab.
TEST_F(ErrorFormTest, ReactivationDoesNotRepeatTheReportButKeepsTypedText) {
    Globals::SetModelessFormsAllowed(true);
    report();
    ErrorFormWindow* window = showRecorded();
    ASSERT_NE(window, nullptr);
    activate(window);
    activate(window);
    activate(window);
    EXPECT_EQ(reportCount(folder), 1);

    window->findChild<QTextEdit*>(QStringLiteral("txtDesc"))->setPlainText(QStringLiteral("Signed in to MSN."));
    activate(window);
    activate(window);
    EXPECT_EQ(reportCount(folder), 2);
    EXPECT_EQ(readLog(folder).count(QStringLiteral("'\tSigned in to MSN.\r\n")), 1);
}

TEST_F(ErrorFormTest, PrintsTheReportToAFile) {
    Globals::SetModelessFormsAllowed(true);
    report();
    ErrorFormWindow* window = showRecorded();
    ASSERT_NE(window, nullptr);
    const QString pdf = QDir(folder).filePath(QStringLiteral("report.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // PrintError writes into the given QPrinter. Here that is a PDF file, checked only for its
    // %PDF signature and a size above 500 bytes.
    window->Form().PrintError(printer);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
    EXPECT_GT(file.size(), 500);
}

TEST_F(ErrorFormTest, HelpExplainsWhereTheLogIs) {
    Globals::SetModelessFormsAllowed(true);
    report();
    ErrorFormWindow* window = showRecorded();
    ASSERT_NE(window, nullptr);
    // showRecorded cleared the recorder, so the help message box is the only request left to
    // inspect.
    window->findChild<QPushButton*>(QStringLiteral("cmdHelp"))->click();
    ASSERT_EQ(dialogs.requests().size(), 1);
    const platform::DialogRequest help = dialogs.requests().first();
    EXPECT_EQ(help.kind, platform::DialogKind::MessageBox);
    EXPECT_EQ(help.title, QStringLiteral("An Error Occured in Your Program ..."));
    EXPECT_TRUE(help.text.startsWith(QStringLiteral("Please provide Customer Service with the information displayed.\n\n")));
    EXPECT_TRUE(help.text.contains(QStringLiteral("the file: ERROR.LOG in the:\n") + folder + QStringLiteral(" directory.")));
    EXPECT_TRUE(help.text.endsWith(QStringLiteral("If this same error repeats, exit the program with the End button.")));
}

TEST_F(ErrorFormTest, ContinueAndEndCloseAndReleaseTheForm) {
    Globals::SetModelessFormsAllowed(true);
    for (const char* button : {"cmdContinue", "cmdEnd"}) {
        report();
        ErrorFormWindow* window = showRecorded();
        ASSERT_NE(window, nullptr);
        // weak_from_this works only because the form is owned by a shared_ptr. Once the recorder
        // is cleared, the window is its only owner, so expiry after a click shows the window
        // released it.
        const std::weak_ptr<frmError> form = window->Form().weak_from_this();
        ASSERT_FALSE(form.expired());
        window->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        // The window's release of the form only shows after deferred deletes have run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(form.expired()) << button;
        EXPECT_TRUE(QCoreApplication::instance() != nullptr);  // End does not end the host
    }
}

TEST_F(ErrorFormTest, SeveralFormsCanBeOpenAtOnce) {
    Globals::SetModelessFormsAllowed(true);
    report(5);
    // Each report makes its own request. Presenting both must give two windows, with no reuse of
    // an open form.
    report(6);
    ASSERT_EQ(dialogs.requests().size(), 2);
    for (const platform::DialogRequest& r : dialogs.requests()) r.present();
    dialogs.clear();
    int forms = 0;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) forms += qobject_cast<ErrorFormWindow*>(w) ? 1 : 0;
    EXPECT_EQ(forms, 2);
}

}  // namespace
