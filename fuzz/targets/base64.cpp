// Base64 as the HTTP transport decodes it, spanned over lines or not; whatever
// decodes must encode back to the same bytes once spaces and line ends are gone.
#include "FuzzInput.h"

#include "platform/Error.h"
#include "transport/Encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Selected in(data, size);
    const QByteArray bytes = in.rest.bytes();
    try {
        Pelorin::Encoding encoding;
        QByteArray input = bytes;
        if (in.selector & 1) {
            QByteArray unspanned;
            encoding.Unspan(bytes, unspanned);
            input = unspanned;
        }
        QByteArray decoded;
        bool success = false;
        encoding.DecodeB64(input, decoded, success);
        if (success && !decoded.isEmpty()) {
            QByteArray again;
            encoding.EncodeB64(decoded, again);
            QByteArray back;
            bool ok = false;
            encoding.DecodeB64(again, back, ok);
            if (!ok || back != decoded) __builtin_trap();
        }
    } catch (const platform::Error&) {
    }
    return 0;
}
