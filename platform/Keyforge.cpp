#include "Keyforge.h"

#include "Error.h"

// The cipher runs on Blowfish key schedules of its own rather than on provider
// contexts: a call then costs the cipher and not the provider's set-up of the IV, and
// a session's schedule can be brought into the cache in one sweep before use. The
// legacy provider is still loaded, to confirm that the library offers the cipher.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace Keyforge {
namespace {

constexpr int kInvalidArgument = 5;     // "Invalid procedure call or argument"
constexpr int kCryptoFailure = 51;      // "Internal error": the crypto library refused a call
constexpr int kBlockBytes = 8;
constexpr int kDigestBytes = 32;        // SHA-256: the cipher key length
constexpr int kCipherCacheSize = 8;     // key schedules kept per thread
constexpr int kPrivateKeyAttempts = 64; // a draw outside [2, p-2] has odds of about 2^-64

const QString kLibrary = QStringLiteral("Keyforge");

[[noreturn]] void fail(int number, const QString& description) {
    throw platform::Error(number, description, kLibrary);
}

// Describes and clears the crypto library's error queue.
QString drainOpenSslErrors() {
    QString text;
    unsigned long code = 0;
    while ((code = ERR_get_error()) != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.isEmpty())
            text += QStringLiteral("; ");
        text += QString::fromUtf8(buffer);
    }
    return text;
}

[[noreturn]] void failCrypto(const QString& what) {
    const QString detail = drainOpenSslErrors();
    fail(kCryptoFailure, detail.isEmpty() ? what : what + QStringLiteral(" (") + detail + QLatin1Char(')'));
}

void check(int result, const char* what) {
    if (result != 1)
        failCrypto(QString::fromUtf8(what));
}

struct BnFree { void operator()(BIGNUM* b) const { BN_clear_free(b); } };
struct BnCtxFree { void operator()(BN_CTX* c) const { BN_CTX_free(c); } };
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using BnCtx = std::unique_ptr<BN_CTX, BnCtxFree>;

// The crypto back end: a private library context with the legacy provider (for
// Blowfish) and the default one, so the host application's own setup is untouched,
// and the fixed Diffie-Hellman group. Built once; a failed build is tried again on
// the next call.
class Backend {
public:
    Backend() {
        m_lib = OSSL_LIB_CTX_new();
        if (!m_lib)
            failCrypto(QStringLiteral("Cannot create a crypto library context"));
        try {
            m_legacy = OSSL_PROVIDER_load(m_lib, "legacy");
            if (!m_legacy)
                failCrypto(QStringLiteral("The Blowfish cipher is unavailable: the crypto library's legacy "
                                          "provider could not be loaded"));
            m_default = OSSL_PROVIDER_load(m_lib, "default");
            if (!m_default)
                failCrypto(QStringLiteral("The crypto library's default provider could not be loaded"));
            m_cipher = EVP_CIPHER_fetch(m_lib, "BF-CBC", nullptr);
            if (!m_cipher)
                failCrypto(QStringLiteral("The Blowfish cipher is unavailable in the legacy provider"));
            m_sha256 = EVP_MD_fetch(m_lib, "SHA2-256", nullptr);
            if (!m_sha256)
                failCrypto(QStringLiteral("SHA-256 is unavailable"));
            m_prime = BN_get_rfc2409_prime_1024(nullptr);
            m_generator = BN_new();
            m_primeMinus2 = BN_new();
            m_mont = BN_MONT_CTX_new();
            BnCtx ctx(BN_CTX_new_ex(m_lib));
            if (!m_prime || !m_generator || !m_primeMinus2 || !m_mont || !ctx)
                failCrypto(QStringLiteral("Cannot set up the key-agreement group"));
            check(BN_set_word(m_generator, 2), "BN_set_word");
            check(BN_copy(m_primeMinus2, m_prime) ? 1 : 0, "BN_copy");
            check(BN_sub_word(m_primeMinus2, 2), "BN_sub_word");
            check(BN_MONT_CTX_set(m_mont, m_prime, ctx.get()), "BN_MONT_CTX_set");
        } catch (...) {
            release();
            throw;
        }
    }
    ~Backend() { release(); }
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    OSSL_LIB_CTX* lib() const { return m_lib; }
    const EVP_MD* sha256() const { return m_sha256; }
    const BIGNUM* prime() const { return m_prime; }
    const BIGNUM* generator() const { return m_generator; }
    const BIGNUM* primeMinus2() const { return m_primeMinus2; }
    BN_MONT_CTX* mont() const { return m_mont; }  // read only once set up

private:
    void release() {
        BN_MONT_CTX_free(m_mont);
        BN_free(m_primeMinus2);
        BN_free(m_generator);
        BN_free(m_prime);
        EVP_MD_free(m_sha256);
        EVP_CIPHER_free(m_cipher);
        if (m_default)
            OSSL_PROVIDER_unload(m_default);
        if (m_legacy)
            OSSL_PROVIDER_unload(m_legacy);
        OSSL_LIB_CTX_free(m_lib);
        m_mont = nullptr;
        m_primeMinus2 = m_generator = m_prime = nullptr;
        m_sha256 = nullptr;
        m_cipher = nullptr;
        m_default = m_legacy = nullptr;
        m_lib = nullptr;
    }

    OSSL_LIB_CTX* m_lib = nullptr;
    OSSL_PROVIDER* m_legacy = nullptr;
    OSSL_PROVIDER* m_default = nullptr;
    EVP_CIPHER* m_cipher = nullptr;
    EVP_MD* m_sha256 = nullptr;
    BIGNUM* m_prime = nullptr;
    BIGNUM* m_generator = nullptr;
    BIGNUM* m_primeMinus2 = nullptr;
    BN_MONT_CTX* m_mont = nullptr;
};

const Backend& backend() {
    static const Backend instance;
    return instance;
}

void requireBuffer(const void* buffer, const char* name) {
    if (!buffer)
        fail(kInvalidArgument, QStringLiteral("Invalid procedure call or argument: no %1 buffer").arg(QLatin1String(name)));
}

Bn toBn(const quint8* bytes, bool secret) {
    Bn bn(BN_bin2bn(bytes, kKeyBytes, secret ? BN_secure_new() : BN_new()));
    if (!bn)
        failCrypto(QStringLiteral("Cannot read a 128-byte value"));
    if (secret)
        BN_set_flags(bn.get(), BN_FLG_CONSTTIME);
    return bn;
}

void fromBn(const BIGNUM* bn, quint8* out) {
    if (BN_bn2binpad(bn, out, kKeyBytes) != kKeyBytes)
        failCrypto(QStringLiteral("A value does not fit in 128 bytes"));
}

bool inGroupRange(const BIGNUM* value) {
    return BN_cmp(value, BN_value_one()) > 0 && BN_cmp(value, backend().primeMinus2()) <= 0;
}

// out = base^exponent mod p, with the exponent handled in constant time.
void modExp(quint8* out, const BIGNUM* base, const quint8* exponentBytes) {
    const Backend& b = backend();
    const Bn exponent = toBn(exponentBytes, true);
    const Bn result(BN_secure_new());
    BnCtx ctx(BN_CTX_secure_new_ex(b.lib()));
    if (!result || !ctx)
        failCrypto(QStringLiteral("Out of memory for the key agreement"));
    check(BN_mod_exp_mont_consttime(result.get(), base, exponent.get(), b.prime(), ctx.get(), b.mont()),
          "BN_mod_exp_mont_consttime");
    fromBn(result.get(), out);
}

// SHA-256 of the key bytes, the cipher key, turned into a Blowfish key schedule.
// The digest goes through the library context, so a crypto library without the
// providers fails here with a clear error.
void makeSchedule(const quint8* key, int keyLength, BF_KEY& schedule) {
    std::array<unsigned char, kDigestBytes> digest{};
    unsigned int digestLength = 0;
    check(EVP_Digest(key, size_t(keyLength), digest.data(), &digestLength, backend().sha256(), nullptr), "EVP_Digest");
    BF_set_key(&schedule, kDigestBytes, digest.data());
    OPENSSL_cleanse(digest.data(), digest.size());
}

// Key schedules of the most recently used keys, most recent first, for the calls
// that pass the key bytes each time (login blocks, tunnel frames): the key bytes
// select the entry, so the SHA-256 and the Blowfish key set-up run once per key,
// and a call after that costs a look-up and the cipher itself. One schedule serves
// both directions. Sessions keep their own Cipher and do not come here.
struct CachedKey {
    QByteArray key;
    BF_KEY schedule{};
    ~CachedKey() {
        if (!key.isEmpty())
            OPENSSL_cleanse(key.data(), size_t(key.size()));
        OPENSSL_cleanse(&schedule, sizeof schedule);
    }
    bool matches(const quint8* bytes, int length) const {
        return key.size() == length && std::memcmp(key.constData(), bytes, size_t(length)) == 0;
    }
};

const BF_KEY& scheduleFor(const quint8* key, int keyLength) {
    thread_local std::vector<std::unique_ptr<CachedKey>> cache;
    for (size_t i = 0; i < cache.size(); ++i) {
        if (cache[i]->matches(key, keyLength)) {
            if (i > 0)
                std::rotate(cache.begin(), cache.begin() + qsizetype(i), cache.begin() + qsizetype(i) + 1);
            return cache[0]->schedule;
        }
    }
    auto entry = std::make_unique<CachedKey>();
    makeSchedule(key, keyLength, entry->schedule);
    entry->key = QByteArray(reinterpret_cast<const char*>(key), keyLength);
    if (int(cache.size()) >= kCipherCacheSize)
        cache.pop_back();
    cache.insert(cache.begin(), std::move(entry));
    return cache[0]->schedule;
}

void runCipher(const quint8* src, int length, const quint8* key, int keyLength, quint8* dst, bool encrypt) {
    if (length < 0 || length % kBlockBytes != 0)
        fail(kInvalidArgument,
             QStringLiteral("Invalid procedure call or argument: cipher length %1 is not a multiple of 8").arg(length));
    if (keyLength < 0)
        fail(kInvalidArgument, QStringLiteral("Invalid procedure call or argument: negative key length"));
    static const quint8 kNoKeyBytes = 0;
    if (keyLength > 0)
        requireBuffer(key, "key");
    else
        key = &kNoKeyBytes;
    if (length == 0)
        return;
    requireBuffer(src, "source");
    requireBuffer(dst, "destination");

    const BF_KEY& schedule = scheduleFor(key, keyLength);

    // The same buffer is fine for the cipher; a shifted overlap is moved into place first.
    const auto from = reinterpret_cast<std::uintptr_t>(src), to = reinterpret_cast<std::uintptr_t>(dst);
    if (from != to && from < to + std::uintptr_t(length) && to < from + std::uintptr_t(length)) {
        std::memmove(dst, src, size_t(length));
        src = dst;
    }
    // Every call starts from the zero IV: nothing carries over from the last call.
    unsigned char iv[kBlockBytes] = {};
    BF_cbc_encrypt(src, dst, long(length), &schedule, iv, encrypt ? BF_ENCRYPT : BF_DECRYPT);
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

}  // namespace

void GetRandomPrivateKey(quint8* privateKey) {
    requireBuffer(privateKey, "private key");
    const Backend& b = backend();
    for (int attempt = 0; attempt < kPrivateKeyAttempts; ++attempt) {
        check(RAND_priv_bytes_ex(b.lib(), privateKey, kKeyBytes, 0), "RAND_priv_bytes_ex");
        if (inGroupRange(toBn(privateKey, true).get()))
            return;
    }
    OPENSSL_cleanse(privateKey, kKeyBytes);
    fail(kCryptoFailure, QStringLiteral("The random source gave no usable private value"));
}

void ComputeSendKey(quint8* publicKey, const quint8* privateKey) {
    requireBuffer(publicKey, "public key");
    requireBuffer(privateKey, "private key");
    modExp(publicKey, backend().generator(), privateKey);
}

bool GetSecretKey(quint8* secret, const quint8* peerPublic, const quint8* privateKey) {
    requireBuffer(secret, "secret");
    requireBuffer(peerPublic, "peer key");
    requireBuffer(privateKey, "private key");
    const Bn peer = toBn(peerPublic, false);
    if (!inGroupRange(peer.get())) {
        OPENSSL_cleanse(secret, kKeyBytes);
        return false;
    }
    try {
        modExp(secret, peer.get(), privateKey);
    } catch (...) {
        OPENSSL_cleanse(secret, kKeyBytes);
        throw;
    }
    return true;
}

void IEncrypt(const quint8* src, int length, const quint8* key, int keyLength, quint8* dst) {
    runCipher(src, length, key, keyLength, dst, true);
}

void IDecrypt(const quint8* src, int length, const quint8* key, int keyLength, quint8* dst) {
    runCipher(src, length, key, keyLength, dst, false);
}

int String2Hex(const QString& hexText, quint8* out, int outCapacity) {
    if (!out || outCapacity <= 0)
        return 0;
    int written = 0;
    for (qsizetype i = 0; i + 1 < hexText.size() && written < outCapacity; i += 2) {
        const int high = hexDigit(hexText.at(i));
        const int low = hexDigit(hexText.at(i + 1));
        if (high < 0 || low < 0)
            break;
        out[written++] = quint8(high * 16 + low);
    }
    return written;
}

QByteArray RandomKey() {
    QByteArray key(kKeyBytes, '\0');
    GetRandomPrivateKey(reinterpret_cast<quint8*>(key.data()));
    return key;
}

namespace {
QByteArray runOnCopy(const QByteArray& data, const QByteArray& key, bool encrypt) {
    QByteArray out(data.size(), '\0');
    const auto* keyBytes = reinterpret_cast<const quint8*>(key.constData());
    const auto* src = reinterpret_cast<const quint8*>(data.constData());
    auto* dst = reinterpret_cast<quint8*>(out.data());
    runCipher(src, int(data.size()), keyBytes, int(key.size()), dst, encrypt);
    return out;
}
}  // namespace

QByteArray Encrypt(const QByteArray& data, const QByteArray& key) {
    return runOnCopy(data, key, true);
}

QByteArray Decrypt(const QByteArray& data, const QByteArray& key) {
    return runOnCopy(data, key, false);
}

// One key schedule serves both directions (Blowfish's key set-up does not depend on
// it). With thousands of sessions it has usually left the cache since its last use:
// it is fetched in one sweep (the lines in parallel) before the cipher's scattered
// reads would fetch it line by line.
struct Cipher::State {
    BF_KEY schedule;
    ~State() { OPENSSL_cleanse(&schedule, sizeof schedule); }

    void run(const quint8* src, int length, quint8* dst, int direction, const char* startIv = nullptr) {
        const auto* bytes = reinterpret_cast<const char*>(&schedule);
        for (size_t at = 0; at < sizeof schedule; at += 64)
            __builtin_prefetch(bytes + at);
        unsigned char iv[kBlockBytes] = {};  // the zero IV unless the call goes on from earlier blocks
        if (startIv) std::memcpy(iv, startIv, kBlockBytes);
        BF_cbc_encrypt(src, dst, long(length), &schedule, iv, direction);
    }
};

Cipher::Cipher() = default;
Cipher::Cipher(const QByteArray& key) { setKey(key); }
Cipher::~Cipher() = default;
Cipher::Cipher(Cipher&&) noexcept = default;
Cipher& Cipher::operator=(Cipher&&) noexcept = default;

void Cipher::setKey(const QByteArray& key) {
    auto state = std::make_unique<State>();
    static const quint8 kNoKeyBytes = 0;
    const auto* bytes = key.isEmpty() ? &kNoKeyBytes : reinterpret_cast<const quint8*>(key.constData());
    makeSchedule(bytes, int(key.size()), state->schedule);
    m_state = std::move(state);
}

namespace {
void checkBlocks(qsizetype length) {
    if (length % kBlockBytes != 0)
        fail(kInvalidArgument, QStringLiteral("Invalid procedure call or argument: cipher length %1 is not a multiple of 8")
                                   .arg(length));
}

Cipher::State& keyedState(const std::unique_ptr<Cipher::State>& state) {
    if (!state) fail(kInvalidArgument, QStringLiteral("Invalid procedure call or argument: the cipher has no key"));
    return *state;
}

QByteArray runOwned(Cipher::State& state, const QByteArray& data, int direction) {
    checkBlocks(data.size());
    QByteArray out(data.size(), '\0');
    if (!data.isEmpty())
        state.run(reinterpret_cast<const quint8*>(data.constData()), int(data.size()),
                  reinterpret_cast<quint8*>(out.data()), direction);
    return out;
}
}  // namespace

QByteArray Cipher::encrypt(const QByteArray& data) { return runOwned(keyedState(m_state), data, BF_ENCRYPT); }

QByteArray Cipher::decrypt(const QByteArray& data) { return runOwned(keyedState(m_state), data, BF_DECRYPT); }

void Cipher::encryptRaw(const char* src, qsizetype length, char* dst) {
    State& state = keyedState(m_state);
    checkBlocks(length);
    if (length > 0)
        state.run(reinterpret_cast<const quint8*>(src), int(length), reinterpret_cast<quint8*>(dst), BF_ENCRYPT);
}

void Cipher::decryptRaw(const char* src, qsizetype length, char* dst, const char* iv) {
    State& state = keyedState(m_state);
    checkBlocks(length);
    if (length > 0)
        state.run(reinterpret_cast<const quint8*>(src), int(length), reinterpret_cast<quint8*>(dst), BF_DECRYPT, iv);
}

}  // namespace Keyforge
