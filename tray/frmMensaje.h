#pragma once
// The general message window: a caption, a one-line label, a read-only text and "OK".
// Every opening goes through the dialog hook, which shows the window (or, without a
// widgets application, writes the texts to the log).
#include <QDialog>
#include <QString>

class QLabel;
class QTextEdit;
class QPushButton;

class frmMensaje : public QDialog {
    Q_OBJECT

public:
    // The text that makes the window the signature install notice.
    static const QString kInstallNotice;

    // Opens a new window, not modal; it deletes itself when closed.
    static void ShowNew(const QString& Caption, const QString& Textlbl, const QString& Texttxt);

    explicit frmMensaje(QWidget* parent = nullptr);
    // Fills the window and shows it.
    void OpenWith(const QString& Caption, const QString& Textlbl, const QString& Texttxt);
    bool IsInstallNotice() const { return m_installNotice; }

private:
    QLabel* Label1;
    QTextEdit* Textotxt;
    QPushButton* CloseCmd;
    bool m_installNotice = false;
};
