// The HTTP gateway's request reader and fault switches, without sockets.
#include "server/gateway/HttpFaults.h"
#include "server/gateway/HttpRequestReader.h"

#include <gtest/gtest.h>

using netserver::HttpFault;
using netserver::HttpRequestReader;

namespace {
// Builds a POST whose `Content-Length` is the body's size; `extra` headers go before it, e.g. the
// body `data=000:\r\n` gives `Content-Length: 11`.
QByteArray post(const QByteArray& body, const QByteArray& extra = {}) {
    return "POST / HTTP/1.1\r\nHost: x\r\n" + extra + "Content-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}
}  // namespace

TEST(HttpRequestReader, RequestsCutAnywhereOrBackToBackComeOutWhole) {
    // Two requests back to back; only the second asks for `Connection: close`.
    const QByteArray two = post("data=000:\r\n") + post("data=100:AAAA\r\n", "Connection: close\r\n");
    // Every cut point is tried, from an empty first piece to an empty second one, so each header
    // and body boundary is cut once.
    for (int cut = 0; cut <= two.size(); ++cut) {
        HttpRequestReader reader;
        QList<HttpRequestReader::Request> got;
        QString error;
        // Requests are drained after each piece, so a request completed by the first piece must
        // come out before the rest arrives.
        for (const QByteArray& piece : {two.left(cut), two.mid(cut)}) {
            reader.feed(piece);
            while (auto r = reader.next(&error)) got.append(*r);
        }
        ASSERT_FALSE(reader.failed()) << cut << error.toStdString();
        // Exactly two requests, however the bytes were cut, with no duplicate and none lost at the
        // boundary.
        ASSERT_EQ(got.size(), 2) << cut;
        EXPECT_EQ(got[0].body, "data=000:\r\n");
        EXPECT_FALSE(got[0].close);
        EXPECT_EQ(got[1].body, "data=100:AAAA\r\n");
        EXPECT_TRUE(got[1].close);
    }
}

TEST(HttpRequestReader, MalformedRequestsFailAndStayFailed) {
    // Bad start line, header without colon, negative, non-numeric or oversized length, chunked
    // encoding, and a header past `kMaxHeaderBytes`.
    const QByteArray cases[] = {
        "GARBAGE\r\n\r\n",
        "POST / HTTP/1.1\r\nno colon here\r\n\r\n",
        "POST / HTTP/1.1\r\nContent-Length: -4\r\n\r\n",
        "POST / HTTP/1.1\r\nContent-Length: many\r\n\r\n",
        "POST / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n",
        "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
        "POST / HTTP/1.1\r\nX: " + QByteArray(HttpRequestReader::kMaxHeaderBytes, 'a'),
    };
    for (const QByteArray& input : cases) {
        HttpRequestReader reader;
        reader.feed(input);
        QString error;
        EXPECT_FALSE(reader.next(&error).has_value()) << input.left(60).toStdString();
        EXPECT_TRUE(reader.failed()) << input.left(60).toStdString();
        EXPECT_FALSE(error.isEmpty());
        // After a failure even a valid request is refused: the reader stays failed.
        reader.feed(post("data=000:\r\n"));
        EXPECT_FALSE(reader.next(&error).has_value());
    }
}

TEST(HttpFault, ParsesKindCommandCountAndSkip) {
    QString error;
    // Fields in order: kind `status=503`, command 100, count 2, skip 1.
    const auto f = HttpFault::parse(QStringLiteral("status=503:100:2:1"), &error);
    ASSERT_TRUE(f) << error.toStdString();
    HttpFault fault = *f;
    EXPECT_EQ(fault.kind, HttpFault::Kind::Status);
    EXPECT_EQ(fault.status, 503);
    // Other commands pass; of command 100 the first passes, the next two are spoiled.
    const struct {
        int cmd;
        bool spoiled;
    } posts[] = {{0, false}, {100, false}, {101, false}, {100, true}, {100, true}, {100, false}};
    // `takes` also advances the fault's own state, so the calls must run in this order.
    for (const auto& p : posts) EXPECT_EQ(fault.takes(p.cmd), p.spoiled) << p.cmd;

    // A fault with only a kind and nothing after it takes every command.
    auto every = HttpFault::parse(QStringLiteral("html"), &error);
    ASSERT_TRUE(every);
    for (int cmd : {0, 1, 2, 100}) EXPECT_TRUE(every->takes(cmd));

    // Each bad spec must give no fault and a non-empty error.
    for (const char* bad : {"status=99", "status=abc", "teapot", "html:x", "html:*:-1", "garbage:1:2:3:4"}) {
        error.clear();
        EXPECT_FALSE(HttpFault::parse(QString::fromLatin1(bad), &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}
