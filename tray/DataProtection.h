#pragma once
// Protection of a stored secret (the account password) for this user on this
// machine: AES-256-GCM under a 32-byte key kept in a file only the user can read
// (created on first use). The stored form carries a prefix, so a value without it
// (the plain text an earlier installation left) is read back unchanged.
#include <QString>

#include <optional>

namespace DataProtection {

inline constexpr char kPrefix[] = "aesgcm1:";
inline constexpr int kKeyBytes = 32;

// The stored form of the secret; nothing when it cannot be protected (the key file
// cannot be made or read, the cipher fails): the caller then stores nothing.
std::optional<QString> Protect(const QString& secret);

// The secret of a stored form: a value without the prefix as it is; nothing when a
// protected value does not unprotect (another key, altered or cut bytes).
std::optional<QString> Unprotect(const QString& stored);

// The key file: "Sabrel.key" in the user's data folder unless set (an empty text
// restores the default).
QString KeyFile();
void SetKeyFile(const QString& path);

}  // namespace DataProtection
