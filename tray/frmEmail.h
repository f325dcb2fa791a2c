#pragma once
// The tray program's main form: it owns the notification-area icon. One program-wide
// instance, loaded on its first use (the first icon change of the presence part).
// So far it carries what the presence part calls: the icon states.
#include <QIcon>
#include <QObject>
#include <QString>

#include <memory>

class QSystemTrayIcon;

class frmEmail : public QObject {
    Q_OBJECT

public:
    // Icon states; any other number shows the connecting state.
    static constexpr int kAvailable = 1;
    static constexpr int kNotAvailable = 2;
    static constexpr int kConnecting = 3;

    // The loaded form, loading it when needed.
    static frmEmail& instance();
    static bool loaded();
    // Unloads the form (its icon leaves the tray).
    static void Unload();

    ~frmEmail() override;

    // Shows an icon state: its tool tip, and its icon from "<state>.ico" of the
    // program folder (101, 102, 103) or, without the file, the built-in one.
    void ChangeIcon(int st);

    int IconState() const { return m_state; }
    QString TrayTip() const;
    bool InTray() const;

    static QString TipOf(int st);

signals:
    // After every ChangeIcon: the state number as given and its tool tip.
    void IconChanged(int st, const QString& tip);

private:
    frmEmail();
    static QIcon iconOf(int st);

    std::unique_ptr<QSystemTrayIcon> m_tray;
    int m_state = kConnecting;
};
