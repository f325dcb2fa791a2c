// File transfers between two SDK sessions through the server program over
// loopback. The transfer library keeps one tunnel manager per process, so user A's
// session runs in this process and user B's in session_ft_peer; the fast clock runs
// in all three processes alike. Times are compared as "not before" bounds only, each
// within the process that measured them.
#include "SessionEventLines.h"
#include "SessionPeerProcess.h"
#include "SessionPeers.h"

#include "filetransfer/Types.h"
#include "filetransfer/XferGlobals.h"
#include "platform/Error.h"
#include "platform/HttpDownload.h"
#include "sdk/session/IMFileTransfer.h"
#include "support/TestClock.h"
#include "tunnels/CTMngr2.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <optional>

using session_ft_test::SessionEventLines;
using session_ft_test::SessionPeerOptions;
using session_ft_test::SessionPeerProcess;
using session_peers::kPass;
// At kSpeed the sessions' keep-alive answers outlast a 5 s stall; the tunnels' handshake
// limit (CTunnel2::kMaxTimeMs, 5 s, in this process and the peer's) survives one of 1.25 s.
// At speed 1 every nominal wait of these tests would last four times as long.
using session_peers::kSpeed;
using session_peers::Rig;

namespace {

constexpr int kPeerPort = 9213;  // every session's tunnel listener
constexpr int kRelayPort = 9212;
constexpr int kWebRelayPort = 8080;
// Ending of a transfer, in nominal milliseconds.
constexpr int kFetchedToDoneMs = 1000 + 1000;  // receiving side: from the last byte fetched to Done
constexpr int kServedToDoneMs = 5000 + 1000;   // sending side: from the last byte served to Done
constexpr int kCleanUpMs = 5000;               // from Done to the tunnel's close
// The clock is read in whole real milliseconds, at both ends of a measured span:
// two real milliseconds are allowed for below each "not before" bound.
constexpr int kGrainMs = 2 * int(kSpeed);
constexpr int kWaitMs = testing_support::failureLimitMs(kSpeed);  // a limit for failures only
constexpr int kQuietMs = 20000;  // nominal time in which nothing more may happen (past every ending timer)
constexpr int kBigFile = 2 * 1024 * 1024 + 4321;
constexpr int kLargeFile = 3 * 1024 * 1024 + 17;
constexpr int kSmallFile = 200 * 1024 + 3;
constexpr int kCancelAfterBytes = 64 * 1024;

const QStringList kMutualContacts{QStringLiteral("--contact"), QStringLiteral("alice:bob"),
                                  QStringLiteral("--contact"), QStringLiteral("bob:alice")};

QStringList serverArgs(bool webRelay) {
    QStringList args = kMutualContacts;
    args << QStringLiteral("--relay-port") << QString::number(kRelayPort);
    if (webRelay) args << QStringLiteral("--web-relay-port") << QString::number(kWebRelayPort);
    return args;
}

QByteArray writeRandomFile(const QString& path, int bytes, quint32 seed) {
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char& c : data) c = char(random.bounded(256));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) return {};
    return data;
}

QByteArray readWholeFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString join(const QStringList& lines) { return lines.join(QLatin1Char('\n')); }

// Lines of one transfer: "<prefix> ... <id>" or "Progress <id> ...".
QStringList linesOf(const QStringList& lines, const QString& prefix, const QString& id) {
    QStringList out;
    for (const QString& l : lines) {
        if (!l.startsWith(prefix)) continue;
        const QStringList words = SessionEventLines::textOf(l).split(QLatin1Char(' '));
        if (words.contains(id)) out << l;
    }
    return out;
}

// Byte counts of one transfer's "Progress <id> <bytes>" lines.
QList<qint64> progressOf(const QStringList& lines, const QString& id) {
    QList<qint64> out;
    for (const QString& l : linesOf(lines, QStringLiteral("Progress ") + id + QLatin1Char(' '), id))
        out << SessionEventLines::textOf(l).section(QLatin1Char(' '), 2, 2).toLongLong();
    return out;
}

// The checks of a transfer that ended well, on the side whose lines are given: the
// count grew while the file moved and reached the file's size, the completion came
// no earlier than the side's ending delay after the last change, and a clean-up
// came no earlier than its own delay after that.
void expectCleanEnding(const QStringList& lines, const QString& id, qint64 size, int toDoneMs, const char* side) {
    SCOPED_TRACE(side);
    const QList<qint64> counts = progressOf(lines, id);
    EXPECT_GT(counts.size(), 3) << join(lines).toStdString();
    ASSERT_FALSE(counts.isEmpty());
    EXPECT_EQ(counts.last(), size);
    const QStringList progress = linesOf(lines, QStringLiteral("Progress ") + id + QLatin1Char(' '), id);
    const QStringList completed = linesOf(lines, QStringLiteral("FileTransferCompleted "), id);
    ASSERT_EQ(completed.size(), 1) << join(lines).toStdString();
    const qint64 lastChange = SessionEventLines::timeOf(progress.last());
    const qint64 doneAt = SessionEventLines::timeOf(completed.first());
    EXPECT_GE(doneAt - lastChange, toDoneMs - kGrainMs);
    qint64 cleanUpAt = -1;
    for (const QString& l : lines)
        if (l.startsWith(QStringLiteral("TransferLog End File Transfer"))) cleanUpAt = SessionEventLines::timeOf(l);
    EXPECT_GE(cleanUpAt - doneAt, kCleanUpMs - kGrainMs) << join(lines).toStdString();
    EXPECT_TRUE(linesOf(lines, QStringLiteral("FileTransferCanceled "), id).isEmpty());
}

// User A: a session in this process on its own address, with every event and every
// log text of the transfer library recorded as SessionEventLines gives them.
struct LocalSession {
    std::shared_ptr<IMApp> app;
    QStringList lines;
    std::unique_ptr<SessionEventLines> events;

    LocalSession(testing_support::ServerProcess& server, const QString& address) {
        Nodrix::Util::SetLocalIPOverride(Nodrix::Util::TextToIP(address));
        xferhub::Types::SetLogObserver([this](const QString&, const QString& text) {
            lines << QStringLiteral("TransferLog ") + text + QStringLiteral(" @") +
                         QString::number(testing_support::nowMs());
        });
        app = IMApp::create();
        app->GetServer().SetNetPath(server.keyFolder());
        app->setServerAddress(server.address());
        events = std::make_unique<SessionEventLines>(*app, [this](const QString& line) { lines << line; });
    }
    ~LocalSession() {
        events.reset();
        app.reset();
        xferhub::Types::SetLogObserver({});
        xferhub::ReleaseTunnelManager();
        Nodrix::Util::SetLocalIPOverride(std::nullopt);
    }

    bool logOn(const QString& user) {
        app->Connect(user, kPass, IMUserStatusOnline);
        return !waitForLine(QStringLiteral("ContactListCompleted")).isEmpty();
    }
    QString waitForLine(const QString& prefix, int nominalMs = kWaitMs) {
        QString found;
        testing_support::waitUntil(
            [&] {
                for (const QString& l : std::as_const(lines))
                    if (l.startsWith(prefix)) found = l;
                return !found.isEmpty();
            },
            nominalMs);
        return found;
    }
    QStringList linesStartingWith(const QString& prefix) const {
        QStringList out;
        for (const QString& l : lines)
            if (l.startsWith(prefix)) out << l;
        return out;
    }
    std::shared_ptr<IMContact> contact(const QString& user) { return app->AllContacts()->Item(user); }
    // An open tunnel of the transfer in this process's tunnel manager.
    static bool tunnelOpen(const QString& id) {
        Brumel::CTMngr2* manager = xferhub::TunnelManager();
        return manager && manager->GetTunnelNCnxs(id) != -1;
    }
    std::string dump() const { return join(lines).toStdString(); }
};

// Holds a session's tunnel port before the session's manager can take it: every
// connection is accepted and closed at once, so the manager cannot listen there and
// a peer's direct connection fails.
class PortBlocker {
public:
    explicit PortBlocker(const QString& address) {
        m_listening = m_server.listen(QHostAddress(address), kPeerPort);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                ++m_connections;
                s->abort();
                s->deleteLater();
            }
        });
    }
    bool listening() const { return m_listening; }
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    bool m_listening = false;
    int m_connections = 0;
};

class FileTransferEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { folder = testing_support::freshFolder(QStringLiteral("filetransfer-e2e")); }

    // Starts bob's session in its own process and waits until his list is complete.
    void startBob(const QString& address) {
        SessionPeerOptions o;
        o.server = rig->server.address();
        o.address = address;
        o.user = QStringLiteral("bob");
        o.password = kPass;
        o.keyFolder = rig->server.keyFolder();
        o.speed = kSpeed;
        ASSERT_TRUE(bob.start(QStringLiteral(SESSION_FT_PEER_PATH), o));
        ASSERT_FALSE(bob.waitForLine(QStringLiteral("ContactListCompleted"), kWaitMs).isEmpty())
            << bob.dump().toStdString();
    }
    void startRig(const QString& serverAddress, bool webRelay) {
        rig.emplace(serverAddress, serverArgs(webRelay));
        ASSERT_TRUE(rig->started) << rig->server.diagnostics().toStdString();
    }
    // Alice offers the file to bob and bob accepts it into target; gives the id.
    QString offerAndAccept(LocalSession& alice, const QString& source, const QString& target) {
        const std::shared_ptr<IMFileTransfer> offer = alice.contact(QStringLiteral("bob"))->SendFile(source);
        if (!offer) return {};
        alice.events->watch(offer);
        const QString id = offer->ID();
        const QString received = bob.waitForLine(QStringLiteral("FileTransferRequestReceived alice ") + id, kWaitMs);
        EXPECT_EQ(SessionEventLines::textOf(received),
                  QStringLiteral("FileTransferRequestReceived alice ") + id + QLatin1Char(' ') +
                      QFileInfo(source).fileName() + QLatin1Char(' ') + QString::number(QFileInfo(source).size()))
            << bob.dump().toStdString();
        EXPECT_FALSE(bob.ask(QStringLiteral("accept ") + id + QLatin1Char(' ') + target,
                             QStringLiteral("Accepted ") + id, kWaitMs)
                         .isEmpty())
            << bob.dump().toStdString();
        return id;
    }
    QString bobStatus(const QString& id) {
        return SessionEventLines::textOf(
                   bob.ask(QStringLiteral("status ") + id, QStringLiteral("Status ") + id, kWaitMs))
            .section(QLatin1Char(' '), 2);
    }
    QString bobTunnel(const QString& id) {
        return bob.ask(QStringLiteral("tunnel ") + id, QStringLiteral("Tunnel ") + id, kWaitMs)
            .section(QLatin1Char(' '), 2);
    }
    void TearDown() override {
        bob.stop();
        EXPECT_TRUE(bob.linesStartingWith(QStringLiteral("Dialog ")).isEmpty()) << bob.dump().toStdString();
        if (rig) {
            EXPECT_TRUE(rig->dialogs.texts().isEmpty()) << join(rig->dialogs.texts()).toStdString();
        }
    }

    QString folder;
    std::optional<Rig> rig;
    SessionPeerProcess bob;
};

TEST_F(FileTransferEndToEnd, AnAcceptedOfferArrivesWholeWithProgressAndEndsInOrderOnBothSides) {
    startRig(QStringLiteral("127.0.0.240"), false);
    LocalSession alice(rig->server, QStringLiteral("127.0.0.241"));
    ASSERT_TRUE(alice.logOn(QStringLiteral("alice"))) << alice.dump();
    ASSERT_NO_FATAL_FAILURE(startBob(QStringLiteral("127.0.0.242")));

    const QString source = folder + QStringLiteral("/holiday photos.bin");
    const QString target = folder + QStringLiteral("/received.bin");
    const QByteArray data = writeRandomFile(source, kBigFile, 1);
    ASSERT_EQ(data.size(), kBigFile);
    const QString id = offerAndAccept(alice, source, target);
    ASSERT_FALSE(id.isEmpty());
    ASSERT_FALSE(alice.waitForLine(QStringLiteral("FileTransferRequestAccepted bob ") + id).isEmpty()) << alice.dump();
    ASSERT_FALSE(bob.waitForLine(QStringLiteral("FileTransferCompleted alice ") + id, kWaitMs).isEmpty())
        << bob.dump().toStdString();
    ASSERT_FALSE(alice.waitForLine(QStringLiteral("FileTransferCompleted bob ") + id).isEmpty()) << alice.dump();
    EXPECT_TRUE(readWholeFile(target) == data);
    EXPECT_EQ(alice.app->AllFileTransfers(id)->Status(), FileTransferStatusCompleted);
    EXPECT_EQ(bobStatus(id), QStringLiteral("3"));

    // Both sides close the tunnel after their clean-up; nothing of the id stays open.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return !alice.linesStartingWith(QStringLiteral("TransferLog End File Transfer")).isEmpty() &&
                     !LocalSession::tunnelOpen(id); },
        kWaitMs))
        << alice.dump();
    ASSERT_FALSE(bob.waitForLine(QStringLiteral("TransferLog End File Transfer"), kWaitMs).isEmpty());
    EXPECT_EQ(bobTunnel(id), QStringLiteral("-1"));
    testing_support::runFor(kQuietMs);
    expectCleanEnding(alice.lines, id, kBigFile, kServedToDoneMs, "sending side");
    expectCleanEnding(bob.lines(), id, kBigFile, kFetchedToDoneMs, "receiving side");

    // A second transfer under a new id, the other way round, goes through the same managers.
    const QString back = folder + QStringLiteral("/reply.txt");
    const QString backTarget = folder + QStringLiteral("/reply copy.txt");
    const QByteArray backData = writeRandomFile(back, kSmallFile, 2);
    const QString offered = bob.ask(QStringLiteral("sendfile alice ") + back, QStringLiteral("Offered "), kWaitMs);
    const QString id2 = offered.section(QLatin1Char(' '), 1, 1);
    ASSERT_FALSE(id2.isEmpty()) << bob.dump().toStdString();
    EXPECT_EQ(offered.section(QLatin1Char(' '), 2), QStringLiteral("reply.txt ") + QString::number(kSmallFile));
    ASSERT_FALSE(alice.waitForLine(QStringLiteral("FileTransferRequestReceived bob ") + id2).isEmpty()) << alice.dump();
    const std::shared_ptr<IMFileTransfer> incoming = alice.app->AllFileTransfers(id2);
    ASSERT_NE(incoming, nullptr);
    EXPECT_TRUE(incoming->Incoming());
    EXPECT_EQ(incoming->FileName(), QStringLiteral("reply.txt"));
    EXPECT_EQ(incoming->FileSize(), kSmallFile);
    incoming->Accept(backTarget);
    ASSERT_FALSE(alice.waitForLine(QStringLiteral("FileTransferCompleted bob ") + id2).isEmpty()) << alice.dump();
    ASSERT_FALSE(bob.waitForLine(QStringLiteral("FileTransferCompleted alice ") + id2, kWaitMs).isEmpty())
        << bob.dump().toStdString();
    EXPECT_TRUE(readWholeFile(backTarget) == backData);
    EXPECT_EQ(progressOf(alice.lines, id2).last(), kSmallFile);
}

TEST_F(FileTransferEndToEnd, AFileArrivesWholeOverTheServersRelayWhenNoDirectPathWorks) {
    startRig(QStringLiteral("127.0.0.243"), false);
    // Both tunnel ports are taken before either session's manager starts.
    PortBlocker aliceBlocked(QStringLiteral("127.0.0.244"));
    PortBlocker bobBlocked(QStringLiteral("127.0.0.245"));
    ASSERT_TRUE(aliceBlocked.listening());
    ASSERT_TRUE(bobBlocked.listening());
    LocalSession alice(rig->server, QStringLiteral("127.0.0.244"));
    ASSERT_TRUE(alice.logOn(QStringLiteral("alice"))) << alice.dump();
    ASSERT_NO_FATAL_FAILURE(startBob(QStringLiteral("127.0.0.245")));

    const QString source = folder + QStringLiteral("/relayed.bin");
    const QString target = folder + QStringLiteral("/relayed copy.bin");
    const QByteArray data = writeRandomFile(source, kBigFile, 3);
    const QString id = offerAndAccept(alice, source, target);
    ASSERT_FALSE(id.isEmpty());
    ASSERT_FALSE(bob.waitForLine(QStringLiteral("FileTransferCompleted alice ") + id, kWaitMs).isEmpty())
        << bob.dump().toStdString();
    ASSERT_FALSE(alice.waitForLine(QStringLiteral("FileTransferCompleted bob ") + id).isEmpty()) << alice.dump();
    EXPECT_TRUE(readWholeFile(target) == data);
    // Each side's direct connection to the other was tried and refused.
    EXPECT_GE(aliceBlocked.connections(), 1);
    EXPECT_GE(bobBlocked.connections(), 1);
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return !alice.linesStartingWith(QStringLiteral("TransferLog End File Transfer")).isEmpty() &&
                     !LocalSession::tunnelOpen(id); },
        kWaitMs))
        << alice.dump();
    testing_support::runFor(kQuietMs);
    expectCleanEnding(alice.lines, id, kBigFile, kServedToDoneMs, "sending side");
    expectCleanEnding(bob.lines(), id, kBigFile, kFetchedToDoneMs, "receiving side");
}

// Refusal, a sender's cancel before the answer, a file gone before the fetch, and a
// receiver's cancel half-way: none of them reports a completed file.
TEST_F(FileTransferEndToEnd, RefusedCancelledAndVanishedTransfersNeverComplete) {
    startRig(QStringLiteral("127.0.0.246"), false);
    LocalSession alice(rig->server, QStringLiteral("127.0.0.247"));
    ASSERT_TRUE(alice.logOn(QStringLiteral("alice"))) << alice.dump();
    ASSERT_NO_FATAL_FAILURE(startBob(QStringLiteral("127.0.0.248")));
    const auto toBob = alice.contact(QStringLiteral("bob"));

    // 1. Bob refuses: alice hears of it, and no bytes move.
    const QString refusedFile = folder + QStringLiteral("/refused.bin");
    writeRandomFile(refusedFile, kSmallFile, 4);
    const std::shared_ptr<IMFileTransfer> refused = toBob->SendFile(refusedFile);
    ASSERT_NE(refused, nullptr);
    const QString refusedId = refused->ID();
    ASSERT_FALSE(bob.waitForLine(QStringLiteral("FileTransferRequestReceived alice ") + refusedId, kWaitMs).isEmpty());
    EXPECT_FALSE(
        bob.ask(QStringLiteral("deny ") + refusedId, QStringLiteral("Denied ") + refusedId, kWaitMs).isEmpty());
    ASSERT_FALSE(alice.waitForLine(QStringLiteral("FileTransferRequestDenied bob ") + refusedId).isEmpty())
        << alice.dump();
    EXPECT_EQ(refused->Status(), FileTransferStatusDenied);
    EXPECT_THROW(refused->Progress(), platform::Error);
    EXPECT_FALSE(LocalSession::tunnelOpen(refusedId));
    EXPECT_EQ(bobStatus(refusedId), QStringLiteral("2"));

    // 2. Alice takes her offer back before bob answers: her own refusal goes to bob,
    //    whose client ignores a refusal of an offer it received, and an acceptance
    //    that comes after the withdrawal moves nothing.
    const QString withdrawnFile = folder + QStringLiteral("/withdrawn.bin");
    writeRandomFile(withdrawnFile, kSmallFile, 5);
    const std::shared_ptr<IMFileTransfer> withdrawn = toBob->SendFile(withdrawnFile);
    ASSERT_NE(withdrawn, nullptr);
    const QString withdrawnId = withdrawn->ID();
    ASSERT_FALSE(
        bob.waitForLine(QStringLiteral("FileTransferRequestReceived alice ") + withdrawnId, kWaitMs).isEmpty());
    withdrawn->Cancel();
    EXPECT_EQ(withdrawn->Status(), FileTransferStatusDenied);
    EXPECT_THROW(withdrawn->Progress(), platform::Error);
    // A message sent after the refusal arrives after it.
    toBob->SendMessage(QStringLiteral("withdrawn"));
    ASSERT_FALSE(bob.waitForLine(QStringLiteral("MessageReceived alice withdrawn"), kWaitMs).isEmpty());
    EXPECT_TRUE(linesOf(bob.lines(), QStringLiteral("FileTransferRequestDenied "), withdrawnId).isEmpty());
    EXPECT_EQ(bobStatus(withdrawnId), QStringLiteral("0"));
    const QString withdrawnTarget = folder + QStringLiteral("/withdrawn copy.bin");
    EXPECT_FALSE(bob.ask(QStringLiteral("accept ") + withdrawnId + QLatin1Char(' ') + withdrawnTarget,
                         QStringLiteral("Accepted ") + withdrawnId, kWaitMs)
                     .isEmpty());

    // 3. The offered file is deleted before bob accepts: his fetch gets "not found",
    //    and both sides end the transfer as cancelled.
    const QString vanishedFile = folder + QStringLiteral("/vanished.bin");
    const QString vanishedTarget = folder + QStringLiteral("/vanished copy.bin");
    writeRandomFile(vanishedFile, kSmallFile, 6);
    const std::shared_ptr<IMFileTransfer> vanished = toBob->SendFile(vanishedFile);
    ASSERT_NE(vanished, nullptr);
    alice.events->watch(vanished);
    const QString vanishedId = vanished->ID();
    ASSERT_FALSE(bob.waitForLine(QStringLiteral("FileTransferRequestReceived alice ") + vanishedId, kWaitMs).isEmpty());
    ASSERT_TRUE(QFile::remove(vanishedFile));
    EXPECT_FALSE(bob.ask(QStringLiteral("accept ") + vanishedId + QLatin1Char(' ') + vanishedTarget,
                         QStringLiteral("Accepted ") + vanishedId, kWaitMs)
                     .isEmpty());
    ASSERT_FALSE(alice.waitForLine(QStringLiteral("FileTransferRequestAccepted bob ") + vanishedId).isEmpty());
    ASSERT_FALSE(bob.waitForLine(QStringLiteral("FileTransferCanceled alice ") + vanishedId, kWaitMs).isEmpty())
        << bob.dump().toStdString();
    ASSERT_FALSE(alice.waitForLine(QStringLiteral("FileTransferCanceled bob ") + vanishedId).isEmpty()) << alice.dump();
    EXPECT_FALSE(QFile::exists(vanishedTarget));
    EXPECT_EQ(bobStatus(vanishedId), QStringLiteral("4"));
    EXPECT_EQ(vanished->Status(), FileTransferStatusCanceled);

    // 4. Bob sends a large file; alice accepts and cancels once some of it arrived.
    const QString largeFile = folder + QStringLiteral("/large.bin");
    const QString largeTarget = folder + QStringLiteral("/large part.bin");
    writeRandomFile(largeFile, kLargeFile, 7);
    const QString largeId = bob.ask(QStringLiteral("sendfile alice ") + largeFile, QStringLiteral("Offered "), kWaitMs)
                                .section(QLatin1Char(' '), 1, 1);
    ASSERT_FALSE(largeId.isEmpty()) << bob.dump().toStdString();
    ASSERT_FALSE(alice.waitForLine(QStringLiteral("FileTransferRequestReceived bob ") + largeId).isEmpty())
        << alice.dump();
    const std::shared_ptr<IMFileTransfer> large = alice.app->AllFileTransfers(largeId);
    ASSERT_NE(large, nullptr);
    large->Accept(largeTarget);
    ASSERT_TRUE(testing_support::waitUntil([&] { return large->Progress() >= kCancelAfterBytes; }, kWaitMs));
    large->Cancel();
    const qint64 cancelledAt = large->Progress();
    EXPECT_LT(cancelledAt, kLargeFile);
    // Bob's side of the tunnel goes too: its clean-up closes it.
    ASSERT_TRUE(testing_support::waitUntil([&] { return bobTunnel(largeId) == QLatin1String("-1"); }, kWaitMs))
        << bob.dump().toStdString();

    // Past every ending timer, nothing more happened to any of them.
    testing_support::runFor(kQuietMs);
    for (const QString& id : {refusedId, withdrawnId, vanishedId, largeId}) {
        SCOPED_TRACE(id.toStdString());
        const int cancelled = id == vanishedId ? 1 : 0;
        EXPECT_TRUE(linesOf(alice.lines, QStringLiteral("FileTransferCompleted "), id).isEmpty()) << alice.dump();
        EXPECT_TRUE(linesOf(bob.lines(), QStringLiteral("FileTransferCompleted "), id).isEmpty())
            << bob.dump().toStdString();
        EXPECT_EQ(linesOf(alice.lines, QStringLiteral("FileTransferCanceled "), id).size(), cancelled) << alice.dump();
        EXPECT_EQ(linesOf(bob.lines(), QStringLiteral("FileTransferCanceled "), id).size(), cancelled)
            << bob.dump().toStdString();
    }
    // The late acceptance of the withdrawn offer started nothing on alice's side.
    EXPECT_TRUE(linesOf(alice.lines, QStringLiteral("FileTransferRequestAccepted "), withdrawnId).isEmpty());
    EXPECT_EQ(withdrawn->Status(), FileTransferStatusDenied);
    EXPECT_THROW(withdrawn->Progress(), platform::Error);
    EXPECT_FALSE(QFile::exists(withdrawnTarget));
    // The cancelled file stays short, and neither side counts it as ended.
    EXPECT_EQ(large->Status(), FileTransferStatusAccepted);
    EXPECT_EQ(large->Progress(), cancelledAt);
    EXPECT_LT(QFileInfo(largeTarget).size(), kLargeFile);
    EXPECT_EQ(bobStatus(largeId), QStringLiteral("1"));
    EXPECT_FALSE(LocalSession::tunnelOpen(largeId));
}

TEST_F(FileTransferEndToEnd, AServerWithoutWebRelayRefusesARelayedTransferOnce) {
    startRig(QStringLiteral("127.0.0.249"), false);
    LocalSession alice(rig->server, QStringLiteral("127.0.0.250"));
    ASSERT_TRUE(alice.logOn(QStringLiteral("alice"))) << alice.dump();
    const QString source = folder + QStringLiteral("/a.txt");
    writeRandomFile(source, 10, 8);
    const std::shared_ptr<IMFileTransfer> t = alice.app->StartFT(source, alice.contact(QStringLiteral("bob")));
    ASSERT_NE(t, nullptr);
    const QString id = t->ID();
    EXPECT_EQ(t->FileName(), QStringLiteral("a.txt"));
    EXPECT_EQ(t->FileSize(), 10);
    EXPECT_FALSE(t->Incoming());
    ASSERT_FALSE(alice.waitForLine(QStringLiteral("FileTransferFailed bob ") + id).isEmpty()) << alice.dump();
    testing_support::runFor(kQuietMs);
    EXPECT_EQ(alice.linesStartingWith(QStringLiteral("FileTransferFailed ")).size(), 1) << alice.dump();
    EXPECT_EQ(alice.app->AllFileTransfers(id), nullptr);
    EXPECT_TRUE(alice.linesStartingWith(QStringLiteral("FileTransferCompleted ")).isEmpty());
    EXPECT_TRUE(alice.linesStartingWith(QStringLiteral("FileTransferCanceled ")).isEmpty());
}

TEST_F(FileTransferEndToEnd, AFileRelayedThroughTheWebRelayIsFetchedByTheLinkTheContactGets) {
    startRig(QStringLiteral("127.0.0.251"), true);
    ASSERT_TRUE(rig->server.countOutput(QStringLiteral(" webrelay=127.0.0.251:") + QString::number(kWebRelayPort)) == 1)
        << rig->server.diagnostics().toStdString();
    LocalSession alice(rig->server, QStringLiteral("127.0.0.252"));
    ASSERT_TRUE(alice.logOn(QStringLiteral("alice"))) << alice.dump();
    ASSERT_NO_FATAL_FAILURE(startBob(QStringLiteral("127.0.0.253")));

    const QString source = folder + QStringLiteral("/for the web.bin");
    const QString target = folder + QStringLiteral("/from the web.bin");
    const QByteArray data = writeRandomFile(source, kBigFile, 9);
    const std::shared_ptr<IMFileTransfer> t = alice.app->StartFT(source, alice.contact(QStringLiteral("bob")));
    ASSERT_NE(t, nullptr);
    alice.events->watch(t);
    const QString id = t->ID();
    const QString link = QStringLiteral("http://127.0.0.251:") + QString::number(kWebRelayPort) + QLatin1Char('/') + id;
    const QString message = bob.waitForLine(QStringLiteral("MessageReceived alice "), kWaitMs);
    EXPECT_EQ(SessionEventLines::textOf(message), QStringLiteral("MessageReceived alice ") + link)
        << bob.dump().toStdString();
    EXPECT_EQ(t->Status(), FileTransferStatusAccepted);

    // Whoever holds the link fetches the file from the relay.
    int code = -1;
    platform::HttpDownload download;
    download.setResponseFile(target);
    QObject::connect(&download, &platform::HttpDownload::Done,
                     [&](int, QString, QString, int error, QString) { code = error; });
    download.Get(link);
    ASSERT_TRUE(testing_support::waitUntil([&] { return code >= 0; }, kWaitMs));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(readWholeFile(target) == data);

    ASSERT_FALSE(alice.waitForLine(QStringLiteral("FileTransferCompleted bob ") + id).isEmpty()) << alice.dump();
    EXPECT_EQ(t->Status(), FileTransferStatusCompleted);
    EXPECT_EQ(alice.app->AllFileTransfers(id), t);
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return !alice.linesStartingWith(QStringLiteral("TransferLog End File Transfer")).isEmpty() &&
                     !LocalSession::tunnelOpen(id); },
        kWaitMs))
        << alice.dump();
    testing_support::runFor(kQuietMs);
    expectCleanEnding(alice.lines, id, kBigFile, kServedToDoneMs, "sending side");
}

}  // namespace
