#pragma once
// A message from the network's administrators with up to three buttons, each opening a web
// address. Buttons are laid out from the right: with n leading button texts given, the n
// rightmost buttons show them in order, so the right button shows the last one.
#include <QDialog>

#include <array>

class QPlainTextEdit;
class QPushButton;

class SrvMessage : public QDialog {
    Q_OBJECT

public:
    explicit SrvMessage(QWidget* parent = nullptr);

    // A new window for one server message with buttons, filled and shown; it deletes itself
    // when closed.
    static SrvMessage* ShowNew(const QString& Title, const QString& Message, const QString& BtnText_1,
                               const QString& BtnURL_1, const QString& BtnText_2, const QString& BtnURL_2,
                               const QString& BtnText_3, const QString& BtnURL_3);

    // Stores the three addresses and texts (of buttons 1 to 3) and shows the window.
    void OpenWith(const QString& l1, const QString& l2, const QString& l3, const QString& t1, const QString& t2,
                  const QString& t3);

    // How many buttons the texts give: the given texts before the first empty one.
    static int ButtonCount(const QString& t1, const QString& t2, const QString& t3);
    // The captions of the left, middle and right buttons (SrvCmd3, SrvCmd2, SrvCmd1); empty
    // for a hidden one.
    static std::array<QString, 3> Layout(const QString& t1, const QString& t2, const QString& t3);
    // The address the button at a position (0 left, 2 right) opens; empty for a hidden one.
    QString AddressFor(int position) const;
    // Only web addresses are opened; anything else only closes the window.
    static bool Openable(const QString& address);

    void SrvCmd1_Click() { ButtonClick(1); }
    void SrvCmd2_Click() { ButtonClick(2); }
    void SrvCmd3_Click() { ButtonClick(3); }

    QPlainTextEdit* Msgtxt;
    QPushButton* SrvCmd1;  // right
    QPushButton* SrvCmd2;  // middle
    QPushButton* SrvCmd3;  // left

private:
    // Button k (1 right, 3 left) shows the text, and opens the address, of number n - k + 1.
    void ButtonClick(int button);
    int NumberOnButton(int button) const;

    QString m_l[3];
    QString m_t[3];
};
