/*
 * Parses a request head into the public fields and builds the head of the response that a handler
 * fills in. Parse refuses anything doubtful (malformed request line, folded headers, conflicting
 * lengths) and gives Unsupported for Transfer-Encoding, because the body can only be skipped by a
 * counted length. The framing headers never come from AddResponseHeader: ResponseHead always
 * writes Content-Length and Connection itself, from the values the connection passes.
 */
#include "HttpServerRequest.h"

namespace platform {
namespace {

// The largest 18-digit value, 999999999999999999, is below 9223372036854775807, so toLongLong
// cannot overflow.
constexpr int kMaxLengthDigits = 18;  // fits a qint64

// The token characters of HTTP; method and header names must consist only of these.
bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return QByteArray("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(const QByteArray& text) {
    if (text.isEmpty()) return false;
    for (char c : text)
        if (!isTokenChar(c)) return false;
    return true;
}

// Used on the target: control bytes and DEL are refused, and a space cannot appear because the
// line is split on spaces.
bool hasControl(const QByteArray& text) {
    for (char c : text)
        if (uchar(c) < 0x20 || uchar(c) == 0x7F) return true;
    return false;
}

bool sameName(const QByteArray& a, const char* b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// NUL is taken out as well as CR and LF.
QByteArray withoutLineBreaks(const QString& text) {
    QByteArray bytes = text.toUtf8();
    bytes.replace('\r', QByteArray()).replace('\n', QByteArray()).replace('\0', QByteArray());
    return bytes;
}

}  // namespace

// The first header with the name wins; later duplicates are never returned.
QByteArray HttpServerRequest::RequestHeader(const QByteArray& name) const {
    for (const auto& h : RequestHeaders)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

// A "close" token outranks "keep-alive": "keep-alive, close" gives false; HTTP/1.0 without the
// header gives false, HTTP/1.1 without it true.
bool HttpServerRequest::KeepAlive() const {
    const QList<QByteArray> tokens = RequestHeader("Connection").split(',');
    bool close = false;
    bool keep = false;
    for (const QByteArray& t : tokens) {
        const QByteArray word = t.trimmed();
        close = close || sameName(word, "close");
        keep = keep || sameName(word, "keep-alive");
    }
    if (close) return false;
    return VersionMinor >= 1 || keep;
}

HttpServerRequest::ParseResult HttpServerRequest::Parse(const QByteArray& head, HttpServerRequest& out) {
    // Splitting on LF and then chopping a trailing CR accepts CRLF as well as bare LF line ends.
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& l : lines)
        if (l.endsWith('\r')) l.chop(1);
    if (lines.isEmpty()) return ParseResult::Malformed;

    const QList<QByteArray> parts = lines.first().split(' ');
    // Exactly three parts split on single spaces, as in "GET /a HTTP/1.1"; a doubled or trailing
    // space makes an extra part and is refused.
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty() || hasControl(parts[1]))
        return ParseResult::Malformed;
    const QByteArray& version = parts[2];
    // Exactly "HTTP/1." plus one digit: HTTP/1.1 gives VersionMinor 1, while HTTP/2.0 and
    // HTTP/1.10 are refused.
    if (version.size() != 8 || !version.startsWith("HTTP/1.") || version[7] < '0' || version[7] > '9')
        return ParseResult::Malformed;
    out.Method = parts[0];
    out.Target = parts[1];
    out.VersionMinor = version[7] - '0';
    // Cleared so that headers of an earlier parse into the same object do not carry over.
    out.RequestHeaders.clear();
    out.RequestBodyLength = 0;

    bool haveLength = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // A line that starts with white space would continue the previous header:
        // an old form that parsers disagree about, so it is refused.
        if (line.isEmpty() || line[0] == ' ' || line[0] == '\t') return ParseResult::Malformed;
        const qsizetype colon = line.indexOf(':');
        // Refuses a line with no colon and one that starts with a colon, which would give an empty
        // name.
        if (colon <= 0) return ParseResult::Malformed;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        // A space before the colon, as in "Host : x", puts the space in the name and fails
        // isToken.
        if (!isToken(name) || value.contains('\0')) return ParseResult::Malformed;
        if (sameName(name, "Transfer-Encoding")) return ParseResult::Unsupported;
        if (sameName(name, "Content-Length")) {
            // Only digits are allowed, with no sign or inner spaces; a longer number is refused
            // rather than read.
            if (value.isEmpty() || value.size() > kMaxLengthDigits) return ParseResult::Malformed;
            for (char c : value)
                if (c < '0' || c > '9') return ParseResult::Malformed;
            const qint64 length = value.toLongLong();
            // A repeated Content-Length is accepted only with the same value: 5 and 5 pass, 5 and
            // 6 are refused.
            if (haveLength && length != out.RequestBodyLength) return ParseResult::Malformed;
            haveLength = true;
            out.RequestBodyLength = length;
        }
        out.RequestHeaders.append({name, value});
    }
    return ParseResult::Ok;
}

void HttpServerRequest::AddResponseHeader(const QString& name, const QString& value) {
    // Checked after line breaks are removed and white space trimmed, so a name like
    // "Content-\nLength" is still caught as a framing header.
    const QByteArray n = withoutLineBreaks(name).trimmed();
    if (n.isEmpty() || sameName(n, "Content-Length") || sameName(n, "Connection") ||
        sameName(n, "Transfer-Encoding"))
        return;
    m_responseHeaders.append({n, withoutLineBreaks(value).trimmed()});
}

bool HttpServerRequest::SetResponseFile(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    // A failed call also releases any file set earlier, so HasResponseFile turns false.
    if (path.isEmpty() || !file->open(QIODevice::ReadOnly)) {
        m_file.reset();
        return false;
    }
    m_file = std::move(file);
    return true;
}

QByteArray HttpServerRequest::ReasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    // Codes not listed get the generic phrase "Status".
    default: return "Status";
    }
}

QByteArray HttpServerRequest::ResponseHead(qint64 contentLength, bool keepAlive) const {
    // The status line always says HTTP/1.1, whatever version the client sent.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(StatusCode) + ' ' + ReasonPhrase(StatusCode) + "\r\n";
    for (const auto& h : m_responseHeaders) head += h.first + ": " + h.second + "\r\n";
    // Content-Length is always written, also for HEAD, where the connection passes the full length
    // and sends no body.
    head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    head += keepAlive ? QByteArray("Connection: keep-alive\r\n") : QByteArray("Connection: close\r\n");
    head += "\r\n";
    return head;
}

}  // namespace platform
