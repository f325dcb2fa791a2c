#pragma once
// A virtual X display with a system-tray host on it, for the tests of the real tray icon:
// Xvfb on a display number of the test's own, trayer as the tray, xdotool to click and
// xclip to read the clipboard. Everything started is stopped by its process when the object
// goes.
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tray_test {

class VirtualDisplay {
public:
    explicit VirtualDisplay(int number);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Starts Xvfb; false, with the reason, when it cannot run here.
    bool startServer(QString& reason);
    // Starts trayer and waits for its panel; false, with the reason, when it does not come or
    // a tool of the tests (trayer, xdotool, xclip) is missing.
    bool startTray(QString& reason);

    // ":<number>".
    QString name() const;
    // An environment for programs on this display (Qt on xcb, private runtime folder).
    QProcessEnvironment environment(const QString& privateFolder) const;

    // Runs a tool on the display; its standard output, or nullopt when it failed.
    std::optional<QString> run(const QString& program, const QStringList& arguments, int timeoutMs = 10000) const;

    // The windows of a class whose size is that of a tray icon.
    QStringList trayIconWindows(const QString& windowClass) const;
    std::optional<QRect> geometryOf(const QString& window) const;

    // Clicks a mouse button at a point of a window.
    bool click(const QString& window, int x, int y, int button) const;
    bool keys(const QStringList& keys) const;
    // The clipboard's text (xclip), or nullopt.
    std::optional<QString> clipboard() const;

private:
    bool waitFor(const std::function<bool()>& ready, int limitMs) const;

    int m_number;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_tray;
};

}  // namespace tray_test
