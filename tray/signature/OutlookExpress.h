#pragma once
// Outlook Express 4 (one set of mail settings) and 5/6 (settings per identity, a list
// of named signatures): detection and the values that make them use the signature.
#include <QString>

namespace Sabrel {

struct InstallContext;

namespace OE4 {
bool IsInstalled(const InstallContext& ctx);
void SetMailOptions(const InstallContext& ctx);
}  // namespace OE4

namespace OE6 {
bool IsInstalled(const InstallContext& ctx);
QString FirstAccountName(const InstallContext& ctx);  // logs it
void NextAccountNumber(QString& number);
bool HasIdentities(const InstallContext& ctx);
QString IdentitiesWithStore(const InstallContext& ctx);  // "True" or "False"
bool IdentityHasStore(const InstallContext& ctx, const QString& identity);
QString SetIdentitySignatures(const InstallContext& ctx);  // the default id
QString AddSignatureEntry(const InstallContext& ctx, const QString& identity);
QString NextSignatureId(const QString& identity);
void SetIdentityOptions(const InstallContext& ctx, const QString& identity, const QString& defaultId);
void SetAccountSignatures(const InstallContext& ctx, const QString& defaultId);
void SetAccountSignature(const InstallContext& ctx, const QString& account, const QString& defaultId);
}  // namespace OE6

}  // namespace Sabrel
