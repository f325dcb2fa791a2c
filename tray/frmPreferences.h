#pragma once
// The two user settings: start with the system, and the idle minutes after which the user is
// shown as not available ("Startup" and "TimeAway" of the program's settings key).
#include "tray/RegistryAccess.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmPreferences : public QDialog {
    Q_OBJECT

public:
    explicit frmPreferences(QWidget* parent = nullptr);
    ~frmPreferences() override;

    // Loads the window anew from the settings and shows it.
    void Open();

    // Reads the settings into the controls.
    void Form_Load();
    // Writes an accepted entry and closes; a rejected entry leaves everything as it is.
    void Savecmd_Click();
    void CancelCmd_Click();

    // The check of the minutes entry: a number above 0 and at most 99.
    static bool AcceptsMinutes(const QString& text);

    QCheckBox* StartupChk;
    QLabel* Label2;
    QLineEdit* Timetxt;
    QLabel* Label3;
    QPushButton* Savecmd;
    QPushButton* CancelCmd;

private:
    std::unique_ptr<RegistryAccess> m_reg;
};
