// The HTTP transport: a posted body as the server's gateway reads it, a reply text as
// the client decodes it, and the payloads inside both.
#include "FuzzInput.h"

#include "platform/Error.h"
#include "transport/HttpBody.h"
#include "transport/HttpPayload.h"

using Pelorin::HttpBody;
using Pelorin::HttpPayload;

namespace {

// Reads the session id from every payload, then parses it as a login or data request according to
// the command the body named; any other command gets only the session id read. Results are
// discarded, since only crashes and sanitizer reports matter here.
void readRequestPayload(int cmd, const QByteArray& payload) {
    HttpPayload::sessionIdOf(payload);
    if (cmd == HttpBody::HttpCmdLogin) HttpPayload::parseLoginRequest(payload);
    else if (cmd == HttpBody::HttpCmdData) HttpPayload::parseDataRequest(payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Selected in(data, size);
    const QByteArray bytes = in.rest.bytes();
    try {
        // The remainder of the selector picks a path: case 0 chains the body into its payload as
        // the gateway does, case 1 decodes a reply text first, and the other cases hand the raw
        // bytes to a single payload parser. For example, selector 13 gives 13 % 6 = 1, the reply
        // path.
        switch (in.selector % 6) {
        case 0: {
            const HttpBody::Request request = HttpBody::parseBody(bytes);
            readRequestPayload(request.cmd, request.payload);
            break;
        }
        case 1: {
            // An empty optional means the text did not decode, so only a decoded reply reaches the
            // payload parser.
            const std::optional<QByteArray> reply = HttpBody::decodeReply(QString::fromUtf8(bytes));
            if (reply) HttpPayload::parseDataReply(*reply);
            break;
        }
        case 2: HttpPayload::parseDataRequest(bytes); break;
        case 3: HttpPayload::parseDataReply(bytes); break;
        case 4: HttpPayload::parseLoginRequest(bytes); break;
        default: HttpPayload::parsePreLoginReply(bytes); break;
        }
    } catch (const platform::Error&) {
    }
    return 0;
}
