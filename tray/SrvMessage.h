#pragma once
// A message from the network's administrators with up to three buttons, each
// opening a web address. Opened through the dialog hook, like the message window.
#include <QDialog>
#include <QString>

#include <array>

class QPushButton;
class QTextEdit;

class SrvMessage : public QDialog {
    Q_OBJECT

public:
    // Button captions from the left (SrvCmd3, SrvCmd2, SrvCmd1), empty = hidden: the
    // buttons fill from the right, and a later text counts only when all earlier
    // ones are given.
    static std::array<QString, 3> Layout(const QString& BtnText_1, const QString& BtnText_2, const QString& BtnText_3);

    // Opens a new window, not modal; it deletes itself when closed.
    static void ShowNew(const QString& Title, const QString& Message, const QString& BtnText_1,
                        const QString& BtnURL_1, const QString& BtnText_2, const QString& BtnURL_2,
                        const QString& BtnText_3, const QString& BtnURL_3);

    explicit SrvMessage(QWidget* parent = nullptr);
    // Stores the addresses and texts of the buttons and shows the window; the caller
    // has set the caption, the message and the buttons before.
    void OpenWith(const QString& l1, const QString& l2, const QString& l3, const QString& t1, const QString& t2,
                  const QString& t3);

    // The address the click on a button (0 left, 1 middle, 2 right) opens: the one
    // with the number of the text the button shows.
    QString AddressFor(int position) const;
    // Only web addresses are opened; anything else only closes the window.
    static bool Openable(const QString& address);

    QTextEdit* Msgtxt;
    QPushButton* SrvCmd3;
    QPushButton* SrvCmd2;
    QPushButton* SrvCmd1;

private:
    void clicked(QPushButton* button);

    std::array<QString, 3> m_urls;
    std::array<QString, 3> m_texts;
};
