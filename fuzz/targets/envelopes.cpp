// Envelopes around command packets: the plain reading of a decrypted envelope, the
// sealed one the client opens, and the server's per-session opening with its counter.
#include "FuzzInput.h"

#include "platform/Error.h"
#include "server/gateway/SessionEnvelopes.h"
#include "transport/PacketEnvelope.h"

using Pelorin::PacketEnvelope;

namespace {

QByteArray sessionKey() {
    QByteArray key(128, '\0');
    for (int i = 0; i < key.size(); ++i) key[i] = char(7 * i + 3);
    return key;
}

void checkOpened(const PacketEnvelope::Opened& o, int received) {
    if (o.lengthValid && o.packet.size() != o.length - PacketEnvelope::kHeaderBytes) __builtin_trap();
    if (o.packet.size() > received) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Selected in(data, size);
    const QByteArray bytes = in.rest.bytes();
    const int n = int(bytes.size());
    try {
        switch (in.selector % 3) {
        case 0: checkOpened(PacketEnvelope::openPlain(bytes, n), n); break;
        case 1: checkOpened(PacketEnvelope::open(bytes, sessionKey()), n); break;
        default: {
            netserver::SessionEnvelopes envelopes(sessionKey());
            QString why;
            envelopes.open(bytes, &why);
            break;
        }
        }
    } catch (const platform::Error&) {
    }
    return 0;
}
