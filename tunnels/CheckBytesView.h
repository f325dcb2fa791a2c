#pragma once
// The visible "Check Bytes" window: the two boxes and the "Clear" button of the
// form it mirrors. Closing it unloads the form.
#include <QWidget>

class QPlainTextEdit;

namespace Brumel {

class frmCheckBytes;

class CheckBytesView : public QWidget {
public:
    explicit CheckBytesView(frmCheckBytes& form);

    // Shows a box's whole text with the caret at its end.
    void showBox(bool secondBox, const QString& text);
    // The form no longer listens (it was unloaded).
    void detach() { m_form = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    frmCheckBytes* m_form;
    QPlainTextEdit* m_txt;
    QPlainTextEdit* m_txt2;
};

}  // namespace Brumel
