// The real tray icon under a virtual display with a system-tray host: the icon appears in the
// tray (a screenshot of the screen is kept in the build folder), a right click opens the menu,
// a left click switches availability, and the website code copied from its window reads back
// from the clipboard. Each test has a display number of its own; the tests skip only where
// Xvfb cannot start.
#include "VirtualDisplay.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <QUrl>

using tray_test::VirtualDisplay;

namespace {

constexpr char kDriverClass[] = "tray_xvfb_driver";

// The driver program on the display, read line by line.
class Driver {
public:
    Driver(const VirtualDisplay& display, const QString& folder) {
        QDir().mkpath(folder + QStringLiteral("/runtime"));
        QFile::setPermissions(folder + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_process.setProcessEnvironment(display.environment(folder));
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(TRAY_DRIVER_PATH), {});
    }
    ~Driver() {
        if (m_process.state() == QProcess::NotRunning) return;
        send(QStringLiteral("quit"));
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void send(const QString& command) {
        m_process.write((command + QLatin1Char('\n')).toUtf8());
        m_process.waitForBytesWritten(5000);
    }

    // The next line that starts with `prefix` (the lines before it are passed over), or
    // nullopt when the program ends or the failure limit passes first.
    std::optional<QString> next(const QString& prefix) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < testing_support::kFailureLimitRealMs) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                m_seen << line;
                if (line.startsWith(prefix)) return line.mid(prefix.size());
            }
            if (m_process.state() == QProcess::NotRunning) break;
            m_process.waitForReadyRead(200);
        }
        return std::nullopt;
    }

    QString seen() const {
        return m_seen.join(QLatin1Char('\n')) + QStringLiteral("\n-- stderr:\n") +
               QString::fromLocal8Bit(const_cast<QProcess&>(m_process).readAllStandardError());
    }

private:
    QProcess m_process;
    QStringList m_seen;
};

// Starts the display, the tray host and the driver; the icon's window when all went well.
struct Session {
    explicit Session(int number, const QString& name)
        : display(number), folder(testing_support::freshFolder(QStringLiteral("tray/xvfb/") + name)) {}

    VirtualDisplay display;
    QString folder;
    std::unique_ptr<Driver> driver;
    QString icon;
    int doubleClickMs = 0;
};

#define START_SESSION(session)                                                                        \
    do {                                                                                              \
        QString reason;                                                                               \
        if (!(session).display.startServer(reason)) GTEST_SKIP() << "Xvfb cannot start here: " << reason.toStdString(); \
        ASSERT_TRUE((session).display.startTray(reason)) << reason.toStdString();                     \
        (session).driver = std::make_unique<Driver>((session).display, (session).folder);            \
        const auto ready = (session).driver->next(QStringLiteral("ready "));                          \
        ASSERT_TRUE(ready.has_value()) << (session).driver->seen().toStdString();                     \
        EXPECT_EQ(*ready, QStringLiteral("1")) << "the program sees the tray";                        \
        (session).doubleClickMs = (session).driver->next(QStringLiteral("double-click-ms ")).value_or(QString()).toInt(); \
        QElapsedTimer waited;                                                                         \
        waited.start();                                                                               \
        QStringList icons;                                                                            \
        while (icons.isEmpty() && waited.elapsed() < testing_support::kFailureLimitRealMs / 4) {      \
            icons = (session).display.trayIconWindows(QString::fromLatin1(kDriverClass));             \
            if (icons.isEmpty()) QThread::msleep(100);                                                \
        }                                                                                             \
        ASSERT_EQ(icons.size(), 1) << "the icon window in the tray";                                  \
        (session).icon = icons.first();                                                               \
    } while (false)

// How many pixels of the icon's place on a screenshot have about this colour.
int pixelsOfColour(const QImage& screen, const QRect& place, const QColor& colour) {
    int found = 0;
    for (int y = place.top(); y <= place.bottom(); ++y)
        for (int x = place.left(); x <= place.right(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 8 && qAbs(c.green() - colour.green()) < 8 &&
                qAbs(c.blue() - colour.blue()) < 8)
                ++found;
        }
    return found;
}

QString artifactFolder() {
    const QString folder = qEnvironmentVariable("TOOLKIT_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/test-artifacts");
    QDir().mkpath(folder);
    return folder;
}

}  // namespace

TEST(TrayUnderXvfb, TheIconAppearsInTheTrayAndShowsEachState) {
    Session s(91, QStringLiteral("icon"));
    START_SESSION(s);
    const auto place = s.display.geometryOf(s.icon);
    ASSERT_TRUE(place.has_value());
    // The built-in pictures: grey while connecting, green when available.
    const struct {
        const char* command;
        const char* state;
        QColor colour;
        const char* file;
    } steps[] = {{nullptr, nullptr, QColor(0xb0, 0xb0, 0xb0), "tray-icon-connecting.png"},
                 {"connect", "1", QColor(0x2e, 0xa0, 0x43), "tray-icon-available.png"}};
    for (const auto& step : steps) {
        if (step.command != nullptr) {
            s.driver->send(QString::fromLatin1(step.command));
            ASSERT_EQ(s.driver->next(QStringLiteral("icon ")), QString::fromLatin1(step.state));
        }
        const QString path = artifactFolder() + QLatin1Char('/') + QString::fromLatin1(step.file);
        QFile::remove(path);
        // The icon is repainted after the change arrives; look again until it is.
        QElapsedTimer waited;
        waited.start();
        int matching = 0;
        while (waited.elapsed() < testing_support::kFailureLimitRealMs / 4) {
            s.driver->send(QStringLiteral("screenshot ") + path);
            ASSERT_EQ(s.driver->next(QStringLiteral("screenshot ")), path) << s.driver->seen().toStdString();
            const QImage screen(path);
            ASSERT_FALSE(screen.isNull());
            matching = pixelsOfColour(screen, *place, step.colour);
            if (matching >= 40) break;
            QThread::msleep(100);
        }
        EXPECT_GE(matching, 40) << step.file << ": the icon's colour in its place in the tray";
    }
}

TEST(TrayUnderXvfb, ARightClickOpensTheMenuInItsCurrentState) {
    Session s(92, QStringLiteral("menu"));
    START_SESSION(s);
    ASSERT_TRUE(s.display.click(s.icon, 11, 11, 3));
    const auto connecting = s.driver->next(QStringLiteral("menu "));
    ASSERT_TRUE(connecting.has_value()) << s.driver->seen().toStdString();
    // While connecting only the FAQ, About and Shut Down entries can be chosen.
    EXPECT_EQ(*connecting, QStringLiteral("Switch to Available to Chat;Frequently Asked Questions|About|Shut Down"));
    s.display.keys({QStringLiteral("Escape")});
    ASSERT_TRUE(s.driver->next(QStringLiteral("menu-closed")).has_value()) << s.driver->seen().toStdString();

    s.driver->send(QStringLiteral("connect"));
    ASSERT_EQ(s.driver->next(QStringLiteral("icon ")), QStringLiteral("1"));
    // A second press of the right button within the double-click time is a double click,
    // which opens no menu: the second click comes after that time.
    QThread::msleep(s.doubleClickMs + 300);
    ASSERT_TRUE(s.display.click(s.icon, 11, 11, 3));
    const auto connected = s.driver->next(QStringLiteral("menu "));
    ASSERT_TRUE(connected.has_value()) << s.driver->seen().toStdString();
    EXPECT_EQ(*connected, QStringLiteral("Switch to Not Available;Switch to Not Available|Add to Outlook/Outlook Express|"
                                         "Add to Website / Webmail|Preferences|Frequently Asked Questions|About|Shut Down"));
    s.display.keys({QStringLiteral("Escape")});
}

TEST(TrayUnderXvfb, ALeftClickSwitchesAvailability) {
    Session s(93, QStringLiteral("switch"));
    START_SESSION(s);
    s.driver->send(QStringLiteral("connect"));
    ASSERT_EQ(s.driver->next(QStringLiteral("icon ")), QStringLiteral("1"));
    ASSERT_TRUE(s.display.click(s.icon, 11, 11, 1));
    EXPECT_EQ(s.driver->next(QStringLiteral("icon ")), QStringLiteral("2")) << s.driver->seen().toStdString();
    ASSERT_TRUE(s.display.click(s.icon, 11, 11, 1));
    EXPECT_EQ(s.driver->next(QStringLiteral("icon ")), QStringLiteral("1")) << s.driver->seen().toStdString();
}

TEST(TrayUnderXvfb, TheWebsiteCodeCopiedFromItsWindowReadsBackFromTheClipboard) {
    Session s(94, QStringLiteral("clipboard"));
    START_SESSION(s);
    const auto encoded = s.driver->next(QStringLiteral("code "));
    ASSERT_TRUE(encoded.has_value());
    const QString code = QUrl::fromPercentEncoding(encoded->toLatin1());
    ASSERT_TRUE(code.startsWith(QStringLiteral("<!--- CODE STARTS HERE --->")));
    s.driver->send(QStringLiteral("connect"));
    ASSERT_EQ(s.driver->next(QStringLiteral("icon ")), QStringLiteral("1"));

    // Right click, then the third entry of the menu: "Add to Website / Webmail".
    ASSERT_TRUE(s.display.click(s.icon, 11, 11, 3));
    ASSERT_TRUE(s.driver->next(QStringLiteral("menu ")).has_value());
    ASSERT_TRUE(s.display.keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                                QStringLiteral("Return")}));
    const auto window = s.driver->next(QStringLiteral("window HTML_Code "));
    ASSERT_TRUE(window.has_value()) << s.driver->seen().toStdString();
    const QStringList parts = window->split(QLatin1Char(' '));
    ASSERT_EQ(parts.size(), 3);
    // A click on "Copy to Clipboard"; the program keeps the clipboard while it runs.
    QElapsedTimer waited;
    waited.start();
    std::optional<QString> pasted;
    while (waited.elapsed() < testing_support::kFailureLimitRealMs / 4) {
        s.display.click(parts[0], parts[1].toInt(), parts[2].toInt(), 1);
        pasted = s.display.clipboard();
        if (pasted && *pasted == code) break;
        QThread::msleep(200);
    }
    ASSERT_TRUE(pasted.has_value()) << "xclip read nothing";
    EXPECT_EQ(*pasted, code);
    EXPECT_TRUE(pasted->contains(QStringLiteral("\r\n\r\n<a target='_blank'"))) << "CR LF kept";
}
