#pragma once
// The visible error form: the report's values, a box for the user's description
// and the Help, End, Continue and Print buttons. It holds its frmError; closing
// the window (Continue or End) releases both.
#include <QWidget>

#include <memory>

class frmError;
class QLabel;
class QTextEdit;

class ErrorFormWindow : public QWidget {
    Q_OBJECT
public:
    explicit ErrorFormWindow(std::shared_ptr<frmError> form);
    ~ErrorFormWindow() override;

    frmError& Form() const { return *m_form; }

protected:
    bool event(QEvent* e) override;

private:
    QLabel* addRow(const char* captionName, const char* captionText, const char* valueName);
    void refreshLabels();
    void centreOnScreen();

    std::shared_ptr<frmError> m_form;
    QLabel* m_fileTime = nullptr;
    QLabel* m_programPath = nullptr;
    QLabel* m_operatingSystem = nullptr;
    QTextEdit* m_description = nullptr;
    class QGridLayout* m_grid = nullptr;
};
