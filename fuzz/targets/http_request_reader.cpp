// The server's HTTP gateway reading requests off a connection: bytes arrive in pieces
// of 1 to 69 and every whole request is taken after each piece.
#include "FuzzInput.h"

#include "server/gateway/HttpRequestReader.h"

using netserver::HttpRequestReader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Selected in(data, size);
    HttpRequestReader reader;
    qint64 bodies = 0;
    fuzz::feedInChunks(in.rest.bytes(), in.selector, [&](const QByteArray& piece) {
        if (reader.failed()) return;
        reader.feed(piece);
        QString error;
        while (const std::optional<HttpRequestReader::Request> request = reader.next(&error)) {
            if (request->body.size() > HttpRequestReader::kMaxBodyBytes) __builtin_trap();
            bodies += request->body.size();
        }
    });
    if (bodies > in.rest.size()) __builtin_trap();
    return 0;
}
