// The installers' rules one by one on an in-memory store: detection, account and
// signature numbers, the Outlook 2003 account list, the signature's file name and
// folder, and the run's handling of its log and of the installed-clients list.
#include "SignatureFixture.h"
#include "support/TestSupport.h"

#include "platform/Registry.h"
#include "tray/Loger.h"
#include "tray/RegistryAccess.h"
#include "tray/signature/InstallContext.h"
#include "tray/signature/Outlook.h"
#include "tray/signature/OutlookExpress.h"
#include "tray/signature/SignatureSetup.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

using namespace Sabrel;

// Ends with a backslash, so an account number can be appended directly.
const QString kAccounts = QStringLiteral("Software\\Microsoft\\Internet Account Manager\\Accounts\\");
const QString kProfiles =
    QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles\\");

// Each test gets an emptied in-memory store, folders named after the test, and the default texts.
class Installers : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Registry::instance().setInMemory(true);
        platform::Registry::instance().clear();
        m_root = testing_support::freshFolder(QStringLiteral("signature_installers_") +
                                              QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        m_appdata = m_root + QStringLiteral("/appdata");
        m_program = m_root + QStringLiteral("/program");
        QDir().mkpath(m_appdata);
        QDir().mkpath(m_program);
        // A member so that a test can replace one text before calling context().
        m_texts = [](int n) { return signature_tests::text(n); };
    }
    void TearDown() override { platform::Registry::instance().clear(); }

    // Builds the context every installer takes, with the log file in m_root. Tests change single
    // fields such as ntFamily, appData or windowsDirectory on the returned copy.
    InstallContext context() {
        return InstallContext{m_reg, m_log, m_root + QStringLiteral("/EmailLog.txt"), m_texts, m_program, true,
                              m_appdata, QString()};
    }
    // The log ends its lines with CR LF. A log that was never written gives no lines.
    QStringList logLines() const {
        QFile file(m_root + QStringLiteral("/EmailLog.txt"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    // Writes under current user unless `machine` is set; the detection value CurVer lives under
    // local machine.
    void set(const QString& key, const QString& name, const QString& value, bool machine = false) {
        ASSERT_TRUE(m_reg.UpdateKey(machine ? m_reg.HKEY_LOCAL_MACHINE : m_reg.HKEY_CURRENT_USER, key, name, value));
    }
    // Makes an empty key; NextSignatureId looks at subkey names, not values.
    void makeKey(const QString& key) {
        platform::RegHandle h = 0;
        ASSERT_EQ(platform::Registry::instance().CreateKey(platform::RegRoot::CurrentUser, key, h), platform::kRegOk);
        platform::Registry::instance().CloseKey(h);
    }
    // Looks under current user only, where the installers write.
    bool hasValue(const QString& key, const QString& name) {
        platform::Registry& store = platform::Registry::instance();
        platform::RegHandle h = 0;
        if (store.OpenKey(platform::RegRoot::CurrentUser, key, platform::kKeyRead, h) != platform::kRegOk) return false;
        platform::RegValue v;
        const bool found = store.QueryValue(h, name, v) == platform::kRegOk;
        store.CloseKey(h);
        return found;
    }

    RegistryAccess m_reg;
    Loger m_log;
    std::function<QString(int)> m_texts;
    QString m_root, m_appdata, m_program;
};

TEST_F(Installers, OutlookDetectionComparesTheTrimmedCurrentVersionExactly) {
    const struct {
        const char* curVer;
        bool o9, o10, o11;
    } cases[] = {
        {"Outlook.Application.9", true, false, false},     {"Outlook.Application.9   ", true, false, false},
        {"outlook.application.9", false, false, false},    {"Outlook.Application.10", false, true, false},
        {" Outlook.Application.11", false, false, true},   {"Outlook.Application.12", false, false, false},
        // Only blanks are trimmed: a tab or a line break makes another value.
        {"Outlook.Application.9\t", false, false, false},  {"\tOutlook.Application.10", false, false, false},
        {"Outlook.Application.11\r\n", false, false, false},
    };
    // With no CurVer value, none of the three detectors reports installed.
    const InstallContext ctx = context();
    EXPECT_FALSE(O9::IsInstalled(ctx) || O10::IsInstalled(ctx) || O11::IsInstalled(ctx));
    // Each case overwrites the same default value. Spaces are trimmed at both ends, the comparison
    // is case-sensitive, and "Outlook.Application.12" matches none of the detectors.
    for (const auto& c : cases) {
        set(QStringLiteral("SOFTWARE\\Classes\\Outlook.Application\\CurVer"), QString(), QLatin1String(c.curVer), true);
        EXPECT_EQ(O9::IsInstalled(ctx), c.o9) << c.curVer;
        EXPECT_EQ(O10::IsInstalled(ctx), c.o10) << c.curVer;
        EXPECT_EQ(O11::IsInstalled(ctx), c.o11) << c.curVer;
    }
}

TEST_F(Installers, OutlookExpressDetectorsExcludeEachOther) {
    const InstallContext ctx = context();
    set(kAccounts + QStringLiteral("00000001"), QStringLiteral("Account Name"), QStringLiteral("  "));
    set(kAccounts + QStringLiteral("00000003"), QStringLiteral("Account Name"), QStringLiteral("third"));
    set(QStringLiteral("Identities\\{X}\\Software\\Microsoft\\Outlook Express\\5.0"), QStringLiteral("Store Root"),
        QStringLiteral("store"));
    // Account 00000001 holds only blanks and 00000002 is absent, so the first name found is the
    // third account's.
    EXPECT_EQ(OE6::FirstAccountName(ctx), QStringLiteral("third"));
    EXPECT_TRUE(OE6::IsInstalled(ctx));
    // While OE6::IsInstalled is true, OE4::IsInstalled is false even though named accounts exist.
    EXPECT_FALSE(OE4::IsInstalled(ctx));

    // Without an identity that has a store, a named first account means version 4.
    set(QStringLiteral("Identities\\{X}\\Software\\Microsoft\\Outlook Express\\5.0"), QStringLiteral("Store Root"),
        QString());
    EXPECT_FALSE(OE6::IsInstalled(ctx));
    EXPECT_FALSE(OE4::IsInstalled(ctx));  // "00000001" is blank
    set(kAccounts + QStringLiteral("00000001"), QStringLiteral("Account Name"), QStringLiteral("first"));
    EXPECT_TRUE(OE4::IsInstalled(ctx));
    EXPECT_FALSE(OE6::IsInstalled(ctx));
}

// Names and store roots count as blank only when they hold nothing but blanks: a tab or a
// line break is a value like any other.
TEST_F(Installers, OutlookExpressTrimsBlanksOnly) {
    // Account 00000001 holds only a tab, which counts as a name.
    const InstallContext ctx = context();
    set(kAccounts + QStringLiteral("00000001"), QStringLiteral("Account Name"), QStringLiteral("\t"));
    set(kAccounts + QStringLiteral("00000002"), QStringLiteral("Account Name"), QStringLiteral("second"));
    // Because of the tab, the first account is named, and OE4::IsInstalled reports true with no
    // identity store set.
    EXPECT_TRUE(OE4::IsInstalled(ctx));
    EXPECT_EQ(OE6::FirstAccountName(ctx), QStringLiteral("\t"));
    set(QStringLiteral("Identities\\{X}\\Software\\Microsoft\\Outlook Express\\5.0"), QStringLiteral("Store Root"),
        QStringLiteral(" \r\n "));
    // A store root of blank, CR LF, blank keeps its line break after trimming, so it counts as
    // set.
    EXPECT_TRUE(OE6::HasIdentities(ctx));
    EXPECT_TRUE(OE6::IsInstalled(ctx));
    set(QStringLiteral("Identities\\{X}\\Software\\Microsoft\\Outlook Express\\5.0"), QStringLiteral("Store Root"),
        QStringLiteral("   "));
    EXPECT_FALSE(OE6::HasIdentities(ctx));
    // Only spaces are removed at the ends; the tab stays, and a text of only spaces becomes empty.
    EXPECT_EQ(trimBlanks(QStringLiteral("  a b\t ")), QStringLiteral("a b\t"));
    EXPECT_EQ(trimBlanks(QStringLiteral("   ")), QString());
}

// Accounts are read from 00000001 through 00000022; 00000023 is never reached.
TEST_F(Installers, FirstAccountNameReadsUpToAccount22) {
    const InstallContext ctx = context();
    set(kAccounts + QStringLiteral("00000023"), QStringLiteral("Account Name"), QStringLiteral("too far"));
    EXPECT_EQ(OE6::FirstAccountName(ctx), QString());
    set(kAccounts + QStringLiteral("00000022"), QStringLiteral("Account Name"), QStringLiteral("last read"));
    EXPECT_EQ(OE6::FirstAccountName(ctx), QStringLiteral("last read"));
    // Each call logs its result, an empty one included, so two calls give two lines.
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("OE5/6 Ret Value="), QStringLiteral("OE5/6 Ret Value=last read")}));
}

// The number is changed in place and keeps its eight digits. 00000009 becomes 00000010, 00000099
// stays 00000099 at the upper limit, and text that is not a number restarts at 00000001.
TEST_F(Installers, NextAccountNumber) {
    const struct {
        const char* from;
        const char* to;
    } cases[] = {{"00000001", "00000002"}, {"00000009", "00000010"}, {"00000098", "00000099"},
                 {"00000099", "00000099"}, {"abc", "00000001"}};
    for (const auto& c : cases) {
        QString number = QLatin1String(c.from);
        OE6::NextAccountNumber(number);
        EXPECT_EQ(number, QLatin1String(c.to)) << c.from;
    }
}

// The new id follows the highest numbered entry; names that are not numbers (which
// the store may enumerate last) do not count, so no existing entry is overwritten.
TEST_F(Installers, NextSignatureIdFollowsTheHighestNumber) {
    const QString list = QStringLiteral("Identities\\{X}\\Software\\Microsoft\\Outlook Express\\5.0\\signatures");
    // With no list key at all, the first id is 00000000.
    EXPECT_EQ(OE6::NextSignatureId(QStringLiteral("{X}")), QStringLiteral("00000000"));
    makeKey(list);
    EXPECT_EQ(OE6::NextSignatureId(QStringLiteral("{X}")), QStringLiteral("00000000"));
    // "backup" is not a number, so it does not count and the id stays 00000000.
    makeKey(list + QStringLiteral("\\backup"));
    EXPECT_EQ(OE6::NextSignatureId(QStringLiteral("{X}")), QStringLiteral("00000000"));
    for (const char* id : {"00000000", "00000001", "00000002"}) makeKey(list + QLatin1Char('\\') + QLatin1String(id));
    // The highest number is 2, so the next id is 00000003.
    EXPECT_EQ(OE6::NextSignatureId(QStringLiteral("{X}")), QStringLiteral("00000003"));
    makeKey(list + QStringLiteral("\\99999999"));
    // 99999999 plus one gives nine digits. The eight-digit padding is a minimum width, not a cap.
    EXPECT_EQ(OE6::NextSignatureId(QStringLiteral("{X}")), QStringLiteral("100000000"));
}

// Each character gives its one-byte code and a zero byte: 2n + 4 bytes whatever the
// characters; one outside the one-byte code page gives "?".
TEST_F(Installers, NewSignatureBytes) {
    const struct {
        const char* name;  // UTF-8
        const char* hex;
    } cases[] = {
        {"abc", "61006200630000000000"},
        {"", "00000000"},
        {"\xC3\xA9t\xC3\xA9", "e9007400e90000000000"},            // U+00E9, within the code page
        {"a\xE2\x82\xAC" "b", "61003f00620000000000"},             // U+20AC
        {"\xC4\x80", "3f0000000000"},                               // U+0100, the first above U+00FF
        {"\xF0\x9F\x98\x80", "3f003f0000000000"},                  // two UTF-16 units, two characters
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        const QString bytes = Outlook::signatureBytes(name);
        EXPECT_EQ(bytes.toLatin1(), QByteArray::fromHex(c.hex)) << c.hex;
        // For example, "abc" has 3 characters and gives 2 × 3 + 4 = 10 bytes. The four-byte UTF-8
        // character is two UTF-16 units, so name.size() is 2 and gives 8 bytes.
        EXPECT_EQ(bytes.size(), 2 * name.size() + 4) << c.hex;
    }

    // As stored for an account.
    m_texts = [](int n) { return n == 51 ? QString::fromUtf8("Sig \xE2\x82\xAC") : signature_tests::text(n); };
    const QString account = kProfiles + QStringLiteral("Outlook\\p\\00000001");
    // The account key does not exist yet; the call makes it and stores the binary "New Signature"
    // value opened below.
    O11::SetAccountSignature(context(), account);
    platform::Registry& store = platform::Registry::instance();
    platform::RegHandle h = 0;
    ASSERT_EQ(store.OpenKey(platform::RegRoot::CurrentUser, account, platform::kKeyRead, h), platform::kRegOk);
    platform::RegValue value;
    ASSERT_EQ(store.QueryValue(h, QStringLiteral("New Signature"), value), platform::kRegOk);
    store.CloseKey(h);
    EXPECT_EQ(value.type, platform::kRegBinary);
    // "Sig " plus one more character is 5 characters, so 2 × 5 + 4 = 14 bytes.
    EXPECT_EQ(value.data.toByteArray(), QByteArray::fromHex("53006900670020003f0000000000"));
}

// A profile without an account list names no account, and nothing outside the
// profile is walked or written.
TEST_F(Installers, Outlook2003WithoutAccountListWritesNoAccount) {
    set(kProfiles + QStringLiteral("Outlook\\0a0d\\00000002"), QStringLiteral("x"), QStringLiteral("y"));
    set(QStringLiteral("Software\\Other"), QStringLiteral("x"), QStringLiteral("y"));
    set(QStringLiteral("Identities\\{X}"), QStringLiteral("x"), QStringLiteral("y"));
    const InstallContext ctx = context();
    // The profile has an account-numbered key but no account list, so no accounts key is found.
    EXPECT_EQ(O11::FindAccountsKey(kProfiles + QStringLiteral("Outlook")), QString());
    O11::SetAccountSignatures(ctx);
    // The empty name stands for the current-user root itself.
    for (const char* key : {"Software", "Identities", "Software\\Other", "Identities\\{X}", ""})
        EXPECT_FALSE(hasValue(QLatin1String(key), QStringLiteral("New Signature"))) << key;
    EXPECT_FALSE(hasValue(kProfiles + QStringLiteral("Outlook\\0a0d\\00000002"), QStringLiteral("New Signature")));
    // The only log line names the profile that was searched.
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("No account key found under ") + kProfiles +
                                      QStringLiteral("Outlook")});
}

TEST_F(Installers, Outlook2003OnOtherWindowsNamesTheSignatureLikeOutlook2000) {
    InstallContext ctx = context();
    // With ntFamily false, the signature name is stored as a text value on each account key under
    // the internet settings profile.
    ctx.ntFamily = false;
    ctx.windowsDirectory = m_root + QStringLiteral("/windows");
    const QString internet =
        QStringLiteral("Software\\Microsoft\\Windows Messaging Subsystem\\Profiles\\Microsoft Outlook Internet Settings");
    set(internet + QStringLiteral("\\a1"), QStringLiteral("x"), QStringLiteral("y"));
    // The account key a1 already exists, so the value is written there and logged as key, value
    // name and text.
    O11::SetAccountSignatures(ctx);
    EXPECT_EQ(m_reg.GetKeyValue(m_reg.HKEY_CURRENT_USER, internet + QStringLiteral("\\a1"), QStringLiteral("001e0361")),
              QStringLiteral("My Signature"));
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("RegistryAdd=") + internet +
                                      QStringLiteral("\\a1-001e0361-My Signature")});
    // The signatures folder lies below the Windows directory; naming it makes no folder.
    const QString folder = ctx.windowsDirectory + QStringLiteral("/Application Data/Microsoft/Signatures");
    // SignaturesFolder only builds the path. Both before and after the Windows directory exists,
    // no folder is made below it.
    EXPECT_EQ(O11::SignaturesFolder(ctx), folder);
    EXPECT_FALSE(QDir(ctx.windowsDirectory).exists());
    QDir().mkpath(ctx.windowsDirectory);
    EXPECT_EQ(O11::SignaturesFolder(ctx), folder);
    EXPECT_FALSE(QDir(ctx.windowsDirectory + QStringLiteral("/Application Data")).exists());
}

// The signature file makes the folder "Signatures" only. Where the mail client's folder
// above it is missing nothing is installed: the failed line is logged and no setting is
// written; where it is there, "Signatures" is made and the client gets its settings.
TEST_F(Installers, OutlookNeedsTheMailClientsFolderAboveSignatures) {
    const QString mail = QStringLiteral("Software\\Microsoft\\Office\\10.0\\Common\\MailSettings");
    set(QStringLiteral("SOFTWARE\\Classes\\Outlook.Application\\CurVer"), QString(),
        QStringLiteral("Outlook.Application.10"), true);
    // The order matters: the pass without the client's folder runs first, because once that folder
    // is made it stays.
    for (const bool clientFolder : {false, true}) {
        SCOPED_TRACE(clientFolder ? "with the client's folder" : "without it");
        // The log is removed on each pass, so logLines shows only this pass.
        QFile::remove(m_root + QStringLiteral("/EmailLog.txt"));
        if (clientFolder) {
            ASSERT_TRUE(QDir().mkpath(m_appdata + QStringLiteral("/Microsoft")));
        }
        QString installed;
        // `installed` collects the names of the clients that got a signature, each followed by CR
        // LF.
        SignatureSetup(context(), installed).Outlook2002_Start(QStringLiteral("page"));
        EXPECT_EQ(QFile::exists(m_appdata + QStringLiteral("/Microsoft/Signatures/My Signature.htm")), clientFolder);
        EXPECT_EQ(QDir(m_appdata + QStringLiteral("/Microsoft")).exists(), clientFolder);
        EXPECT_EQ(installed, clientFolder ? QStringLiteral("Outlook 2002\r\n") : QString());
        EXPECT_EQ(m_reg.GetKeyValue(m_reg.HKEY_CURRENT_USER, mail, QStringLiteral("NewSignature")),
                  clientFolder ? QStringLiteral("My Signature") : QString());
        EXPECT_EQ(logLines(), (QStringList{QStringLiteral("Checking Outlook 2002"), QStringLiteral("Outlook 2002 detected"),
                                           clientFolder ? QStringLiteral("Outlook 2002: signature installed")
                                                        : QStringLiteral("Outlook 2002: signature not installed")}));
    }
}

TEST_F(Installers, SignatureNameIsABareFileName) {
    const struct {
        const char* text;
        const char* name;
    } cases[] = {{"My Signature", "My Signature"}, {"..\\..\\Windows\\evil", "evil"}, {"/etc/passwd", "passwd"},
                 {"../x", "x"},                    {"a\tb\r\nc", "abc"},              {"dir/", ""},
                 {"", ""}};
    // Only the part after the last slash or backslash is kept, and tab, CR and LF are dropped. A
    // trailing separator leaves an empty name.
    for (const auto& c : cases) EXPECT_EQ(bareSignatureName(QString::fromUtf8(c.text)), QLatin1String(c.name)) << c.text;

    // Through a whole Outlook Express 4 setup: the file and the registry name the bare name.
    m_texts = [](int n) { return n == 51 ? QStringLiteral("../../outside") : signature_tests::text(n); };
    QString installed;
    SignatureSetup setup(context(), installed);
    ASSERT_TRUE(setup.OutlookExpress_4_Setup(QStringLiteral("page")));
    // The file lands inside the program folder under the bare name, and the registry records that
    // same path.
    EXPECT_TRUE(QFile::exists(m_program + QStringLiteral("/outside.htm")));
    EXPECT_FALSE(QFile::exists(m_root + QStringLiteral("/../outside.htm")));
    EXPECT_EQ(m_reg.GetKeyValue(m_reg.HKEY_CURRENT_USER, QStringLiteral("Software\\Microsoft\\Outlook Express\\Mail"),
                                QStringLiteral("Signature File")),
              m_program + QStringLiteral("/outside.htm"));
}

// "appdata" must name an absolute, existing folder: otherwise nothing is written and
// the log says why; the Outlook settings stay untouched.
TEST_F(Installers, SignaturesFolderNeedsAnAbsoluteAppdata) {
    set(QStringLiteral("SOFTWARE\\Classes\\Outlook.Application\\CurVer"), QString(),
        QStringLiteral("Outlook.Application.10"), true);
    const QString mail = QStringLiteral("Software\\Microsoft\\Office\\10.0\\Common\\MailSettings");
    const QString cwd = QDir::currentPath();
    // A relative appdata would resolve against the working folder. Setting it to m_root lets the
    // last checks show nothing was made there.
    ASSERT_TRUE(QDir::setCurrent(m_root));
    // Three cases: empty, relative, and absolute but not existing.
    const QStringList appdatas{QString(), QStringLiteral("relative/appdata"), m_root + QStringLiteral("/missing")};
    for (const QString& appdata : appdatas) {
        QFile::remove(m_root + QStringLiteral("/EmailLog.txt"));
        InstallContext ctx = context();
        ctx.appData = appdata;
        QString installed;
        SignatureSetup(ctx, installed).Outlook2002_Start(QStringLiteral("page"));
        EXPECT_TRUE(installed.isEmpty());
        EXPECT_EQ(m_reg.GetKeyValue(m_reg.HKEY_CURRENT_USER, mail, QStringLiteral("NewSignature")), QString());
        QStringList expected{QStringLiteral("Checking Outlook 2002"), QStringLiteral("Outlook 2002 detected"),
                             QStringLiteral("Outlook 2002: signature not installed")};
        // Only the two non-absolute cases add the explaining line, at index 2 between "detected"
        // and "not installed". The absolute folder that does not exist adds no line of its own.
        if (!QDir::isAbsolutePath(appdata))
            expected.insert(2, QStringLiteral("The environment variable appdata does not name an absolute folder: "
                                              "no signature file is written"));
        EXPECT_EQ(logLines(), expected) << appdata.toStdString();
    }
    EXPECT_FALSE(QDir(m_root + QStringLiteral("/relative")).exists());
    EXPECT_FALSE(QDir(m_root + QStringLiteral("/missing")).exists());
    QDir::setCurrent(cwd);
}

// Full runs through EmailSig. The working folder is m_root, where EmailLog.txt is written; appdata
// and the client's folder are set; and a named first account makes OE4::IsInstalled true.
class InstallRun : public Installers {
protected:
    void SetUp() override {
        Installers::SetUp();
        QLocale::setDefault(QLocale::c());
        m_cwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_root));
        qputenv("appdata", m_appdata.toUtf8());
        ASSERT_TRUE(QDir().mkpath(m_appdata + QStringLiteral("/Microsoft")));  // the mail client's folder
        set(kAccounts + QStringLiteral("00000001"), QStringLiteral("Account Name"), QStringLiteral("first"));
    }
    void TearDown() override {
        QDir::setCurrent(m_cwd);
        qunsetenv("appdata");
        Installers::TearDown();
    }
    QString m_cwd;
};

TEST_F(InstallRun, KindTwoInstallsTheWebsiteCode) {
    SignatureRunState state;
    QList<signature_tests::Result> shown;
    // Kind 2 writes a different page, built from the same default values.
    EmailSig(state, signature_tests::services(m_program, shown)).CreateSig(2);
    QFile file(m_program + QStringLiteral("/My Signature.htm"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), GenerarHTML(2, signature_tests::defaultValues()));
}

// The form's install button adds to the list without showing it; the next run from
// the menu shows both runs' clients and empties the list.
TEST_F(InstallRun, ButtonRunsAddToTheListTheMenuRunShows) {
    SignatureRunState state;
    // The button run uses the log, registry and log file already in the state.
    state.Log = std::make_unique<Loger>();
    state.Reg = std::make_unique<RegistryAccess>();
    state.LogFile = m_root + QStringLiteral("/startup-log.txt");
    QList<signature_tests::Result> shown;
    const SignatureServices services = signature_tests::services(m_program, shown);
    // Adds the client to InstalledClients, shows nothing, and writes its log to the given
    // startup-log file.
    EmailSig::InstallOnly(state, services);
    EXPECT_EQ(state.InstalledClients, QStringLiteral("Outlook Express 4\r\n"));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(QFile::exists(m_root + QStringLiteral("/startup-log.txt")));

    EmailSig(state, services).CreateSig(1);
    ASSERT_EQ(shown.size(), 1);
    // The menu run shows the button run's client followed by its own, then empties the list and
    // sets LogFile to EmailLog.txt.
    EXPECT_EQ(shown[0].text, QStringLiteral("Outlook Express 4\r\nOutlook Express 4\r\n"));
    EXPECT_TRUE(state.InstalledClients.isEmpty());
    EXPECT_EQ(state.LogFile, QStringLiteral("EmailLog.txt"));
    EXPECT_TRUE(QFile::exists(m_root + QStringLiteral("/EmailLog.txt")));
}

TEST_F(InstallRun, AnUnwritableLogDoesNotStopTheRun) {
    SignatureRunState state;
    state.Log = std::make_unique<Loger>();
    state.Reg = std::make_unique<RegistryAccess>();
    // The log's folder does not exist, so log writes fail. The install still writes the signature
    // file and lists the client.
    state.LogFile = m_root + QStringLiteral("/no-such-folder/EmailLog.txt");
    QList<signature_tests::Result> shown;
    EmailSig::InstallOnly(state, signature_tests::services(m_program, shown));
    EXPECT_EQ(state.InstalledClients, QStringLiteral("Outlook Express 4\r\n"));
    EXPECT_TRUE(QFile::exists(m_program + QStringLiteral("/My Signature.htm")));
}

// An identity with a store makes OE6::IsInstalled true and OE4::IsInstalled false, and CurVer 10
// adds the other client. The shown text lists the two clients in the order the run installs them.
TEST_F(InstallRun, ClientsAreListedInRunOrder) {
    set(QStringLiteral("Identities\\{X}\\Software\\Microsoft\\Outlook Express\\5.0"), QStringLiteral("Store Root"),
        QStringLiteral("store"));
    set(QStringLiteral("SOFTWARE\\Classes\\Outlook.Application\\CurVer"), QString(),
        QStringLiteral("Outlook.Application.10"), true);
    SignatureRunState state;
    QList<signature_tests::Result> shown;
    EmailSig(state, signature_tests::services(m_program, shown)).CreateSig(1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QStringLiteral("Outlook Express 6\r\nOutlook 2002\r\n"));
}

// A language file without the signature's name: the files are named ".htm" and the
// values that name the signature hold one blank.
TEST_F(InstallRun, WithoutASignatureName) {
    set(QStringLiteral("SOFTWARE\\Classes\\Outlook.Application\\CurVer"), QString(),
        QStringLiteral("Outlook.Application.10"), true);
    SignatureRunState state;
    QList<signature_tests::Result> shown;
    SignatureServices services = signature_tests::services(m_program, shown);
    // Replaced on this copy only; every other number still comes from the table.
    services.text = [](int n) { return n == 51 ? QString() : signature_tests::text(n); };
    EmailSig(state, services).CreateSig(1);
    EXPECT_TRUE(QFile::exists(m_program + QStringLiteral("/.htm")));
    EXPECT_TRUE(QFile::exists(m_appdata + QStringLiteral("/Microsoft/Signatures/.htm")));
    EXPECT_EQ(m_reg.GetKeyValue(m_reg.HKEY_CURRENT_USER, QStringLiteral("Software\\Microsoft\\Outlook Express\\Mail"),
                                QStringLiteral("Signature File")),
              m_program + QStringLiteral("/.htm"));
    // An empty name is written as one blank, the same way RegistryAccess stores any empty text.
    EXPECT_EQ(m_reg.GetKeyValue(m_reg.HKEY_CURRENT_USER,
                                QStringLiteral("Software\\Microsoft\\Office\\10.0\\Common\\MailSettings"),
                                QStringLiteral("NewSignature")),
              QStringLiteral(" "));
}

}  // namespace
