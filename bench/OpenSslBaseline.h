#pragma once
// The yardsticks of the cipher and key benchmarks, measured in the same run:
// openssl at the payload cipher (Blowfish in CBC mode with a 32-byte key, no
// padding) called as a user of its EVP interface would call it, `openssl speed`
// itself at the same cipher, the set-up of a new key, and one constant-time modular
// exponentiation in the key agreement's group.
#include "BenchKit.h"

// The bare key schedule is openssl's low-level Blowfish call.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/provider.h>


#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <strings.h>
#include <tuple>
#include <utility>
#include <vector>

namespace bench_kit {

// How the EVP baseline calls the cipher on its one context, set up once with the key.
enum class EvpLoop {
    IvEachCall,  // the IV set again before every call (EVP_CipherInit_ex2 with only the IV), then EVP_CipherUpdate
    UpdateOnly,  // EVP_CipherUpdate alone, the chain running on: the loop `openssl speed -evp` times
};

// A private library context with the providers that offer Blowfish, and BF-CBC from it.
class EvpBlowfish {
public:
    EvpBlowfish() {
        m_lib = OSSL_LIB_CTX_new();
        m_legacy = m_lib ? OSSL_PROVIDER_load(m_lib, "legacy") : nullptr;
        m_default = m_lib ? OSSL_PROVIDER_load(m_lib, "default") : nullptr;
        m_cipher = m_legacy && m_default ? EVP_CIPHER_fetch(m_lib, "BF-CBC", nullptr) : nullptr;
        m_sha256 = m_default ? EVP_MD_fetch(m_lib, "SHA2-256", nullptr) : nullptr;
    }
    ~EvpBlowfish() {
        EVP_MD_free(m_sha256);
        EVP_CIPHER_free(m_cipher);
        if (m_default) OSSL_PROVIDER_unload(m_default);
        if (m_legacy) OSSL_PROVIDER_unload(m_legacy);
        OSSL_LIB_CTX_free(m_lib);
    }
    EvpBlowfish(const EvpBlowfish&) = delete;
    EvpBlowfish& operator=(const EvpBlowfish&) = delete;
    bool ok() const { return m_cipher && m_sha256; }
    const EVP_CIPHER* cipher() const { return m_cipher; }
    const EVP_MD* sha256() const { return m_sha256; }
    // Sets ctx up for the cipher with a 32-byte key, no padding, the given IV.
    bool init(EVP_CIPHER_CTX* ctx, const unsigned char* key, const unsigned char* iv, int encrypt) const {
        return EVP_CipherInit_ex2(ctx, m_cipher, nullptr, nullptr, encrypt, nullptr) == 1 &&
               EVP_CIPHER_CTX_set_key_length(ctx, 32) == 1 && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
               EVP_CipherInit_ex2(ctx, nullptr, key, iv, encrypt, nullptr) == 1;
    }

private:
    OSSL_LIB_CTX* m_lib = nullptr;
    OSSL_PROVIDER* m_legacy = nullptr;
    OSSL_PROVIDER* m_default = nullptr;
    EVP_CIPHER* m_cipher = nullptr;
    EVP_MD* m_sha256 = nullptr;
};

// CPU seconds of one call over length bytes (a multiple of 8) on one EVP context set
// up once; -1 when the cipher is unavailable.
inline double measureEvpCipher(int length, bool encrypt, EvpLoop loop) {
    const EvpBlowfish evp;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const std::vector<unsigned char> key(32, 0x5A);
    const std::vector<unsigned char> iv(8, 0);
    std::vector<unsigned char> buffer(size_t(length), 'p');
    const int e = encrypt ? 1 : 0;
    double seconds = -1;
    if (evp.ok() && ctx && evp.init(ctx, key.data(), iv.data(), e)) {
        bool ok = true;
        const double perCall = cpuSecondsPerCall([&] {
            int written = 0;
            if (loop == EvpLoop::IvEachCall)
                ok = ok && EVP_CipherInit_ex2(ctx, nullptr, nullptr, iv.data(), -1, nullptr) == 1;
            ok = ok && EVP_CipherUpdate(ctx, buffer.data(), &written, buffer.data(), length) == 1 && written == length;
        });
        if (ok) seconds = perCall;
    }
    EVP_CIPHER_CTX_free(ctx);
    return seconds;
}

// measureEvpCipher, once per length, direction and loop in a run.
inline double evpCipherSeconds(int length, bool encrypt, EvpLoop loop) {
    static std::map<std::tuple<int, bool, EvpLoop>, double> measured;
    const auto key = std::make_tuple(length, encrypt, loop);
    auto found = measured.find(key);
    if (found == measured.end()) found = measured.emplace(key, measureEvpCipher(length, encrypt, loop)).first;
    return found->second;
}

// Bytes per second that EVP_CipherUpdate takes with the IV set again before every
// call; -1 when the cipher is unavailable.
inline double opensslCipherBytesPerSecond(int length, bool encrypt) {
    const double seconds = evpCipherSeconds(length, encrypt, EvpLoop::IvEachCall);
    return seconds > 0 ? double(length) / seconds : -1;
}

// Bytes per second that `openssl speed -evp bf-cbc` reports at calls of length
// bytes, run as a child process (on the CPUs this process may use), once per length
// and direction in a run; -1 when the command is missing or fails. It times user CPU.
inline double opensslSpeedBytesPerSecond(int length, bool encrypt) {
    static std::map<std::pair<int, bool>, double> measured;
    const auto key = std::make_pair(length, encrypt);
    if (auto found = measured.find(key); found != measured.end()) return found->second;
    const std::string command = "openssl speed -provider legacy -provider default -seconds 1 " +
                                std::string(encrypt ? "" : "-decrypt ") + "-evp bf-cbc -bytes " +
                                std::to_string(length) + " 2>/dev/null";
    double rate = -1;
    if (FILE* out = popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, out)) {
            // The result line: "BF-CBC" (or "bf-cbc"), then thousands of bytes a second ending in 'k'.
            if (strncasecmp(line, "bf-cbc", 6) != 0) continue;
            const char* last = std::strrchr(line, ' ');
            if (last) rate = std::atof(last + 1) * 1000.0;
        }
        if (pclose(out) != 0) rate = -1;
    }
    measured.emplace(key, rate);
    return rate;
}

// CPU seconds to set up a new key the way a user of EVP would: SHA-256 of the 128
// key bytes and a context keyed with the digest; -1 when unavailable.
inline double evpNewKeySeconds() {
    const EvpBlowfish evp;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::vector<unsigned char> key(128, 0x5A);
    const std::vector<unsigned char> iv(8, 0);
    double seconds = -1;
    if (evp.ok() && ctx) {
        bool ok = true;
        unsigned char counter = 0;
        const double perCall = cpuSecondsPerCall([&] {
            key[0] = ++counter;
            unsigned char digest[32];
            unsigned int digestLength = 0;
            ok = ok && EVP_Digest(key.data(), key.size(), digest, &digestLength, evp.sha256(), nullptr) == 1 &&
                 evp.init(ctx, digest, iv.data(), 1);
        });
        if (ok) seconds = perCall;
    }
    EVP_CIPHER_CTX_free(ctx);
    return seconds;
}

// CPU seconds of the bare parts of a new key: SHA-256 of the 128 key bytes and the
// Blowfish key schedule of the digest; -1 when unavailable.
inline double bareNewKeySeconds() {
    const EvpBlowfish evp;
    std::vector<unsigned char> key(128, 0x5A);
    double seconds = -1;
    if (evp.ok()) {
        bool ok = true;
        unsigned char counter = 0;
        BF_KEY schedule;
        const double perCall = cpuSecondsPerCall([&] {
            key[0] = ++counter;
            unsigned char digest[32];
            unsigned int digestLength = 0;
            ok = ok && EVP_Digest(key.data(), key.size(), digest, &digestLength, evp.sha256(), nullptr) == 1;
            BF_set_key(&schedule, 32, digest);
        });
        if (ok) seconds = perCall;
    }
    return seconds;
}

// CPU seconds of one BN_mod_exp_mont_consttime of the generator 2 to a random
// exponent below the 1024-bit RFC 2409 prime, on a prepared Montgomery context; -1
// when it cannot be set up.
inline double opensslModExpSeconds() {
    double seconds = -1;
    BIGNUM* prime = BN_get_rfc2409_prime_1024(nullptr);
    BIGNUM* base = BN_new();
    BIGNUM* exponent = BN_new();
    BIGNUM* result = BN_new();
    BN_CTX* ctx = BN_CTX_new();
    BN_MONT_CTX* mont = BN_MONT_CTX_new();
    if (prime && base && exponent && result && ctx && mont && BN_set_word(base, 2) == 1 &&
        BN_rand_range(exponent, prime) == 1 && BN_MONT_CTX_set(mont, prime, ctx) == 1) {
        bool ok = true;
        const double perCall = cpuSecondsPerCall(
            [&] { ok = ok && BN_mod_exp_mont_consttime(result, base, exponent, prime, ctx, mont) == 1; });
        if (ok) seconds = perCall;
    }
    BN_MONT_CTX_free(mont);
    BN_CTX_free(ctx);
    BN_free(result);
    BN_clear_free(exponent);
    BN_free(base);
    BN_free(prime);
    return seconds;
}

}  // namespace bench_kit
