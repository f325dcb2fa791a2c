// UDP datagrams as the client and the server's gateway read them.
#include "FuzzInput.h"

#include "platform/Error.h"
#include "transport/UdpDatagram.h"

using Pelorin::UdpDatagram;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::ExactBytes in(data, size);
    const QByteArray datagram = in.bytes();
    // A platform::Error from any of these reads counts as a refused datagram, and the run ends
    // normally.
    try {
        UdpDatagram::isFirewallOpener(datagram);
        const UdpDatagram::Parsed parsed = UdpDatagram::parse(datagram);
        // The payload lies within the datagram, so it may never be longer; if it is, the run
        // stops.
        if (parsed.payload.size() > datagram.size()) __builtin_trap();
        UdpDatagram::isAfter(parsed.seq, UdpDatagram::next(parsed.seq));
    } catch (const platform::Error&) {
    }
    return 0;
}
