/*
 * Registry work for Outlook Express 4 and 5/6. Both read account names under the Internet Account
 * Manager; which one is detected turns on whether any identity has a store root, so at most one of
 * the two is found in a run. Version 4 gets signature type, file and HTML options in one mail key;
 * version 5/6 gets a new numbered signature entry per identity, identity options naming a default
 * entry, and that entry id as the SMTP signature of every account.
 */
#include "tray/signature/OutlookExpress.h"

#include "tray/RegistryAccess.h"
#include "tray/signature/InstallContext.h"

namespace Sabrel {
namespace {

const QString kAccounts = QStringLiteral("Software\\Microsoft\\Internet Account Manager\\Accounts");
const QString kIdentities = QStringLiteral("Identities");
const QString kOe4Mail = QStringLiteral("Software\\Microsoft\\Outlook Express\\Mail");
constexpr quint32 kOe4SignatureType = 0x10002;
constexpr quint32 kEntryTypeFile = 2;
constexpr int kMoreAccountsRead = 20;
constexpr int kIdDigits = 8;

QString identityRoot(const QString& identity) {
    return kIdentities + QLatin1Char('\\') + identity + QStringLiteral("\\Software\\Microsoft\\Outlook Express\\5.0");
}

QString signaturesKey(const QString& identity) { return identityRoot(identity) + QStringLiteral("\\signatures"); }

QString accountName(const InstallContext& ctx, const QString& number) {
    RegistryAccess& reg = ctx.reg;
    return reg.GetKeyValue(reg.HKEY_CURRENT_USER, kAccounts + QLatin1Char('\\') + number, QStringLiteral("Account Name"));
}

// Empty text and any character outside 0-9, a sign or blank included, fail, so only plain digit
// names count as entry numbers.
bool isDigits(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

}  // namespace

bool OE4::IsInstalled(const InstallContext& ctx) {
    // The name is read before the identity check; OE4 counts only when no identity has a store
    // root and account 00000001 has a name that is not all blanks.
    const QString name = accountName(ctx, QStringLiteral("00000001"));
    if (OE6::HasIdentities(ctx)) return false;
    return !trimBlanks(name).isEmpty();
}

void OE4::SetMailOptions(const InstallContext& ctx) {
    RegistryAccess& reg = ctx.reg;
    const qint32 hkcu = reg.HKEY_CURRENT_USER;
    reg.CreateWordKey(hkcu, kOe4Mail, QStringLiteral("Signature Type"), kOe4SignatureType);
    // The path names the same program folder and file name the setup step writes the page to.
    reg.UpdateKey(hkcu, kOe4Mail, QStringLiteral("Signature File"), ctx.signatureFile(ctx.programFolder));
    reg.CreateWordKey(hkcu, kOe4Mail, QStringLiteral("Message Send HTML"), 1);
    reg.CreateWordKey(hkcu, kOe4Mail, QStringLiteral("Send Pictures With Document"), 0);
}

bool OE6::IsInstalled(const InstallContext& ctx) {
    const QString name = FirstAccountName(ctx);
    if (HasIdentities(ctx)) return !trimBlanks(name).isEmpty();
    return false;
}

QString OE6::FirstAccountName(const InstallContext& ctx) {
    QString number = QStringLiteral("00000001");
    QString name = accountName(ctx, number);
    // tries runs from 0 to 20, so after account 00000001 at most 21 more are read, up to 00000022;
    // the loop stops at the first name that is not all blanks.
    for (int tries = 0; trimBlanks(name).isEmpty() && tries <= kMoreAccountsRead; ++tries) {
        NextAccountNumber(number);
        name = accountName(ctx, number);
    }
    ctx.WriteLog(QStringLiteral("OE5/6 Ret Value=") + name);
    return name;
}

void OE6::NextAccountNumber(QString& number) {
    const qlonglong next = number.toLongLong() + 1;
    if (next < 10)
        number = QStringLiteral("0000000") + QString::number(next);
    else if (next < 100)
        number = QStringLiteral("000000") + QString::number(next);
}

bool OE6::HasIdentities(const InstallContext& ctx) { return IdentitiesWithStore(ctx) == QStringLiteral("True"); }

QString OE6::IdentitiesWithStore(const InstallContext& ctx) {
    const auto identities = currentUserSubKeys(kIdentities);
    if (!identities) {
        ctx.WriteLog(QStringLiteral("OE5/6 Can't open key Identities"));
        return QStringLiteral("False");
    }
    bool found = false;
    // The loop does not stop at the first match, so the store root of every identity is read and
    // logged.
    for (const QString& identity : *identities)
        if (IdentityHasStore(ctx, identity)) found = true;
    return found ? QStringLiteral("True") : QStringLiteral("False");
}

bool OE6::IdentityHasStore(const InstallContext& ctx, const QString& identity) {
    RegistryAccess& reg = ctx.reg;
    const QString store = reg.GetKeyValue(reg.HKEY_CURRENT_USER, identityRoot(identity), QStringLiteral("Store Root"));
    ctx.WriteLog(QStringLiteral("OE5/6-Identity:") + identity + QStringLiteral("  Identity Ret Value=") + store);
    return !trimBlanks(store).isEmpty();
}

QString OE6::SetIdentitySignatures(const InstallContext& ctx) {
    const auto identities = currentUserSubKeys(kIdentities);
    if (!identities) return {};
    QString defaultId;
    for (const QString& identity : *identities) {
        const QString id = AddSignatureEntry(ctx, identity);
        // AddSignatureEntry never returns an empty id, so the first identity's new id becomes the
        // default written to it and to each later identity, and the id returned for the accounts.
        if (defaultId.isEmpty()) defaultId = id;
        SetIdentityOptions(ctx, identity, defaultId);
    }
    return defaultId;
}

QString OE6::AddSignatureEntry(const InstallContext& ctx, const QString& identity) {
    RegistryAccess& reg = ctx.reg;
    const qint32 hkcu = reg.HKEY_CURRENT_USER;
    const QString id = NextSignatureId(identity);
    const QString key = signaturesKey(identity) + QLatin1Char('\\') + id;
    reg.UpdateKey(hkcu, key, QStringLiteral("file"), ctx.signatureFile(ctx.programFolder));
    reg.UpdateKey(hkcu, key, QStringLiteral("name"), ctx.signatureName());
    reg.UpdateKey(hkcu, key, QStringLiteral("text"), QString());
    reg.CreateWordKey(hkcu, key, QStringLiteral("type"), kEntryTypeFile);
    return id;
}

// One past the highest numbered entry, so an entry of another name enumerated last
// cannot make the new entry overwrite an existing one.
QString OE6::NextSignatureId(const QString& identity) {
    const auto entries = currentUserSubKeys(signaturesKey(identity));
    qulonglong highest = 0;
    bool any = false;
    if (entries) {
        for (const QString& name : *entries) {
            bool ok = false;
            const qulonglong value = name.toULongLong(&ok);
            // isDigits rejects names such as "+3" or " 3" that the conversion could accept, and ok
            // rejects digit strings too long for the type.
            if (!isDigits(name) || !ok) continue;
            if (!any || value > highest) highest = value;
            any = true;
        }
    }
    // With no numeric entry the first id is "00000000"; with entries "00000000" and "00000003" the
    // next is "00000004".
    if (!any) return QStringLiteral("00000000");
    // rightJustified pads to eight digits but does not cut, so 123456789 plus one gives
    // "123456790".
    return QString::number(highest + 1).rightJustified(kIdDigits, QLatin1Char('0'));
}

void OE6::SetIdentityOptions(const InstallContext& ctx, const QString& identity, const QString& defaultId) {
    RegistryAccess& reg = ctx.reg;
    const qint32 hkcu = reg.HKEY_CURRENT_USER;
    const QString root = identityRoot(identity);
    reg.CreateWordKey(hkcu, root, QStringLiteral("Signature Flags"), 1);
    reg.CreateWordKey(hkcu, root + QStringLiteral("\\Mail"), QStringLiteral("Send Pictures With Document"), 0);
    reg.CreateWordKey(hkcu, root + QStringLiteral("\\Mail"), QStringLiteral("Message Send HTML"), 1);
    reg.DeleteKeyValue(hkcu, signaturesKey(identity), QStringLiteral("Default Signature"));
    reg.UpdateKey(hkcu, signaturesKey(identity), QStringLiteral("Default Signature"), defaultId);
}

void OE6::SetAccountSignatures(const InstallContext& ctx, const QString& defaultId) {
    const auto accounts = currentUserSubKeys(kAccounts);
    if (!accounts) return;
    // Every account under the account manager, not only the one FirstAccountName found, gets the
    // same entry id.
    for (const QString& account : *accounts) SetAccountSignature(ctx, account, defaultId);
}

void OE6::SetAccountSignature(const InstallContext& ctx, const QString& account, const QString& defaultId) {
    RegistryAccess& reg = ctx.reg;
    reg.UpdateKey(reg.HKEY_CURRENT_USER, kAccounts + QLatin1Char('\\') + account, QStringLiteral("SMTP Signature"),
                  defaultId);
}

}  // namespace Sabrel
