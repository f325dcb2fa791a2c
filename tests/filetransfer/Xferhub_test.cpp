// The library's manager class and its small companions: the tunnel manager's
// lifetime, failures shown in message boxes, the shared sender, the notifier and
// the bare names of offered files.
#include "HttpTestKit.h"

#include "filetransfer/CFileTransfer.h"
#include "filetransfer/CSharedFT.h"
#include "filetransfer/FileNames.h"
#include "filetransfer/Notifier.h"
#include "filetransfer/XferGlobals.h"
#include "filetransfer/Xferhub.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Util.h"
#include "support/TestSupport.h"
#include "tunnels/CTMngr2.h"
#include "tunnels/TunnelGlobals.h"

#include <QHostAddress>
#include <QPointer>

#include <gtest/gtest.h>

#include <optional>

using xferhub::CFileTransfer;
using xferhub::Xferhub;

namespace {

// Both addresses are on the loopback network, so the tests need no real interface; kSelf is set as
// the local IP in SetUp.
const QString kSelf = QStringLiteral("127.0.0.90");
const QString kNobody = QStringLiteral("127.0.0.99");  // nothing listens there
constexpr int kPeerPort = 9213;
constexpr double kSpeed = 20;
constexpr int kWaitMs = 600000;  // a limit for failures only
constexpr int kRefusedWaitMs = 2000;  // a connection attempt that must fail
// Every dialog shown by a member called before Init ends with "):" followed by this text.
const QString kNotSet = QStringLiteral("Object variable or With block variable not set");

class XferhubTest : public ::testing::Test {
protected:
    // The clock runs at kSpeed for the whole test, so nominal waits pass faster, and the library
    // sees kSelf as this machine's address.
    void SetUp() override {
        m_speed.emplace(kSpeed);
        Nodrix::Util::SetLocalIPOverride(Nodrix::Util::TextToIP(kSelf));
        xferhub::ReleaseTunnelManager();  // as in a process that has not used the library yet
        folder = testing_support::freshFolder(QStringLiteral("xferhub"));
        // 128 bytes, the same size GetRandomKey gives.
        key = QByteArray(128, 'k');
    }
    // Undoes SetUp, so the next test starts with no tunnel manager, no address override and the
    // normal clock speed.
    void TearDown() override {
        xferhub::ReleaseTunnelManager();
        Nodrix::Util::SetLocalIPOverride(std::nullopt);
        m_speed.reset();
    }

    // The peer server is kNobody, where nothing listens. The mode is passed only when set, so the
    // same helper also covers Init's default mode.
    void init(Xferhub& hub, std::optional<int> mode) {
        if (mode)
            hub.Init(kSelf, kPeerPort, kNobody, Brumel::CTMngr2::kRelayPort, *mode);
        else
            hub.Init(kSelf, kPeerPort, kNobody, Brumel::CTMngr2::kRelayPort);
    }

    // Optional so that SetUp can start the speed scope and TearDown can end it before the fixture
    // itself goes.
    std::optional<platform::ClockSpeedScope> m_speed;
    // Collects the dialogs shown during the test, in order; the tests count and read their texts.
    testing_support::DialogRecorder dialogs;
    QString folder;
    QByteArray key;
};

// Each of the three calls shows exactly one dialog, in call order, shaped "Xferhub.Member(...):"
// followed by kNotSet. Each call also gives nothing: a null transfer or an empty key.
TEST_F(XferhubTest, BeforeInitEveryMemberShowsItsFailureAndGivesNothing) {
    Xferhub hub;
    EXPECT_EQ(hub.SendFile(folder + QStringLiteral("/a.txt"), kNobody, kPeerPort, QStringLiteral("t1"), key),
              nullptr);
    EXPECT_EQ(hub.RcvFile(folder + QStringLiteral("/b.txt"), 10, kNobody, kPeerPort, QStringLiteral("t2"), key),
              nullptr);
    EXPECT_TRUE(hub.GetRandomKey().isEmpty());
    const QStringList texts = dialogs.texts();
    ASSERT_EQ(texts.size(), 3);
    const QString members[] = {QStringLiteral("Xferhub.SendFile("), QStringLiteral("Xferhub.RcvFile("),
                               QStringLiteral("Xferhub.GetRandomKey(")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(texts[i].startsWith(members[i])) << texts[i].toStdString();
        EXPECT_TRUE(texts[i].endsWith(QStringLiteral("):") + kNotSet)) << texts[i].toStdString();
    }
}

// Init gives false even when it works. A second Init destroys the first tunnel manager, which the
// QPointer shows by turning null, and puts a new one in its place.
TEST_F(XferhubTest, InitAlwaysGivesFalseAndASecondInitReplacesTheManager) {
    Xferhub hub;
    EXPECT_FALSE(hub.Init(kSelf, kPeerPort, kNobody, Brumel::CTMngr2::kRelayPort, 255));
    QPointer<Brumel::CTMngr2> first = xferhub::TunnelManager();
    ASSERT_FALSE(first.isNull());
    EXPECT_FALSE(hub.Init(kSelf, kPeerPort, kNobody, Brumel::CTMngr2::kRelayPort, 255));
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(xferhub::TunnelManager(), nullptr);
    // The new manager listens for peers on the same port the first one had.
    transfer_test::RawHttpClient peer(kNobody);
    EXPECT_TRUE(peer.connectTo(QHostAddress(kSelf), kPeerPort, kWaitMs));
    EXPECT_TRUE(dialogs.texts().isEmpty());
}

// With no mode or mode 0, nothing listens on the peer port and the tunnel manager reports -1 for
// the id. With mode 255 the port accepts and the id has a tunnel with 0 connections. Every mode
// gives the transfer a port.
TEST_F(XferhubTest, TheModeDecidesWhichPathsAreTried) {
    struct Case {
        std::optional<int> mode;
        bool listens;
        int tunnelConnections;  // of the receiving transfer's id right after the open
    } cases[] = {{std::nullopt, false, -1}, {0, false, -1}, {255, true, 0}};
    // Counting the cases gives each a distinct transfer id and names the failing case in the
    // messages.
    int n = 0;
    for (const Case& c : cases) {
        Xferhub hub;
        init(hub, c.mode);
        const QString id = QStringLiteral("mode-") + QString::number(++n);
        auto transfer = hub.RcvFile(folder + QStringLiteral("/in-") + id, 10, kNobody, kPeerPort, id, key);
        ASSERT_NE(transfer, nullptr);
        EXPECT_GT(transfer->iPort(), 0);
        EXPECT_EQ(xferhub::TunnelManager()->GetTunnelNCnxs(id), c.tunnelConnections) << n;
        transfer_test::RawHttpClient peer(kNobody);
        // The short bound keeps the modes that must be refused from waiting long.
        EXPECT_EQ(peer.connectTo(QHostAddress(kSelf), kPeerPort, kRefusedWaitMs), c.listens) << n;
        // Cancelled before the next case so that its hub starts without this transfer.
        transfer->Cancel();
    }
}

// After Terminate, SharedFT is null and SendFile fails with one dialog. GetRandomKey and RcvFile
// still work without a new Init.
TEST_F(XferhubTest, AfterTerminateOnlySendingNeedsInitAgain) {
    const QString path = folder + QStringLiteral("/served.bin");
    // The bytes written are kept to compare with the body the running transfer serves.
    const QByteArray data = transfer_test::WritePatternFile(path, 4, 4096);
    Xferhub hub;
    init(hub, 0);
    auto running = hub.SendFile(path, kNobody, kPeerPort, QStringLiteral("before-terminate"), key);
    ASSERT_NE(running, nullptr);
    hub.Terminate();
    EXPECT_EQ(hub.SharedFT(), nullptr);

    EXPECT_EQ(hub.SendFile(path, kNobody, kPeerPort, QStringLiteral("after-terminate"), key), nullptr);
    ASSERT_EQ(dialogs.texts().size(), 1);
    EXPECT_TRUE(dialogs.texts()[0].startsWith(QStringLiteral("Xferhub.SendFile(")));
    EXPECT_EQ(hub.GetRandomKey().size(), 128);
    auto receiving = hub.RcvFile(folder + QStringLiteral("/in.bin"), 10, kNobody, kPeerPort,
                                 QStringLiteral("rcv-after-terminate"), key);
    EXPECT_NE(receiving, nullptr);

    // The transfer made before goes on serving.
    transfer_test::RawHttpClient client(kSelf);
    ASSERT_TRUE(client.connectTo(QHostAddress(kSelf), quint16(running->Port()), kWaitMs));
    // An HTTP/1.0 request without keep-alive, so the server closes after the body and waitClosed
    // marks the end of the whole response.
    client.send("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(client.waitClosed(kWaitMs));
    EXPECT_TRUE(transfer_test::RawHttpClient::BodyOf(client.received()) == data);
    running->Cancel();
    receiving->Cancel();
    // Cancelling both transfers adds no dialog to the one from the refused SendFile.
    EXPECT_EQ(dialogs.texts().size(), 1);
}

// Two keys in a row are each 128 bytes long and differ.
TEST_F(XferhubTest, RandomKeysAreFreshEachTime) {
    Xferhub hub;
    init(hub, 0);
    const QByteArray a = hub.GetRandomKey();
    const QByteArray b = hub.GetRandomKey();
    EXPECT_EQ(a.size(), 128);
    EXPECT_EQ(b.size(), 128);
    EXPECT_NE(a, b);
}

// SendMsg needs no Init; it shows its text alone in a message box.
TEST_F(XferhubTest, SendMsgShowsTheTextAndTheSharedSenderHasItsTitle) {
    Xferhub hub;
    hub.SendMsg(7, QStringLiteral("hello there"), key);
    ASSERT_EQ(dialogs.requests().size(), 1);
    EXPECT_EQ(dialogs.requests()[0].kind, platform::DialogKind::MessageBox);
    EXPECT_EQ(dialogs.requests()[0].text, QStringLiteral("hello there"));
    EXPECT_EQ(xferhub::CSharedFT().GetTitle(), QStringLiteral("TITULO"));
}

// RaiseTerminate calls every connected listener once. A listener that throws platform::Error does
// not escape RaiseTerminate: it becomes one dialog "Notifier.RaiseTerminate(...):" followed by the
// error's description.
TEST_F(XferhubTest, NotifierReachesEveryListenerAndShowsAFailingOne) {
    xferhub::Notifier notifier;
    int heard = 0;
    QObject::connect(&notifier, &xferhub::Notifier::Terminate, [&] { ++heard; });
    QObject::connect(&notifier, &xferhub::Notifier::Terminate, [&] { ++heard; });
    notifier.RaiseTerminate();
    EXPECT_EQ(heard, 2);
    EXPECT_TRUE(dialogs.texts().isEmpty());

    QObject::connect(&notifier, &xferhub::Notifier::Terminate,
                     [] { throw platform::Error(5, QStringLiteral("listener failed")); });
    notifier.RaiseTerminate();
    ASSERT_EQ(dialogs.texts().size(), 1);
    EXPECT_TRUE(dialogs.texts()[0].startsWith(QStringLiteral("Notifier.RaiseTerminate(")));
    EXPECT_TRUE(dialogs.texts()[0].endsWith(QStringLiteral("):listener failed")));
}

// Both slash kinds separate folders, and a leading drive such as "C:" is dropped, while a colon
// further in is kept. Control characters are removed. ".", ".." and names ending in a separator
// give an empty name.
TEST(BareFileName, KeepsOnlyTheNameOfAnOfferedFile) {
    const struct {
        const char* offered;
        const char* bare;
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"my holiday photo.jpg", "my holiday photo.jpg"},
        {"../../.bashrc", ".bashrc"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\Windows\\win.ini", "win.ini"},
        {"C:\\Users\\x\\Desktop\\a.txt", "a.txt"},
        {"C:autoexec.bat", "autoexec.bat"},
        {"a/b\\c", "c"},
        {"name\r\nwith\tcontrols\x01.txt", "namewithcontrols.txt"},
        {"..", ""},
        {".", ""},
        {"dir/", ""},
        {"", ""},
        {"notes.v2:final.txt", "notes.v2:final.txt"},
    };
    // Streaming the offered text makes a failing case name itself.
    for (const auto& c : cases)
        EXPECT_EQ(xferhub::BareFileName(QString::fromUtf8(c.offered)), QString::fromUtf8(c.bare)) << c.offered;
}

}  // namespace

// A host with several addresses names the one its tunnels' local ends and fetches use;
// unset, the machine's first address serves.
TEST_F(XferhubTest, LocalAddressSettingReachesTheTunnelManager) {
    const QString other = QStringLiteral("127.0.0.91");
    // With nothing set, the local address is the machine's, here kSelf from the override in SetUp.
    EXPECT_EQ(xferhub::LocalAddress(), kSelf);
    Xferhub hub;
    hub.SetLocalAddress(other);
    EXPECT_EQ(xferhub::LocalAddress(), other);
    init(hub, std::nullopt);
    // Init hands the set address to the tunnel library as its listening address.
    EXPECT_EQ(Brumel::TunnelGlobals::instance().ListenIp, other);
    hub.SetLocalAddress(QString());
    EXPECT_EQ(xferhub::LocalAddress(), kSelf);
    // Clearing the setting updates the tunnel library's listening address at once, before any new
    // Init.
    EXPECT_EQ(Brumel::TunnelGlobals::instance().ListenIp, kSelf);
    init(hub, std::nullopt);
    EXPECT_EQ(Brumel::TunnelGlobals::instance().ListenIp, kSelf);
}
