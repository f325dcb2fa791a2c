// The server program's web relay end to end, on loopback with the fast clock in
// both processes: a client below the session asks for a relay (1401) and gets the
// port of the link (2401); this process then acts as the sender, serving the file
// through the transfer library to the relay, and a download of the link gives the
// file.
#include "HttpFetch.h"
#include "ServerProcess.h"

#include "filetransfer/CFileTransfer.h"
#include "filetransfer/XferGlobals.h"
#include "filetransfer/Xferhub.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/Util.h"
#include "sdk/codec/CommandNumbers.h"
#include "sdk/codec/CommandPacket.h"
#include "sdk/codec/FileRelayParams.h"
#include "support/TestSupport.h"
#include "transport/TCPPacketMan.h"
#include "transport/VoSecurity.h"
#include "tunnels/CTMngr2.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpServer>

#include <memory>
#include <optional>

using Pelorin::VoSecurity;
using testing_support::HttpFetch;
using testing_support::ServerProcess;
using testing_support::waitUntil;

namespace {

// Nominal milliseconds per real millisecond: the keep-alive's answer outlasts a 5 s stall
// while the client is logged on. The handshake of the sender's tunnels (CTunnel2::kMaxTimeMs,
// 5 s) survives one of 1.25 s; at speed 1 the relayed transfers take three times as long.
constexpr double kSpeed = testing_support::fastestSpeedFor(Pelorin::TCPPacketMan::kKeepAliveAnswerMs);
// Limits for failures only.
constexpr int kEventWaitMs = testing_support::failureLimitMs(kSpeed);
constexpr int kTransferWaitMs = testing_support::failureLimitMs(kSpeed);
constexpr int kOutputWaitMs = testing_support::kFailureLimitRealMs;  // real; a line of the server's log
constexpr int kConnMode = 2;               // TCP
constexpr qint32 kAppVersion = 7;
constexpr int kSenderPeerPort = 9213;      // the sender's own tunnel listener
constexpr int kRelayTunnelPort = 9219;     // where senders reach the web relay
constexpr int kFileBytes = 300 * 1024 + 11;
constexpr quint16 kLinkPort = 8340;
const QString kUser = QStringLiteral("alice");
const QString kPass = QStringLiteral("pw");

// The server and a logged-on client of it, driven below the session.
struct RelayRig {
    platform::ClockSpeedScope fast{kSpeed};
    testing_support::DialogRecorder dialogs;
    ServerProcess server;
    std::unique_ptr<VoSecurity> client;
    QList<CommandPacket> packets;
    qint32 userId = 0;
    bool started = false;

    RelayRig(const QString& address, const QStringList& extra) : server(address) {
        started = server.start(QStringList{QStringLiteral("--user"), kUser + QLatin1Char(':') + kPass} + extra);
        // The key file is read at construction from the library's folder.
        platform::setLibraryFolder(server.keyFolder());
        client = std::make_unique<VoSecurity>();
        QObject::connect(client.get(), &VoSecurity::LoginOK, client.get(),
                         [this](qint32 id, quint32, const QString&) { userId = id; });
        QObject::connect(client.get(), &VoSecurity::PacketReceived, client.get(), [this](const QByteArray& p) {
            try {
                packets << CommandPacket::parse(p);
            } catch (const platform::Error&) {
            }
        });
        client->SetNetPath(server.keyFolder());
        client->setTCPSERVER(server.address());
        client->setTCPPORT(server.tcpPort());
        client->setTCPBACKUPSERVER(QString());
    }
    ~RelayRig() {
        client.reset();
        platform::setLibraryFolder(QString());
    }
    bool logOn() {
        client->Login5(kUser, kPass, QStringLiteral("localhost"), QString(), kAppVersion, kConnMode);
        return waitUntil([this] { return userId != 0; }, kEventWaitMs);
    }
    // Sends 1401 and gives the server's 2401 for the id.
    std::optional<FileRelayReply> requestRelay(const QString& id, const QByteArray& key) {
        client->SendPacket(CommandPacket::build(userId, SessionCommands::CmdRequestFileRelay,
                                                FileRelayRequest{id, key}.build()));
        std::optional<FileRelayReply> reply;
        waitUntil(
            [&] {
                for (const CommandPacket& p : std::as_const(packets))
                    if (p.command == SessionCommands::CmdFileRelayReply && p.userId == userId)
                        reply = FileRelayReply::parse(p.params);
                return reply && reply->transferId == id;
            },
            kEventWaitMs);
        return reply;
    }
};

// This process as the sender of the file: the transfer library on its own address.
struct Sender {
    xferhub::Xferhub hub;
    QByteArray key;
    std::shared_ptr<xferhub::CFileTransfer> upload;

    Sender(const QString& own, const QString& server, int mode) {
        Nodrix::Util::SetLocalIPOverride(Nodrix::Util::TextToIP(own));
        hub.Init(own, kSenderPeerPort, server, Brumel::CTMngr2::kRelayPort, mode);
        key = hub.GetRandomKey();
    }
    ~Sender() {
        upload.reset();
        xferhub::ReleaseTunnelManager();
        Nodrix::Util::SetLocalIPOverride(std::nullopt);
    }
};

QByteArray writeRandomFile(const QString& path, int size) {
    QByteArray bytes(size, '\0');
    for (char& c : bytes) c = char(QRandomGenerator::global()->bounded(256));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != size) return {};
    return bytes;
}

}  // namespace

TEST(WebRelayEndToEnd, ARelayedFileIsDownloadedWholeFromItsLink) {
    struct Case {
        const char* what;
        QString server;
        QString sender;
        int senderPaths;
    };
    const Case cases[] = {
        {"every path", QStringLiteral("127.0.0.224"), QStringLiteral("127.0.0.225"), 255},
        {"the server's tunnel relay only", QStringLiteral("127.0.0.226"), QStringLiteral("127.0.0.227"),
         Brumel::CTMngr2::kModeRelay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RelayRig rig(c.server, {QStringLiteral("--relay-port"), QString::number(Brumel::CTMngr2::kRelayPort),
                                QStringLiteral("--web-relay-port"), QString::number(kLinkPort)});
        ASSERT_TRUE(rig.started) << rig.server.diagnostics().toStdString();
        EXPECT_EQ(rig.server.countOutput(QStringLiteral(" webrelay=") + c.server + QLatin1Char(':') +
                                         QString::number(kLinkPort)),
                  1);
        ASSERT_TRUE(rig.logOn()) << rig.server.diagnostics().toStdString();

        Sender sender(c.sender, c.server, c.senderPaths);
        ASSERT_EQ(sender.key.size(), FileRelayRequest::kKeyLength);
        const QString file = testing_support::freshFolder(QStringLiteral("webrelay-e2e-") + c.server) +
                             QStringLiteral("/report.bin");
        const QByteArray content = writeRandomFile(file, kFileBytes);
        ASSERT_EQ(content.size(), kFileBytes);
        const QString id = QStringLiteral("1234567");
        const std::optional<FileRelayReply> reply = rig.requestRelay(id, sender.key);
        ASSERT_TRUE(reply) << rig.server.diagnostics().toStdString();
        ASSERT_EQ(reply->port, kLinkPort);

        // A download that comes before the sender has even started waits for the file.
        const QString link = QStringLiteral("http://") + c.server + QLatin1Char(':') + QString::number(reply->port) +
                             QLatin1Char('/') + id;
        HttpFetch early(link);
        ASSERT_TRUE(rig.server.waitForOutput(QStringLiteral("transfer ") + id +
                                                 QStringLiteral(": a download waits for the fetch"),
                                             kOutputWaitMs))
            << rig.server.diagnostics().toStdString();
        EXPECT_FALSE(early.finished());
        sender.upload = sender.hub.SendFile(file, c.server, kRelayTunnelPort, id, sender.key);
        ASSERT_NE(sender.upload, nullptr);
        ASSERT_TRUE(early.wait(kTransferWaitMs)) << rig.server.diagnostics().toStdString();
        EXPECT_EQ(early.status(), 200);
        EXPECT_EQ(early.contentLength(), kFileBytes);
        EXPECT_TRUE(early.body() == content) << early.body().size() << " bytes";
        if (c.senderPaths == Brumel::CTMngr2::kModeRelay) {
            EXPECT_EQ(rig.server.countOutput(QStringLiteral("tunnel relay: paired ") + id), 1);
        }
        // The relay keeps its copy, under the user and the id, while the server runs.
        const QString kept = rig.server.dataFolder() + QStringLiteral("/webrelay/") + QString::number(rig.userId) +
                             QLatin1Char('-') + id;
        EXPECT_EQ(QFileInfo(kept).size(), kFileBytes);

        HttpFetch unknown(link + QLatin1Char('0'));
        ASSERT_TRUE(unknown.wait(kEventWaitMs));
        EXPECT_EQ(unknown.status(), 404);

        rig.server.stop();
        EXPECT_FALSE(QFileInfo::exists(kept));
        EXPECT_TRUE(rig.dialogs.requests().isEmpty()) << rig.dialogs.texts().join(QLatin1Char('\n')).toStdString();
    }
}

TEST(WebRelayEndToEnd, WithoutTheWebRelayEveryRequestIsRefused) {
    RelayRig rig(QStringLiteral("127.0.0.228"), {QStringLiteral("--relay-port"),
                                                 QString::number(Brumel::CTMngr2::kRelayPort)});
    ASSERT_TRUE(rig.started) << rig.server.diagnostics().toStdString();
    ASSERT_TRUE(rig.logOn()) << rig.server.diagnostics().toStdString();
    const std::optional<FileRelayReply> reply =
        rig.requestRelay(QStringLiteral("31"), QByteArray(FileRelayRequest::kKeyLength, 'k'));
    ASSERT_TRUE(reply) << rig.server.diagnostics().toStdString();
    EXPECT_EQ(reply->port, 0);
    EXPECT_EQ(reply->transferId, QStringLiteral("31"));
    EXPECT_TRUE(rig.server.waitForOutput(QStringLiteral("file relay 31 refused: the web relay is off")));
}

TEST(WebRelayEndToEnd, AWebRelayThatCannotListenStopsTheStart) {
    const QString address = QStringLiteral("127.0.0.229");
    const struct {
        const char* what;
        quint16 taken;
        const char* message;
    } cases[] = {
        {"the senders' tunnel port", quint16(kRelayTunnelPort), "Cannot listen for the web relay's tunnels on 127.0.0.229:9219"},
        {"the port of the links", kLinkPort, "Cannot listen for the web relay on 127.0.0.229:8340"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTcpServer blocker;
        ASSERT_TRUE(blocker.listen(QHostAddress(address), c.taken));
        ServerProcess server(address, 0);
        EXPECT_FALSE(server.start({QStringLiteral("--web-relay-port"), QString::number(kLinkPort)}));
        EXPECT_TRUE(server.diagnostics().contains(QLatin1String(c.message))) << server.diagnostics().toStdString();
    }
}
