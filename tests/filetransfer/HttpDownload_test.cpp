// The receiving side's HTTP client against a local server: what reaches the
// target file, and the one Done with its error code.
#include "HttpTestKit.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/HttpDownload.h"
#include "platform/HttpFileServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using platform::HttpDownload;
using platform::HttpFileServer;
using platform::HttpServerRequest;

namespace {

// Tests HttpDownload against a loopback HttpFileServer, or against raw QTcpServer sockets that
// misbehave on purpose, and check what ends up in the target file and which Done is emitted. The
// fixture's RequestDone handler lets each test's `answer` fill in the request before it is sent.
// Every Done, Progress and Disconnected signal is recorded in the fixture's lists. A typical test
// calls Get, waits for the first Done, and sometimes waits a further kSettleMs to prove that no
// second Done follows.
const QString kServerIp = QStringLiteral("127.0.0.97");
constexpr double kSpeed = 1;  // nothing here runs on timers of its own
constexpr int kWaitMs = 60000;
constexpr int kSettleMs = 500;  // lets a second Done that should not come arrive

// One record per Done signal: code 0 is success, otherwise an HTTP status or a kError constant,
// and response holds the status text, such as "200".
struct DoneCall {
    int code;
    QString response;
};

class HttpDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock scope lasts exactly one test: it is emplaced here and reset in TearDown.
        m_speed.emplace(kSpeed);
        folder = testing_support::freshFolder(QStringLiteral("http-download"));
        target = folder + QStringLiteral("/target.bin");
        server.setLocalAddress(QHostAddress(kServerIp));
        // Port 0 lets the system pick a free port, which url() reads back through LocalPort.
        server.setLocalPort(0);
        // Whatever answer sets goes out; when answer is unset, the request is sent back untouched.
        QObject::connect(&server, &HttpFileServer::RequestDone, [this](int user, int index) {
            HttpServerRequest* r = server.Request(user, index);
            if (answer) answer(*r);
            server.SendResponse(user);
        });
        server.Listen();
        // Only the code and response text are kept; the other arguments are ignored.
        QObject::connect(&client, &HttpDownload::Done, [this](int, QString, QString response, int code, QString) {
            done.append({code, response});
        });
        QObject::connect(&client, &HttpDownload::Progress, [this](int, QString, QString, qint64 p, qint64 t) {
            positions << p;
            totals << t;
        });
        QObject::connect(&client, &HttpDownload::Disconnected, [this] { ++disconnected; });
        // Set once per test and reused by every Get, unless a test sets another path.
        client.setResponseFile(target);
    }
    void TearDown() override { m_speed.reset(); }

    QString url(int port = -1) const {
        return QStringLiteral("http://") + kServerIp + QLatin1Char(':') +
               QString::number(port < 0 ? server.LocalPort() : port) + QStringLiteral("/file");
    }
    // Returns false after kWaitMs without any Done, so callers ASSERT on it and a hang fails the
    // test instead of blocking.
    bool waitDone() {
        return testing_support::waitUntil([this] { return !done.isEmpty(); }, kWaitMs);
    }

    std::optional<platform::ClockSpeedScope> m_speed;
    QString folder;
    QString target;
    HttpFileServer server;
    std::function<void(HttpServerRequest&)> answer;
    HttpDownload client;
    QList<DoneCall> done;
    QList<qint64> positions;
    QList<qint64> totals;
    int disconnected = 0;
};

TEST_F(HttpDownloadTest, WritesAWholeBodyIntoTheFileAndEndsOnce) {
    const QString source = folder + QStringLiteral("/source.bin");
    // 5*1024*1024+3 = 5242883 bytes, an odd length written with pattern seed 7.
    const QByteArray data = transfer_test::WritePatternFile(source, 7, 5 * 1024 * 1024 + 3);
    transfer_test::WriteWholeFile(target, QByteArray(9 * 1024 * 1024, 'x'));  // an older, longer file goes
    answer = [source](HttpServerRequest& r) { r.SetResponseFile(source); };
    client.Get(url());
    EXPECT_TRUE(client.Busy());
    ASSERT_TRUE(waitDone());
    // Gives a second Done time to arrive, so the size check below can catch it.
    testing_support::runFor(kSettleMs);
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0].code, 0);
    EXPECT_EQ(done[0].response, QStringLiteral("200"));
    EXPECT_FALSE(client.Busy());
    EXPECT_EQ(client.BytesWritten(), data.size());
    EXPECT_TRUE(transfer_test::ReadWholeFile(target) == data);
    ASSERT_FALSE(positions.isEmpty());
    EXPECT_EQ(positions.last(), data.size());
    // Every Progress must report the whole body length as its total.
    for (qint64 t : std::as_const(totals)) EXPECT_EQ(t, data.size());
}

TEST_F(HttpDownloadTest, AnAnswerOutsideSuccessEndsWithItsStatusAndLeavesTheFileAlone) {
    const struct {
        int status;
        bool fileExisted;
    } cases[] = {{404, true}, {404, false}, {500, true}, {302, true}};
    for (const auto& c : cases) {
        // The fixture's lists are shared across iterations, so they are cleared each round.
        done.clear();
        positions.clear();
        QFile::remove(target);
        if (c.fileExisted) transfer_test::WriteWholeFile(target, "keep me");
        // Captures c by reference; this holds because each iteration waits for its Done before c
        // changes.
        answer = [&c](HttpServerRequest& r) {
            r.StatusCode = c.status;
            r.ResponseText = QStringLiteral("<HTML>The file has been deleted or does not exists!</HTML>");
            if (c.status == 302) r.AddResponseHeader(QStringLiteral("Location"), QStringLiteral("/elsewhere"));
        };
        client.Get(url());
        ASSERT_TRUE(waitDone()) << c.status;
        ASSERT_EQ(done.size(), 1) << c.status;
        EXPECT_EQ(done[0].code, c.status);
        // A failing status produces no Progress, so its body is never counted as download.
        EXPECT_TRUE(positions.isEmpty()) << c.status;
        EXPECT_EQ(QFile::exists(target), c.fileExisted) << c.status;
        if (c.fileExisted) {
            EXPECT_EQ(transfer_test::ReadWholeFile(target), "keep me") << c.status;
        }
    }
}

TEST_F(HttpDownloadTest, AnEmptyBodyMakesAnEmptyFile) {
    transfer_test::WriteWholeFile(target, "old");
    // An answer that changes nothing must still succeed and replace "old" with a zero-length file.
    answer = [](HttpServerRequest&) {};
    client.Get(url());
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(done[0].code, 0);
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_EQ(QFile(target).size(), 0);
}

TEST_F(HttpDownloadTest, ConnectionFailuresEndWithTheirCodes) {
    // Nothing listens on the port of a server that has just been shut.
    const int port = server.LocalPort();
    // The port is read before Shutdown, so the URL points at the freed port, which now refuses
    // connections.
    server.Shutdown();
    client.Get(url(port));
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(done[0].code, HttpDownload::kErrorRefused);
    // A refused connection never creates the target.
    EXPECT_FALSE(QFile::exists(target));

    // A server that promises more than it sends.
    done.clear();
    QTcpServer liar;
    ASSERT_TRUE(liar.listen(QHostAddress(kServerIp), 0));
    QObject::connect(&liar, &QTcpServer::newConnection, [&liar] {
        QTcpSocket* s = liar.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            // Content-Length promises 1000 bytes, but only 500 come before the close. This must
            // give kErrorClosed and exactly one Disconnected.
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + QByteArray(500, 'a'));
            s->disconnectFromHost();
        });
    });
    client.Get(url(liar.serverPort()));
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(done[0].code, HttpDownload::kErrorClosed);
    EXPECT_EQ(disconnected, 1);
}

TEST_F(HttpDownloadTest, ABodyLongerThanTheLimitEndsTheRequestAndNeverReachesTheFile) {
    constexpr qint64 kLimit = 1000;
    client.setMaxBodyBytes(kLimit);
    // A server that announces no length and keeps sending; one that announces too much.
    const struct {
        const char* what;
        QByteArray head;
    } cases[] = {
        {"no length", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"},
        {"announced length", "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        done.clear();
        QFile::remove(target);
        // Declared inside the loop, so each case gets a new listener that is destroyed when the
        // iteration ends.
        QTcpServer flood;
        ASSERT_TRUE(flood.listen(QHostAddress(kServerIp), 0));
        QObject::connect(&flood, &QTcpServer::newConnection, [&flood, &c] {
            QTcpSocket* s = flood.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &c] {
                s->readAll();
                s->write(c.head);
                // 100 writes of 10000 bytes make 1,000,000, far past the limit of 1000. In the
                // second case the head alone already announces 1,000,000.
                for (int i = 0; i < 100; ++i) s->write(QByteArray(10000, 'f'));
            });
        });
        client.Get(url(flood.serverPort()));
        ASSERT_TRUE(waitDone());
        testing_support::runFor(kSettleMs);
        ASSERT_EQ(done.size(), 1);
        EXPECT_EQ(done[0].code, HttpDownload::kErrorBodyTooLong);
        // Whatever reached the file or the counter stays at or below 1000 bytes.
        EXPECT_LE(QFile(target).size(), kLimit);
        EXPECT_LE(client.BytesWritten(), kLimit);
    }

    // A body of exactly the limit is whole; no limit takes any length.
    const QString source = folder + QStringLiteral("/source.bin");
    const QByteArray data = transfer_test::WritePatternFile(source, 9, int(kLimit));
    answer = [source](HttpServerRequest& r) { r.SetResponseFile(source); };
    // A 1000-byte body exactly at kLimit counts as whole, and kNoBodyLimit removes the cap.
    for (const qint64 limit : {kLimit, HttpDownload::kNoBodyLimit}) {
        done.clear();
        client.setMaxBodyBytes(limit);
        client.Get(url());
        ASSERT_TRUE(waitDone());
        EXPECT_EQ(done[0].code, 0) << limit;
        EXPECT_TRUE(transfer_test::ReadWholeFile(target) == data) << limit;
    }
}

TEST_F(HttpDownloadTest, AFileThatCannotBeWrittenEndsWithAFileError) {
    const QString source = folder + QStringLiteral("/source.bin");
    transfer_test::WritePatternFile(source, 8, 64 * 1024);
    answer = [source](HttpServerRequest& r) { r.SetResponseFile(source); };
    // The parent folder does not exist, so the target cannot be opened. This must give a single
    // Done with kErrorFileAccess.
    client.setResponseFile(folder + QStringLiteral("/no/such/folder/target.bin"));
    client.Get(url());
    ASSERT_TRUE(waitDone());
    testing_support::runFor(kSettleMs);
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0].code, HttpDownload::kErrorFileAccess);
}

TEST_F(HttpDownloadTest, CancelEndsTheRequestWithoutDone) {
    // A server that sends the start of a long body and then stalls.
    QTcpServer staller;
    ASSERT_TRUE(staller.listen(QHostAddress(kServerIp), 0));
    QObject::connect(&staller, &QTcpServer::newConnection, [&staller] {
        QTcpSocket* s = staller.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            // Announces 1,000,000 bytes, sends 1000 and never closes, so the request stays open
            // until Cancel.
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + QByteArray(1000, 'a'));
        });
    });
    client.Get(url(staller.serverPort()));
    // Waits until all 1000 sent bytes are written. On failure, the written count and the Progress
    // count are printed.
    ASSERT_TRUE(testing_support::waitUntil([this] { return client.BytesWritten() == 1000; }, kWaitMs))
        << client.BytesWritten() << " " << positions.size();
    client.Cancel();
    // Busy is false as soon as Cancel returns.
    EXPECT_FALSE(client.Busy());
    testing_support::runFor(kSettleMs);
    // Even after the settle time, Cancel has produced no Done.
    EXPECT_TRUE(done.isEmpty());
    // The file is closed: it can be removed at once.
    EXPECT_TRUE(QFile::remove(target));
    // And the client can fetch again.
    answer = [](HttpServerRequest& r) { r.ResponseText = QStringLiteral("again"); };
    client.Get(url());
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(done[0].code, 0);
    EXPECT_EQ(transfer_test::ReadWholeFile(target), "again");
}

TEST_F(HttpDownloadTest, RefusesAnUnusableUrlAndASecondRequestAtOnce) {
    // A non-http scheme, a URL with no host, and unparsable text each throw at once.
    for (const QString& bad : {QStringLiteral("ftp://127.0.0.97/x"), QStringLiteral("http://"),
                               QStringLiteral("not a url at all")}) {
        EXPECT_THROW(client.Get(bad), platform::Error) << bad.toStdString();
    }
    EXPECT_FALSE(client.Busy());
    answer = [](HttpServerRequest& r) { r.ResponseText = QStringLiteral("x"); };
    client.Get(url());
    // A Get while busy throws, and the first request still ends with exactly one Done.
    EXPECT_THROW(client.Get(url()), platform::Error);
    ASSERT_TRUE(waitDone());
    testing_support::runFor(kSettleMs);
    EXPECT_EQ(done.size(), 1);
}

}  // namespace
