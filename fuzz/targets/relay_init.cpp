// The relay's reading of a tunnel's INIT frame: bytes arrive in pieces of 1 to 69
// and the relay parses what it holds after each piece, as it does on a socket.
#include "FuzzInput.h"

#include "server/relay/RelayInit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Selected in(data, size);
    QByteArray held;
    bool done = false;
    fuzz::feedInChunks(in.rest.bytes(), in.selector, [&](const QByteArray& piece) {
        if (done) return;
        held.append(piece);
        const fuzz::ExactBytes exact(reinterpret_cast<const std::uint8_t*>(held.constData()), std::size_t(held.size()));
        const relay::InitResult r = relay::ParseInit(exact.bytes());
        if (r.status == relay::InitStatus::Incomplete) return;
        done = true;
        if (r.status == relay::InitStatus::Complete) {
            if (r.frameBytes > held.size() || r.id.isEmpty() || r.id.size() > relay::kMaxIdBytes) __builtin_trap();
            if (r.id.size() != r.frameBytes - relay::kInitHeaderBytes - 1) __builtin_trap();
        }
    });
    return 0;
}
