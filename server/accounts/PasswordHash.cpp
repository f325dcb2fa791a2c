/*
 * Makes and checks PBKDF2-HMAC-SHA-256 password hashes through OpenSSL. derive gives kHashBytes
 * bytes; make draws a random salt of kSaltBytes and hashes under the default iteration count;
 * matches derives again with the stored salt and iterations and compares in constant time. Any
 * OpenSSL failure throws std::runtime_error.
 */
#include "server/accounts/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace netserver {

QByteArray PasswordHash::derive(const QString& password, const QByteArray& salt, int iterations) {
    // The password is hashed as UTF-8, so the same text always gives the same bytes.
    const QByteArray utf8 = password.toUtf8();
    QByteArray out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

PasswordHash PasswordHash::make(const QString& password) {
    PasswordHash h;
    h.salt = QByteArray(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(h.salt.data()), kSaltBytes) != 1)
        throw std::runtime_error("No random bytes for a salt");
    h.hash = derive(password, h.salt, h.iterations);
    return h;
}

bool PasswordHash::matches(const QString& password) const {
    // Malformed records are refused before deriving, so the comparison never reads past a short
    // stored hash.
    if (hash.size() != kHashBytes || iterations <= 0) return false;
    const QByteArray candidate = derive(password, salt, iterations);
    return CRYPTO_memcmp(candidate.constData(), hash.constData(), size_t(kHashBytes)) == 0;
}

}  // namespace netserver
