// The facade's login over TCP against a scripted gateway on loopback.
#include "TransportFixture.h"

#include "platform/Keyforge.h"
#include "transport/ByteLayout.h"
#include "transport/Types2.h"

using namespace testing_support;
using Pelorin::LoginCodec;
using Pelorin::TcpFrame;

namespace {

using TcpLogin = TransportFixture;

}  // namespace

// Login4 with a target IP, a backup domain, an app version and create data; the gateway records
// each frame and the login it decoded, so each field can be checked against these arguments.
TEST_F(TcpLogin, ExchangeBytesAndLoginOK) {
    ScriptedGateway gw(keys, QStringLiteral("127.0.1.121"), kGatewayPort);
    ASSERT_TRUE(gw.listen());
    auto& v = makeFacade(QStringLiteral("127.0.1.121"));
    ASSERT_TRUE(v.Login4(QStringLiteral("alice"), kPassword, 0x0500000A, QStringLiteral("backup.test"), 77, 2,
                         QByteArray("create!!")));
    ASSERT_TRUE(waitLoginOK());

    // The first connection's frames start with the pre-login frame, and the login frame follows
    // it.
    const auto* c = gw.connections.front().get();
    ASSERT_GE(c->frames.size(), 2);
    EXPECT_EQ(c->frames[0].length, 1);  // the pre-login frame is 3 bytes: [1][0]
    EXPECT_EQ(c->frames[0].payload, QByteArray(1, '\0'));
    // gw.login() is the login as the gateway decoded it; the three constants are the ones the
    // frame layout test expects.
    const auto& login = gw.login();
    EXPECT_EQ(login.frame.targetIP, 0x0500000Au);
    EXPECT_EQ(login.frame.backupDomain, QStringLiteral("backup.test"));
    EXPECT_EQ(login.frame.constant1, 5001);
    EXPECT_EQ(login.frame.constant2, 5002);
    EXPECT_EQ(login.frame.constant3, 9210);
    EXPECT_EQ(login.packet.appVersion, 77);
    EXPECT_EQ(login.packet.block.dataPort, 0x1234);  // the port of the pre-login answer
    EXPECT_EQ(login.packet.block.nick, QStringLiteral("alice"));
    EXPECT_EQ(login.packet.block.pass, kPassword);
    EXPECT_EQ(login.packet.constantOne, 1);
    EXPECT_EQ(login.packet.language, 1);  // no "Language" setting
    // The volume serial travels as text, and it must parse as an integer; on failure the message
    // prints it.
    bool numeric = false;
    login.packet.volumeSerial.toInt(&numeric);
    EXPECT_TRUE(numeric) << login.packet.volumeSerial.toStdString();
    ASSERT_TRUE(login.packet.createData.has_value());
    EXPECT_EQ(*login.packet.createData, QByteArray("create!!"));

    // A single login raises exactly one LoginOK.
    ASSERT_EQ(events.loginOK.size(), 1);
    EXPECT_EQ(events.loginOK[0].userId, 4242);
    EXPECT_EQ(events.loginOK[0].localIP, 0x0900A8C0u);
    EXPECT_EQ(events.loginOK[0].webServer, QStringLiteral("web.test"));
    // Both ends agreed the same session key.
    EXPECT_EQ(v.ClaSes4(), QString::fromLatin1(login.sessionKey.left(4).toHex().toUpper()));
    // No dialog may open; if one does, its texts are joined with "|" into the failure message.
    EXPECT_TRUE(dialogs.requests().isEmpty()) << dialogs.texts().join(QStringLiteral("|")).toStdString();
}

// Two logins fail before any connection is made, then a TCP login succeeds and leaves the traces
// listed below.
TEST_F(TcpLogin, TracesOfALogin) {
    ScriptedGateway gw(keys, QStringLiteral("127.0.1.122"), kGatewayPort);
    ASSERT_TRUE(gw.listen());
    makeFacade(QStringLiteral("127.0.1.122"));
    // Login keeps the transport the last login used: UDP on a new object; HTTP with
    // the proxy flag. Neither has managers here, so both fail at once.
    struct Unregistered {
        Unregistered() {
            for (auto kind : {Pelorin::TransportKind::Udp, Pelorin::TransportKind::Http})
                Pelorin::ManagerFactory::setCreators(kind, {}, {});
        }
        ~Unregistered() { Pelorin::ManagerFactory::restoreDefaults(); }
    } unregistered;
    // Each failed attempt raises LoginFailed and leaves its own "not available" trace, so two
    // failures are counted.
    EXPECT_FALSE(facade->Login(QStringLiteral("alice"), kPassword, 1, QString(), 77));
    EXPECT_FALSE(facade->Login(QStringLiteral("alice"), kPassword, 1, QString(), 77, true));
    EXPECT_EQ(events.loginFailed, 2);
    EXPECT_TRUE(events.hasTrace(QStringLiteral("Security: UDP transport not available")));
    EXPECT_TRUE(events.hasTrace(QStringLiteral("Security: HTTP transport not available")));
    // The TCP creators were left alone, so loginTcp still reaches the gateway.
    ASSERT_TRUE(loginTcp());
    ASSERT_TRUE(waitLoginOK());
    // The patterns are regular expressions, hence the escaped dots and \\d+ for the socket number;
    // the WEB line is matched as written, and the others are passed through FacadeEvents::timed.
    const QStringList expected{
        FacadeEvents::timed(QStringLiteral("Init Session")),
        FacadeEvents::timed(QStringLiteral("TLPM: Created socket: \\d+")),
        FacadeEvents::timed(QStringLiteral("TLPM: Sending Login\\.\\.\\.")),
        QStringLiteral("WEB: web\\.test"),
        FacadeEvents::timed(QStringLiteral("Login reply OK - web\\.test")),
        FacadeEvents::timed(QStringLiteral("TPM: Id: 0")),
    };
    // Only that each trace is there is checked, not their order.
    for (const QString& pattern : expected) EXPECT_TRUE(events.hasTraceMatching(pattern)) << pattern.toStdString();
}

TEST_F(TcpLogin, LanguageIsAPlainComputerSetting) {
    ScriptedGateway gw(keys, QStringLiteral("127.0.1.146"), kGatewayPort);
    ASSERT_TRUE(gw.listen());
    auto& registry = platform::Registry::instance();
    // Creates the key under LocalMachine and fails the test unless CreateKey returns 0, then
    // writes one string value and closes the handle.
    const auto put = [&registry](const QString& key, const QString& name, const QString& text) {
        platform::RegHandle handle{};
        ASSERT_EQ(registry.CreateKey(platform::RegRoot::LocalMachine, key, handle), 0);
        registry.SetValue(handle, name, {platform::kRegSz, text});
        registry.CloseKey(handle);
    };
    // The plain value counts; a scrambled one of the same name does not.
    put(QStringLiteral("Software\\Yelmir\\v1"), QStringLiteral("Language"), QStringLiteral("3"));
    // The name and value scrambled with Types2::Enc under the Data subkey would give language 7 if
    // they counted.
    put(QStringLiteral("Software\\Yelmir\\v1\\Data"), Types2::Enc(QStringLiteral("Language")), Types2::Enc(QStringLiteral("7")));
    makeFacade(QStringLiteral("127.0.1.146"));
    // The registry is cleared after the facade is made and before the login, yet the login still
    // sends 3, so the setting has been read by then.
    registry.clear();
    ASSERT_TRUE(loginTcp());
    ASSERT_TRUE(waitLoginOK());
    EXPECT_EQ(gw.login().packet.language, 3);
}

// Each reply is a bare code, some with data after it (text ending in a zero byte, four bytes,
// twenty bytes); none of them may end in LoginOK or LoginFailed.
TEST_F(TcpLogin, RefusalCodesArriveAsLoginCmd) {
    ScriptedGateway gw(keys, QStringLiteral("127.0.1.123"), kGatewayPort);
    ASSERT_TRUE(gw.listen());
    auto& v = makeFacade(QStringLiteral("127.0.1.123"));
    const QList<QByteArray> replies{
        LoginCodec::codeReply(10), LoginCodec::codeReply(20),
        LoginCodec::codeReply(40, QByteArray("no way") + '\0'),
        LoginCodec::codeReply(50, QByteArray::fromHex("07000000")), LoginCodec::codeReply(255),
        LoginCodec::codeReply(12, QByteArray(20, 'x')),
    };
    for (const QByteArray& reply : replies) {
        SCOPED_TRACE(reply.toHex().toStdString());
        // The lambda copies reply, so it stays valid after the loop moves on to the next entry.
        gw.loginReply = [reply](const ScriptedGateway::Login&) { return reply; };
        // Counting from the size before the login lets each pass wait for its own LoginCmd.
        const int before = int(events.loginCmd.size());
        ASSERT_TRUE(loginTcp());
        ASSERT_TRUE(waitUntil([&] { return events.loginCmd.size() > before; }, kWaitMs));
        // The whole decrypted reply, with the zero bytes of its last block.
        EXPECT_EQ(events.loginCmd.back(), Pelorin::ByteLayout::padToEight(reply));
        // Logging out ends this attempt, so the next pass starts a new one.
        v.PostLogout();
    }
    EXPECT_TRUE(events.loginOK.isEmpty());
    EXPECT_EQ(events.loginFailed, 0);
}

// Code 150 raises no event: once the gateway has the login, 3 s pass and the order list stays
// empty.
TEST_F(TcpLogin, CodeOneHundredFiftyDoesNothing) {
    ScriptedGateway gw(keys, QStringLiteral("127.0.1.124"), kGatewayPort);
    ASSERT_TRUE(gw.listen());
    makeFacade(QStringLiteral("127.0.1.124"));
    gw.loginReply = [](const ScriptedGateway::Login&) { return LoginCodec::codeReply(150); };
    ASSERT_TRUE(loginTcp());
    ASSERT_TRUE(waitUntil([&] { return !gw.logins.isEmpty(); }, kWaitMs));
    runFor(3000);
    EXPECT_TRUE(events.order.isEmpty()) << events.order.join(QStringLiteral(",")).toStdString();
}

TEST_F(TcpLogin, RedirectStartsANewAttemptWithANewKey) {
    ScriptedGateway gw(keys, QStringLiteral("127.0.1.125"), kGatewayPort);
    ASSERT_TRUE(gw.listen());
    makeFacade(QStringLiteral("127.0.1.125"));
    // logins.size() already counts the login being answered, so the first login is redirected to
    // 0x0302010A and the second is accepted with user id 7.
    gw.loginReply = [&gw](const ScriptedGateway::Login&) {
        return gw.logins.size() == 1 ? LoginCodec::redirectReply(0x0302010A)
                                     : LoginCodec::acceptReply(7, 1, 2, 3, 4, QStringLiteral("w"));
    };
    ASSERT_TRUE(loginTcp());
    ASSERT_TRUE(waitLoginOK());
    ASSERT_EQ(gw.logins.size(), 2);
    ASSERT_EQ(gw.connections.size(), 2u);
    // The second attempt goes to the redirect address and carries no backup domain.
    EXPECT_EQ(gw.logins[1].frame.targetIP, 0x0302010Au);
    EXPECT_EQ(gw.logins[1].frame.backupDomain, QString());
    // Each attempt makes its own public key and session key.
    EXPECT_NE(gw.logins[0].packet.publicKey, gw.logins[1].packet.publicKey);
    EXPECT_NE(gw.logins[0].sessionKey, gw.logins[1].sessionKey);
    EXPECT_EQ(events.loginOK.size(), 1);
    EXPECT_EQ(events.loginOK[0].userId, 7);
    EXPECT_TRUE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("Login reply Redirect"))));
    // The first connection was closed when its manager was let go.
    EXPECT_TRUE(waitUntil([&] { return gw.connections[0]->closedByPeer; }, kWaitMs));
}

TEST_F(TcpLogin, FurtherReplyIsProcessedFirst) {
    ScriptedGateway gw(keys, QStringLiteral("127.0.1.126"), kGatewayPort);
    ASSERT_TRUE(gw.listen());
    makeFacade(QStringLiteral("127.0.1.126"));
    const QByteArray nested = LoginCodec::codeReply(50, QByteArray::fromHex("0900000000000000"));  // 9 bytes
    // The code reply is carried after the acceptance, and it is raised as LoginCmd before LoginOK.
    gw.loginReply = [nested](const ScriptedGateway::Login&) {
        return LoginCodec::acceptReply(1, 2, 3, 4, 5, QStringLiteral("w"), nested);
    };
    ASSERT_TRUE(loginTcp());
    ASSERT_TRUE(waitLoginOK());
    EXPECT_EQ(events.order, (QStringList{QStringLiteral("LoginCmd"), QStringLiteral("LoginOK")}));
    ASSERT_EQ(events.loginCmd.size(), 1);
    // startsWith is used because the LoginCmd bytes may carry padding after the nested reply.
    EXPECT_TRUE(events.loginCmd[0].startsWith(nested));
}

TEST_F(TcpLogin, SecondAcceptanceIsALoginDoble) {
    ScriptedGateway gw(keys, QStringLiteral("127.0.1.127"), kGatewayPort);
    ASSERT_TRUE(gw.listen());
    makeFacade(QStringLiteral("127.0.1.127"));
    // Both replies accept; the inner one, with user id 9 and web server "inner", counts as a
    // second login.
    gw.loginReply = [](const ScriptedGateway::Login&) {
        return LoginCodec::acceptReply(1, 2, 3, 4, 5, QStringLiteral("outer"),
                                       LoginCodec::acceptReply(9, 2, 3, 4, 5, QStringLiteral("inner")));
    };
    ASSERT_TRUE(loginTcp());
    ASSERT_TRUE(waitLoginOK());
    // Half a second more lets any late LoginOK show up before the events are counted.
    runFor(500);
    // One LoginOK, with the values of the first reply; the nested one comes first.
    ASSERT_EQ(events.loginOK.size(), 1);
    EXPECT_EQ(events.loginOK[0].userId, 1);
    EXPECT_EQ(events.loginOK[0].webServer, QStringLiteral("outer"));
    // Gives the index of the first trace that matches the whole timed pattern, or -1 when no trace
    // matches.
    const auto firstIndex = [this](const QString& pattern) {
        const QRegularExpression re(QStringLiteral("^") + FacadeEvents::timed(pattern) + QStringLiteral("$"));
        return events.traces.indexOf(re);
    };
    EXPECT_GE(firstIndex(QStringLiteral("Login doble")), 0);
    EXPECT_LT(firstIndex(QStringLiteral("Login doble")), firstIndex(QStringLiteral("Login reply OK - outer")));
    EXPECT_EQ(firstIndex(QStringLiteral("Login reply OK - inner")), -1);
    // Both acceptances reach the "TPM: Id: 0" step, though only the outer one raises LoginOK.
    EXPECT_EQ(events.countMatching(FacadeEvents::timed(QStringLiteral("TPM: Id: 0"))), 2);
}

TEST_F(TcpLogin, ReplyOfPartialBlocksIsProcessedAllTheSame) {
    ScriptedGateway gw(keys, QStringLiteral("127.0.1.145"), kGatewayPort);
    ASSERT_TRUE(gw.listen());
    makeFacade(QStringLiteral("127.0.1.145"));
    gw.loginReply = [](const ScriptedGateway::Login&) { return LoginCodec::acceptReply(31, 1, 2, 3, 4); };
    // The tail byte "z" makes the received reply 25 bytes, which is not a multiple of eight; the
    // size is traced, yet the reply is still read.
    gw.sealedReplyTail = "z";
    ASSERT_TRUE(loginTcp());
    ASSERT_TRUE(waitLoginOK());
    EXPECT_TRUE(events.hasTrace(QStringLiteral("Invalid packet size: 25")));
    EXPECT_EQ(events.loginOK[0].userId, 31);
    // acceptReply was given no web server, so LoginOK carries an empty one.
    EXPECT_EQ(events.loginOK[0].webServer, QString());
}

TEST_F(TcpLogin, ReplyTooShortEndsTheAttempt) {
    ScriptedGateway gw(keys, QStringLiteral("127.0.1.128"), kGatewayPort);
    ASSERT_TRUE(gw.listen());
    makeFacade(QStringLiteral("127.0.1.128"));
    // A code reply whose data is only "short" is too short to process; it ends in LoginFailed and
    // an error dialog naming VoSecurity.ProcesarPaquete.
    gw.loginReply = [](const ScriptedGateway::Login&) { return LoginCodec::codeReply(0, "short"); };
    ASSERT_TRUE(loginTcp());
    ASSERT_TRUE(waitUntil([&] { return events.loginFailed > 0; }, kWaitMs));
    EXPECT_TRUE(events.loginOK.isEmpty());
    ASSERT_FALSE(dialogs.requests().isEmpty());
    EXPECT_TRUE(dialogs.texts().first().startsWith(QStringLiteral("Error en: VoSecurity.ProcesarPaquete(")))
        << dialogs.texts().first().toStdString();
}

TEST_F(TcpLogin, BackupGatewayWhenTheMainRefuses) {
    ScriptedGateway backup(keys, QStringLiteral("127.0.1.130"), kGatewayPort);
    ASSERT_TRUE(backup.listen());
    auto& v = makeFacade(QStringLiteral("127.0.1.129"));  // nothing listens there
    // The backup is given as a dotted address, so no name has to be solved.
    v.setTCPBACKUPSERVER(QStringLiteral("127.0.1.130"));
    ASSERT_TRUE(loginTcp());
    ASSERT_TRUE(waitLoginOK());
    EXPECT_EQ(backup.logins.size(), 1);
    // The failed connect to the main gateway is traced with its socket number before the backup is
    // tried.
    EXPECT_TRUE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("TLPM: Failed to connect socket:\\d+"))));
}

TEST_F(TcpLogin, BackupNameNeverSolvedEndsAfterFourWaits) {
    // A fast platform clock, so the four waits for the name lookup take little real time.
    platform::ClockSpeedScope fast(100);
    auto& v = makeFacade(QStringLiteral("127.0.1.131"));  // refuses
    auto& settings = Pelorin::TransportSettings::instance();
    settings.TCPBACKUPSERVER = QStringLiteral("still.looking.up");
    Pelorin::TransportSettings::release(settings.TcpBackupSolver);  // a lookup that never ends
    ASSERT_TRUE(loginTcp());
    // Each pass waits and traces once; after the fourth, the attempt gives up and traces the pass
    // and time limits with an error code.
    ASSERT_TRUE(waitUntil([&] { return events.loginFailed > 0; }, kWaitMs));
    EXPECT_EQ(events.countMatching(FacadeEvents::timed(QStringLiteral("TLPM: Waiting to solve\\.\\.\\."))), 4);
    EXPECT_TRUE(events.hasTraceMatching(
        FacadeEvents::timed(QStringLiteral("TLPM: nAlternatePasses > 3 Or Milliseconds > 20000, Error: -?\\d+"))));
    EXPECT_TRUE(events.hasTraceMatching(QStringLiteral("Login Fail:-?\\d+")));
    // v is only kept to hold the facade reference.
    Q_UNUSED(v);
}

TEST_F(TcpLogin, SilentGatewayFailsAfterTheLoginTimeOut) {
    platform::ClockSpeedScope fast(100);
    ScriptedGateway gw(keys, QStringLiteral("127.0.1.132"), kGatewayPort);
    ASSERT_TRUE(gw.listen());
    makeFacade(QStringLiteral("127.0.1.132"));
    // An empty reply leaves the gateway silent after it has read the login.
    gw.loginReply = [](const ScriptedGateway::Login&) { return QByteArray(); };
    ASSERT_TRUE(loginTcp());
    ASSERT_TRUE(waitUntil([&] { return !gw.logins.isEmpty(); }, kWaitMs));
    // Right after the gateway has the login, nothing has failed yet, because the failure waits for
    // the login time-out.
    EXPECT_EQ(events.loginFailed, 0);
    ASSERT_TRUE(waitUntil([&] { return events.loginFailed > 0; }, kWaitMs));
    // No backup was set, so the trace shows an empty BACKUP before the error.
    EXPECT_TRUE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("TLPM: BACKUP is \"\", Error: -?\\d+"))));
    // A reply arriving after the failure is not read.
    gw.sendFrame(LoginCodec::sealReply(LoginCodec::acceptReply(1, 2, 3, 4, 5), gw.login().sessionKey));
    // 5 s more, in which the late reply would be read if the attempt still listened.
    runFor(5000);
    EXPECT_TRUE(events.loginOK.isEmpty());
}

TEST_F(TcpLogin, TimeOutOnTheMainMovesToTheBackup) {
    // The main gateway's login time-out, armed on a fast clock, runs out soon; the
    // backup's is armed at the fixture's speed and outlasts a stall.
    std::optional<platform::ClockSpeedScope> fast(std::in_place, 100);
    ScriptedGateway main(keys, QStringLiteral("127.0.1.133"), kGatewayPort);
    ScriptedGateway backup(keys, QStringLiteral("127.0.1.134"), kGatewayPort);
    ASSERT_TRUE(main.listen());
    ASSERT_TRUE(backup.listen());
    main.loginReply = [](const ScriptedGateway::Login&) { return QByteArray(); };
    auto& v = makeFacade(QStringLiteral("127.0.1.133"));
    v.setTCPBACKUPSERVER(QStringLiteral("127.0.1.134"));
    // Login5: the login server by name, the backup domain already dotted.
    ASSERT_TRUE(v.Login5(QStringLiteral("alice"), kPassword, QStringLiteral("localhost"), QStringLiteral("10.1.2.3"),
                         77, 2));
    ASSERT_TRUE(waitUntil([&] { return !main.logins.isEmpty(); }, kWaitMs));
    fast.reset();
    ASSERT_TRUE(waitLoginOK());
    ASSERT_EQ(main.logins.size(), 1);
    ASSERT_EQ(backup.logins.size(), 1);
    EXPECT_EQ(main.logins[0].frame.targetIP, 0x0100007Fu);    // localhost
    EXPECT_EQ(backup.logins[0].frame.targetIP, 0x0302010Au);  // the backup domain's address
}

TEST_F(TcpLogin, SilentPreLoginIsNoFailureOfItsOwn) {
    platform::ClockSpeedScope fast(100);
    ScriptedGateway gw(keys, QStringLiteral("127.0.1.135"), kGatewayPort);
    ASSERT_TRUE(gw.listen());
    // The gateway reads the pre-login frame but never answers it.
    gw.answerPreLogin = false;
    makeFacade(QStringLiteral("127.0.1.135"));
    ASSERT_TRUE(loginTcp());
    // Waits until the pre-login frame has reached the gateway.
    ASSERT_TRUE(waitUntil([&] { return gw.last() && !gw.last()->frames.isEmpty(); }, kWaitMs));
    // A long wait on the fast clock: no event is raised, and the client does not close the
    // connection.
    runFor(100000);
    EXPECT_TRUE(events.order.isEmpty());
    EXPECT_FALSE(gw.last()->closedByPeer);
}

TEST_F(TcpLogin, OddFramesBeforeTheReplyAreSkipped) {
    ScriptedGateway gw(keys, QStringLiteral("127.0.1.136"), kGatewayPort);
    ASSERT_TRUE(gw.listen());
    makeFacade(QStringLiteral("127.0.1.136"));
    // A length of 0, then -1: each is skipped with the two bytes after it.
    gw.beforeLoginReply = QByteArray::fromHex("0000aaaa" "ffffbbbb");
    ASSERT_TRUE(loginTcp());
    // Reaching LoginOK shows that the odd frames were skipped and the reply after them was read.
    ASSERT_TRUE(waitLoginOK());
}

TEST_F(TcpLogin, PreLoginAnswers) {
    struct Case {
        const char* bytes;     // what the gateway sends, as hexadecimal
        const char* failure;   // nullptr: the login goes on
    } cases[] = {
        {"0100" "07", "totalData < 2"},
        {"0200" "3412", nullptr},
        {"0600" "34120000ffff", nullptr},  // beyond 2 bytes the payload is ignored
        // 32766 + 2 wraps in 16 bits, so the frame looks whole and the read comes back short
        {"fe7f" "3412", "intrecv\\(mTcp, pck\\(0\\), totalData, 0\\) = SOCKET_ERROR Or totalData <> res"},
    };
    int address = 140;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QString host = QStringLiteral("127.0.1.%1").arg(address++);
        ScriptedGateway gw(keys, host, kGatewayPort);
        ASSERT_TRUE(gw.listen());
        gw.preLoginRaw = QByteArray::fromHex(c.bytes);
        // Events are reset for each case, so order.first() is this attempt's outcome.
        events = FacadeEvents();
        makeFacade(host);
        ASSERT_TRUE(loginTcp());
        ASSERT_TRUE(waitUntil([&] { return !events.order.isEmpty(); }, kWaitMs));
        if (!c.failure) {
            EXPECT_EQ(events.order.first(), QStringLiteral("LoginOK"));
            EXPECT_EQ(gw.login().packet.block.dataPort, 0x1234);
        } else {
            EXPECT_EQ(events.order.first(), QStringLiteral("LoginFailed"));
            EXPECT_TRUE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("TLPM: ") + QLatin1String(c.failure) +
                                                                    QStringLiteral(", Error: -?\\d+"))));
        }
    }
}

TEST_F(TcpLogin, InvalidServerKeyNeverSendsThePassword) {
    struct Case {
        const char* name;
        QByteArray keyText;  // empty: no key file
    } cases[] = {
        {"missing file", {}},
        {"all zero", QByteArray(256, '0')},
        {"one", QByteArray(254, '0') + "01"},
        {"above p - 2", QByteArray(256, 'F')},
    };
    // One gateway serves all the cases, and none of them may open a connection to it.
    ScriptedGateway gw(keys, QStringLiteral("127.0.1.137"), kGatewayPort);
    ASSERT_TRUE(gw.listen());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key file is removed before each case, then written again only when the case has key
        // text.
        QFile::remove(QDir(folder).filePath(QStringLiteral("net.dll")));
        if (!c.keyText.isEmpty()) GatewayKeys::writeKeyText(folder, c.keyText);
        events = FacadeEvents();
        makeFacade(QStringLiteral("127.0.1.137"));
        // loginTcp returns false at once, because the key is refused before any socket is made.
        EXPECT_FALSE(loginTcp());
        EXPECT_EQ(events.loginFailed, 1);
        EXPECT_TRUE(events.hasTrace(QStringLiteral("Security: Invalid server key")));
    }
    runFor(500);
    // After every case and half a second more, the gateway has had no connection, so no login
    // frame with the password was sent.
    EXPECT_TRUE(gw.connections.empty());
    // The missing file was reported when the facade was made.
    ASSERT_FALSE(dialogs.texts().isEmpty());
    EXPECT_TRUE(dialogs.texts().first().startsWith(QStringLiteral("Error en: VoSecurity.Class_Initialize(")));
}

TEST_F(TcpLogin, SetNetPathReadsAnotherKeyFile) {
    ScriptedGateway gw(keys, QStringLiteral("127.0.1.138"), kGatewayPort);
    ASSERT_TRUE(gw.listen());
    // A second folder holds the gateway's real key, while the default folder gets an all-zero key.
    const QString other = freshFolder(QStringLiteral("transport/other-key"));
    keys.writeKeyFile(other);
    GatewayKeys::writeKeyText(folder, QByteArray(256, '0'));
    auto& v = makeFacade(QStringLiteral("127.0.1.138"));
    v.SetNetPath(freshFolder(QStringLiteral("transport/no-key")));  // no file there: nothing changes
    // szKey shows the key as hex text, here 256 zeros from the default folder.
    EXPECT_EQ(v.szKey(), QString(256, QLatin1Char('0')));
    v.SetNetPath(other);
    // The key is now the gateway's public key in uppercase hex, and with it the login goes
    // through.
    EXPECT_EQ(v.szKey(), QString::fromLatin1(keys.publicKey.toHex().toUpper()));
    ASSERT_TRUE(loginTcp());
    ASSERT_TRUE(waitLoginOK());
}

TEST_F(TcpLogin, UnresolvableLoginServerFailsWithoutManagers) {
    ScriptedGateway gw(keys, QStringLiteral("127.0.1.139"), kGatewayPort);
    ASSERT_TRUE(gw.listen());
    auto& v = makeFacade(QStringLiteral("127.0.1.139"));
    // Login5 returns true because the attempt has started; the failure comes later, from the name
    // lookup.
    ASSERT_TRUE(v.Login5(QStringLiteral("alice"), kPassword, QStringLiteral("no-such-host.invalid"), QString(), 77, 2));
    ASSERT_TRUE(waitUntil([&] { return events.loginFailed > 0; }, kWaitMs));
    // No session was started, and the gateway never saw a connection.
    EXPECT_FALSE(events.hasTraceMatching(FacadeEvents::timed(QStringLiteral("Init Session"))));
    EXPECT_TRUE(gw.connections.empty());
}

TEST_F(TcpLogin, ReleasedFromInsideItsOwnEvents) {
    ScriptedGateway gw(keys, QStringLiteral("127.0.1.143"), kGatewayPort);
    ASSERT_TRUE(gw.listen());
    auto& v = makeFacade(QStringLiteral("127.0.1.143"));
    // LoginCmd arrives inside the login manager's LoginReply; PostLogout lets it go.
    gw.loginReply = [](const ScriptedGateway::Login&) { return LoginCodec::codeReply(20); };
    // PostLogout inside the LoginCmd handler lets the manager go while it is still raising the
    // event; the gateway must still see the connection closed.
    QObject::connect(&v, &Pelorin::VoSecurity::LoginCmd, &v, [&v] { v.PostLogout(); });
    ASSERT_TRUE(loginTcp());
    ASSERT_TRUE(waitUntil([&] { return !events.loginCmd.isEmpty(); }, kWaitMs));
    EXPECT_TRUE(waitUntil([&] { return gw.last()->closedByPeer; }, kWaitMs));
    // LoginFailed raised from deep inside the connect; a new attempt from its handler.
    auto& refused = makeFacade(QStringLiteral("127.0.1.144"));
    int attempts = 0;
    // Each failure logs out and, for the first two, starts a new login from inside the handler, so
    // there are three failures in all.
    QObject::connect(&refused, &Pelorin::VoSecurity::LoginFailed, &refused, [&] {
        refused.PostLogout();
        if (++attempts < 3) loginTcp();
    });
    loginTcp();
    EXPECT_TRUE(waitUntil([&] { return attempts >= 3; }, kWaitMs));
    // Another 100 ms shows that no fourth attempt follows.
    runFor(100);
    EXPECT_EQ(attempts, 3);
}
