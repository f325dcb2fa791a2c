#pragma once
// Outlook 2000, 2002 and 2003: detection, the signatures folder and the registry
// values that make each version use the signature and send HTML mail.
#include <QString>

namespace Sabrel {

struct InstallContext;

namespace O9 {
bool IsInstalled(const InstallContext& ctx);
QString SignaturesFolder(const InstallContext& ctx);  // logs it
void SetAccountSignatures(const InstallContext& ctx);
void SetAccountSignature(const InstallContext& ctx, const QString& subKey);
void SetMailOptions(const InstallContext& ctx);
}  // namespace O9

namespace O10 {
bool IsInstalled(const InstallContext& ctx);
QString SignaturesFolder(const InstallContext& ctx);
void SetNewAndReplySignature(const InstallContext& ctx);
void SetMailOptions(const InstallContext& ctx);
}  // namespace O10

namespace O11 {
bool IsInstalled(const InstallContext& ctx);
QString SignaturesFolder(const InstallContext& ctx);
void SetAccountSignatures(const InstallContext& ctx);
QString FindAccountsKey(const QString& profileKey);
void SetAccountSignature(const InstallContext& ctx, const QString& account);
void SetMailOptions(const InstallContext& ctx);
}  // namespace O11

namespace Outlook {
// The "New Signature" bytes of a name, one character per byte: for each character its
// one-byte code and a zero byte, then four zero bytes (2n + 4 bytes for n characters).
QString signatureBytes(const QString& name);
// The internet profile key of the platform family.
QString internetProfileKey(const InstallContext& ctx);
}  // namespace Outlook

}  // namespace Sabrel
