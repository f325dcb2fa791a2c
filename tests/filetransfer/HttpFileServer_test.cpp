// The sending side's HTTP server on loopback, driven by a raw client so that every
// byte it writes is visible.
#include "HttpTestKit.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/HttpFileServer.h"
#include "support/TestSupport.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using platform::HttpFileServer;
using platform::HttpServerRequest;
using transfer_test::RawHttpClient;

namespace {

// Tests HttpFileServer with a RawHttpClient bound to its own loopback address, so every byte on
// the wire and the peer's address are known. The fixture's RequestDone handler always records
// (user, index). When answer is set, it also records the method, lets answer fill the response and
// calls SendResponse. With answer null, requests stay pending. TransferProgress and
// UserDisconnected go into lists, and the server sits in a unique_ptr so TearDown can destroy it
// before the clock scope.
const QString kServerIp = QStringLiteral("127.0.0.95");
// A separate client address lets the peer-filter test single out this client.
const QString kClientIp = QStringLiteral("127.0.0.96");
constexpr double kSpeed = 1;  // nothing here runs on timers of its own
constexpr int kWaitMs = 60000;
constexpr int kSettleMs = 500;      // lets events that should not come arrive
// A short wait for a connection attempt that must fail, so that test stays quick.
constexpr int kRefusedWaitMs = 2000; // a connection attempt that must fail

// One TransferProgress emission.
struct Progress {
    int user;
    int request;
    qint64 position;
    qint64 total;
};

class HttpFileServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_speed.emplace(kSpeed);
        folder = testing_support::freshFolder(QStringLiteral("http-file-server"));
        server = std::make_unique<HttpFileServer>();
        server->setLocalAddress(QHostAddress(kServerIp));
        server->setLocalPort(0);
        // Users and request indices start at 1 here: the first connection's first request is (1,
        // 1).
        QObject::connect(server.get(), &HttpFileServer::RequestDone, [this](int user, int index) {
            requests << qMakePair(user, index);
            // Without answer, the request is only recorded and left unanswered; the Shutdown test
            // relies on this.
            if (!answer) return;
            HttpServerRequest* r = server->Request(user, index);
            // ASSERT inside the lambda only returns from the lambda, skipping the answer.
            ASSERT_NE(r, nullptr);
            methods << r->Method;
            answer(*r);
            server->SendResponse(user);
        });
        QObject::connect(server.get(), &HttpFileServer::TransferProgress,
                         [this](int u, int i, qint64 p, qint64 t) { progress.append({u, i, p, t}); });
        QObject::connect(server.get(), &HttpFileServer::UserDisconnected, [this](int u) { gone << u; });
        server->Listen();
    }
    void TearDown() override {
        // The server is destroyed before the clock scope, the reverse of creation order.
        server.reset();
        m_speed.reset();
    }

    std::unique_ptr<RawHttpClient> connectClient() {
        auto c = std::make_unique<RawHttpClient>(kClientIp);
        // EXPECT rather than ASSERT, because gtest's ASSERT needs a function returning void.
        EXPECT_TRUE(c->connectTo(QHostAddress(kServerIp), quint16(server->LocalPort()), kWaitMs));
        return c;
    }

    void serveFile(const QString& path) {
        answer = [path](HttpServerRequest& r) {
            // SetResponseFile returns false when the file cannot be served, which fails the test.
            ASSERT_TRUE(r.SetResponseFile(path));
            r.AddResponseHeader(QStringLiteral("X-Kind"), QStringLiteral("file"));
        };
    }

    std::optional<platform::ClockSpeedScope> m_speed;
    QString folder;
    std::unique_ptr<HttpFileServer> server;
    std::function<void(HttpServerRequest&)> answer;
    QList<QPair<int, int>> requests;
    QList<QByteArray> methods;
    QList<Progress> progress;
    QList<int> gone;
};

TEST_F(HttpFileServerTest, StreamsAFileWithItsLengthAndProgressUpToTheTotal) {
    const QString path = folder + QStringLiteral("/big.bin");
    // 3*1024*1024+17 = 3145745 bytes, with pattern seed 1.
    const QByteArray data = transfer_test::WritePatternFile(path, 1, 3 * 1024 * 1024 + 17);
    serveFile(path);
    auto client = connectClient();
    client->send("GET /whatever HTTP/1.1\r\nHost: x\r\n\r\n");
    // Waits on body length rather than a close, because an HTTP/1.1 connection stays open.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return RawHttpClient::BodyOf(client->received()).size() >= data.size(); }, kWaitMs));
    const QByteArray response = client->received();
    EXPECT_TRUE(RawHttpClient::HeadOf(response).startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(RawHttpClient::HeaderOf(response, "Content-Length"), QByteArray::number(data.size()));
    EXPECT_EQ(RawHttpClient::HeaderOf(response, "X-Kind"), "file");
    EXPECT_EQ(RawHttpClient::HeaderOf(response, "Connection"), "keep-alive");
    EXPECT_TRUE(RawHttpClient::BodyOf(response) == data);

    ASSERT_TRUE(testing_support::waitUntil([&] { return !progress.isEmpty() && progress.last().position == data.size(); },
                                           kWaitMs));
    // The body goes out in many steps, each counted once, ending at the total.
    EXPECT_GT(progress.size(), 3);
    qint64 last = 0;
    for (const Progress& p : std::as_const(progress)) {
        EXPECT_EQ(p.total, data.size());
        // Positions rise strictly, so no step is reported twice.
        EXPECT_GT(p.position, last);
        last = p.position;
    }
    EXPECT_TRUE(gone.isEmpty());  // HTTP/1.1: the connection stays open
}

TEST_F(HttpFileServerTest, AnswersRequestsOfOneConnectionInTurnAndSkipsRequestBodies) {
    answer = [](HttpServerRequest& r) {
        r.StatusCode = 404;
        r.ResponseText = QStringLiteral("<p>") + QString::fromLatin1(r.Target) + QStringLiteral("</p>");
    };
    auto client = connectClient();
    // A POST body, then two more requests sent at once; the last asks to close.
    client->send("POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloGET /b HTTP/1.1\r\n\r\n"
                 "HEAD /c HTTP/1.1\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(client->waitClosed(kWaitMs));
    // One connection is user 1, and its three requests are numbered in arrival order.
    // Content-Length 5 makes "hello" the POST body, so the GET right after it parses cleanly.
    EXPECT_EQ(requests, (QList<QPair<int, int>>{{1, 1}, {1, 2}, {1, 3}}));
    EXPECT_EQ(methods, (QList<QByteArray>{"POST", "GET", "HEAD"}));
    const QByteArray all = client->received();
    EXPECT_EQ(all.count("HTTP/1.1 404 Not Found\r\n"), 3);
    // "<p>/a</p>" is 9 bytes: 3 for "<p>", 2 for "/a" and 4 for "</p>".
    EXPECT_TRUE(all.contains("Content-Length: 9\r\nConnection: keep-alive\r\n\r\n<p>/a</p>HTTP/1.1"));
    // HEAD gets the length the body would have, without the body.
    EXPECT_TRUE(all.endsWith("Content-Length: 9\r\nConnection: close\r\n\r\n"));
    // The HEAD's "Connection: close" ends the connection, and user 1 is reported gone.
    ASSERT_TRUE(testing_support::waitUntil([&] { return gone == QList<int>{1}; }, kWaitMs));
    // Progress is counted for the two bodies only.
    int ends = 0;
    // Counts the steps where position reached total; HEAD sends no body, so only POST and GET
    // count.
    for (const Progress& p : std::as_const(progress)) ends += p.position == p.total ? 1 : 0;
    EXPECT_EQ(ends, 2);
}

TEST_F(HttpFileServerTest, RefusesRequestsItCannotReadWithoutAnnouncingThem) {
    const struct {
        const char* name;
        QByteArray bytes;
        // The status line the server must send before closing.
        QByteArray status;
    } cases[] = {
        {"malformed line", "GARBAGE\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
        {"chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 501 Not Implemented\r\n"},
        {"endless head", "GET / HTTP/1.1\r\nX-Long: " + QByteArray(20 * 1024, 'a'), "HTTP/1.1 400 Bad Request\r\n"},
    };
    answer = [](HttpServerRequest&) {};
    for (const auto& c : cases) {
        auto client = connectClient();
        client->send(c.bytes);
        EXPECT_TRUE(client->waitClosed(kWaitMs)) << c.name;
        EXPECT_TRUE(client->received().startsWith(c.status)) << c.name;
    }
    // None of these requests is announced through RequestDone.
    EXPECT_TRUE(requests.isEmpty());
}

TEST_F(HttpFileServerTest, AClientLeavingMidWayIsReportedAndTheServerGoesOn) {
    const QString path = folder + QStringLiteral("/big.bin");
    // 16 MiB is too much for the transfer to finish while the client is not reading.
    const QByteArray data = transfer_test::WritePatternFile(path, 2, 16 * 1024 * 1024);
    serveFile(path);
    auto client = connectClient();
    client->pauseReading();  // the kernel buffers fill and the server has to wait
    client->send("GET / HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(testing_support::waitUntil([&] { return !progress.isEmpty(); }, kWaitMs));
    // Lets more progress arrive before the client aborts.
    testing_support::runFor(kSettleMs);
    client->abort();
    ASSERT_TRUE(testing_support::waitUntil([&] { return gone == QList<int>{1}; }, kWaitMs));
    // The last position reported is below the total, so the transfer was cut short.
    EXPECT_LT(progress.last().position, data.size());
    EXPECT_EQ(server->UserCount(), 0);

    // A new client is served whole.
    progress.clear();
    auto second = connectClient();
    // An HTTP/1.0 request, so the connection closes after the response and waitClosed marks the
    // end of the body.
    second->send("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(second->waitClosed(kWaitMs));
    EXPECT_TRUE(RawHttpClient::BodyOf(second->received()) == data);
    EXPECT_EQ(progress.last().position, data.size());
}

TEST_F(HttpFileServerTest, AFileThatShrinksWhileServedEndsTheConnectionShort) {
    const QString path = folder + QStringLiteral("/shrinking.bin");
    const QByteArray data = transfer_test::WritePatternFile(path, 3, 8 * 1024 * 1024);
    serveFile(path);
    bool shrunk = false;
    // A second handler shrinks the file to 1 MiB on the first progress step; shrunk keeps it from
    // resizing again.
    QObject::connect(server.get(), &HttpFileServer::TransferProgress, [&](int, int, qint64, qint64) {
        if (!shrunk) QFile(path).resize(1024 * 1024);
        shrunk = true;
    });
    auto reader = connectClient();
    reader->send("GET / HTTP/1.1\r\n\r\n");
    // The promised length cannot be kept: fewer bytes, then the close.
    ASSERT_TRUE(reader->waitClosed(kWaitMs));
    // The header still promises the original 8 MiB.
    EXPECT_EQ(RawHttpClient::HeaderOf(reader->received(), "Content-Length"), QByteArray::number(data.size()));
    EXPECT_LT(RawHttpClient::BodyOf(reader->received()).size(), data.size());
    EXPECT_TRUE(testing_support::waitUntil([&] { return gone == QList<int>{1}; }, kWaitMs));
}

TEST_F(HttpFileServerTest, ServesThisMachineOnly) {
    EXPECT_TRUE(HttpFileServer::IsThisMachine(QHostAddress(QStringLiteral("127.0.0.1"))));
    EXPECT_TRUE(HttpFileServer::IsThisMachine(QHostAddress(QStringLiteral("127.200.3.4"))));
    EXPECT_TRUE(HttpFileServer::IsThisMachine(QHostAddress(QStringLiteral("::1"))));
    EXPECT_TRUE(HttpFileServer::IsThisMachine(QHostAddress(QStringLiteral("::ffff:127.0.0.9"))));
    EXPECT_FALSE(HttpFileServer::IsThisMachine(QHostAddress(QStringLiteral("0.0.0.0"))));
    EXPECT_FALSE(HttpFileServer::IsThisMachine(QHostAddress(QStringLiteral("192.0.2.10"))));    // documentation range
    EXPECT_FALSE(HttpFileServer::IsThisMachine(QHostAddress(QStringLiteral("203.0.113.200"))));
    // Every IPv4 address of the local interfaces must count as this machine.
    for (const QHostAddress& own : QNetworkInterface::allAddresses()) {
        if (own.protocol() == QAbstractSocket::IPv4Protocol) {
            EXPECT_TRUE(HttpFileServer::IsThisMachine(own)) << own.toString().toStdString();
        }
    }

    // A client the rule refuses is closed unanswered and never becomes a user.
    QList<QHostAddress> refused;
    QObject::connect(server.get(), &HttpFileServer::UserRefused, [&](const QHostAddress& a) { refused << a; });
    // The filter rejects exactly the test client's address.
    server->setPeerFilter([](const QHostAddress& a) { return a != QHostAddress(kClientIp); });
    answer = [](HttpServerRequest& r) { r.ResponseText = QStringLiteral("secret"); };
    auto client = connectClient();
    client->send("GET / HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(client->waitClosed(kWaitMs));
    // The refused client gets no bytes at all before the close.
    EXPECT_TRUE(client->received().isEmpty());
    EXPECT_EQ(refused, QList<QHostAddress>{QHostAddress(kClientIp)});
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_TRUE(gone.isEmpty());
}

TEST_F(HttpFileServerTest, ListeningOnAPortInUseFails) {
    HttpFileServer second;
    second.setLocalAddress(QHostAddress(kServerIp));
    // The same address and port as the server already listening.
    second.setLocalPort(server->LocalPort());
    try {
        second.Listen();
        FAIL() << "listened on a port in use";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), HttpFileServer::kErrorAddressInUse);
    }
    EXPECT_FALSE(second.IsListening());
    // After the failure, port 0 lets the same object listen on a fresh port.
    second.setLocalPort(0);
    EXPECT_NO_THROW(second.Listen());
    EXPECT_NE(second.LocalPort(), server->LocalPort());
}

TEST_F(HttpFileServerTest, ShutdownDropsEveryoneSilentlyAndStopsListening) {
    answer = nullptr;  // requests wait unanswered
    auto client = connectClient();
    client->send("GET / HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(testing_support::waitUntil([&] { return !requests.isEmpty(); }, kWaitMs));
    // The pending request (1, 1) can be looked up; index 2 does not exist.
    EXPECT_NE(server->Request(1, 1), nullptr);
    EXPECT_EQ(server->Request(1, 2), nullptr);
    const int port = server->LocalPort();
    server->Shutdown();
    EXPECT_TRUE(client->waitClosed(kWaitMs));
    EXPECT_FALSE(server->IsListening());
    // After Shutdown, the request is gone and answering user 1 throws.
    EXPECT_EQ(server->Request(1, 1), nullptr);
    EXPECT_THROW(server->SendResponse(1), platform::Error);
    testing_support::runFor(kSettleMs);
    // Shutdown reports no UserDisconnected.
    EXPECT_TRUE(gone.isEmpty());
    RawHttpClient late(kClientIp);
    // Nothing listens on the old port any more, so the connection attempt fails within
    // kRefusedWaitMs.
    EXPECT_FALSE(late.connectTo(QHostAddress(kServerIp), quint16(port), kRefusedWaitMs));
}

}  // namespace
