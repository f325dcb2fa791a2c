#pragma once
// One request that a user of an HttpFileServer made, and the response its handler
// prepares before the server sends it. The request head is parsed here, away from
// any socket, so its rules can be tested byte by byte.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace platform {

class HttpServerRequest {
public:
    enum class ParseResult { Ok, Malformed, Unsupported };

    // ---- what the client sent ----
    QByteArray Method;
    QByteArray Target;                 // path and query, as sent
    int VersionMinor = 1;              // HTTP/1.x
    QList<QPair<QByteArray, QByteArray>> RequestHeaders;
    qint64 RequestBodyLength = 0;      // from Content-Length; the server skips the body

    // The value of a request header (names compare without regard to case); empty when absent.
    QByteArray RequestHeader(const QByteArray& name) const;
    // HTTP/1.1 unless the client asked to close; HTTP/1.0 only with "keep-alive".
    bool KeepAlive() const;
    bool IsHead() const { return Method == "HEAD"; }

    // Reads a request head: the request line and the header lines, without the blank
    // line that ends it. Unsupported: a request body in a transfer encoding.
    static ParseResult Parse(const QByteArray& head, HttpServerRequest& out);

    // ---- the response ----
    int StatusCode = 200;
    QString ResponseText;  // the body (UTF-8) when no file is served

    // Appends a header. CR, LF and NUL are taken out of the name and the value, so no
    // text can start a header or a body of its own; the framing headers
    // (Content-Length, Connection, Transfer-Encoding) belong to the server and are ignored.
    void AddResponseHeader(const QString& name, const QString& value);
    const QList<QPair<QByteArray, QByteArray>>& ResponseHeaders() const { return m_responseHeaders; }

    // Serves this file as the body, streamed from disk. False (and no file) when it
    // cannot be opened for reading.
    bool SetResponseFile(const QString& path);
    bool HasResponseFile() const { return m_file != nullptr; }
    // The opened file, handed over to the connection that sends it.
    std::unique_ptr<QFile> TakeResponseFile() { return std::move(m_file); }

    // The status line and headers of the response, ending with the blank line.
    QByteArray ResponseHead(qint64 contentLength, bool keepAlive) const;
    static QByteArray ReasonPhrase(int status);

private:
    QList<QPair<QByteArray, QByteArray>> m_responseHeaders;
    std::unique_ptr<QFile> m_file;
};

}  // namespace platform
