#pragma once
// openssl's own speed at the payload cipher (Blowfish in CBC mode with a 32-byte key,
// no padding, the zero IV set again before every call), called directly on one
// context, and at one constant-time modular exponentiation in the key agreement's
// group: the yardsticks of the cipher and key benchmarks, measured in the same run.
#include "BenchKit.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <map>
#include <utility>
#include <vector>

namespace bench_kit {

// Bytes per CPU second that EVP_CipherUpdate takes in calls of length bytes (a
// multiple of 8); -1 when the cipher is unavailable.
inline double measureOpensslCipher(int length, bool encrypt) {
    constexpr int kKeyBytes = 32;
    constexpr int kBlockBytes = 8;
    double rate = -1;
    OSSL_LIB_CTX* lib = OSSL_LIB_CTX_new();
    OSSL_PROVIDER* legacy = lib ? OSSL_PROVIDER_load(lib, "legacy") : nullptr;
    OSSL_PROVIDER* standard = lib ? OSSL_PROVIDER_load(lib, "default") : nullptr;
    EVP_CIPHER* cipher = legacy && standard ? EVP_CIPHER_fetch(lib, "BF-CBC", nullptr) : nullptr;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const std::vector<unsigned char> key(kKeyBytes, 0x5A);
    const std::vector<unsigned char> iv(kBlockBytes, 0);
    std::vector<unsigned char> buffer(size_t(length), 'p');
    const int e = encrypt ? 1 : 0;
    if (cipher && ctx && EVP_CipherInit_ex2(ctx, cipher, nullptr, nullptr, e, nullptr) == 1 &&
        EVP_CIPHER_CTX_set_key_length(ctx, kKeyBytes) == 1 && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
        EVP_CipherInit_ex2(ctx, nullptr, key.data(), iv.data(), e, nullptr) == 1) {
        bool ok = true;
        const double seconds = cpuSecondsPerCall([&] {
            int written = 0;
            ok = ok && EVP_CipherInit_ex2(ctx, nullptr, nullptr, iv.data(), -1, nullptr) == 1 &&
                 EVP_CipherUpdate(ctx, buffer.data(), &written, buffer.data(), length) == 1 && written == length;
        });
        if (ok && seconds > 0) rate = double(length) / seconds;
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    if (standard) OSSL_PROVIDER_unload(standard);
    if (legacy) OSSL_PROVIDER_unload(legacy);
    OSSL_LIB_CTX_free(lib);
    return rate;
}

// measureOpensslCipher, once per length and direction in a run.
inline double opensslCipherBytesPerSecond(int length, bool encrypt) {
    static std::map<std::pair<int, bool>, double> measured;
    const auto key = std::make_pair(length, encrypt);
    auto found = measured.find(key);
    if (found == measured.end()) found = measured.emplace(key, measureOpensslCipher(length, encrypt)).first;
    return found->second;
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
