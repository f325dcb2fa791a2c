// Start-up without a server: the settings read at start, the generated account, the
// automatic-start entry, a connection attempt whose own steps fail, the protected
// password, and the parts of the message windows that presence fills.
#include "TrayRig.h"
#include "platform/TickTimer.h"
#include "tray/Autostart.h"
#include "tray/SDKInter.h"
#include "tray/SrvMessage.h"
#include "sdk/session/IMApp.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextEdit>

#include <sys/stat.h>
#include <unistd.h>

using namespace tray_test;

namespace {

const QRegularExpression kUserName(QStringLiteral("^Sabrel[A-Za-z0-9]{14}$"));
const QRegularExpression kPassword(QStringLiteral("^Sabrel[A-Za-z0-9]{4}$"));

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using StartupTest = TrayTest;

TEST(AwaySecondsTest, TimeAwayValues) {
    const struct {
        const char* text;
        std::optional<qint32> seconds;
    } cases[] = {
        {"10", 600},   {"0", 0},       {"546", 32760},     {"547", std::nullopt}, {"", std::nullopt},
        {"abc", std::nullopt}, {" 10 ", 600}, {"2.5", 120}, {"3.5", 240},   {"-1", -60},
        {"-546", -32760}, {"-547", std::nullopt}, {"99999", std::nullopt}, {"1e400", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Principal::AwaySecondsOf(QLatin1String(c.text)), c.seconds) << c.text;
}

TEST_F(StartupTest, MainReadsBuildAndTimeAway) {
    const struct {
        const char* timeAway;  // nullptr: not set
        qint32 seconds;
    } cases[] = {{"10", 600}, {"0", 0}, {"546", 32760}, {"547", 0}, {"ten", 0}, {nullptr, 0}};
    for (const auto& c : cases) {
        platform::Registry::instance().clear();
        setSetting(QStringLiteral("Build"), QStringLiteral("2.1.7"));
        if (c.timeAway) setSetting(QStringLiteral("TimeAway"), QLatin1String(c.timeAway));
        ASSERT_TRUE(Principal::Main());
        EXPECT_EQ(Principal::AwaySeconds, c.seconds) << (c.timeAway ? c.timeAway : "(none)");
        EXPECT_EQ(Principal::BuildText, QStringLiteral("2.1.7"));
        Principal::Shutdown();
    }
}

// Without a "Build" in the settings the About box names the version this program was
// built and installed as.
TEST_F(StartupTest, MainWithoutBuildTakesTheInstalledBuild) {
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(Principal::InstalledBuild()).hasMatch())
        << Principal::InstalledBuild().toStdString();
    ASSERT_TRUE(Principal::Main());
    EXPECT_EQ(Principal::BuildText, Principal::InstalledBuild());
}

TEST_F(StartupTest, FirstRunGeneratesAnAccountAndWritesTheAutostartEntryButStoresNothing) {
    const QString entry = Autostart::DesktopEntryFile();
    QFile::remove(entry);
    ASSERT_TRUE(Principal::Main());
    EXPECT_TRUE(kUserName.match(Principal::UserName).hasMatch()) << Principal::UserName.toStdString();
    EXPECT_TRUE(kPassword.match(Principal::Password).hasMatch()) << Principal::Password.toStdString();
    EXPECT_EQ(setting(QStringLiteral("User")), QString());
    EXPECT_EQ(setting(QStringLiteral("Pass")), QString());
    RegistryAccess reg;
    EXPECT_EQ(reg.GetKeyValue(reg.HKEY_LOCAL_MACHINE, QLatin1String(Autostart::kRunKey), QStringLiteral("Sabrel")),
              m_folder + QStringLiteral("/Sabrel"));
    EXPECT_EQ(QString::fromUtf8(contents(entry)), Autostart::DesktopEntryText(m_folder + QStringLiteral("/Sabrel")));
    EXPECT_TRUE(contents(entry).contains(QByteArray("Exec=\"" + QFile::encodeName(m_folder) + "/Sabrel\"\n")));
    EXPECT_TRUE(frmEmail::loaded());
    EXPECT_EQ(frmEmail::instance().TrayTip(), QStringLiteral("Connecting..."));
}

TEST_F(StartupTest, AStoredAccountIsUsedAndTheAutostartEntryLeftAlone) {
    const QString entry = Autostart::DesktopEntryFile();
    QFile::remove(entry);
    setSetting(QStringLiteral("User"), QStringLiteral("SabrelStored"));
    setSetting(QStringLiteral("Pass"), QStringLiteral("plainOld"));  // left by an earlier installation
    ASSERT_TRUE(Principal::Main());
    EXPECT_EQ(Principal::UserName, QStringLiteral("SabrelStored"));
    EXPECT_EQ(Principal::Password, QStringLiteral("plainOld"));
    EXPECT_FALSE(QFile::exists(entry));
    RegistryAccess reg;
    EXPECT_EQ(reg.GetKeyValue(reg.HKEY_LOCAL_MACHINE, QLatin1String(Autostart::kRunKey), QStringLiteral("Sabrel")),
              QString());

    // Start(True) makes a new account all the same, and writes the entry again even
    // when the preferences turned the automatic start off.
    setSetting(QStringLiteral("Startup"), QStringLiteral("0"));
    Principal::Start(true);
    EXPECT_TRUE(kUserName.match(Principal::UserName).hasMatch());
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_EQ(setting(QStringLiteral("User")), QStringLiteral("SabrelStored"));
}

TEST_F(StartupTest, AStoredPasswordThatDoesNotUnprotectReadsAsMissing) {
    setSetting(QStringLiteral("User"), QStringLiteral("SabrelStored"));
    setSetting(QStringLiteral("Pass"), QLatin1String(DataProtection::kPrefix) + QStringLiteral("AAAAAAAA"));
    ASSERT_TRUE(Principal::Main());
    EXPECT_EQ(Principal::UserName, QStringLiteral("SabrelStored"));
    EXPECT_EQ(Principal::Password, QString());
}

// A failure in the steps of an attempt (no "IP", an unusable "Network") leaves the
// connecting icon and still schedules the retry with the stored account.
TEST_F(StartupTest, AnAttemptWhoseStepsFailIsRetried) {
    const struct {
        const char* ip;
        const char* network;
    } cases[] = {{nullptr, "0"}, {"   ", "0"}, {"127.0.14.98", "north"}, {"127.0.14.98", nullptr}};
    for (const auto& c : cases) {
        platform::Registry::instance().clear();
        if (c.ip) setSetting(QStringLiteral("IP"), QLatin1String(c.ip));
        if (c.network) setSetting(QStringLiteral("Network"), QLatin1String(c.network));
        ASSERT_TRUE(Principal::Main());
        const Tickwell::TickTimer* retry = Principal::Presence->retryTimer();
        ASSERT_NE(retry, nullptr);
        EXPECT_TRUE(retry->Enabled()) << (c.ip ? c.ip : "-") << " " << (c.network ? c.network : "-");
        EXPECT_EQ(retry->Interval(), SDKInter::kFailedRetryMs);
        EXPECT_EQ(frmEmail::instance().IconState(), frmEmail::kConnecting);
        EXPECT_FALSE(Principal::IsConnected());
        Principal::Shutdown();
    }
}

// Switching availability while no session is logged on: status 0 shows the
// connecting icon and nothing fails.
TEST_F(StartupTest, SwitchingWhileConnectingShowsTheConnectingIcon) {
    ASSERT_TRUE(Principal::Main());
    frmEmail::instance().ChangeIcon(frmEmail::kAvailable);
    Principal::CambioE();
    EXPECT_EQ(frmEmail::instance().IconState(), frmEmail::kConnecting);
    EXPECT_EQ(Principal::getEstado(), 0);
    Principal::Disconnect();  // failures inside are ignored
}

// Without the server's key file the attempt reports it missing once. The shut-down of a
// session still logging on releases it without making a new transport object, which
// would read the key file again and report it missing a second time.
TEST_F(StartupTest, ShuttingDownWhileLoggingOnReportsTheMissingKeyOnlyOnce) {
    const auto keyReports = [&] {
        int n = 0;
        for (const auto& r : m_dialogs->requests())
            n += r.text.startsWith(QStringLiteral("Error en: VoSecurity.Class_Initialize(")) ? 1 : 0;
        return n;
    };
    setSetting(QStringLiteral("IP"), QStringLiteral("127.0.14.98"));
    setSetting(QStringLiteral("Network"), QStringLiteral("0"));
    ASSERT_TRUE(Principal::Main());
    ASSERT_NE(Principal::Presence->session(), nullptr);
    EXPECT_FALSE(Principal::Presence->session()->SessionActive());
    EXPECT_EQ(keyReports(), 1);
    Principal::Shutdown();
    EXPECT_EQ(keyReports(), 1);
    EXPECT_EQ(Principal::Presence, nullptr);
}

TEST(PasswordGeneratorTest, LettersAndDigitsFromEveryClass) {
    EXPECT_EQ(Principal::PasswordGenerator(0), QStringLiteral("Sabrel"));
    QSet<QString> seen;
    bool upper = false, lower = false, digit = false;
    for (int i = 0; i < 200; ++i) {
        const QString word = Principal::PasswordGenerator(15);
        ASSERT_TRUE(QRegularExpression(QStringLiteral("^Sabrel[A-Za-z0-9]{15}$")).match(word).hasMatch());
        seen.insert(word);
        for (const QChar c : word.mid(6)) {
            upper |= c.isUpper();
            lower |= c.isLower();
            digit |= c.isDigit();
        }
    }
    EXPECT_EQ(seen.size(), 200);  // no repeats: not a generator seeded from the time of day
    EXPECT_TRUE(upper && lower && digit);
}

TEST_F(StartupTest, ProtectedPassword) {
    const std::optional<QString> stored = DataProtection::Protect(QStringLiteral("SabrelAb12"));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->startsWith(QLatin1String(DataProtection::kPrefix)));
    EXPECT_FALSE(stored->contains(QStringLiteral("Ab12")));
    EXPECT_NE(DataProtection::Protect(QStringLiteral("SabrelAb12")), stored);  // a fresh nonce each time
    EXPECT_EQ(DataProtection::Unprotect(*stored), QStringLiteral("SabrelAb12"));
    EXPECT_EQ(DataProtection::Unprotect(*DataProtection::Protect(QString())), QString());

    // The key file: 32 bytes, for the user only.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(DataProtection::KeyFile()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, DataProtection::kKeyBytes);

    // Values of an earlier installation, and values that do not unprotect.
    QString flipped = *stored;
    flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    const struct {
        QString stored;
        std::optional<QString> secret;
    } cases[] = {
        {QStringLiteral("plainOld"), QStringLiteral("plainOld")},
        {QString(), QString()},
        {flipped, std::nullopt},
        {stored->left(stored->size() - 8), std::nullopt},
        {QLatin1String(DataProtection::kPrefix), std::nullopt},
        {QLatin1String(DataProtection::kPrefix) + QStringLiteral("!!not base64!!"), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DataProtection::Unprotect(c.stored), c.secret) << c.stored.toStdString();

    // Another key: nothing unprotects, and a cut key file is never used.
    DataProtection::SetKeyFile(m_folder + QStringLiteral("/other.key"));
    EXPECT_EQ(DataProtection::Unprotect(*stored), std::nullopt);
    QFile cut(m_folder + QStringLiteral("/cut.key"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(QByteArray(16, 'k'));
    cut.close();
    DataProtection::SetKeyFile(cut.fileName());
    EXPECT_EQ(DataProtection::Protect(QStringLiteral("x")), std::nullopt);
    // A key file that cannot be made: no stored form at all.
    DataProtection::SetKeyFile(m_folder + QStringLiteral("/missing/Sabrel.key"));
    EXPECT_EQ(DataProtection::Protect(QStringLiteral("x")), std::nullopt);
}

// A key file that others may read or write is made private when it is read, then used;
// one of another user, or something other than a file, is refused.
TEST_F(StartupTest, AKeyFileOthersCanReadIsMadePrivateWhenRead) {
    const std::optional<QString> stored = DataProtection::Protect(QStringLiteral("SabrelAb12"));
    ASSERT_TRUE(stored);
    const QByteArray path = QFile::encodeName(DataProtection::KeyFile());
    const auto mode = [&] {
        struct stat info {};
        return ::stat(path.constData(), &info) == 0 ? info.st_mode & 07777 : 07777u;
    };
    for (const mode_t loose : {0644, 0640, 0604, 0660, 0666, 0700}) {
        ASSERT_EQ(::chmod(path.constData(), loose), 0);
        EXPECT_EQ(DataProtection::Unprotect(*stored), QStringLiteral("SabrelAb12")) << std::oct << loose;
        EXPECT_EQ(mode(), loose == 0700 ? 0700u : 0600u) << std::oct << loose;
    }
    ASSERT_EQ(::chmod(path.constData(), 0644), 0);
    EXPECT_TRUE(DataProtection::Protect(QStringLiteral("x")));  // the path that makes a missing file
    EXPECT_EQ(mode(), 0600u);

    // Something other than a regular file, at once and without waiting on it.
    const QString pipe = m_folder + QStringLiteral("/pipe.key");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    DataProtection::SetKeyFile(pipe);
    EXPECT_EQ(DataProtection::Protect(QStringLiteral("x")), std::nullopt);

    // Another user's file, where this process may give one away (root, as in the tests'
    // private namespace when its mapping allows it).
    DataProtection::SetKeyFile(QFile::decodeName(path));
    if (::chown(path.constData(), ::geteuid() + 1, gid_t(-1)) == 0) {
        EXPECT_EQ(DataProtection::Unprotect(*stored), std::nullopt);
        EXPECT_EQ(DataProtection::Protect(QStringLiteral("x")), std::nullopt);
    }
}

TEST(AutostartTest, ExecLineQuotesTheProgramPath) {
    const struct {
        const char* path;
        const char* exec;  // nullptr: no entry
    } cases[] = {
        {"/opt/sabrel/Sabrel", "Exec=\"/opt/sabrel/Sabrel\"\n"},
        {"/opt/my apps/Sabrel", "Exec=\"/opt/my apps/Sabrel\"\n"},
        {"/opt/a\"b/Sabrel", "Exec=\"/opt/a\\\\\"b/Sabrel\"\n"},
        {"/opt/$HOME/`x`/Sabrel", "Exec=\"/opt/\\\\$HOME/\\\\`x\\\\`/Sabrel\"\n"},
        {"/opt/a\\b/Sabrel", "Exec=\"/opt/a\\\\\\\\b/Sabrel\"\n"},
        {"/opt/100%/Sabrel", "Exec=\"/opt/100%%/Sabrel\"\n"},
        {"/opt/a\nExec=evil/Sabrel", nullptr},
    };
    for (const auto& c : cases) {
        const QString text = Autostart::DesktopEntryText(QString::fromUtf8(c.path));
        if (!c.exec) {
            EXPECT_EQ(text, QString()) << c.path;
            continue;
        }
        EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.exec))) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("\nExec=")), 1);
    }
}

TEST(SrvMessageTest, ButtonsFillFromTheRight) {
    const QString a = QStringLiteral("A"), b = QStringLiteral("B"), c = QStringLiteral("C"), none;
    const struct {
        QString t1, t2, t3;
        std::array<QString, 3> shown;  // left, middle, right
    } cases[] = {
        {none, b, c, {none, none, none}}, {a, none, none, {none, none, a}}, {a, none, c, {none, none, a}},
        {a, b, none, {none, a, b}},       {a, b, c, {a, b, c}},
    };
    for (const auto& k : cases) EXPECT_EQ(SrvMessage::Layout(k.t1, k.t2, k.t3), k.shown);
}

TEST(SrvMessageTest, ClickAddressesAndWhatMayBeOpened) {
    SrvMessage window;
    window.OpenWith(QStringLiteral("http://one"), QStringLiteral("http://two"), QString(), QStringLiteral("A"),
                    QStringLiteral("B"), QString());
    EXPECT_EQ(window.AddressFor(0), QString());  // hidden
    EXPECT_EQ(window.AddressFor(1), QStringLiteral("http://one"));
    EXPECT_EQ(window.AddressFor(2), QStringLiteral("http://two"));
    window.close();
    const struct {
        const char* address;
        bool openable;
    } cases[] = {{"http://web.example.net/a?b=1", true}, {"HTTPS://web.example.net/", true},
                 {"", false}, {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
                 {"/usr/bin/xterm", false}, {"smb://host/share", false}, {"http://", false}};
    for (const auto& c : cases) EXPECT_EQ(SrvMessage::Openable(QLatin1String(c.address)), c.openable) << c.address;
}

TEST_F(StartupTest, IconStates) {
    const struct {
        int st;
        const char* tip;
    } cases[] = {{1, "Available to Chat"}, {2, "Not Available to Chat"}, {3, "Connecting..."}, {0, "Connecting..."},
                 {7, "Connecting..."}};
    for (const auto& c : cases) {
        frmEmail::instance().ChangeIcon(c.st);
        EXPECT_EQ(frmEmail::instance().TrayTip(), QLatin1String(c.tip));
        EXPECT_TRUE(frmEmail::instance().InTray());
    }
}

}  // namespace
