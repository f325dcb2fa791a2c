// The web relay's download side over loopback. The test stands in for the fetches:
// it writes the relay file itself and raises the transfer's Done or Error.
#include "HttpFetch.h"

#include "filetransfer/CFileTransfer.h"
#include "platform/Clock.h"
#include "server/webrelay/WebRelay.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <optional>

using netserver::WebRelay;
using testing_support::HttpFetch;

namespace {

// A connection's idle limit (60 s) outlasts a stall of a loaded machine between the
// connection and its request.
constexpr double kSpeed = testing_support::fastestSpeedFor(WebRelay::kConnectionIdleMs);
constexpr int kAnswerWaitMs = testing_support::kUntilFailureLimit;  // real time, a limit for failures only
constexpr int kQuietMs = 3000;        // nominal time in which a waiting GET must stay unanswered
constexpr quint16 kPort = 8330;

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray randomBytes(int n) {
    QByteArray out(n, '\0');
    for (char& c : out) c = char(QRandomGenerator::global()->bounded(256));
    return out;
}

class WebRelayDownloads : public ::testing::Test {
protected:
    // A started relay on its own address, whose fetches are the test's objects.
    void startRelay(const QString& address) {
        if (base.isEmpty()) base = testing_support::freshFolder(QStringLiteral("web-relay-") + address);
        folder = base + QStringLiteral("/webrelay");
        WebRelay::Settings settings;
        settings.address = QHostAddress(address);
        settings.port = kPort;
        settings.folder = folder;
        this->address = address;
        relay = std::make_unique<WebRelay>(settings, [this](const QString&, const QString&, const QString& id,
                                                            const QByteArray&) {
            auto fetch = xferhub::CFileTransfer::Create();
            fetches.insert(id, fetch);
            return fetch;
        });
        QString error;
        ASSERT_TRUE(relay->start(&error)) << error.toStdString();
    }
    QString link(const QString& path) const {
        return QStringLiteral("http://") + address + QLatin1Char(':') + QString::number(kPort) + path;
    }
    bool grant(const QString& id) { return relay->startTransfer(1001, 0, id, QByteArray(128, 'k')); }

    platform::ClockSpeedScope fast{kSpeed};
    QString base, folder, address;
    std::unique_ptr<WebRelay> relay;
    QHash<QString, std::shared_ptr<xferhub::CFileTransfer>> fetches;
};

TEST_F(WebRelayDownloads, AGetWaitsForTheFetchThenGetsTheWholeFile) {
    // A file left from an earlier run goes when the relay starts.
    base = testing_support::freshFolder(QStringLiteral("web-relay-127.0.0.221"));
    const QString stale = base + QStringLiteral("/webrelay/1001-7");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(stale).path()) && writeFile(stale, "old"));
    startRelay(QStringLiteral("127.0.0.221"));
    EXPECT_FALSE(QFile::exists(stale));

    ASSERT_TRUE(grant(QStringLiteral("7")));
    HttpFetch early(link(QStringLiteral("/7")));
    HttpFetch second(link(QStringLiteral("/7")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return relay->waitingRequests() == 2; }, kAnswerWaitMs));
    testing_support::runFor(kQuietMs);
    EXPECT_FALSE(early.finished());

    const QByteArray content = randomBytes(300 * 1024 + 7);
    ASSERT_TRUE(writeFile(relay->filePath(1001, QStringLiteral("7")), content));
    emit fetches.value(QStringLiteral("7"))->Done();
    for (HttpFetch* get : {&early, &second}) {
        ASSERT_TRUE(get->wait(kAnswerWaitMs));
        EXPECT_EQ(get->status(), 200);
        EXPECT_EQ(get->contentLength(), content.size());
        EXPECT_TRUE(get->body() == content);
    }
    EXPECT_EQ(relay->waitingRequests(), 0);

    // Later GETs are answered at once, as often as they come; the file stays.
    HttpFetch later(link(QStringLiteral("/7")));
    ASSERT_TRUE(later.wait(kAnswerWaitMs));
    EXPECT_EQ(later.status(), 200);
    EXPECT_TRUE(later.body() == content);

    // The relay's end takes its files with it.
    relay.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(WebRelayDownloads, UnknownIdsFailedFetchesAndOtherRequestsGetNotFound) {
    startRelay(QStringLiteral("127.0.0.222"));
    ASSERT_TRUE(grant(QStringLiteral("8")));
    ASSERT_TRUE(grant(QStringLiteral("9")));
    ASSERT_TRUE(writeFile(relay->filePath(1001, QStringLiteral("9")), "nine"));
    emit fetches.value(QStringLiteral("9"))->Done();

    // A GET that waits for a fetch that fails.
    HttpFetch waiting(link(QStringLiteral("/8")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return relay->waitingRequests() == 1; }, kAnswerWaitMs));
    ASSERT_TRUE(writeFile(relay->filePath(1001, QStringLiteral("8")), "partial"));
    emit fetches.value(QStringLiteral("8"))->Error(10054);
    ASSERT_TRUE(waiting.wait(kAnswerWaitMs));
    EXPECT_EQ(waiting.status(), 404);
    EXPECT_FALSE(QFile::exists(relay->filePath(1001, QStringLiteral("8"))));

    struct Case {
        const char* what;
        QString path;
        QByteArray method;
    };
    const Case cases[] = {
        {"failed fetch", QStringLiteral("/8"), "GET"},
        {"unknown id", QStringLiteral("/10"), "GET"},
        {"no id", QStringLiteral("/"), "GET"},
        {"the relay file's own name", QStringLiteral("/1001-9"), "GET"},
        {"a query after the id", QStringLiteral("/9?x=1"), "GET"},
        {"a path below the id", QStringLiteral("/9/9"), "GET"},
        {"HEAD", QStringLiteral("/9"), "HEAD"},
        {"POST", QStringLiteral("/9"), "POST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpFetch get(link(c.path), c.method);
        ASSERT_TRUE(get.wait(kAnswerWaitMs));
        EXPECT_EQ(get.status(), 404);
        EXPECT_FALSE(get.body().contains("nine"));
    }
    HttpFetch fetched(link(QStringLiteral("/9")));
    ASSERT_TRUE(fetched.wait(kAnswerWaitMs));
    EXPECT_EQ(fetched.status(), 200);
    EXPECT_EQ(fetched.body(), QByteArray("nine"));
}

TEST_F(WebRelayDownloads, AGetWaitsNoLongerThanItsLimit) {
    startRelay(QStringLiteral("127.0.0.223"));
    ASSERT_TRUE(grant(QStringLiteral("11")));
    const qint64 sent = testing_support::nowMs();
    HttpFetch get(link(QStringLiteral("/11")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return relay->waitingRequests() == 1; }, kAnswerWaitMs));
    {
        // Once the GET waits (its connection is then not idle), its ten minutes pass in
        // well under a second; the wait for the answer lasts as long in real time as the others.
        platform::ClockSpeedScope faster(1000);
        // The fetch never ends: an answer at all is the limit's, and comes no sooner.
        ASSERT_TRUE(get.wait(kAnswerWaitMs));
    }
    EXPECT_GE(testing_support::nowMs() - sent, WebRelay::kGetWaitMs);
    EXPECT_EQ(get.status(), 503);
    EXPECT_EQ(relay->waitingRequests(), 0);

    // The fetch goes on; once done, the file is there.
    ASSERT_TRUE(writeFile(relay->filePath(1001, QStringLiteral("11")), "eleven"));
    emit fetches.value(QStringLiteral("11"))->Done();
    HttpFetch again(link(QStringLiteral("/11")));
    ASSERT_TRUE(again.wait(kAnswerWaitMs));
    EXPECT_EQ(again.status(), 200);
    EXPECT_EQ(again.body(), QByteArray("eleven"));
}

// An answer to a GET that waited for its fetch, made when its connection has gone the
// whole idle limit without a byte, comes whole: handing it to the socket counts as
// activity, though its first bytes go out only after the timers of that turn. Here the
// machine stalls, and the fetch's end and the relay's idle check come due in one turn.
// (A plain socket: an HTTP client would send its request again on a new connection.)
TEST_F(WebRelayDownloads, AnAnswerAfterALongWaitIsNotClosedAsIdleBeforeItGoesOut) {
    platform::ClockSpeedScope slower(10);  // a stall of 5 s still leaves the answer its idle limit
    startRelay(QStringLiteral("127.0.0.224"));
    ASSERT_TRUE(grant(QStringLiteral("12")));
    QTcpSocket client;
    client.connectToHost(address, kPort);
    client.write("GET /12 HTTP/1.1\r\nHost: relay\r\n\r\n");
    ASSERT_TRUE(testing_support::waitUntil([&] { return relay->waitingRequests() == 1; }, kAnswerWaitMs));
    testing_support::runFor(WebRelay::kConnectionIdleMs - 5000);
    ASSERT_TRUE(writeFile(relay->filePath(1001, QStringLiteral("12")), "twelve"));
    QTimer fetchEnds;
    fetchEnds.setSingleShot(true);
    fetchEnds.setTimerType(Qt::PreciseTimer);
    QObject::connect(&fetchEnds, &QTimer::timeout, [&] { emit fetches.value(QStringLiteral("12"))->Done(); });
    fetchEnds.start(1);
    QThread::msleep(platform::Clock::realInterval(6000));  // the stall: the idle limit runs out
    QByteArray answer;
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            answer += client.readAll();
            return answer.endsWith("twelve") || client.state() != QAbstractSocket::ConnectedState;
        },
        kAnswerWaitMs));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
    EXPECT_TRUE(answer.endsWith("twelve")) << answer.toStdString();
}

}  // namespace
