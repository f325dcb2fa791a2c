#pragma once
// The text form of the HTTP transport's requests and replies, without sockets.
//   Request body: "data=" + command in at least three digits + ":" + the URL-encoded
//   Base64 of the payload + CR LF ("data=000:\r\n" without payload).
//   Reply body: the Base64 text of the reply payload, no line breaks.
// The payloads themselves are HttpPayload's.
#include <QByteArray>
#include <QString>

#include <optional>

namespace Pelorin {

class HttpBody {
public:
    enum Command {
        HttpCmdPreLogin = 0,
        HttpCmdLogin = 1,
        HttpCmdGetInfo = 2,
        HttpCmdData = 100,
        HttpCmdResync = 101,
    };

    struct Request {
        int cmd = 0;
        QByteArray payload;
    };

    // An empty payload gives the body without payload.
    static QString postBody(int cmd, const QByteArray& payload = {});
    // Server side. Throws platform::Error for a body that is not of the form above.
    static Request parseBody(const QByteArray& body);

    // Server side: the reply body of a payload.
    static QByteArray replyText(const QByteArray& payload);
    // Client side: the payload of a reply body; nothing when it does not decode.
    // Decoding is the transport's own (Encoding): characters outside the alphabet are
    // not refused, a length that is not a multiple of 4 is.
    static std::optional<QByteArray> decodeReply(const QString& text);
};

}  // namespace Pelorin
