#pragma once
// The general message window: caption, a one-line label, a multi-line text and "OK". When it
// shows the install notice, "OK" runs the signature install before the window closes.
#include <QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class frmMensaje : public QDialog {
    Q_OBJECT

public:
    // The text that makes the window the install notice (compared exactly).
    static constexpr char kInstallNotice[] = "Please close your Email application before continue.";

    explicit frmMensaje(QWidget* parent = nullptr);

    // A new window, filled and shown; it deletes itself when closed.
    static frmMensaje* ShowNew(const QString& Caption, const QString& Textlbl, const QString& Texttxt);

    void OpenWith(const QString& Caption, const QString& Textlbl, const QString& Texttxt);

    // What "OK" runs for the install notice; the default is the signature install run
    // (EmailSig::CreateSig with kind 1). Tests put a recorder here.
    void setInstallRun(std::function<void()> run) { m_installRun = std::move(run); }

    bool IsInstallNotice() const { return m_installNotice == 1; }

    void CloseCmd_Click();

    QLabel* Label1;
    QPlainTextEdit* Textotxt;
    QPushButton* CloseCmd;

private:
    int m_installNotice = 0;
    std::function<void()> m_installRun;
};
