// The request head reader and the response head writer of the HTTP server, on
// bytes alone.
#include "platform/HttpServerRequest.h"

#include <gtest/gtest.h>

using platform::HttpServerRequest;
using Result = HttpServerRequest::ParseResult;

namespace {

// One row of the refusal table: a label printed when the row fails, the raw head given to Parse,
// and the result Parse must return.
struct HeadCase {
    const char* name;
    QByteArray head;
    Result expected;
};

// The head is given without its final blank line. The test requires header lookup to ignore case,
// a header with nothing after its colon to read as an empty value, and Content-Length to set
// RequestBodyLength.
TEST(HttpServerRequest, ReadsTheRequestLineAndHeaders) {
    HttpServerRequest r;
    ASSERT_EQ(HttpServerRequest::Parse("GET /any/path?x=1 HTTP/1.1\r\nHost: 127.0.0.1:1952\r\n"
                                       "Content-Length: 12\r\nX-Empty:",
                                       r),
              Result::Ok);
    EXPECT_EQ(r.Method, "GET");
    EXPECT_EQ(r.Target, "/any/path?x=1");
    EXPECT_EQ(r.VersionMinor, 1);
    EXPECT_EQ(r.RequestHeader("host"), "127.0.0.1:1952");
    EXPECT_EQ(r.RequestHeader("x-empty"), "");
    EXPECT_EQ(r.RequestBodyLength, 12);
}

// Each row is checked against a fresh request, so no header from an earlier row can leak into the
// next. The rows require a request line of exactly three space-separated parts with version
// HTTP/1.0 or 1.1, and a colon after every header name with nothing before it. They also require
// Content-Length to be one non-negative number that fits. A repeated Content-Length passes only
// when both copies agree, chunked bodies give Unsupported rather than Malformed, and bare line
// feeds are accepted as line ends.
TEST(HttpServerRequest, RefusesWhatItCannotReadSafely) {
    const HeadCase cases[] = {
        {"empty", "", Result::Malformed},
        {"two parts", "GET /", Result::Malformed},
        {"four parts", "GET / x HTTP/1.1", Result::Malformed},
        {"not http", "GET / FTP/1.0", Result::Malformed},
        {"http 2", "GET / HTTP/2.0", Result::Malformed},
        {"control in target", QByteArray("GET /a\x01 HTTP/1.1"), Result::Malformed},
        {"space in method", "G T / HTTP/1.1", Result::Malformed},
        {"header without colon", "GET / HTTP/1.1\r\nHost", Result::Malformed},
        {"empty header name", "GET / HTTP/1.1\r\n: x", Result::Malformed},
        {"space before colon", "GET / HTTP/1.1\r\nHost : x", Result::Malformed},
        {"folded header", "GET / HTTP/1.1\r\nX-A: 1\r\n 2", Result::Malformed},
        {"length not a number", "GET / HTTP/1.1\r\nContent-Length: 1x", Result::Malformed},
        {"negative length", "GET / HTTP/1.1\r\nContent-Length: -1", Result::Malformed},
        {"huge length", "GET / HTTP/1.1\r\nContent-Length: 99999999999999999999", Result::Malformed},
        {"two lengths", "GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2", Result::Malformed},
        {"chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked", Result::Unsupported},
        {"same length twice", "GET / HTTP/1.1\r\nContent-Length: 3\r\ncontent-length: 3", Result::Ok},
        {"http 1.0", "GET / HTTP/1.0", Result::Ok},
        {"bare line feeds", "GET / HTTP/1.1\nHost: a", Result::Ok},
    };
    for (const HeadCase& c : cases) {
        HttpServerRequest r;
        EXPECT_EQ(HttpServerRequest::Parse(c.head, r), c.expected) << c.name;
    }
}

// With no Connection header, HTTP/1.1 keeps the connection open and HTTP/1.0 closes it. A listed
// token overrides that default. In the row with both Keep-Alive and Close, close wins, and the
// tokens are compared without regard to case.
TEST(HttpServerRequest, KeepsConnectionsOpenAsHttp11Says) {
    struct Case {
        QByteArray head;
        bool keep;
    } cases[] = {
        {"GET / HTTP/1.1", true},
        {"GET / HTTP/1.1\r\nConnection: close", false},
        {"GET / HTTP/1.1\r\nConnection: Keep-Alive, Close", false},
        {"GET / HTTP/1.0", false},
        {"GET / HTTP/1.0\r\nConnection: keep-alive", true},
    };
    for (const Case& c : cases) {
        HttpServerRequest r;
        // A fatal assertion here ends the whole test at the first head that fails to parse, since
        // KeepAlive of an unparsed request would prove nothing.
        ASSERT_EQ(HttpServerRequest::Parse(c.head, r), Result::Ok) << c.head.constData();
        EXPECT_EQ(r.KeepAlive(), c.keep) << c.head.constData();
    }
}

// The caller's Content-Length of 5 is dropped. ResponseHead writes its own from the length
// argument (58) after the caller's other headers, which keep their order. Passing false adds
// Connection: close, and 404 must map to the reason phrase Not Found.
TEST(HttpServerRequest, ResponseHeadKeepsHeaderOrderAndOwnsTheFraming) {
    HttpServerRequest r;
    r.StatusCode = 404;
    r.AddResponseHeader(QStringLiteral("Content-type"), QStringLiteral("text/html"));
    r.AddResponseHeader(QStringLiteral("Content-Length"), QStringLiteral("5"));  // the server's to write
    r.AddResponseHeader(QStringLiteral("expires"), QStringLiteral("0"));
    EXPECT_EQ(r.ResponseHead(58, false),
              "HTTP/1.1 404 Not Found\r\nContent-type: text/html\r\nexpires: 0\r\n"
              "Content-Length: 58\r\nConnection: close\r\n\r\n");
}

TEST(HttpServerRequest, HeaderTextCannotStartAHeaderOfItsOwn) {
    // A file name is free text: line breaks in it must not split the header.
    HttpServerRequest r;
    // CR and LF are removed from names and values rather than refused, so the text that looks like
    // a second header stays inside the one value, as the next checks show.
    r.AddResponseHeader(QStringLiteral("content-disposition"),
                        QStringLiteral("attachment; filename=a\r\nSet-Cookie: x=1\n.txt"));
    r.AddResponseHeader(QStringLiteral("X-\r\nBad"), QStringLiteral("v"));
    ASSERT_EQ(r.ResponseHeaders().size(), 2);
    EXPECT_EQ(r.ResponseHeaders()[0].second, "attachment; filename=aSet-Cookie: x=1.txt");
    EXPECT_EQ(r.ResponseHeaders()[1].first, "X-Bad");
    EXPECT_EQ(r.ResponseHead(0, true).count("\r\n"), 6);  // status, two headers, length, connection, blank line
}

// A path in a missing folder and an empty path are both refused, and a refused call leaves no
// response file set.
TEST(HttpServerRequest, ResponseFileMustBeReadable) {
    HttpServerRequest r;
    EXPECT_FALSE(r.SetResponseFile(QStringLiteral("/no/such/folder/file.bin")));
    EXPECT_FALSE(r.SetResponseFile(QString()));
    EXPECT_FALSE(r.HasResponseFile());
}

}  // namespace
