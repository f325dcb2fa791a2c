#pragma once
// Shows the website code of the signature and copies it to the clipboard.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class frmHTMLCode : public QDialog {
    Q_OBJECT

public:
    explicit frmHTMLCode(QWidget* parent = nullptr);

    void OpenWith(const QString& text);

    // Replaces the clipboard's content with the code last shown, as plain text.
    void Copycmd_Click();
    void CloseCmd_Click();

    const QString& Code() const { return m_code; }

    QLabel* Label1;
    QPlainTextEdit* HTMLCodetxt;
    QPushButton* Copycmd;
    QPushButton* CloseCmd;

private:
    QString m_code;
};
