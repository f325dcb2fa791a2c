#pragma once
// The tray form's own window, "Settings": a link-text box whose text becomes the signature's
// link text, two more text boxes and a "Create Signature" button. Shown only through the
// plug-in entry.
#include <QWidget>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr char kCaption[] = "Settings";

    explicit SettingsWindow(QWidget* parent = nullptr);

    QLabel* lblPreText;
    QPlainTextEdit* txtBeforeImage;
    QPushButton* CreateSigCmd;
    QPushButton* CloseCmd;
    QLabel* lblLink;
    QPlainTextEdit* txtLink;
    QLabel* lblPosText;
    QPlainTextEdit* txtAfterImage;
    QGroupBox* frmPreview;
};
