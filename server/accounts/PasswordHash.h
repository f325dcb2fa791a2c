#pragma once
// Salted password hashes: PBKDF2 with HMAC-SHA-256. Only the salt, the hash and the
// iteration count are ever stored.
#include <QByteArray>
#include <QString>

namespace netserver {

struct PasswordHash {
    static constexpr int kIterations = 20000;
    static constexpr int kSaltBytes = 16;
    static constexpr int kHashBytes = 32;

    QByteArray salt;
    QByteArray hash;
    int iterations = kIterations;

    // A new random salt and the hash of the password under it.
    static PasswordHash make(const QString& password);
    // Compares in constant time.
    bool matches(const QString& password) const;

    static QByteArray derive(const QString& password, const QByteArray& salt, int iterations);
};

}  // namespace netserver
