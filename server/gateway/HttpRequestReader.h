#pragma once
// Reads HTTP/1.1 requests from the bytes of one connection as they arrive: the
// request line, the headers and a body of Content-Length bytes. Requests that are
// cut short wait for more bytes; a malformed or oversized one is an error, after
// which the connection is closed.
#include <QByteArray>
#include <QString>

#include <optional>

namespace netserver {

class HttpRequestReader {
public:
    static constexpr int kMaxHeaderBytes = 16384;
    static constexpr int kMaxBodyBytes = 1 << 20;

    struct Request {
        QByteArray method;
        QByteArray target;
        QByteArray body;
        bool close = false;  // "Connection: close" or HTTP/1.0
    };

    void feed(const QByteArray& bytes) { m_buffer.append(bytes); }
    // The next whole request, if there is one; on malformed input nothing, with
    // *error set (and every later call fails too).
    std::optional<Request> next(QString* error);
    bool failed() const { return m_failed; }
    // Bytes received and not yet handed out as a request.
    qint64 buffered() const { return m_buffer.size(); }
    // The head of the next request is in and its body is not yet whole.
    bool waitingForBody() const { return m_waitingForBody; }

private:
    std::optional<Request> fail(QString* error, const QString& why);

    QByteArray m_buffer;
    bool m_failed = false;
    bool m_waitingForBody = false;
};

}  // namespace netserver
