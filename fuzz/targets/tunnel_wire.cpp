// Tunnel frames as a tunnel reads its peer: bytes arrive in pieces of 1 to 69, and
// whatever is held is read frame by frame with the tunnel's own rules (INIT with its
// id, frames without payload and their trailing zero, data frames deciphered with the
// tunnel key when the selector's low bit says the tunnel is encrypted).
#include "FuzzInput.h"

#include "platform/Error.h"
#include "tunnels/EncDec.h"
#include "tunnels/TunnelWire.h"

using namespace Brumel::TunnelWire;

namespace {

QByteArray tunnelKey() {
    QByteArray key(Brumel::EncDec::kKeyBytes, '\0');
    for (int i = 0; i < key.size(); ++i) key[i] = char(11 * i + 5);
    return key;
}

QByteArray exact(const QByteArray& bytes, std::unique_ptr<fuzz::ExactBytes>& keep) {
    keep = std::make_unique<fuzz::ExactBytes>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                              std::size_t(bytes.size()));
    return keep->bytes();
}

// Reads one frame from the front of `held`: the bytes it took, 0 when it waits for
// more, -1 when the peer is refused.
int readFrame(const QByteArray& held, bool encrypted) {
    std::unique_ptr<fuzz::ExactBytes> keep;
    switch (quint8(held.at(0))) {
    case TunnelCmdInit: {
        if (held.size() < kInitHeaderBytes) return 0;
        const int n = ReadInitLength(exact(held.left(kInitHeaderBytes), keep));
        if (!IsValidInitLength(n)) return -1;
        if (held.size() < n + kInitHeaderBytes) return 0;
        ReadInitId(exact(held.left(n + kInitHeaderBytes), keep));
        return n + kInitHeaderBytes;
    }
    case TunnelCmdReady: return 1;
    case TunnelCmdOpen: case TunnelCmdClose: case TunnelCmdConnected: case TunnelCmdRemove:
    case TunnelCmdPause: case TunnelCmdResume: {
        if (held.size() < kEmptyPacketBytes) return 0;
        ReadHeader(exact(held.left(kPacketHeaderBytes), keep));
        return held.at(kPacketHeaderBytes) == '\0' ? kEmptyPacketBytes : kPacketHeaderBytes;
    }
    case TunnelCmdData: {
        if (held.size() < kPacketHeaderBytes + 1) return 0;
        const PacketHeader h = ReadHeader(exact(held.left(kPacketHeaderBytes), keep));
        if (!IsValidDataLength(h.length)) return -1;
        if (held.size() < kPacketHeaderBytes + h.length) return 0;
        const QByteArray payload = exact(held.mid(kPacketHeaderBytes, h.length), keep);
        if (encrypted) {
            const QByteArray plain = Brumel::EncDec::Dec(payload, tunnelKey());
            if (plain.size() > payload.size()) __builtin_trap();
            if (plain.isEmpty()) return -1;
        }
        return kPacketHeaderBytes + h.length;
    }
    default: return 1;  // an unknown byte is skipped
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Selected in(data, size);
    QByteArray held;
    bool refused = false;
    fuzz::feedInChunks(in.rest.bytes(), in.selector >> 1, [&](const QByteArray& piece) {
        if (refused) return;
        held.append(piece);
        try {
            while (!held.isEmpty()) {
                const int took = readFrame(held, in.selector & 1);
                if (took < 0) refused = true;
                if (took <= 0) return;
                held.remove(0, took);
            }
        } catch (const platform::Error&) {
            refused = true;
        }
    });
    return 0;
}
