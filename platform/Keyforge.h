#pragma once
// Key agreement and payload cipher: Diffie-Hellman in the 1024-bit MODP group 2
// (generator 2, 128-byte big-endian values) and Blowfish-CBC with a zero IV keyed
// with SHA-256 of the key bytes. Failures are platform::Error with source "Keyforge".
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace Keyforge {

inline constexpr int kKeyBytes = 128;

// 128 bytes from the system's cryptographic random source, as a value in [2, p-2].
// Also serves as the generator of 128-byte transfer keys.
void GetRandomPrivateKey(quint8* privateKey);

// publicKey = 2^privateKey mod p, 128 bytes big-endian, constant-time.
void ComputeSendKey(quint8* publicKey, const quint8* privateKey);

// secret = peerPublic^privateKey mod p. Returns false (and zeroes the secret) when the
// peer's value lies outside 2..p-2, so a missing or degenerate key is never agreed.
bool GetSecretKey(quint8* secret, const quint8* peerPublic, const quint8* privateKey);

// Blowfish-CBC, zero IV, key = SHA-256(key[0..keyLength)). length must be a multiple
// of 8 (else platform::Error). No state carries from one call to the next. src and
// dst may be the same buffer.
void IEncrypt(const quint8* src, int length, const quint8* key, int keyLength, quint8* dst);
void IDecrypt(const quint8* src, int length, const quint8* key, int keyLength, quint8* dst);

// Two hexadecimal digits a byte; stops at the first pair that is not hexadecimal and
// never writes past outCapacity. Gives the number of bytes written.
int String2Hex(const QString& hexText, quint8* out, int outCapacity);

// QByteArray conveniences.
QByteArray RandomKey();  // 128 random bytes (transfer keys)
QByteArray Encrypt(const QByteArray& data, const QByteArray& key);
QByteArray Decrypt(const QByteArray& data, const QByteArray& key);

}  // namespace Keyforge
