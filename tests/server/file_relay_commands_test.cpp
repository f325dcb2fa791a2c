// Command 1401 through the session command handler with fake sessions and a web
// relay whose fetches the test stands in for (no sockets), and the test switch
// that echoes commands the protocol does not handle.
#include "filetransfer/CFileTransfer.h"
#include "platform/Util.h"
#include "sdk/codec/CommandNumbers.h"
#include "sdk/codec/CommandPacket.h"
#include "sdk/codec/FileRelayParams.h"
#include "sdk/codec/StatusParams.h"
#include "server/accounts/Accounts.h"
#include "server/commands/SessionCommandHandler.h"
#include "server/core/ServerOptions.h"
#include "server/store/ConversationLog.h"
#include "server/store/ServerOwnedSettings.h"
#include "server/store/UserStore.h"
#include "server/webrelay/WebRelay.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <optional>
#include <utility>

using namespace netserver;
namespace Cmd = SessionCommands;

namespace {

// The address WebRelay is set up with; a request from a peer address of 0 names it as the sender.
const QString kServerAddress = QStringLiteral("127.0.3.229");
// Granted replies carry this port; refused ones carry 0.
constexpr quint16 kLinkPort = 8329;

// A fake session link that keeps every packet the handler sends, parsed again, and ignores a
// request to end the session. Its user name is derived from the id.
struct Link : SessionLink {
    Link(qint32 id, quint32 ip) : id(id), ip(ip) {}
    qint32 userId() const override { return id; }
    QString userName() const override { return QStringLiteral("user") + QString::number(id); }
    void sendPacket(const QByteArray& packet) override { sent.append(CommandPacket::parse(packet)); }
    void endSession() override {}
    quint32 peerIP() const override { return ip; }

    // Hands over the collected packets and empties the list, so each request sees only its own
    // answers.
    QList<CommandPacket> take() { return std::exchange(sent, {}); }

    qint32 id;
    quint32 ip;
    QList<CommandPacket> sent;
};

// What the relay asked its receiver for.
struct Fetch {
    // The arguments WebRelay passed to the fetch starter for one granted request.
    QString file;
    QString sender;
    QString id;
    QByteArray key;
};

// A key of exactly kKeyLength bytes, all equal to fill. Different fills let a test see which
// request's key reached the fetch.
QByteArray keyOf(char fill) { return QByteArray(FileRelayRequest::kKeyLength, fill); }

// Builds a fresh data folder with accounts alice and bob, a user store, a conversation log and the
// command handler, plus a WebRelay whose fetch starter records its arguments and returns either a
// new transfer or null.
class FileRelayCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = testing_support::freshFolder(QStringLiteral("file-relay-commands"));
        accounts = std::make_unique<Accounts>(Accounts::defaultPath(data));
        ASSERT_TRUE(accounts->load(nullptr));
        aliceId = *accounts->setUser(QStringLiteral("alice"), QStringLiteral("pw"), nullptr);
        bobId = *accounts->setUser(QStringLiteral("bob"), QStringLiteral("pw"), nullptr);
        store = std::make_unique<UserStore>(data);
        ASSERT_TRUE(store->load(nullptr));
        log = std::make_unique<ConversationLog>(data);
        // The handler gets the accounts, store, settings and log it works on; they are fixture
        // members, so they live as long as it does.
        handler = std::make_unique<SessionCommandHandler>(*accounts, *store, serverSettings, *log);
        WebRelay::Settings settings;
        settings.address = QHostAddress(kServerAddress);
        settings.port = kLinkPort;
        // Relay files go under this folder; a refused request must leave it empty.
        settings.folder = data + QStringLiteral("/webrelay");
        relay = std::make_unique<WebRelay>(settings, [this](const QString& file, const QString& sender,
                                                            const QString& id, const QByteArray& key) {
            fetches.append({file, sender, id, key});
            // The call is recorded before the result is chosen, so a fetch that fails to start
            // still counts in fetches. Null stands for a start that failed.
            return startsFail ? nullptr : xferhub::CFileTransfer::Create();
        });
    }

    // Sends 1401 and gives the one 2401 that answered it.
    std::optional<FileRelayReply> request(Link& link, const QString& id, const QByteArray& key = keyOf('k')) {
        handler->packetReceived(link, CommandPacket::build(link.id, Cmd::CmdRequestFileRelay,
                                                           FileRelayRequest{id, key}.build()));
        const QList<CommandPacket> sent = link.take();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns
        // void. A wrong count, command or user id gives an empty result, which the caller's
        // ASSERT_TRUE then reports.
        EXPECT_EQ(sent.size(), 1);
        if (sent.size() != 1 || sent[0].command != Cmd::CmdFileRelayReply || sent[0].userId != link.id) return {};
        return FileRelayReply::parse(sent[0].params);
    }

    QString data;
    std::unique_ptr<Accounts> accounts;
    std::unique_ptr<UserStore> store;
    ServerOwnedSettings serverSettings;
    std::unique_ptr<ConversationLog> log;
    std::unique_ptr<SessionCommandHandler> handler;
    std::unique_ptr<WebRelay> relay;
    QList<Fetch> fetches;
    bool startsFail = false;
    qint32 aliceId = 0, bobId = 0;
};

// A request is refused with port 0 and its own id echoed when no relay is set, or when the id is
// not 1 to 20 ASCII decimal digits. Arabic-Indic digits count as refused. A refusal starts no
// fetch and writes no file.
TEST_F(FileRelayCommandsTest, RequestsThatCannotBeRelayedGetPortZeroAndTheirOwnId) {
    struct Case {
        const char* what;
        bool relayOn;
        QString id;
    };
    const Case cases[] = {
        {"web relay off", false, QStringLiteral("123")},
        {"empty id", true, QString()},
        {"letter in the id", true, QStringLiteral("12a")},
        {"a path", true, QStringLiteral("../1")},
        {"a separator", true, QStringLiteral("1/2")},
        {"21 digits", true, QStringLiteral("123456789012345678901")},
        {"digits of another script", true, QStringLiteral("\u0661\u0662")},
        {"a blank", true, QStringLiteral("12 3")},
    };
    Link alice(aliceId, Nodrix::Util::TextToIP(QStringLiteral("127.0.0.5")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null relay turns relaying off for that case only.
        handler->setFileRelay(c.relayOn ? relay.get() : nullptr);
        const std::optional<FileRelayReply> reply = request(alice, c.id);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->port, 0);
        EXPECT_EQ(reply->transferId, c.id);
    }
    EXPECT_TRUE(fetches.isEmpty());
    EXPECT_TRUE(QDir(data + QStringLiteral("/webrelay")).isEmpty());

    // Twenty digits are the longest id that passes.
    handler->setFileRelay(relay.get());
    // Twenty digits pass, where the 21-digit case above was refused.
    const std::optional<FileRelayReply> granted = request(alice, QStringLiteral("12345678901234567890"));
    ASSERT_TRUE(granted);
    EXPECT_EQ(granted->port, kLinkPort);
    EXPECT_EQ(granted->transferId, QStringLiteral("12345678901234567890"));
}

// A granted request fetches into data/webrelay/<user id>-<transfer id>, the same path filePath
// gives. The sender is the client's peer address as text, or the server's own address when the
// peer address is 0.
TEST_F(FileRelayCommandsTest, AGrantedRequestFetchesFromTheSenderIntoTheRelayFolder) {
    handler->setFileRelay(relay.get());
    struct Case {
        const char* what;
        quint32 peerIP;
        QString expectedSender;
    };
    const Case cases[] = {
        {"the address the client connects from", Nodrix::Util::TextToIP(QStringLiteral("10.1.2.3")),
         QStringLiteral("10.1.2.3")},
        {"an unknown address stands for the server's own", 0, kServerAddress},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Link alice(aliceId, c.peerIP);
        // Distinct ids, 47111 and 47112, so the second request is not refused as already taken.
        const QString id = QStringLiteral("4711") + QString::number(++n);
        // Fills 'b' and then 'c', so each fetch must carry its own request's key unchanged.
        const std::optional<FileRelayReply> reply = request(alice, id, keyOf(char('a' + n)));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->port, kLinkPort);
        EXPECT_EQ(reply->transferId, id);
        ASSERT_EQ(fetches.size(), n);
        const Fetch& f = fetches.last();
        EXPECT_EQ(f.file, data + QStringLiteral("/webrelay/") + QString::number(aliceId) + QLatin1Char('-') + id);
        EXPECT_EQ(f.file, relay->filePath(aliceId, id));
        EXPECT_EQ(f.sender, c.expectedSender);
        EXPECT_EQ(f.id, id);
        EXPECT_EQ(f.key, keyOf(char('a' + n)));
    }
}

// An id is reserved only once its fetch has started. After that, a request for it from anyone, the
// first requester included, gets port 0.
TEST_F(FileRelayCommandsTest, AnIdIsGrantedOnceAndOnlyWhenItsFetchStarts) {
    handler->setFileRelay(relay.get());
    Link alice(aliceId, 0), bob(bobId, 0);
    const QString id = QStringLiteral("1000");

    // A fetch that cannot start is refused and leaves the id free.
    startsFail = true;
    std::optional<FileRelayReply> reply = request(alice, id);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->port, 0);
    startsFail = false;
    reply = request(alice, id);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->port, kLinkPort);

    // Taken now, by whoever asks: two transfers under one id would cross.
    for (Link* link : {&alice, &bob}) {
        reply = request(*link, id);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->port, 0);
        EXPECT_EQ(reply->transferId, id);
    }
    // Two fetches: the failed start and the successful one. The refusals that followed reached no
    // fetch at all.
    EXPECT_EQ(fetches.size(), 2);
}

// Params too short to parse get no reply, start no fetch and reserve no id.
TEST_F(FileRelayCommandsTest, AnUnreadableRequestIsDroppedUnanswered) {
    handler->setFileRelay(relay.get());
    Link alice(aliceId, 0);
    QByteArray params = FileRelayRequest{QStringLiteral("55"), keyOf('k')}.build();
    // Cutting 10 bytes leaves the key shorter than kKeyLength.
    params.truncate(params.size() - 10);  // the key cut short
    handler->packetReceived(alice, CommandPacket::build(alice.id, Cmd::CmdRequestFileRelay, params));
    EXPECT_TRUE(alice.take().isEmpty());
    EXPECT_TRUE(fetches.isEmpty());
    // The id was not taken by it.
    const std::optional<FileRelayReply> reply = request(alice, QStringLiteral("55"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->port, kLinkPort);
}

// When the switch is on, an unhandled command is answered with command + 1000, the same user id
// and the same params, but only when the result lies in 1..32767. For example, 31768 would give
// 32768, which does not fit, and -1000 would give 0; both get no answer.
TEST_F(FileRelayCommandsTest, TheEchoSwitchAnswersOnlyCommandsNothingHandles) {
    struct Case {
        const char* what;
        bool echo;
        qint16 command;
        std::optional<qint16> answer;
    };
    const Case cases[] = {
        {"unknown command", true, 1500, 2500},
        {"highest echo", true, 31767, 32767},
        {"echo past 16 bits", true, 31768, std::nullopt},
        {"negative command, positive echo", true, -999, 1},
        {"echo of zero", true, -1000, std::nullopt},
        {"switch off", false, 1500, std::nullopt},
    };
    Link alice(aliceId, 0);
    // The params hold a zero byte, so the length of 8 is given explicitly.
    const QByteArray params("\x01\x00params", 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        handler->setEchoUnknown(c.echo);
        handler->packetReceived(alice, CommandPacket::build(alice.id, c.command, params));
        const QList<CommandPacket> sent = alice.take();
        if (!c.answer) {
            EXPECT_TRUE(sent.isEmpty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].userId, alice.id);
        EXPECT_EQ(sent[0].command, *c.answer);
        EXPECT_EQ(sent[0].params, params);
    }

    // A command the protocol handles is not echoed: the status change answers nothing here.
    handler->setEchoUnknown(true);
    // Status changes are handled, so they are not echoed, even though alice gets nothing back
    // here.
    handler->packetReceived(alice, CommandPacket::build(alice.id, Cmd::CmdSetStatus, StatusParams::build(1, 0)));
    EXPECT_TRUE(alice.take().isEmpty());
    // Nor is 1401: it has its own answer.
    const std::optional<FileRelayReply> reply = request(alice, QStringLiteral("9"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->port, 0);
}

}  // namespace

// Without the options, the link port is 0 and echo is off. When --web-relay-port is given, it must
// be a number from 1 to 32767.
TEST(WebRelayOptions, TheLinkPortFitsItsSigned16BitFieldAndTheEchoIsASwitch) {
    const auto parse = [](const QStringList& extra) {
        QString error;
        // Every parse gets the same --data argument, so only the extra options differ between
        // cases.
        return parseServerOptions(QStringList{QStringLiteral("--data"), QStringLiteral("d")} + extra, &error);
    };
    const std::optional<ServerOptions> plain = parse({});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->webRelayPort, 0);
    EXPECT_FALSE(plain->echoUnknown);

    const std::optional<ServerOptions> on =
        parse({QStringLiteral("--web-relay-port"), QStringLiteral("32767"), QStringLiteral("--echo-unknown")});
    ASSERT_TRUE(on);
    EXPECT_EQ(on->webRelayPort, 32767);
    EXPECT_TRUE(on->echoUnknown);

    // A link port above 32767 would reach the client as a negative number.
    for (const char* bad : {"32768", "0", "-1", "eighty"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse({QStringLiteral("--web-relay-port"), QLatin1String(bad)}));
    }
}
