// TCP frames as both sides read them: the bytes of a connection fed to the frame
// reader in pieces of 1 to 69 bytes, and each whole frame read as the server reads a
// client's frame (command byte, then login or reconnection data).
#include "FuzzInput.h"

#include "platform/Error.h"
#include "transport/TcpFrame.h"
#include "transport/TcpFrameReader.h"

using Pelorin::TcpFrame;

namespace {

void readClientFrame(const QByteArray& payload) {
    if (payload.isEmpty()) return;
    const QByteArray data = payload.mid(1);
    try {
        switch (quint8(payload.at(0))) {
        case TcpFrame::TcpCmdLogin: TcpFrame::parseLoginFrameData(data); break;
        case TcpFrame::TcpCmdReconnect: TcpFrame::parseReconnectData(data); break;
        default: break;
        }
    } catch (const platform::Error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Selected in(data, size);
    Pelorin::TcpFrameReader reader;
    qint64 delivered = 0;
    fuzz::feedInChunks(in.rest.bytes(), in.selector, [&](const QByteArray& piece) {
        // The client reads at most what the reader wants, the server whatever arrived.
        const QByteArray bytes = in.selector & 0x80 ? piece.left(reader.wanted()) : piece;
        for (const Pelorin::TcpFrameReader::Frame& frame : reader.feed(bytes)) {
            if (frame.length > 0 && frame.payload.size() != frame.length) __builtin_trap();
            delivered += frame.payload.size();
            readClientFrame(frame.payload);
        }
        if (reader.wanted() <= 0) __builtin_trap();
    });
    if (delivered > in.rest.size()) __builtin_trap();
    return 0;
}
