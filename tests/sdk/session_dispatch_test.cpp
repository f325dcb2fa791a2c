// What the session does with each command the server sends, with bad packets,
// with the feature bits of the login data, the conversation log and the
// deferred contact updates.
#include "SessionFakes.h"

#include "platform/Clock.h"
#include "sdk/model/IMSetting.h"
#include "sdk/codec/LogRecord.h"
#include "sdk/codec/ProfileParams.h"
#include "sdk/codec/ServerMessageParams.h"

namespace {

using namespace session_test;
using namespace SessionCommands;

class SessionDispatch : public SessionFixture {};

TEST_F(SessionDispatch, EveryPacketIsTracedWithItsLastIndex) {
    logOn();
    debug.clear();
    // packet() adds six bytes to its params, so 52 bytes of params make a 58-byte packet and the
    // trace shows its last index, 57; the same sum gives "Rcv: 5000 - 5" for the empty 5000 packet
    // further down.
    server().deliver(packet(4321, QByteArray(52, 'x')));
    EXPECT_EQ(debug, QStringList{QStringLiteral("Rcv: 4321 - 57")});
}

TEST_F(SessionDispatch, PacketForAnotherUserIsOnlyReported) {
    logOn();
    // 5000 is registered so that the middle packet would normally reach the application; its
    // silence below then comes from the user check and not from the number.
    app->InternalCommandRegistry().Register(5000);
    timeline.clear();
    debug.clear();
    for (const qint16 cmd : {CmdDuplicatedLogin, qint16(5000), CmdLoginData})
        server().deliver(packet(cmd, {}, kUserId + 1));
    EXPECT_TRUE(timeline.isEmpty()) << timeline.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(debug.isEmpty());
    // Even a duplicated-login command addressed to another user leaves the session up.
    EXPECT_TRUE(app->SessionActive());
    EXPECT_EQ(app->LastErrorMsg(), QStringLiteral("Command for Unknown User"));
    // Each of the three rejected packets writes its own entry under location 2, so the count is 3.
    EXPECT_EQ(errorLog().count(QStringLiteral("Procedure: \tIMApp.Server_PacketReceived(2):Command for Unknown User")), 3);
}

TEST_F(SessionDispatch, TruncatedPacketsAreReportedAndTheNextOneStillWorks) {
    logOn();
    timeline.clear();
    // The three inputs are an empty packet, a single byte and the first five bytes of a 210. All
    // are shorter than the six bytes of an empty packet, and each is reported under location 1 and
    // dispatched nowhere.
    for (const QByteArray& bad : {QByteArray(), QByteArray::fromHex("67"), packet(CmdServerMessage).left(5)})
        server().deliver(bad);
    EXPECT_TRUE(timeline.isEmpty());
    EXPECT_EQ(errorLog().count(QStringLiteral("Procedure: \tIMApp.Server_PacketReceived(1):")), 3);

    // A 210 whose texts are missing: reported, nothing raised.
    server().deliver(packet(CmdServerMessage, QByteArray(1, char(ServerMessageParams::kPlain))));
    // Here the header is whole and the failure comes in reading the texts, so it gets its own
    // location, 21, instead of 1.
    EXPECT_TRUE(events().isEmpty());
    EXPECT_EQ(errorLog().count(QStringLiteral("IMApp.Server_PacketReceived(21):")), 1);

    ServerMessageParams url;
    url.kind = ServerMessageParams::kAddress;
    url.url = QStringLiteral("http://example.org");
    // An address-kind 210 after the bad packets still raises ServerURL, so the failures left
    // nothing behind that blocks later packets.
    server().deliver(packet(CmdServerMessage, url.build()));
    EXPECT_EQ(events(), QStringList{QStringLiteral("ServerURL:http://example.org")});
}

TEST_F(SessionDispatch, ServerMessagesOfEachKind) {
    logOn();
    ServerMessageParams plain;
    plain.kind = ServerMessageParams::kPlain;
    plain.message = QStringLiteral("A");
    plain.title = QStringLiteral("B");
    ServerMessageParams buttons;
    buttons.kind = ServerMessageParams::kWithButtons;
    buttons.message = QStringLiteral("msg");
    buttons.title = QStringLiteral("title");
    // kButtons slots are filled with numbered texts and addresses. The expected string lists t1|u1
    // to t3|u3, so there are three slots, and each text comes before its address.
    for (int i = 0; i < ServerMessageParams::kButtons; ++i) {
        buttons.buttonText[i] = QStringLiteral("t%1").arg(i + 1);
        buttons.buttonUrl[i] = QStringLiteral("u%1").arg(i + 1);
    }
    ServerMessageParams other;
    // Kind 23 is none of the listed kinds and raises no event, so three packets give only two
    // entries.
    other.kind = 23;
    timeline.clear();
    for (const ServerMessageParams& m : {plain, buttons, other}) server().deliver(packet(CmdServerMessage, m.build()));
    // A plain message is raised title first: B|A comes from title B and message A.
    EXPECT_EQ(events(), (QStringList{QStringLiteral("ServerMessage:B|A"),
                                     QStringLiteral("ServerMessageAdvanced:title|msg|t1|u1|t2|u2|t3|u3")}));
}

TEST_F(SessionDispatch, UnhandledNumbersReachTheApplicationOnlyWhenRegistered) {
    logOn();
    InternalCommands& registry = app->InternalCommandRegistry();
    registry.Register(5000);
    // Registering 5000 a second time does not double delivery: the two 5000 packets below give
    // exactly two events.
    registry.Register(5000);
    timeline.clear();
    debug.clear();
    server().deliver(packet(5000));
    // One byte of params reaches the application in hex, 7f, after the number.
    server().deliver(packet(5000, QByteArray(1, '\x7f')));
    // 5001 was never registered, so it is traced but raises nothing.
    server().deliver(packet(5001, QByteArray(3, 'x')));
    // The numbers the session ignores on purpose pass silently too.
    server().deliver(packet(CmdSmsInfo2230, QByteArray(2, 'x')));
    EXPECT_EQ(events(), (QStringList{QStringLiteral("Internal:5000:"), QStringLiteral("Internal:5000:7f")}));
    // All four packets are traced, including the unregistered and the deliberately ignored ones,
    // while only two raise events.
    EXPECT_EQ(debug.size(), 4);
    EXPECT_EQ(debug[0], QStringLiteral("Rcv: 5000 - 5"));

    registry.Unregister(5000);
    // After two Unregister calls match the two Register calls, a 5000 raises nothing and the event
    // count stays at 2.
    registry.Unregister(5000);
    server().deliver(packet(5000));
    EXPECT_EQ(events().size(), 2);
}

TEST_F(SessionDispatch, LoginDataBuildsProfileAndSettings) {
    // The keys arrive in mixed case; the stored raw names come back upper-cased, as FUNC shows.
    logOn({{QStringLiteral("func"), func(0x1C1)},
           {QStringLiteral("Empty"), {}},
           {QStringLiteral("V:COLOUR"), QByteArray::fromHex("0305000000")}});
    const std::shared_ptr<IMUserProfile> profile = app->ConnectedUserProfile();
    EXPECT_EQ(profile->FirstName(), QStringLiteral("Pedro"));
    EXPECT_EQ(profile->LastName(), QStringLiteral("Alonso"));
    EXPECT_EQ(profile->Email(), QStringLiteral("pedro@example.org"));
    EXPECT_EQ(profile->ParentApp(), app);

    const std::shared_ptr<IMSettings> settings = app->Settings();
    // All three entries are kept, including the one whose value is empty.
    EXPECT_EQ(settings->Count(), 3);
    ASSERT_TRUE(settings->Item(QStringLiteral("FUNC")));
    EXPECT_EQ(settings->Item(QStringLiteral("FUNC"))->RawName(), QStringLiteral("FUNC"));
    EXPECT_TRUE(settings->Item(QStringLiteral("EMPTY"))->ValueBytes().isEmpty());
    // The setting sent as V:COLOUR is found by the lookup name colour, and its bytes read back as
    // the integer 5.
    EXPECT_EQ(settings->Item(QStringLiteral("colour"))->Value(), QVariant(5));
    // Each setting is traced with its name and byte count: four bytes for the func() value and
    // none for EMPTY.
    EXPECT_TRUE(debug.contains(QStringLiteral("Setting: FUNC - 4")));
    EXPECT_TRUE(debug.contains(QStringLiteral("Setting: EMPTY - 0")));
}

TEST_F(SessionDispatch, LoginDataWithoutSettingsStillLogsOn) {
    logOn();
    EXPECT_EQ(app->Settings()->Count(), 0);
    // Login data with no settings still raises Connected exactly once.
    EXPECT_EQ(events(), QStringList{QStringLiteral("Connected")});
}

TEST_F(SessionDispatch, CutLoginDataKeepsWhatArrivedAndStillLogsOn) {
    // The log-on is done by hand instead of through logOn, so that the login data can be cut
    // before it is delivered.
    WinInetOverrideScope online(true);
    app->Connect(QStringLiteral("pedro"), QStringLiteral("secret"));
    server().acceptLogin(kUserId);
    const QByteArray whole = loginData({{QStringLiteral("FUNC"), func(0x40)}, {QStringLiteral("REC"), QByteArray(3, 'r')}}).build();
    timeline.clear();
    // Dropping the last two bytes leaves FUNC whole but cuts REC's three-byte value, so one
    // setting survives.
    server().deliver(packet(CmdLoginData, whole.left(whole.size() - 2)));
    EXPECT_TRUE(app->SessionActive());
    EXPECT_EQ(events(), QStringList{QStringLiteral("Connected")});
    EXPECT_EQ(app->Settings()->Count(), 1);
    // AVEnabled is true because the surviving FUNC holds 0x40, the voice-only value in
    // FeatureBitsOfFunc.
    EXPECT_TRUE(app->AVEnabled());
    // The short read is reported once under location 11, yet the session stays active and
    // Connected is still raised.
    EXPECT_EQ(errorLog().count(QStringLiteral("IMApp.Server_PacketReceived(11):Subscript out of range")), 1);
}

TEST_F(SessionDispatch, SecondLoginDataReplacesProfileAndSettings) {
    logOn({{QStringLiteral("A"), QByteArray(1, 'a')}});
    const std::shared_ptr<IMSettings> first = app->Settings();
    LoginData again = loginData({{QStringLiteral("B"), QByteArray(1, 'b')}});
    again.firstName = QStringLiteral("Peter");
    server().deliver(packet(CmdLoginData, again.build()));
    // The settings object is replaced rather than updated: A from the first login is gone and only
    // B is present.
    EXPECT_NE(app->Settings(), first);
    EXPECT_FALSE(app->Settings()->Item(QStringLiteral("A")));
    EXPECT_TRUE(app->Settings()->Item(QStringLiteral("B")));
    EXPECT_EQ(app->ConnectedUserProfile()->FirstName(), QStringLiteral("Peter"));
}

TEST_F(SessionDispatch, ProfileResultZeroMakesTheNewPasswordTheLoginPassword) {
    logOn();
    const std::shared_ptr<IMUserProfile> profile = app->ConnectedUserProfile();
    profile->setPassword(QStringLiteral("newer"));
    debug.clear();
    // Result 5 leaves the login password at secret; only result 0 copies in the password given to
    // setPassword. Both results are traced.
    server().deliver(packet(CmdProfileSaved, ProfileParams::buildResult(5)));
    EXPECT_EQ(profile->LoginPassword(), QStringLiteral("secret"));
    server().deliver(packet(CmdProfileSaved, ProfileParams::buildResult(0)));
    EXPECT_EQ(profile->LoginPassword(), QStringLiteral("newer"));
    EXPECT_TRUE(debug.contains(QStringLiteral("Profile result:5")));
    EXPECT_TRUE(debug.contains(QStringLiteral("Profile result:0")));
}

TEST_F(SessionDispatch, FeatureBitsOfFunc) {
    // 0x1C1 sets bits 0, 6, 7 and 8 and turns all four features on, while 0x40 alone turns on
    // voice only. 0xFFFFFE3E is every other bit and turns on none, so no bit outside those four
    // enables anything.
    const struct {
        quint32 bits;
        bool compat, voice, files, video;
    } cases[] = {
        {0x1C1, true, true, true, true},
        {0x40, false, true, false, false},
        {0x0, false, false, false, false},
        {0xFFFFFE3E, false, false, false, false},
    };
    for (const auto& c : cases) {
        // Each row logs on afresh, and new login data replaces the settings, so one row's FUNC
        // does not carry into the next.
        logOn({{QStringLiteral("FUNC"), func(c.bits)}});
        EXPECT_EQ(app->AreCompatAllowed(), c.compat) << c.bits;
        EXPECT_EQ(app->AVEnabled(), c.voice) << c.bits;
        EXPECT_EQ(app->FTEnabled(), c.files) << c.bits;
        EXPECT_EQ(app->VideoEnabled(), c.video) << c.bits;
    }
}

TEST_F(SessionDispatch, FeatureBitsWithoutUsableFunc) {
    // Before any login the two queries fail differently, AreCompatAllowed with
    // IMErrorCode_NotConnected and AVEnabled with 91, each under its own procedure name.
    const auto compat = failureOf([&] { app->AreCompatAllowed(); });
    ASSERT_TRUE(compat);
    EXPECT_EQ(compat->number(), IMErrorCode_NotConnected);
    EXPECT_TRUE(compat->source().startsWith(QStringLiteral("IMApp.AreCompatAllowed(")));
    const auto voice = failureOf([&] { app->AVEnabled(); });
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->number(), 91);
    EXPECT_TRUE(voice->source().startsWith(QStringLiteral("IMApp.AVEnabled(")));

    logOn();
    // When the session is logged on but has no FUNC, the feature queries fail with 91.
    EXPECT_EQ(failureOf([&] { app->VideoEnabled(); })->number(), 91);
    // A three-byte FUNC is one byte short of what func() sends, and the query fails with 9
    // instead.
    logOn({{QStringLiteral("FUNC"), QByteArray(3, '\xff')}});
    EXPECT_EQ(failureOf([&] { app->FTEnabled(); })->number(), 9);
}

TEST_F(SessionDispatch, ConversationLogNeedsRec) {
    logOn();
    // Without a REC setting, SaveToLog sends nothing to the server.
    const int sentBefore = server().sent.size();
    app->SaveToLog(101, 1234, QStringLiteral("ana"), QStringLiteral("Message Sent"), QStringLiteral("hola"), 1);
    EXPECT_EQ(server().sent.size(), sentBefore);

    // REC only has to be present; its value here is empty.
    logOn({{QStringLiteral("REC"), {}}});
    app->SaveToLog(101, 1234, QStringLiteral("ana"), QStringLiteral("Message Sent"), QStringLiteral("hola"), 1);
    const QList<QByteArray> records = server().paramsOf(CmdSaveToLog);
    ASSERT_EQ(records.size(), 1);
    const LogRecord r = LogRecord::parse(records[0]);
    EXPECT_EQ(r.kind, 101);
    EXPECT_EQ(r.contactId, 1234);
    EXPECT_EQ(r.username, QStringLiteral("ana"));
    EXPECT_EQ(r.what, QStringLiteral("Message Sent"));
    EXPECT_EQ(r.text, QStringLiteral("hola"));
    EXPECT_EQ(r.direction, 1);
    // The record is 29 bytes, 2+4+4+13+5+1, and its three text-sized parts are each one byte
    // longer than ana, Message Sent and hola.
    EXPECT_EQ(records[0].size(), 2 + 4 + 4 + 13 + 5 + 1);

    const auto tooLong = failureOf([&] {
        // A text of kCapacity characters is refused with an error under IMApp.SaveToLog, and no
        // second record is sent.
        app->SaveToLog(101, 1, QString(), QString(), QString(LogRecord::kCapacity, QLatin1Char('x')), 0);
    });
    ASSERT_TRUE(tooLong);
    EXPECT_TRUE(tooLong->source().startsWith(QStringLiteral("IMApp.SaveToLog(")));
    EXPECT_EQ(server().paramsOf(CmdSaveToLog).size(), 1);

    server().lose();
    // Once the server connection is lost, SaveToLog fails with 91 even though REC is set.
    EXPECT_EQ(failureOf([&] { app->SaveToLog(101, 1, {}, {}, {}, 0); })->number(), 91);
}

class SessionInfoQueue : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        // Every delivered contact is appended to updated in order, repeats included.
        QObject::connect(app.get(), &IMApp::ContactInformationUpdated,
                         [this](const std::shared_ptr<IMContact>& c) { updated << c; });
    }
    // Each call makes a new contact, so a and b compare unequal as pointers.
    std::shared_ptr<IMContact> contact() { return std::make_shared<IMContact>(); }
    QList<std::shared_ptr<IMContact>> updated;
};

TEST_F(SessionInfoQueue, ABurstIsDeliveredTogetherOncePerQueuedUpdate) {
    platform::ClockSpeedScope fast(20);
    const auto a = contact();
    const auto b = contact();
    app->RaiseContactInformationUpdated(a);
    app->RaiseContactInformationUpdated(b);
    app->RaiseContactInformationUpdated(a);
    EXPECT_TRUE(updated.isEmpty()) << "never delivered inside the call that queued";
    ASSERT_TRUE(testing_support::waitUntil([&] { return !updated.isEmpty(); }));
    // The burst arrives in queue order, a, b, a, and the repeated a is not merged.
    EXPECT_EQ(updated, (QList<std::shared_ptr<IMContact>>{a, b, a}));

    // A later update is a delivery of its own.
    app->RaiseContactInformationUpdated(b);
    ASSERT_TRUE(testing_support::waitUntil([&] { return updated.size() == 4; }));
    // Waiting three more delay periods shows that nothing is delivered twice.
    testing_support::runFor(3 * IMApp::kInfoDelayMs);
    EXPECT_EQ(updated.size(), 4);
}

TEST_F(SessionInfoQueue, AnUpdateQueuedDuringDeliveryJoinsTheSameWalk) {
    platform::ClockSpeedScope fast(20);
    const auto a = contact();
    const auto b = contact();
    bool requeued = false;
    // This handler is connected after the fixture's collector, so updated already holds a when b
    // is queued, and the flag makes it queue only once.
    QObject::connect(app.get(), &IMApp::ContactInformationUpdated, [&](const std::shared_ptr<IMContact>&) {
        if (!requeued) {
            requeued = true;
            app->RaiseContactInformationUpdated(b);
        }
    });
    app->RaiseContactInformationUpdated(a);
    ASSERT_TRUE(testing_support::waitUntil([&] { return updated.size() == 2; }));
    // b, queued while a was being delivered, arrives right after a, and no further delivery
    // follows.
    EXPECT_EQ(updated, (QList<std::shared_ptr<IMContact>>{a, b}));
    testing_support::runFor(3 * IMApp::kInfoDelayMs);
    EXPECT_EQ(updated.size(), 2);
}

}  // namespace
