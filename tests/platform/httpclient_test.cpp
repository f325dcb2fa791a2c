// The HTTP client against a scripted responder on loopback: the body goes out
// unchanged, every request ends in exactly one Done (none after Cancel), and the
// outcomes map to the documented error codes.
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/HttpClient.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QPointer>

using namespace testing_support;
using platform::HttpClient;

namespace {

// A loopback address other than the usual one; the server listens there and the port override
// sends the client to the server's port.
const QString kAddress = QStringLiteral("127.0.0.40");
// Real-time limit for each wait on a Done.
constexpr int kWaitMs = 20000;

// One Done signal's arguments plus the client's Busy value read inside the handler, -1 until set,
// so a test can check the client is idle by the time Done fires.
struct DoneArgs {
    int method = 0;
    QString request;
    QString response;
    int errorCode = -1;
    QString errorString;
    int busyInside = -1;
};

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen(kAddress));
        // The override is static, so it is set before the client is made and reset in TearDown to
        // keep it out of later tests.
        HttpClient::SetPortOverride(server.port());
        client = std::make_unique<HttpClient>();
        client->setURL(kAddress);
        QObject::connect(client.get(), &HttpClient::Done,
                         [this](int m, const QString& req, const QString& resp, int code, const QString& text) {
                             done.append(DoneArgs{m, req, resp, code, text, client->Busy()});
                         });
    }
    void TearDown() override {
        client.reset();
        HttpClient::SetPortOverride(std::nullopt);
    }

    // Sends body and waits for the first Done; returns false if none arrives within kWaitMs, so
    // callers wrap it in ASSERT_TRUE.
    bool post(const QByteArray& body) {
        client->setRequestBody(body);
        client->Post();
        return waitUntil([this] { return !done.isEmpty(); }, kWaitMs);
    }

    ScriptedHttpServer server;
    std::unique_ptr<HttpClient> client;
    QList<DoneArgs> done;
};

}  // namespace

TEST_F(HttpClientTest, PostsTheBodyUnchangedAndEndsOnce) {
    // Percent escapes and a trailing CRLF would show any re-encoding or trimming in the body the
    // server records.
    const QByteArray body = "data=100:AB%2Bcd%3D%3D\r\n";
    server.respond = [](const ScriptedHttpServer::Request&) {
        auto r = ScriptedHttpServer::Response::ok("QUJD");
        r.contentType = "text/html";
        return r;
    };
    client->setRequestBody(body);
    client->Post();
    // Busy is already nonzero right after Post, before the event loop has run.
    EXPECT_NE(client->Busy(), 0);
    ASSERT_TRUE(waitUntil([this] { return !done.isEmpty(); }, kWaitMs));
    runFor(200);  // a second Done would arrive here
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0].method, HttpClient::kMethodPost);
    EXPECT_EQ(done[0].errorCode, 0);
    EXPECT_EQ(done[0].response, QStringLiteral("QUJD"));
    EXPECT_EQ(done[0].request, QString::fromLatin1(body));
    EXPECT_EQ(done[0].busyInside, 0);
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].method, "POST");
    EXPECT_EQ(server.requests[0].target, "/");
    EXPECT_EQ(server.requests[0].body, body);
    EXPECT_EQ(client->ResponseText(), QStringLiteral("QUJD"));
    EXPECT_EQ(client->ResponseLength(), 4);
    // A header name in lower case still finds the header; a header absent from the response gives
    // an empty string.
    EXPECT_EQ(client->ResponseHeader("content-length"), QStringLiteral("4"));
    EXPECT_EQ(client->ResponseHeader("X-Missing"), QString());
    client->ClearResponse();
    EXPECT_EQ(client->ResponseText(), QString());
}

TEST_F(HttpClientTest, OutcomesAndTheirErrorCodes) {
    struct Case {
        const char* name;
        ScriptedHttpServer::Response response;
        int expectedCode;
    };
    ScriptedHttpServer::Response closed;
    closed.closeWithoutAnswer = true;
    const Case cases[] = {
        {"status 500", ScriptedHttpServer::Response::withStatus(500, "Internal Server Error"), 500},
        {"status 404", ScriptedHttpServer::Response::withStatus(404, "Not Found", "<html>"), 404},
        {"redirect is not followed", ScriptedHttpServer::Response::withStatus(302, "Found"), 302},
        {"closed without answer", closed, HttpClient::kErrorClosed},
        {"status 204 is a success", ScriptedHttpServer::Response::withStatus(204, "No Content"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        done.clear();
        // c is captured by reference; the array outlives each iteration, and respond is replaced
        // on the next one.
        server.respond = [&c](const ScriptedHttpServer::Request&) { return c.response; };
        ASSERT_TRUE(post("x"));
        runFor(100);
        ASSERT_EQ(done.size(), 1);
        EXPECT_EQ(done[0].errorCode, c.expectedCode);
        // Only error statuses must carry a description; 302, the closed connection and 204 are
        // checked by code alone.
        if (c.expectedCode >= 400) {
            EXPECT_FALSE(done[0].errorString.isEmpty());
        }
    }
    // Nobody listens: refused.
    server.close();
    // The list is cleared so done[0] below is the refused request's Done.
    done.clear();
    ASSERT_TRUE(post("x"));
    EXPECT_EQ(done[0].errorCode, HttpClient::kErrorRefused);
}

TEST_F(HttpClientTest, CancelEndsWithoutDoneAndTheClientStaysUsable) {
    ScriptedHttpServer::Response hold;
    hold.hold = true;
    // A held response makes the server keep the request unanswered, so it stays in flight until
    // cancelled.
    server.respond = [&](const ScriptedHttpServer::Request&) { return hold; };
    client->setRequestBody("first");
    client->Post();
    EXPECT_NE(client->Busy(), 0);
    // A second post while one runs is refused, and the first one goes on.
    EXPECT_THROW(client->Post(), platform::Error);
    // Waits until the server has the request, so Cancel hits one actually in flight; the refused
    // second Post added no request.
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 1; }, kWaitMs));
    client->Cancel();
    EXPECT_EQ(client->Busy(), 0);
    // Three hundred milliseconds of event loop with no Done shows that Cancel suppresses it.
    runFor(300);
    EXPECT_TRUE(done.isEmpty());

    server.respond = [](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::Response::ok("again"); };
    ASSERT_TRUE(post("second"));
    EXPECT_EQ(done.size(), 1);
    EXPECT_EQ(done[0].response, QStringLiteral("again"));
}

TEST_F(HttpClientTest, UnusableAddressesAreRefusedAtPost) {
    // An empty host, a blank one and one with a space all throw at Post and leave the client idle.
    for (const QString& url : {QString(), QStringLiteral("   "), QStringLiteral("bad host/name")}) {
        SCOPED_TRACE(url.toStdString());
        client->setURL(url);
        EXPECT_THROW(client->Post(), platform::Error);
        EXPECT_EQ(client->Busy(), 0);
    }
    client->setURL(kAddress);
    client->setProxyType(HttpClient::kProxySocks5);  // without a proxy host
    EXPECT_THROW(client->Post(), platform::Error);
    EXPECT_TRUE(done.isEmpty());
}

TEST_F(HttpClientTest, ARequestWithoutAnswerTimesOutOnce) {
    // The faster clock lets the request time-out fire within waitUntil's default wait.
    platform::ClockSpeedScope fast(1000);
    ScriptedHttpServer::Response hold;
    hold.hold = true;
    server.respond = [&](const ScriptedHttpServer::Request&) { return hold; };
    client->setRequestBody("x");
    client->Post();
    ASSERT_TRUE(waitUntil([this] { return !done.isEmpty(); }));
    // A further full time-out period of loop time, in which a second Done would show up.
    runFor(HttpClient::kRequestTimeOutMs);
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0].errorCode, HttpClient::kErrorTimedOut);
}

TEST_F(HttpClientTest, LogoutFlagClosesTheConnection) {
    client->setLogoutFlag(true);
    ASSERT_TRUE(post("bye"));
    ASSERT_EQ(server.requests.size(), 1);
    // The value is lowered first, so its case does not matter.
    EXPECT_EQ(server.requests[0].header("Connection").toLower(), "close");
}

TEST_F(HttpClientTest, ReleasedClientFinishesItsRequestAndGoes) {
    // Not owned by the fixture: releaseWhenDone makes the client go after its Done, which the
    // QPointer sees as null.
    auto* detached = new HttpClient();
    QPointer<HttpClient> watch(detached);
    detached->setURL(kAddress);
    detached->setRequestBody("last words");
    int doneCount = 0;
    // doneCount is captured by reference; the wait below ends before the test returns, while it
    // still exists.
    QObject::connect(detached, &HttpClient::Done, [&] { ++doneCount; });
    detached->Post();
    detached->releaseWhenDone();
    ASSERT_TRUE(waitUntil([&] { return watch.isNull(); }, kWaitMs));
    EXPECT_EQ(doneCount, 1);
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].body, "last words");
}
