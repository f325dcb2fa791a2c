/*
 * Parses HTTP requests from one growing buffer. next waits for the blank line that ends the head,
 * checks the request line and the headers, and hands out a request only when its whole
 * Content-Length body is in. It removes exactly that request's bytes, so requests sent back to
 * back follow one another. Any failure clears the buffer and sticks.
 */
#include "server/gateway/HttpRequestReader.h"

#include <QList>

namespace netserver {

namespace {
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");
const QByteArray kHeaderEnd = QByteArrayLiteral("\r\n\r\n");
}  // namespace

std::optional<HttpRequestReader::Request> HttpRequestReader::fail(QString* error, const QString& why) {
    m_failed = true;
    // Clearing the buffer brings buffered() to zero, so the gateway's byte counts drop by what
    // this reader held.
    m_buffer.clear();
    if (error) *error = why;
    return std::nullopt;
}

std::optional<HttpRequestReader::Request> HttpRequestReader::next(QString* error) {
    // Reset on every call; it is set again only when the head is parsed and the body is still
    // short.
    m_waitingForBody = false;
    if (m_failed) return fail(error, QStringLiteral("connection already failed"));
    const qsizetype headerEnd = m_buffer.indexOf(kHeaderEnd);
    if (headerEnd < 0) {
        // A head with no blank line yet may grow to 16384 bytes; past that it is an error.
        if (m_buffer.size() > kMaxHeaderBytes) return fail(error, QStringLiteral("request head too long"));
        return std::nullopt;
    }
    if (headerEnd > kMaxHeaderBytes) return fail(error, QStringLiteral("request head too long"));
    const QList<QByteArray> lines = m_buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/"))
        return fail(error, QStringLiteral("malformed request line"));
    Request request;
    request.method = requestLine.at(0);
    request.target = requestLine.at(1);
    // HTTP/1.0 closes by default, but any Connection header decides either way, and the last such
    // header wins.
    request.close = requestLine.at(2) == "HTTP/1.0";
    qint64 length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) return fail(error, QStringLiteral("malformed header line"));
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            length = value.toLongLong(&ok);
            if (!ok || length < 0) return fail(error, QStringLiteral("bad Content-Length"));
            if (length > kMaxBodyBytes) return fail(error, QStringLiteral("body too long"));
        } else if (name == "transfer-encoding") {
            return fail(error, QStringLiteral("only bodies with a Content-Length are taken"));
        } else if (name == "connection") {
            request.close = value.toLower() == "close";
        }
    }
    const qsizetype bodyStart = headerEnd + kHeaderEnd.size();
    // For example, a head ending at offset 100 puts the body at 104; with a length of 50, all 154
    // bytes must be in.
    if (m_buffer.size() - bodyStart < length) {
        m_waitingForBody = true;
        return std::nullopt;
    }
    request.body = m_buffer.mid(bodyStart, length);
    m_buffer.remove(0, bodyStart + length);
    return request;
}

}  // namespace netserver
