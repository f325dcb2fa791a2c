/*
 * Builds an error report for the library and shows it as a modeless form where that is allowed;
 * otherwise it logs the report and copies it to the clipboard at once. The constructor sets the
 * title, version, system and a caption stamped with the time. ErrMsg fills in where the error
 * happened and which error it was. Form_Activate completes the report and then appends it to
 * ERROR.LOG and the clipboard.
 */
#include "frmError.h"

#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "sdk/model/ErrorFormWindow.h"
#include "sdk/model/Globals.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPrinter>
#include <QTextDocument>

namespace {

// Returns false on an empty folder, a failed open, a short write or a failed flush, so the caller
// can try the next folder.
bool writeAppend(const QString& folder, const QString& text) {
    if (folder.isEmpty()) return false;
    QFile file(QDir(folder).filePath(QString::fromLatin1(frmError::kLogFileName)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size() && file.flush();
}

bool folderWritable(const QString& folder) {
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

}  // namespace

frmError::frmError() {
    const platform::LibraryVersion lib = platform::libraryVersion();
    m_report.title = QString::fromLatin1(Globals::kLibraryTitle);
    m_report.programVersion = ErrorReport::FormatVersion(lib.major, lib.minor, lib.revision);
    m_report.operatingSystem = ErrorReport::OperatingSystemText(platform::systemVersion());
    // The caption keeps the form's creation time, while the report text takes the current time
    // each time it is built.
    m_caption = QStringLiteral("An Error Occured in: ") + m_report.title + QLatin1Char(' ') +
                ErrorReport::FormatTime(QDateTime::currentDateTime());
    m_note = QStringLiteral("Note: The infomation on this form is copied to the clipboard and logged to ") +
             QStringLiteral("the file: ERROR.LOG in the: ") + LogFolder() +
             QStringLiteral(" directory when you click the Continue or End buttons.");
}

frmError::~frmError() = default;

ErrorFormWindow* frmError::Window() const { return m_window.data(); }

void frmError::ErrMsg(const QString& sMN, const QString& sPN, qint16 iLine, qint32 lErr, const QVariant& vErrCat) {
    m_report.module = sMN;
    m_report.procedure = sPN;
    m_report.line = iLine;
    m_report.number = lErr;
    // A null category falls back to the default; any other value, even an empty string, is used as
    // text.
    m_report.category = vErrCat.isNull() ? QString::fromLatin1(kDefaultCategory) : vErrCat.toString();
    m_report.description = platform::systemErrorText(lErr);
    if (Globals::ModelessFormsAllowed() && platform::widgetsAvailable()) {
        platform::DialogRequest request;
        request.kind = platform::DialogKind::ErrorForm;
        request.title = m_caption;
        request.text = ReportText();
        request.modal = false;
        // The callback holds a shared pointer, so the form lives until the dialog layer presents
        // it; this requires the form to be owned by a shared_ptr.
        request.present = [self = shared_from_this()] { self->ShowWindow(); };
        platform::showDialog(request);
    } else {
        Form_Activate();
    }
}

void frmError::ShowWindow() {
    // An existing window is only raised, so presenting again does not open a second one.
    if (m_window) {
        m_window->activateWindow();
        return;
    }
    m_window = new ErrorFormWindow(shared_from_this());
    m_window->show();
    m_window->activateWindow();
}

void frmError::Form_Activate() {
    // The library file is looked up once, as this library's own file.
    const QString file = Globals::LibraryFile();
    const QFileInfo info(file);
    m_report.programPath = file;
    // The file time uses the system locale's short format and is empty when the library file
    // cannot be found.
    m_report.fileTime = info.exists() ? QLocale::system().toString(info.lastModified(), QLocale::ShortFormat) : QString();
    m_report.operatingSystem = ErrorReport::OperatingSystemText(platform::systemVersion());

    const QString text = ReportText();
    const QString userPart = m_report.UserDescriptionBlock();
    // The report is appended only when the user's description differs from the one last logged, so
    // activating again without new text adds no duplicate entry.
    if (m_loggedDescription != userPart) {
        if (!AppendToLog(text)) {
            platform::logLine(QStringLiteral("Error report could not be written to ") +
                              QString::fromLatin1(kLogFileName));
            // On failure nothing is recorded and the clipboard is left alone, so the next
            // activation tries to log again.
            return;
        }
        m_loggedDescription = userPart;
    }
    // Only a GUI application has a clipboard; a console application skips this step.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QClipboard* clipboard = gui->clipboard()) clipboard->setText(text);
}

bool frmError::AppendToLog(const QString& text) {
    // The user data folder is tried only when writing in the library folder fails.
    return writeAppend(platform::libraryFolder(), text) || writeAppend(platform::userDataFolder(), text);
}

QString frmError::LogFolder() {
    const QString folder = platform::libraryFolder();
    return folderWritable(folder) ? folder : platform::userDataFolder();
}

QString frmError::ReportText() const { return m_report.Text(QDateTime::currentDateTime()); }

void frmError::PrintError(QPrinter& printer) const {
    QTextDocument document;
    document.setPlainText(ReportText());
    document.print(&printer);
}

void frmError::cmdPrint_Click() {
    // Uses a default printer setup with no dialog and prints the report as plain text.
    QPrinter printer;
    PrintError(printer);
}

QString frmError::HelpText() const {
    const QString nl = QStringLiteral("\n");
    return QStringLiteral("Please provide Customer Service with the information displayed.") + nl + nl +
           QStringLiteral("This infomation is copied to the clipboard and logged to ") + nl +
           QStringLiteral("the file: ERROR.LOG in the:") + nl + LogFolder() + QStringLiteral(" directory.") + nl + nl +
           QStringLiteral("Please enter any additional information in the text box.") + nl + nl +
           QStringLiteral("If you have a printer connected to your computer, you can ") + nl +
           QStringLiteral("print out the information using the Print Error button.") + nl + nl +
           QStringLiteral("Continue program operation using the the Continue button.") + nl + nl +
           QStringLiteral("If this same error repeats, exit the program with the End button.");
}

void frmError::cmdHelp_Click() {
    platform::DialogRequest box;
    box.kind = platform::DialogKind::MessageBox;
    box.title = QString::fromLatin1(kHelpTitle);
    box.text = HelpText();
    platform::showDialog(box);
}
