#pragma once
// Key agreement and payload cipher: Diffie-Hellman in the 1024-bit MODP group 2
// (generator 2, 128-byte big-endian values) and Blowfish-CBC with a zero IV keyed
// with SHA-256 of the key bytes. Failures are platform::Error with source "Keyforge".
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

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

// The cipher of one key, set up once: the key's SHA-256 and the Blowfish key
// schedule are made when it is keyed, and every call after that uses them. Each
// session (server or client) keeps its own, so the cost of a packet does not grow
// with the number of sessions. Same results as Encrypt/Decrypt with the same key.
class Cipher {
public:
    Cipher();  // unkeyed: encrypt/decrypt throw until setKey
    explicit Cipher(const QByteArray& key);
    ~Cipher();
    Cipher(Cipher&&) noexcept;
    Cipher& operator=(Cipher&&) noexcept;
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;

    void setKey(const QByteArray& key);
    bool isKeyed() const { return m_state != nullptr; }
    // length must be a multiple of 8 (else platform::Error); zero IV on every call.
    QByteArray encrypt(const QByteArray& data);
    QByteArray decrypt(const QByteArray& data);
    // The same without a buffer of their own: length bytes from src to dst (which may
    // be src). decryptRaw takes the 8 bytes that came before src as its IV (null:
    // zero), so a message can be decrypted in parts. length must be a multiple of 8.
    void encryptRaw(const char* src, qsizetype length, char* dst);
    void decryptRaw(const char* src, qsizetype length, char* dst, const char* iv = nullptr);

    struct State;  // the key schedule, opaque

private:
    std::unique_ptr<State> m_state;
};

}  // namespace Keyforge
