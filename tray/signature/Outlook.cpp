/*
 * Registry and folder work for Outlook 2000, 2002 and 2003. Each version is detected by comparing
 * the machine-wide CurVer value with its own ProgID, so at most one of the three is found in a
 * run. All three share one signatures folder and get mail options under their own Office version
 * key; they differ in how the signature name reaches the accounts: a text value per internet
 * profile (2000), new-message and reply values (2002), or a binary value per account of the
 * Outlook profile (2003 on the NT family).
 */
#include "tray/signature/Outlook.h"

#include "tray/RegistryAccess.h"
#include "tray/signature/InstallContext.h"

#include <QDir>

namespace Sabrel {
namespace {

const QString kCurVerKey = QStringLiteral("SOFTWARE\\Classes\\Outlook.Application\\CurVer");
const QString kNtProfiles =
    QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles");
const QString kOtherProfiles = QStringLiteral("Software\\Microsoft\\Windows Messaging Subsystem\\Profiles");
const QString kInternetProfile = QStringLiteral("\\Microsoft Outlook Internet Settings");
const QString kOutlookProfile = kNtProfiles + QStringLiteral("\\Outlook");
// The value name each internet profile sub-key gets under 2000; its data is the signature name as
// plain text.
const QString kSignatureValue = QStringLiteral("001e0361");
constexpr quint32 kEditorPreferenceHtml = 0x20000;

bool isCurrentVersion(const InstallContext& ctx, const QString& progId) {
    RegistryAccess& reg = ctx.reg;
    // The comparison is exact after trimming blanks, so "Outlook.Application.9" does not match
    // "Outlook.Application.10"; all three versions read the same value, so no two of them match at
    // once.
    return trimBlanks(reg.GetKeyValue(reg.HKEY_LOCAL_MACHINE, kCurVerKey, QString())) == progId;
}

// The same folder for every version: below "appdata" on the NT family, below the
// Windows directory elsewhere. The base must be an absolute folder. Nothing is made
// here: the file writer makes "Signatures" only, so where the levels above it are
// missing (no mail client there) the file is not written and the run logs it.
QString signaturesFolder(const InstallContext& ctx) {
    const QString base = ctx.ntFamily ? ctx.appData : ctx.windowsDirectory;
    const QString below = ctx.ntFamily ? QStringLiteral("Microsoft") : QStringLiteral("Application Data/Microsoft");
    if (!QDir::isAbsolutePath(base)) {
        ctx.WriteLog(ctx.ntFamily ? QStringLiteral("The environment variable appdata does not name an absolute "
                                                   "folder: no signature file is written")
                                  : QStringLiteral("No Windows directory: no signature file is written"));
        return {};
    }
    // On the NT family appdata "C:\Users\a\AppData\Roaming" gives
    // "C:\Users\a\AppData\Roaming\Microsoft\Signatures"; elsewhere "C:\WINDOWS" gives
    // "C:\WINDOWS\Application Data\Microsoft\Signatures".
    return QDir::toNativeSeparators(base + QLatin1Char('/') + below + QStringLiteral("/Signatures"));
}

void setMailOptions(const InstallContext& ctx, const QString& version) {
    RegistryAccess& reg = ctx.reg;
    // For version "9.0" the key is Software\Microsoft\Office\9.0\Outlook\Options\Mail; both values
    // are written as word values under HKEY_CURRENT_USER.
    const QString key = QStringLiteral("Software\\Microsoft\\Office\\") + version + QStringLiteral("\\Outlook\\Options\\Mail");
    reg.CreateWordKey(reg.HKEY_CURRENT_USER, key, QStringLiteral("Send Pictures With Document"), 0);
    reg.CreateWordKey(reg.HKEY_CURRENT_USER, key, QStringLiteral("EditorPreference"), kEditorPreferenceHtml);
}

}  // namespace

QString Outlook::signatureBytes(const QString& name) {
    // The registry's one-byte code page is Latin-1: a character outside it becomes "?",
    // as the conversion of every other binary value does.
    const QByteArray codes = name.toLatin1();
    QString bytes;
    // Each byte of the name takes two characters and the ending four more, so "Sig" gives
    // S,0,i,0,g,0,0,0,0,0: ten characters, as reserved.
    bytes.reserve(2 * codes.size() + 4);
    for (const char code : codes) {
        // uchar keeps codes from 0x80 up positive, so é becomes U+00E9 rather than a negative char
        // turned into a wrong code point.
        bytes += QChar(uchar(code));
        bytes += QChar(0);
    }
    return bytes + QString(4, QChar(0));
}

QString Outlook::internetProfileKey(const InstallContext& ctx) {
    return (ctx.ntFamily ? kNtProfiles : kOtherProfiles) + kInternetProfile;
}

bool O9::IsInstalled(const InstallContext& ctx) { return isCurrentVersion(ctx, QStringLiteral("Outlook.Application.9")); }

QString O9::SignaturesFolder(const InstallContext& ctx) {
    const QString folder = signaturesFolder(ctx);
    // Only the 2000 route logs the folder; 2002 and 2003 return the same folder without a log
    // line.
    ctx.WriteLog(QStringLiteral("SignaturePath=") + folder);
    return folder;
}

void O9::SetAccountSignatures(const InstallContext& ctx) {
    const auto subKeys = currentUserSubKeys(Outlook::internetProfileKey(ctx));
    // When the profile key does not open, no account is changed and nothing is logged.
    if (!subKeys) return;
    for (const QString& name : *subKeys) SetAccountSignature(ctx, name);
}

void O9::SetAccountSignature(const InstallContext& ctx, const QString& subKey) {
    RegistryAccess& reg = ctx.reg;
    const QString key = Outlook::internetProfileKey(ctx) + QLatin1Char('\\') + subKey;
    const QString name = ctx.signatureName();
    reg.UpdateKey(reg.HKEY_CURRENT_USER, key, kSignatureValue, name);
    ctx.WriteLog(QStringLiteral("RegistryAdd=") + key + QLatin1Char('-') + kSignatureValue + QLatin1Char('-') + name);
}

void O9::SetMailOptions(const InstallContext& ctx) { setMailOptions(ctx, QStringLiteral("9.0")); }

bool O10::IsInstalled(const InstallContext& ctx) {
    return isCurrentVersion(ctx, QStringLiteral("Outlook.Application.10"));
}

QString O10::SignaturesFolder(const InstallContext& ctx) { return signaturesFolder(ctx); }

void O10::SetNewAndReplySignature(const InstallContext& ctx) {
    RegistryAccess& reg = ctx.reg;
    const QString key = QStringLiteral("Software\\Microsoft\\Office\\10.0\\Common\\MailSettings");
    // New messages and replies both name the signature by its bare name, without ".htm".
    reg.UpdateKey(reg.HKEY_CURRENT_USER, key, QStringLiteral("NewSignature"), ctx.signatureName());
    reg.UpdateKey(reg.HKEY_CURRENT_USER, key, QStringLiteral("ReplySignature"), ctx.signatureName());
}

void O10::SetMailOptions(const InstallContext& ctx) { setMailOptions(ctx, QStringLiteral("10.0")); }

bool O11::IsInstalled(const InstallContext& ctx) {
    return isCurrentVersion(ctx, QStringLiteral("Outlook.Application.11"));
}

QString O11::SignaturesFolder(const InstallContext& ctx) { return signaturesFolder(ctx); }

void O11::SetAccountSignatures(const InstallContext& ctx) {
    // Outside the NT family 2003 keeps the 2000 layout: the text value 001e0361 in each internet
    // profile sub-key.
    if (!ctx.ntFamily) {
        const auto subKeys = currentUserSubKeys(Outlook::internetProfileKey(ctx));
        if (!subKeys) return;
        for (const QString& name : *subKeys) O9::SetAccountSignature(ctx, name);
        return;
    }
    // Without an account list key there is nothing to name: no other key is walked.
    const QString accounts = FindAccountsKey(kOutlookProfile);
    if (accounts.isEmpty()) {
        ctx.WriteLog(QStringLiteral("No account key found under ") + kOutlookProfile);
        return;
    }
    const auto subKeys = currentUserSubKeys(accounts);
    if (!subKeys) return;
    // Each sub-key of the account list is an account and gets the binary "New Signature" value.
    for (const QString& name : *subKeys) SetAccountSignature(ctx, accounts + QLatin1Char('\\') + name);
}

QString O11::FindAccountsKey(const QString& profileKey) {
    const auto subKeys = currentUserSubKeys(profileKey);
    if (!subKeys) return {};
    // The first sub-key, in the store's order, that has a readable child "00000001" is taken as
    // the account list; later matches are not looked at.
    for (const QString& name : *subKeys) {
        const QString candidate = profileKey + QLatin1Char('\\') + name;
        if (currentUserKeyOpens(candidate + QStringLiteral("\\00000001"))) return candidate;
    }
    return {};
}

void O11::SetAccountSignature(const InstallContext& ctx, const QString& account) {
    RegistryAccess& reg = ctx.reg;
    const QString name = ctx.signatureName();
    // The name is stored in the form signatureBytes gives, 10 bytes for "Sig"; the log line reads
    // account-New Signature-name.
    reg.CreateBinaryKey(reg.HKEY_CURRENT_USER, account, QStringLiteral("New Signature"), Outlook::signatureBytes(name));
    ctx.WriteLog(account + QStringLiteral("-New Signature-") + name);
}

void O11::SetMailOptions(const InstallContext& ctx) { setMailOptions(ctx, QStringLiteral("11.0")); }

}  // namespace Sabrel
