// Speed of the key agreement and of the payload cipher at the sizes the callers use:
// 8-byte envelopes, 4104-byte tunnel blocks and the largest 32760-byte block. Beside
// the cipher, openssl's own speed at the same cipher and sizes in the same run:
// openssl_MiB_per_s and openssl_over_this (how many times faster the bare calls are).
// Beside the key agreement, one bare modular exponentiation in the same group:
// openssl_modexp_us and modexps_per_call (what one call costs in exponentiations).
#include "platform/Keyforge.h"

#include "OpenSslBaseline.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <array>

namespace {

using Value = std::array<quint8, Keyforge::kKeyBytes>;

template <bool Encrypt>
void cipher(benchmark::State& state) {
    const int length = int(state.range(0));
    const QByteArray key = Keyforge::RandomKey();
    const auto* k = reinterpret_cast<const quint8*>(key.constData());
    QByteArray buffer(length, 'p');
    auto* data = reinterpret_cast<quint8*>(buffer.data());
    const double start = bench_kit::threadCpuSeconds();
    for (auto _ : state) {
        if constexpr (Encrypt)
            Keyforge::IEncrypt(data, length, k, Keyforge::kKeyBytes, data);
        else
            Keyforge::IDecrypt(data, length, k, Keyforge::kKeyBytes, data);
        benchmark::DoNotOptimize(data);
        benchmark::ClobberMemory();
    }
    const double spent = bench_kit::threadCpuSeconds() - start;
    state.SetBytesProcessed(state.iterations() * length);
    const double openssl = bench_kit::opensslCipherBytesPerSecond(length, Encrypt);
    if (openssl <= 0 || spent <= 0) {
        state.SetLabel("no openssl baseline: BF-CBC unavailable");
        return;
    }
    state.counters["openssl_MiB_per_s"] = openssl / (1024.0 * 1024.0);
    state.counters["openssl_over_this"] = openssl / (double(state.iterations()) * length / spent);
    state.SetLabel("baseline: openssl BF-CBC, same length, one context");
}

void BM_IEncrypt(benchmark::State& state) { cipher<true>(state); }
void BM_IDecrypt(benchmark::State& state) { cipher<false>(state); }
BENCHMARK(BM_IEncrypt)->Arg(8)->Arg(4104)->Arg(32760);
BENCHMARK(BM_IDecrypt)->Arg(8)->Arg(4104)->Arg(32760);

// Sets the modular-exponentiation baseline from this benchmark's CPU time since start.
void withModExpBaseline(benchmark::State& state, double start) {
    static const double modExp = bench_kit::opensslModExpSeconds();
    const double perCall = (bench_kit::threadCpuSeconds() - start) / double(state.iterations());
    if (modExp <= 0) {
        state.SetLabel("no openssl baseline: the group could not be set up");
        return;
    }
    state.counters["openssl_modexp_us"] = modExp * 1e6;
    state.counters["modexps_per_call"] = perCall / modExp;
    state.SetLabel("baseline: openssl BN_mod_exp_mont_consttime, 1024-bit group");
}

void BM_ComputeSendKey(benchmark::State& state) {
    Value priv{}, pub{};
    Keyforge::GetRandomPrivateKey(priv.data());
    const double start = bench_kit::threadCpuSeconds();
    for (auto _ : state) {
        Keyforge::ComputeSendKey(pub.data(), priv.data());
        benchmark::DoNotOptimize(pub.data());
    }
    withModExpBaseline(state, start);
}
BENCHMARK(BM_ComputeSendKey);

void BM_GetSecretKey(benchmark::State& state) {
    Value mine{}, theirs{}, peer{}, secret{};
    Keyforge::GetRandomPrivateKey(mine.data());
    Keyforge::GetRandomPrivateKey(theirs.data());
    Keyforge::ComputeSendKey(peer.data(), theirs.data());
    const double start = bench_kit::threadCpuSeconds();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Keyforge::GetSecretKey(secret.data(), peer.data(), mine.data()));
        benchmark::DoNotOptimize(secret.data());
    }
    withModExpBaseline(state, start);
}
BENCHMARK(BM_GetSecretKey);

}  // namespace

BENCHMARK_MAIN();
