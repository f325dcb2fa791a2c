#pragma once
// openssl's own speed at the payload cipher (Blowfish in CBC mode with a 32-byte key,
// no padding, the zero IV set again before every call), called directly on one
// context: the yardstick of the cipher benchmarks, measured in the same run.
#include "BenchKit.h"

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

}  // namespace bench_kit
