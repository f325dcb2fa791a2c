#pragma once
// The error form: one per report. It gathers the report's values, writes the
// report to "Error.log" and the clipboard when it becomes active (or at once when
// it is not shown), prints it and explains itself. The visible window
// (ErrorFormWindow) exists only while the host allows modeless windows; it holds
// the form, so closing the window releases both.
#include "sdk/model/ErrorReport.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class ErrorFormWindow;
class QPrinter;

class frmError : public std::enable_shared_from_this<frmError> {
public:
    // Loading the form: version, system, caption and note. Use through std::make_shared.
    frmError();
    ~frmError();
    frmError(const frmError&) = delete;
    frmError& operator=(const frmError&) = delete;

    // Fills the report, then shows the window modeless when the host allows it,
    // otherwise does the activation work at once without showing anything.
    void ErrMsg(const QString& sMN, const QString& sPN, qint16 iLine, qint32 lErr, const QVariant& vErrCat = {});

    // Activation work: library file labels, the report appended to "Error.log"
    // (not again while the user's description is the one already logged) and
    // placed on the clipboard. A failing step ends the work there.
    void Form_Activate();

    void cmdPrint_Click();               // on the default printer
    void PrintError(QPrinter& printer) const;
    void cmdHelp_Click();

    QString ReportText() const;
    const ErrorReport& Report() const { return m_report; }
    void setUserDescription(const QString& text) { m_report.userDescription = text; }
    const QString& Caption() const { return m_caption; }
    const QString& Note() const { return m_note; }
    QString HelpText() const;

    // The folder "Error.log" goes to: the library's folder, or the user's data
    // folder when the library's cannot be written.
    static QString LogFolder();

    // The window, while it is shown.
    ErrorFormWindow* Window() const;

    static constexpr char kLogFileName[] = "Error.log";
    static constexpr char kDefaultCategory[] = "Runtime Error";
    static constexpr char kHelpTitle[] = "An Error Occured in Your Program ...";

private:
    void ShowWindow();
    bool AppendToLog(const QString& text);

    ErrorReport m_report;
    QString m_caption;
    QString m_note;
    std::optional<QString> m_loggedDescription;  // the user's part of the last logged report
    QPointer<ErrorFormWindow> m_window;
};
