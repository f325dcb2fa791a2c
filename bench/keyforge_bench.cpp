// Speed of the key agreement and of the payload cipher at the sizes the callers use:
// 8-byte envelopes, 4104-byte tunnel blocks and the largest 32760-byte block.
// Beside the cipher, in the same run and on the same CPU:
//   evp_ctx_ns     what a user of openssl's EVP interface would write for the same
//                  job: one context set up once with the key, the zero IV set again
//                  and EVP_CipherUpdate on every call;
//   evp_loop_ns    the same context with EVP_CipherUpdate alone (the chain runs on,
//                  no IV reset): the loop that `openssl speed -evp` times;
//   speed_ns       `openssl speed -evp bf-cbc -bytes N` itself, run as a child process;
//   of_speed       the share of openssl speed's rate that the wrapper reaches
//                  (speed_ns / this_ns), and of_evp_ctx, of_evp_loop likewise.
// The cold path of a new key (each call with a key not used before: SHA-256 of the
// key bytes and the Blowfish key schedule, then the cipher) is set beside the bare
// digest and key schedule and beside an EVP context keyed anew.
// Beside the key agreement, one bare modular exponentiation in the same group:
// openssl_modexp_us and modexps_per_call (what one call costs in exponentiations).
#include "platform/Keyforge.h"

#include "OpenSslBaseline.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <array>
#include <string>
#include <vector>

namespace {

using Value = std::array<quint8, Keyforge::kKeyBytes>;

void runWrapper(bool encrypt, const quint8* data, int length, const quint8* key, quint8* out) {
    if (encrypt)
        Keyforge::IEncrypt(data, length, key, Keyforge::kKeyBytes, out);
    else
        Keyforge::IDecrypt(data, length, key, Keyforge::kKeyBytes, out);
}

// Sets name_ns and of_name (baseline per call over this per call) for one baseline.
void setBaseline(benchmark::State& state, const char* name, double baselineSeconds, double thisSeconds) {
    if (baselineSeconds <= 0) return;
    state.counters[std::string(name) + "_ns"] = baselineSeconds * 1e9;
    state.counters[std::string("of_") + name] = baselineSeconds / thisSeconds;
}

template <bool Encrypt>
void cipher(benchmark::State& state) {
    const int length = int(state.range(0));
    const QByteArray key = Keyforge::RandomKey();
    const auto* k = reinterpret_cast<const quint8*>(key.constData());
    QByteArray buffer(length, 'p');
    auto* data = reinterpret_cast<quint8*>(buffer.data());
    const double start = bench_kit::threadCpuSeconds();
    for (auto _ : state) {
        runWrapper(Encrypt, data, length, k, data);
        benchmark::DoNotOptimize(data);
        benchmark::ClobberMemory();
    }
    const double perCall = (bench_kit::threadCpuSeconds() - start) / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * length);
    if (perCall <= 0) return;
    state.counters["this_ns"] = perCall * 1e9;
    using bench_kit::EvpLoop;
    setBaseline(state, "evp_ctx", bench_kit::evpCipherSeconds(length, Encrypt, EvpLoop::IvEachCall), perCall);
    setBaseline(state, "evp_loop", bench_kit::evpCipherSeconds(length, Encrypt, EvpLoop::UpdateOnly), perCall);
    const double speed = bench_kit::opensslSpeedBytesPerSecond(length, Encrypt);
    setBaseline(state, "speed", speed > 0 ? double(length) / speed : -1, perCall);
    state.SetLabel(speed > 0 ? "of_speed: share of `openssl speed -evp bf-cbc` reached; target 0.8"
                             : "`openssl speed` unavailable: EVP baselines only");
}

void BM_IEncrypt(benchmark::State& state) { cipher<true>(state); }
void BM_IDecrypt(benchmark::State& state) { cipher<false>(state); }
BENCHMARK(BM_IEncrypt)->Arg(8)->Arg(4104)->Arg(32760);
BENCHMARK(BM_IDecrypt)->Arg(8)->Arg(4104)->Arg(32760);

// The cold path: every call with a key the wrapper has not kept (more keys in turn
// than it keeps schedules), so each one pays SHA-256 and the key schedule.
void BM_IEncryptNewKey(benchmark::State& state) {
    const int length = int(state.range(0));
    constexpr int kKeys = 64;
    std::vector<QByteArray> keys;
    for (int i = 0; i < kKeys; ++i) keys.push_back(Keyforge::RandomKey());
    QByteArray buffer(length, 'p');
    auto* data = reinterpret_cast<quint8*>(buffer.data());
    size_t next = 0;
    const double start = bench_kit::threadCpuSeconds();
    for (auto _ : state) {
        runWrapper(true, data, length, reinterpret_cast<const quint8*>(keys[next].constData()), data);
        next = (next + 1) % keys.size();
        benchmark::DoNotOptimize(data);
        benchmark::ClobberMemory();
    }
    const double perCall = (bench_kit::threadCpuSeconds() - start) / double(state.iterations());
    if (perCall <= 0) return;
    state.counters["cold_us"] = perCall * 1e6;
    const double bare = bench_kit::bareNewKeySeconds();
    const double evp = bench_kit::evpNewKeySeconds();
    if (bare > 0) {
        state.counters["bare_sha256_schedule_us"] = bare * 1e6;
        state.counters["of_bare"] = bare / perCall;
    }
    if (evp > 0) {
        state.counters["evp_new_key_us"] = evp * 1e6;
        state.counters["of_evp_new_key"] = evp / perCall;
    }
    state.SetLabel("baselines: SHA-256 + BF_set_key; SHA-256 + an EVP context keyed anew");
}
BENCHMARK(BM_IEncryptNewKey)->Arg(8);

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
