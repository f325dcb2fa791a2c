// The login exchange as the two sides read it: the server reads a client's login
// packet and block and agrees a session key with the client's public value; the client
// reads the (sealed) reply, its nested further reply and the refusal text.
#include "FuzzInput.h"

#include "platform/Error.h"
#include "sdk/codec/LoginRefusal.h"
#include "server/core/ServerKeys.h"
#include "transport/LoginCodec.h"

#include <QTemporaryDir>

using Pelorin::LoginCodec;

namespace {

QByteArray sessionKey() {
    QByteArray key(LoginCodec::kKeyBytes, '\0');
    for (int i = 0; i < key.size(); ++i) key[i] = char(1 + i);
    return key;
}

void readReply(const QByteArray& plain) {
    // A further reply is read as a reply of its own, as the client does.
    QByteArray next = plain;
    for (int depth = 0; depth < 16 && !next.isEmpty(); ++depth) {
        const Pelorin::LoginReply reply = LoginCodec::parseLoginReply(next);
        if (reply.code != LoginCodec::kReplyAccepted && reply.code != LoginCodec::kReplyRedirect &&
            reply.code != LoginCodec::kReplyIgnored) {
            LoginRefusal::reasonFor(reply.code);
            LoginRefusal::description(next, reply.code);
        }
        next = reply.further;
    }
}

// The server's keys, made once: only read afterwards, so no input changes them.
const netserver::ServerKeys& serverKeys() {
    static const netserver::ServerKeys keys = [] {
        const QTemporaryDir dir;
        netserver::ServerKeys k;
        if (!dir.isValid() || !k.loadOrCreate(dir.path(), nullptr)) __builtin_trap();
        return k;
    }();
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Selected in(data, size);
    const QByteArray bytes = in.rest.bytes();
    try {
        switch (in.selector % 5) {
        case 0: LoginCodec::parseLoginBlock(bytes); break;
        case 1:
            LoginCodec::publicKeyOf(bytes);
            LoginCodec::parseLoginPacket(bytes, sessionKey());
            break;
        case 2: readReply(LoginCodec::openReply(bytes, sessionKey())); break;
        case 3: readReply(bytes); break;
        default: {
            const std::optional<QByteArray> key = serverKeys().sessionKey(bytes);
            if (key && key->size() != LoginCodec::kKeyBytes) __builtin_trap();
            break;
        }
        }
    } catch (const platform::Error&) {
        // Refused as malformed: the expected outcome for most inputs.
    }
    return 0;
}
