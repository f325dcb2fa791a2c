// File transfers between two users of the private network: offers made and
// received on the channel "SecureFileTransfer", their answers, and the transfer
// object's members and events.
#include "FileTransferFakes.h"

#include "filetransfer/Xferhub.h"
#include "sdk/codec/SearchParams.h"

#include <functional>

namespace {

using namespace session_test;
using namespace SessionCommands;
using xferhub::CFileTransfer;

using FileTransfers = FileTransfersFixture;

// ---- Offers made ----

TEST_F(FileTransfers, SendFileOffersTheFileOnceWithoutStoringAndMakesTheManagerOnce) {
    const QString path = makeFile(QStringLiteral("a.txt"), 10);
    // The manager is made lazily by the first send, not together with the session.
    EXPECT_FALSE(app->FileTransfers().HasManager());
    const std::shared_ptr<IMFileTransfer> t = contact(kAlice)->SendFile(path);
    ASSERT_TRUE(t);
    EXPECT_TRUE(app->FileTransfers().HasManager());
    // Kept so the test can show that a later send reuses this same manager object.
    xferhub::Xferhub* const manager = &app->FTMngr();

    EXPECT_EQ(t->Status(), FileTransferStatusRequested);
    EXPECT_FALSE(t->Incoming());
    EXPECT_EQ(t->FileName(), QStringLiteral("a.txt"));
    EXPECT_EQ(t->FileSize(), 10);
    EXPECT_EQ(t->FilePath(), path);
    bool numeric = false;
    // The id must parse as an integer; only the success flag is checked, not the value.
    t->ID().toInt(&numeric);
    EXPECT_TRUE(numeric) << t->ID().toStdString();
    EXPECT_EQ(t->EncryptionKey().size(), FileTransferChannel::kKeyLength);
    EXPECT_EQ(t->ParentContact(), contact(kAlice));
    EXPECT_EQ(t->ParentApp(), app);
    EXPECT_EQ(app->AllFileTransfers(t->ID()), t);

    // Command 1040: a contact who is offline never gets it later.
    EXPECT_TRUE(sentParams(CmdSendMsgStored).isEmpty());
    const QList<OutgoingMessage> sent = sentFileMessages();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].destinationId, kAlice);
    EXPECT_EQ(sent[0].kind, FileTransferChannel::kOffer);
    ASSERT_EQ(sent[0].body.left(1), QByteArray(1, '\x24'));  // one byte array value
    // The body is a one-byte type tag followed by the offer bytes, which is why parsing starts at
    // mid(1).
    const FileOffer o = FileOffer::parse(sent[0].body.mid(1));
    EXPECT_EQ(o.fileName, QStringLiteral("a.txt"));
    EXPECT_EQ(o.fileSize, 10);
    EXPECT_EQ(o.transferId, t->ID());
    EXPECT_EQ(o.key, t->EncryptionKey());
    EXPECT_EQ(o.senderAddress, kOwnAddress);
    // Worked size: 1 tag byte, 6 for "a.txt" (each string is its length plus one byte), 4 for the
    // size, the id plus one, a 128-byte key, and the address plus one.
    EXPECT_EQ(sent[0].body.size(), 1 + 6 + 4 + t->ID().size() + 1 + 128 + kOwnAddress.size() + 1);

    // A later offer reuses the manager.
    platform::Clock::sleep(2);
    // The pause lets the clock move, so this offer gets an id different from the first.
    const std::shared_ptr<IMFileTransfer> second = contact(kBob)->SendFile(path);
    EXPECT_NE(second->ID(), t->ID());
    // The manager's address is unchanged, so SendFile reused it instead of making a new one.
    EXPECT_EQ(&app->FTMngr(), manager);
    EXPECT_EQ(sentFileMessages().size(), 2);
}

TEST_F(FileTransfers, SendFileRefusalsSendNothing) {
    const QString small = makeFile(QStringLiteral("small.txt"), 10);
    contact(kAlice)->SendFile(small);  // the manager exists from here on
    server().sent.clear();
    platform::Clock::sleep(2);

    // The offer's size field is signed 32-bit: from 2 GiB on the offer cannot be made.
    const QString big = makeFile(QStringLiteral("big.bin"), kTwoGiB);
    const auto tooBig = failureOf([&] { contact(kAlice)->SendFile(big); });
    ASSERT_TRUE(tooBig);
    // An oversized file fails with 6 and the text "Overflow" before anything is sent.
    EXPECT_EQ(tooBig->number(), 6);
    EXPECT_EQ(tooBig->description(), QStringLiteral("Overflow"));
    EXPECT_TRUE(server().sent.isEmpty());
    // One byte less still goes.
    QFile::resize(big, kTwoGiB - 1);
    const std::shared_ptr<IMFileTransfer> largest = contact(kAlice)->SendFile(big);
    EXPECT_EQ(largest->FileSize(), kTwoGiB - 1);
    // kTwoGiB - 1 still fits the signed 32-bit size field, so it arrives unchanged.
    EXPECT_EQ(FileOffer::parse(sentFileMessages().value(0).body.mid(1)).fileSize, qint32(kTwoGiB - 1));
    QFile::remove(big);
    server().sent.clear();
    platform::Clock::sleep(2);

    // Two offers in the same millisecond share their id: the second fails.
    {
        // A near-zero clock speed holds the clock inside one millisecond for the whole block, so
        // both offers get the same id.
        platform::ClockSpeedScope frozen(1e-9);
        const std::shared_ptr<IMFileTransfer> first = contact(kAlice)->SendFile(small);
        const auto clash = failureOf([&] { contact(kBob)->SendFile(small); });
        ASSERT_TRUE(clash);
        // The clash raises 457, and the first transfer keeps its place in the store under the
        // shared id.
        EXPECT_EQ(clash->number(), 457);
        EXPECT_EQ(app->AllFileTransfers(first->ID()), first);
    }
    // Only the first offer in the block was sent; the clash sent nothing.
    EXPECT_EQ(sentFileMessages().size(), 1);
}

// ---- Offers received ----

TEST_F(FileTransfers, AReceivedOfferIsStoredAndRaisedWithItsSender) {
    const std::shared_ptr<IMFileTransfer> t = receivedOffer();
    ASSERT_TRUE(t);
    EXPECT_EQ(transferEvents(), QStringList{QStringLiteral("FT:Received:alice:777")});
    EXPECT_EQ(eventTransfers.value(0), t);
    EXPECT_TRUE(t->Incoming());
    EXPECT_EQ(t->Status(), FileTransferStatusRequested);
    EXPECT_EQ(t->FileName(), QStringLiteral("a.txt"));
    EXPECT_EQ(t->FileSize(), 10);
    EXPECT_EQ(t->ID(), QStringLiteral("777"));
    EXPECT_EQ(t->RemoteAddress(), kPeerAddress);
    EXPECT_EQ(t->EncryptionKey(), key128());
    EXPECT_EQ(t->ParentContact(), contact(kAlice));
    EXPECT_TRUE(t->FilePath().isEmpty());
    // Receiving an offer alone does not make the manager.
    EXPECT_FALSE(app->FileTransfers().HasManager());

    // A second offer under an id already held changes nothing.
    FileOffer again = offer();
    again.fileName = QStringLiteral("other.txt");
    // A different sender and name but the same id: the first transfer is kept unchanged, and no
    // second event is raised.
    deliverOffer(kBob, again);
    EXPECT_EQ(app->AllFileTransfers(QStringLiteral("777")), t);
    EXPECT_EQ(t->FileName(), QStringLiteral("a.txt"));
    EXPECT_EQ(transferEvents().size(), 1);
}

TEST_F(FileTransfers, OfferedNamesAreReducedToBareNames) {
    const struct {
        const char* offered;
        const char* kept;  // empty: the offer is ignored
    } cases[] = {
        {"../../etc/passwd", "passwd"},
        {"C:\\Windows\\evil.exe", "evil.exe"},
        {"sub/dir/ok.txt", "ok.txt"},
        {"", ""},
        {"..", ""},
        {"dir/", ""},
    };
    // Each case gets a fresh id above 100, so cases cannot collide in the store.
    int id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered);
        const QString key = QString::number(++id);
        timeline.clear();
        deliverOffer(kAlice, offer(key, QString::fromUtf8(c.offered)));
        const std::shared_ptr<IMFileTransfer> t = app->AllFileTransfers(key);
        // A non-empty kept name means the offer is stored under that reduced name. Otherwise the
        // offer is dropped with no event: this covers an empty name, "..", and a name ending in a
        // separator. Both slash and backslash count as separators.
        if (*c.kept) {
            ASSERT_TRUE(t);
            EXPECT_EQ(t->FileName(), QString::fromUtf8(c.kept));
            EXPECT_EQ(transferEvents().size(), 1);
        } else {
            EXPECT_FALSE(t);
            EXPECT_TRUE(transferEvents().isEmpty());
        }
    }
}

TEST_F(FileTransfers, MalformedOffersAreIgnored) {
    const QByteArray whole = offer().build();
    // keyEnd is the offset just after the key: the total size minus the address and its one
    // trailing byte. Every prefix up to there is delivered and must be ignored.
    const int keyEnd = int(whole.size()) - int(kPeerAddress.toUtf8().size()) - 1;
    for (int length = 0; length <= keyEnd; ++length)
        deliverFromRaw(kAlice, FileTransferChannel::kOffer, whole.left(length));
    // No id, or an id no answer could carry.
    deliverOffer(kAlice, offer(QString()));
    deliverOffer(kAlice, offer(QString(FileTransferChannel::kAnswerCapacity, QLatin1Char('1'))));
    EXPECT_TRUE(transferEvents().isEmpty());
    // None of the malformed offers reached the store or caused a reply.
    EXPECT_EQ(app->AllFT().Count(), 0);
    EXPECT_TRUE(server().sent.isEmpty());
}

// ---- Accept, Deny, Cancel ----

TEST_F(FileTransfers, AcceptStartsReceivingBeforeTheAcceptanceLeaves) {
    const std::shared_ptr<IMFileTransfer> t = receivedOffer();
    std::optional<FileTransferStatus> statusAtSend;
    int startsAtSend = -1;
    // Watches the debug log for the outgoing 1040 send and records the state at that moment. This
    // proves the order: the status is set and the receiver is started before the acceptance
    // leaves.
    QObject::connect(app.get(), &IMApp::DebugMsg, [&](const QString& text) {
        // Any other debug text is ignored.
        if (!text.startsWith(QStringLiteral("Snd: 1040"))) return;
        statusAtSend = t->Status();
        startsAtSend = int(starts.size());
    });
    // Before Accept there is no running transfer, so Progress raises 91.
    const auto noProgress = failureOf([&] { t->Progress(); });
    ASSERT_TRUE(noProgress);
    EXPECT_EQ(noProgress->number(), 91);

    const QString target = folder + QStringLiteral("/in.txt");
    t->Accept(target);
    EXPECT_EQ(statusAtSend, FileTransferStatusAccepted);
    EXPECT_EQ(startsAtSend, 1);
    ASSERT_EQ(starts.size(), 1);
    EXPECT_FALSE(starts[0].sending);
    EXPECT_EQ(starts[0].filePath, target);
    EXPECT_EQ(starts[0].size, 10);
    EXPECT_EQ(starts[0].address, kPeerAddress);
    // The receiver connects to the address from the offer on port 9213.
    EXPECT_EQ(starts[0].port, 9213);
    EXPECT_EQ(starts[0].transferId, QStringLiteral("777"));
    EXPECT_EQ(starts[0].key, key128());
    EXPECT_EQ(t->FT(), running.value(0));
    EXPECT_EQ(t->Progress(), 0);
    EXPECT_EQ(t->FilePath(), target);

    const QList<OutgoingMessage> sent = sentFileMessages();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].destinationId, kAlice);
    EXPECT_EQ(sent[0].kind, FileTransferChannel::kAcceptance);
    // The acceptance body is the tag byte, then the id with one zero byte, then the own address
    // with one zero byte.
    EXPECT_EQ(sent[0].body, QByteArray(1, '\x24') + QByteArray("777\0", 4) + kOwnAddress.toLatin1() + '\0');

    // A second Accept would fetch the same file twice.
    const auto again = failureOf([&] { t->Accept(folder + QStringLiteral("/other.txt")); });
    // The second Accept fails with Invalid_Call and also stores that code as the session's last
    // error. It causes no second start or message, and the first path is kept.
    ASSERT_TRUE(again);
    EXPECT_EQ(again->number(), IMErrorCode_Invalid_Call);
    EXPECT_EQ(app->LastError(), IMErrorCode_Invalid_Call);
    EXPECT_EQ(starts.size(), 1);
    EXPECT_EQ(sentFileMessages().size(), 1);
    EXPECT_EQ(t->FilePath(), target);
}

TEST_F(FileTransfers, AcceptRefusesWhatIsNoLongerAnOpenReceivedOffer) {
    const struct {
        const char* name;
        // Each maker builds a transfer that Accept must refuse: one denied, one cancelled, and one
        // offered by the user.
        std::function<std::shared_ptr<IMFileTransfer>()> make;
    } cases[] = {
        {"denied", [this] { auto t = receivedOffer(QStringLiteral("1")); t->Deny(); return t; }},
        {"cancelled", [this] { auto t = receivedOffer(QStringLiteral("2")); t->Cancel(); return t; }},
        {"own offer", [this] { return ownOffer(QStringLiteral("3")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<IMFileTransfer> t = c.make();
        const FileTransferStatus before = t->Status();
        const qsizetype sentBefore = server().sent.size();
        const auto failure = failureOf([&] { t->Accept(folder + QStringLiteral("/x")); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->number(), IMErrorCode_Invalid_Call);
        EXPECT_EQ(failure->description(), QStringLiteral("Invalid Call"));
        // A refused Accept changes neither the status nor what has been sent.
        EXPECT_EQ(t->Status(), before);
        EXPECT_EQ(server().sent.size(), sentBefore);
    }
    EXPECT_TRUE(starts.isEmpty());
}

TEST_F(FileTransfers, AnAcceptTheLibraryCannotStartLeavesTheOfferOpen) {
    const std::shared_ptr<IMFileTransfer> t = receivedOffer();
    // When the library refuses to start, Accept sends nothing and leaves the offer Requested, so a
    // later Accept can still succeed.
    refuseStart = true;
    t->Accept(folder + QStringLiteral("/busy.txt"));
    EXPECT_EQ(t->Status(), FileTransferStatusRequested);
    EXPECT_FALSE(t->FT());
    EXPECT_TRUE(sentFileMessages().isEmpty());

    refuseStart = false;
    t->Accept(folder + QStringLiteral("/free.txt"));
    EXPECT_EQ(t->Status(), FileTransferStatusAccepted);
    EXPECT_EQ(sentFileMessages().size(), 1);
}

TEST_F(FileTransfers, DenyAndCancelBeforeTheBytesMoveRefuseTheOffer) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "Cancel" : "Deny");
        server().sent.clear();
        const QString id = cancel ? QStringLiteral("20") : QStringLiteral("10");
        const std::shared_ptr<IMFileTransfer> t = receivedOffer(id);
        // Before any bytes move, Cancel acts like Deny: both send a refusal that carries only the
        // id.
        cancel ? t->Cancel() : t->Deny();
        EXPECT_EQ(t->Status(), FileTransferStatusDenied);
        const QList<OutgoingMessage> sent = sentFileMessages();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].destinationId, kAlice);
        EXPECT_EQ(sent[0].kind, FileTransferChannel::kRefusal);
        EXPECT_EQ(sent[0].body, QByteArray(1, '\x24') + id.toLatin1() + '\0');
    }
    EXPECT_TRUE(starts.isEmpty());
}

TEST_F(FileTransfers, CancelAfterTheStartTellsTheLibraryAndWaitsForItsEvent) {
    const std::shared_ptr<IMFileTransfer> t = receivedOffer();
    t->Accept(folder + QStringLiteral("/in.txt"));
    server().sent.clear();
    t->Cancel();
    // Once the library runs, Cancel only tells the library to stop: the status stays Accepted, and
    // no message leaves until the library's event arrives.
    EXPECT_EQ(t->Status(), FileTransferStatusAccepted);
    EXPECT_TRUE(server().sent.isEmpty());
    // A cancelled transfer of the library refuses to start serving.
    dialogs.clear();
    // Calling SendFile on the cancelled library shows exactly one dialog, with the cancelled text.
    running[0]->SendFile(folder + QStringLiteral("/in.txt"), kPeerAddress, 9213, key128(), QStringLiteral("777"));
    ASSERT_EQ(dialogs.texts().size(), 1);
    EXPECT_TRUE(dialogs.texts()[0].contains(QStringLiteral("The transfer has been cancelled")));

    // The library's error event completes the cancel: the status becomes Canceled and the event is
    // raised.
    emit running[0]->Error(12);
    EXPECT_EQ(t->Status(), FileTransferStatusCanceled);
    EXPECT_EQ(transferEvents().last(), QStringLiteral("FT:Canceled:alice:777"));
}

TEST_F(FileTransfers, TheLibrarysEndIsRaisedOnce) {
    const struct {
        bool done;
        FileTransferStatus status;
        const char* event;
    } cases[] = {
        {true, FileTransferStatusCompleted, "FT:Completed:alice:"},
        {false, FileTransferStatusCanceled, "FT:Canceled:alice:"},
    };
    int id = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        const QString key = QString::number(++id);
        const std::shared_ptr<IMFileTransfer> t = receivedOffer(key);
        t->Accept(folder + QLatin1Char('/') + key);
        const std::shared_ptr<CFileTransfer> ft = t->FT();
        timeline.clear();
        debug.clear();
        eventTransfers.clear();
        // Each end event is emitted twice; the checks below show that only the first one changes
        // the status and raises an event.
        for (int i = 0; i < 2; ++i) c.done ? emit ft->Done() : emit ft->Error(10060 + i);
        EXPECT_EQ(t->Status(), c.status);
        EXPECT_EQ(transferEvents(), QStringList{QLatin1String(c.event) + key});
        EXPECT_EQ(eventTransfers.value(0), t);
        // Only a successful end writes "FT DONE" to the debug log.
        EXPECT_EQ(debug.contains(QStringLiteral("FT DONE")), c.done);
    }
}

TEST_F(FileTransfers, TagKeepsValuesAndObjects) {
    const std::shared_ptr<IMFileTransfer> t = receivedOffer();
    EXPECT_FALSE(t->Tag().isValid());
    t->setTag(5);
    EXPECT_EQ(t->Tag(), QVariant(5));
    const auto object = std::make_shared<QObject>();
    t->setTag(QVariant::fromValue(object));
    // A shared_ptr stored in the tag comes back as the same pointer.
    EXPECT_EQ(t->Tag().value<std::shared_ptr<QObject>>(), object);
}

TEST_F(FileTransfers, ParentContactFallsBackToTheSearchResults) {
    // Delivers a search result for user 301, who is not in the contact list.
    server().deliver(
        packet(CmdSearchResults, SearchResultsParams::build({SearchResult{
                                     301, QStringLiteral("zoe"), QStringLiteral("Z"), {}, {}, {}, {}, 0, 0, 0}})));
    ASSERT_FALSE(contact(301));
    // When the contact list has no entry, ParentContact falls back to the search results; user 999
    // appears in neither, so the result is null.
    EXPECT_EQ(ownOffer(QStringLiteral("40"), 301)->ParentContact(),
              app->SearchResultContacts()->Item2(301, IMNetworkTypePrivate));
    EXPECT_FALSE(ownOffer(QStringLiteral("41"), 999)->ParentContact());
}

// ---- Answers ----

TEST_F(FileTransfers, AnswersActOnlyOnOwnOpenOffersToTheirSender) {
    const std::shared_ptr<IMFileTransfer> mine = ownOffer(QStringLiteral("50"));
    const std::shared_ptr<IMFileTransfer> theirs = receivedOffer(QStringLiteral("51"));
    const std::shared_ptr<IMFileTransfer> cancelled = ownOffer(QStringLiteral("52"));
    cancelled->Cancel();
    timeline.clear();
    server().sent.clear();

    deliverAcceptance(kBob, QStringLiteral("50"));   // not the contact the offer went to
    deliverRefusal(kBob, QStringLiteral("50"));
    deliverAcceptance(kAlice, QStringLiteral("51"));  // the contact's own offer
    deliverRefusal(kAlice, QStringLiteral("51"));
    deliverAcceptance(kAlice, QStringLiteral("52"));  // cancelled here first
    deliverAcceptance(kAlice, QStringLiteral("53"));  // no such transfer
    deliverFromRaw(kAlice, 4, QByteArray("50\0", 3));  // no such kind
    // None of the answers above changed a status, started a transfer or sent anything.
    EXPECT_TRUE(transferEvents().isEmpty());
    EXPECT_TRUE(starts.isEmpty());
    EXPECT_TRUE(server().sent.isEmpty());
    EXPECT_EQ(mine->Status(), FileTransferStatusRequested);
    EXPECT_EQ(theirs->Status(), FileTransferStatusRequested);
    EXPECT_EQ(cancelled->Status(), FileTransferStatusDenied);

    // A valid acceptance from the offer's recipient starts the upload to the address it names and
    // stores that address as RemoteAddress.
    deliverAcceptance(kAlice, QStringLiteral("50"), QStringLiteral("127.0.0.234"));
    EXPECT_EQ(mine->Status(), FileTransferStatusAccepted);
    ASSERT_EQ(starts.size(), 1);
    EXPECT_TRUE(starts[0].sending);
    EXPECT_EQ(starts[0].filePath, mine->FilePath());
    EXPECT_EQ(starts[0].address, QStringLiteral("127.0.0.234"));
    EXPECT_EQ(starts[0].port, 9213);
    EXPECT_EQ(starts[0].transferId, QStringLiteral("50"));
    EXPECT_EQ(starts[0].key, key128());
    EXPECT_EQ(mine->RemoteAddress(), QStringLiteral("127.0.0.234"));
    // The same acceptance once more starts nothing new.
    deliverAcceptance(kAlice, QStringLiteral("50"));
    EXPECT_EQ(starts.size(), 1);

    const std::shared_ptr<IMFileTransfer> refused = ownOffer(QStringLiteral("54"));
    deliverRefusal(kAlice, QStringLiteral("54"));
    // A refusal from the recipient denies the offer; both answers raise their events in arrival
    // order.
    EXPECT_EQ(refused->Status(), FileTransferStatusDenied);
    EXPECT_EQ(transferEvents(),
              (QStringList{QStringLiteral("FT:Accepted:alice:50"), QStringLiteral("FT:Denied:alice:54")}));
}

}  // namespace
