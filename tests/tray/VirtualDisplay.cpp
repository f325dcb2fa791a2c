/*
 * Drives a virtual X display for the tray tests by running external tools as child processes.
 * startServer launches Xvfb and polls with xdotool until the display answers; startTray then
 * checks that trayer, xdotool and xclip are on the path, launches trayer and polls until its panel
 * is visible. Every later query (run, trayIconWindows, geometryOf, click, keys, clipboard) starts
 * a short-lived tool through environment(), so it talks to this display, and reports failure as
 * nullopt or false. The destructor stops the tray before the server.
 */
#include "VirtualDisplay.h"

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <functional>

namespace tray_test {

namespace {

// Starting Xvfb and trayer takes about a second; the limit only matters when they fail.
constexpr int kStartLimitRealMs = testing_support::kFailureLimitRealMs / 4;
// Icons are matched by this exact square size: trayer's panel is asked for a height two pixels
// above it, and trayIconWindows keeps only windows of exactly 22 by 22.
constexpr int kTrayIconSide = 22;

// Asks the process to end, allows five seconds, then kills it and waits five more; a null pointer
// is left alone and a finished process is only released. The reset leaves the pointer null, so a
// second call does nothing.
void stop(std::unique_ptr<QProcess>& process) {
    if (!process) return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    process.reset();
}

}  // namespace

VirtualDisplay::VirtualDisplay(int number) : m_number(number) {}

// The tray is stopped first, while the X server it is shown on is still running.
VirtualDisplay::~VirtualDisplay() {
    stop(m_tray);
    stop(m_server);
}

QString VirtualDisplay::name() const { return QStringLiteral(":") + QString::number(m_number); }

// ready is checked before the clock, so it always runs at least once; it is polled every 50 ms
// until it returns true or more than limitMs have passed.
bool VirtualDisplay::waitFor(const std::function<bool()>& ready, int limitMs) const {
    QElapsedTimer waited;
    waited.start();
    while (!ready()) {
        if (waited.elapsed() > limitMs) return false;
        QThread::msleep(50);
    }
    return true;
}

bool VirtualDisplay::startServer(QString& reason) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        reason = QStringLiteral("Xvfb is not installed");
        return false;
    }
    m_server = std::make_unique<QProcess>();
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    // Without -noreset the server resets whenever its last client leaves, and refuses the
    // connections that come meanwhile: a program started just after a tool's query ended
    // would then fail to open the display.
    m_server->start(xvfb, {name(), QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("800x600x24"),
                           QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!m_server->waitForStarted(10000)) {
        reason = QStringLiteral("Xvfb did not start: ") + m_server->errorString();
        return false;
    }
    // The check also returns true once Xvfb has exited, ending the wait early; the state test
    // below tells that case apart from a display that answers. xdotool succeeding on this display
    // means the server accepts clients.
    const bool up = waitFor(
        [&] {
            if (m_server->state() == QProcess::NotRunning) return true;
            return run(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}, 2000).has_value();
        },
        kStartLimitRealMs);
    if (!up || m_server->state() == QProcess::NotRunning) {
        reason = QStringLiteral("Xvfb on ") + name() + QStringLiteral(" did not come up: ") +
                 QString::fromLocal8Bit(m_server->readAll()).trimmed();
        return false;
    }
    return true;
}

bool VirtualDisplay::startTray(QString& reason) {
    // All three tools are checked before anything starts, so a missing one fails with nothing
    // launched.
    for (const char* tool : {"trayer", "xdotool", "xclip"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            reason = QString::fromLatin1(tool) + QStringLiteral(" is not installed (scripts/setup.sh installs it)");
            return false;
        }
    }
    m_tray = std::make_unique<QProcess>();
    // With no folder, only the display variables change; the caller's HOME and XDG folders are
    // inherited.
    m_tray->setProcessEnvironment(environment(QString()));
    m_tray->setProcessChannelMode(QProcess::MergedChannels);
    m_tray->start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                             QStringLiteral("right"), QStringLiteral("--widthtype"),
                                             QStringLiteral("request"), QStringLiteral("--height"),
                                             QString::number(kTrayIconSide + 2)});
    if (!m_tray->waitForStarted(10000)) {
        reason = QStringLiteral("trayer did not start: ") + m_tray->errorString();
        return false;
    }
    // The panel counts as up when xdotool finds a visible window whose class name is exactly
    // "panel" (the pattern is anchored), or the wait ends early if trayer has exited.
    const bool up = waitFor(
        [&] {
            const auto found = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                               QStringLiteral("--classname"), QStringLiteral("^panel$")},
                                   2000);
            return m_tray->state() == QProcess::NotRunning || (found && !found->trimmed().isEmpty());
        },
        kStartLimitRealMs);
    if (!up || m_tray->state() == QProcess::NotRunning) {
        reason = QStringLiteral("trayer's panel did not appear: ") + QString::fromLocal8Bit(m_tray->readAll()).trimmed();
        return false;
    }
    return true;
}

// For display 99, DISPLAY becomes ":99"; the Wayland and D-Bus session variables are removed so
// neither is inherited from the caller's session.
QProcessEnvironment VirtualDisplay::environment(const QString& privateFolder) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // With a folder such as "/tmp/t", runtime goes to "/tmp/t/runtime", config to "/tmp/t/config"
    // and HOME to "/tmp/t"; those folders are not created here.
    if (!privateFolder.isEmpty()) {
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), privateFolder + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), privateFolder + QStringLiteral("/config"));
        env.insert(QStringLiteral("HOME"), privateFolder);
    }
    return env;
}

std::optional<QString> VirtualDisplay::run(const QString& program, const QStringList& arguments, int timeoutMs) const {
    QProcess tool;
    tool.setProcessEnvironment(environment(QString()));
    tool.start(program, arguments);
    // One timeout covers both starting and finishing; a tool still running when it passes is
    // killed. A crash or nonzero exit code also gives nullopt, so callers cannot tell these cases
    // apart.
    if (!tool.waitForStarted(timeoutMs)) return std::nullopt;
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished(2000);
        return std::nullopt;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) return std::nullopt;
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

QStringList VirtualDisplay::trayIconWindows(const QString& windowClass) const {
    QStringList icons;
    const auto found = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                       QStringLiteral("--class"), windowClass});
    if (!found) return icons;
    // xdotool prints one window id per line; an id whose geometry cannot be read is dropped.
    for (const QString& window : found->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto rect = geometryOf(window);
        if (rect && rect->width() == kTrayIconSide && rect->height() == kTrayIconSide) icons << window;
    }
    return icons;
}

std::optional<QRect> VirtualDisplay::geometryOf(const QString& window) const {
    const auto out = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    if (!out) return std::nullopt;
    // Parses KEY=value lines, e.g. "WIDTH=22" sets w to 22; other keys are ignored, a key not seen
    // stays 0, and a non-numeric value gives 0.
    int x = 0, y = 0, w = 0, h = 0;
    for (const QString& line : out->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const int value = line.section(QLatin1Char('='), 1).toInt();
        if (key == QLatin1String("X")) x = value;
        if (key == QLatin1String("Y")) y = value;
        if (key == QLatin1String("WIDTH")) w = value;
        if (key == QLatin1String("HEIGHT")) h = value;
    }
    return QRect(x, y, w, h);
}

// The point is relative to the window; the pointer moves there and the click follows in the same
// xdotool call.
bool VirtualDisplay::click(const QString& window, int x, int y, int button) const {
    return run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                           QString::number(x), QString::number(y), QStringLiteral("click"),
                                           QString::number(button)})
        .has_value();
}

// Each entry is one xdotool key name; all are sent in order by a single call.
bool VirtualDisplay::keys(const QStringList& keys) const {
    return run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys).has_value();
}

// Reads the CLIPBOARD selection rather than PRIMARY, with a shorter three-second limit.
std::optional<QString> VirtualDisplay::clipboard() const {
    return run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")},
               3000);
}

}  // namespace tray_test
