// File transfers through the server's relay to contacts of the public networks
// (1401 / 2401), and the session's transfer store: its lookup, its end with the
// logoff, and transfers that outlive their session.
#include "FileTransferFakes.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

using namespace session_test;
using namespace SessionCommands;
using xferhub::CFileTransfer;

using FileTransfers = FileTransfersFixture;

// ---- Relayed transfers ----

TEST_F(FileTransfers, StartFTAsksTheServerForARelaySlot) {
    // The contact is on a public network, so StartFT takes the relay path instead of the private
    // channel.
    const std::shared_ptr<IMContact> msn = addMsnContact();
    const std::shared_ptr<IMFileTransfer> t = app->StartFT(makeFile(QStringLiteral("a.txt"), 10), msn);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->FileName(), QStringLiteral("a.txt"));
    EXPECT_EQ(t->FileSize(), 10);
    EXPECT_EQ(t->Status(), FileTransferStatusRequested);
    EXPECT_FALSE(t->Incoming());
    EXPECT_EQ(t->ParentContact(), msn);
    // The transfer is already in the session's store under its id, before the server has answered.
    EXPECT_EQ(app->AllFileTransfers(t->ID()), t);

    const QList<QByteArray> requests = sentParams(CmdRequestFileRelay);
    ASSERT_EQ(requests.size(), 1);
    // The request is the id plus a fixed 130 bytes, whatever the id's length.
    EXPECT_EQ(requests[0].size(), t->ID().size() + 130);
    const FileRelayRequest r = FileRelayRequest::parse(requests[0]);
    EXPECT_EQ(r.transferId, t->ID());
    EXPECT_EQ(r.key, t->EncryptionKey());
    // The request ends in a zero byte.
    EXPECT_EQ(requests[0].right(1), QByteArray(1, '\0'));

    // The size never travels here, so it is kept whole.
    platform::Clock::sleep(2);
    // The pause lets the clock move so this transfer gets a fresh id. Three halves of kTwoGiB is
    // too large for the offer's signed 32-bit field, but the relay request carries no size, so the
    // size is kept whole.
    const QString big = makeFile(QStringLiteral("big.bin"), 3 * kTwoGiB / 2);
    EXPECT_EQ(app->StartFT(big, msn)->FileSize(), 3 * kTwoGiB / 2);
    QFile::remove(big);

    server().sent.clear();
    // A missing file raises 53 from StartFT before any request reaches the server.
    const auto missing = failureOf([&] { app->StartFT(folder + QStringLiteral("/none.txt"), msn); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->number(), 53);
    EXPECT_TRUE(missing->source().startsWith(QStringLiteral("IMApp.StartFT(")));
    EXPECT_TRUE(server().sent.isEmpty());
}

TEST_F(FileTransfers, ARelaySlotStartsTheUploadAndSendsTheLink) {
    const struct {
        // As a qint16, 40000 wraps to a negative value, yet the link must show 40000, so the
        // reply's port has to be read as unsigned.
        qint16 port;
        const char* shown;
    } cases[] = {{8080, "8080"}, {qint16(40000), "40000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        std::shared_ptr<MessagedContact> object;
        const std::shared_ptr<IMContact> msn = addMsnContact(&object);
        // Each row uses its own id, so nothing left from the previous row can match.
        const QString id = QStringLiteral("60") + QLatin1String(c.shown);
        const std::shared_ptr<IMFileTransfer> t = ownOffer(id, msn->ID(), IMNetworkTypeMSN);
        starts.clear();
        timeline.clear();

        // The upload always goes to kWebServer on port 9219; only the link uses the port from the
        // reply.
        relayReply(c.port, id);
        EXPECT_EQ(t->Status(), FileTransferStatusAccepted);
        ASSERT_EQ(starts.size(), 1);
        EXPECT_TRUE(starts[0].sending);
        EXPECT_EQ(starts[0].address, kWebServer);
        EXPECT_EQ(starts[0].port, 9219);
        EXPECT_EQ(starts[0].filePath, t->FilePath());
        // The link reaches the contact as a message made of the scheme, the web server, the
        // reply's port and the id.
        EXPECT_EQ(object->messages,
                  QStringList{QStringLiteral("http://") + kWebServer + QLatin1Char(':') + QLatin1String(c.shown) +
                              QLatin1Char('/') + id});
        // Accepting a relay slot raises no transfer event; only the upload's end does.
        EXPECT_TRUE(transferEvents().isEmpty());

        // The upload's end names the contact of the public network.
        emit t->FT()->Done();
        EXPECT_EQ(transferEvents(), QStringList{QStringLiteral("FT:Completed:bob@msn:") + id});
        // Removes the contact so the next row can add a new one under the same network.
        app->AllContactsStore()->Remove(object, IMNetworkTypeMSN);
    }
}

TEST_F(FileTransfers, ARefusedRelaySlotFailsTheTransferAndForgetsIt) {
    const std::shared_ptr<IMContact> msn = addMsnContact();
    const std::shared_ptr<IMFileTransfer> t = ownOffer(QStringLiteral("70"), msn->ID(), IMNetworkTypeMSN);
    // A reply with port 0 refuses the slot: the transfer is denied, Failed is raised, and the
    // transfer leaves the store.
    relayReply(0, QStringLiteral("70"));
    EXPECT_EQ(transferEvents(), QStringList{QStringLiteral("FT:Failed:bob@msn:70")});
    EXPECT_EQ(eventTransfers.value(0), t);
    EXPECT_EQ(t->Status(), FileTransferStatusDenied);
    EXPECT_FALSE(app->AllFileTransfers(QStringLiteral("70")));
    EXPECT_TRUE(starts.isEmpty());
}

TEST_F(FileTransfers, ARelaySlotForACancelledOrContactlessTransfer) {
    std::shared_ptr<MessagedContact> object;
    const std::shared_ptr<IMContact> msn = addMsnContact(&object);

    // Cancelled before the server answered: nothing goes to the private network, nothing starts later.
    const std::shared_ptr<IMFileTransfer> cancelled = ownOffer(QStringLiteral("80"), msn->ID(), IMNetworkTypeMSN);
    // Cancelling before the reply marks the transfer denied, and the later reply is then ignored
    // completely.
    cancelled->Cancel();
    EXPECT_EQ(cancelled->Status(), FileTransferStatusDenied);
    relayReply(8080, QStringLiteral("80"));
    EXPECT_TRUE(starts.isEmpty());
    EXPECT_TRUE(object->messages.isEmpty());
    EXPECT_TRUE(server().sent.isEmpty());

    // The contact left meanwhile: the upload starts, no link goes anywhere.
    const std::shared_ptr<IMFileTransfer> orphan = ownOffer(QStringLiteral("81"), msn->ID(), IMNetworkTypeMSN);
    // The contact is removed before the reply, so the upload still starts but there is no one to
    // send the link to.
    app->AllContactsStore()->Remove(object, IMNetworkTypeMSN);
    relayReply(8080, QStringLiteral("81"));
    EXPECT_EQ(orphan->Status(), FileTransferStatusAccepted);
    EXPECT_EQ(starts.size(), 1);
    EXPECT_TRUE(object->messages.isEmpty());

    // Upload not started by the library: no link to a dead download.
    app->AllContactsStore()->Add(object, IMNetworkTypeMSN);
    // The fake library refuses to start, so no link is sent for an upload that never began.
    refuseStart = true;
    ownOffer(QStringLiteral("82"), msn->ID(), IMNetworkTypeMSN);
    relayReply(8080, QStringLiteral("82"));
    EXPECT_TRUE(object->messages.isEmpty());
}

// ---- The store and the session ----

TEST_F(FileTransfers, AllFileTransfersNeedsTheSessionLoggedOn) {
    const std::shared_ptr<IMFileTransfer> t = receivedOffer();
    EXPECT_FALSE(app->AllFileTransfers(QStringLiteral("nothing")));
    // After the logoff, the lookup raises NotConnected instead of returning null.
    app->Disconnect();
    const auto failure = failureOf([&] { app->AllFileTransfers(QStringLiteral("777")); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number(), IMErrorCode_NotConnected);
    EXPECT_EQ(failure->description(), QStringLiteral("Operation invalid when user is offline"));
    EXPECT_TRUE(failure->source().startsWith(QStringLiteral("IMApp.AllFileTransfers(")));
    // The logoff emptied the store.
    EXPECT_EQ(app->AllFT().Count(), 0);
}

TEST_F(FileTransfers, ADisconnectInsideTheEndEventDropsTheTransferAfterwards) {
    std::shared_ptr<IMFileTransfer> t = receivedOffer();
    t->Accept(folder + QStringLiteral("/in.txt"));
    const std::shared_ptr<CFileTransfer> ft = t->FT();
    const QPointer<IMFileTransfer> watched = t.get();
    // Only the store holds the transfer when the application logs off inside its event.
    t.reset();
    // The handler logs off while the session is still inside the completion event, and the logoff
    // empties the store.
    QObject::connect(app.get(), &IMApp::FileTransferCompleted,
                     [this](const std::shared_ptr<IMContact>&, const std::shared_ptr<IMFileTransfer>&) {
                         eventTransfers.clear();
                         app->Disconnect();
                     });
    emit ft->Done();
    EXPECT_EQ(app->AllFT().Count(), 0);
    // The transfer survives the event itself, which shows its deletion is deferred rather than
    // done inside the handler.
    EXPECT_FALSE(watched.isNull());
    // Processing deferred deletions destroys it, which shows the store was its only remaining
    // owner.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

TEST_F(FileTransfers, TransfersNeverKeepTheSessionAlive) {
    const std::shared_ptr<IMFileTransfer> t = receivedOffer();
    t->Accept(folder + QStringLiteral("/in.txt"));
    contact(kAlice)->SendFile(makeFile(QStringLiteral("out.txt"), 3));
    // Both a received and a sent transfer exist by now, so the manager has been made.
    ASSERT_TRUE(app->FileTransfers().HasManager());
    const std::shared_ptr<CFileTransfer> ft = t->FT();
    const std::weak_ptr<IMApp> session = app;
    // Dropping the test's pointer destroys the session, which shows neither transfer holds a
    // strong reference to it.
    app.reset();
    EXPECT_TRUE(session.expired());
    EXPECT_FALSE(t->ParentApp());
    EXPECT_FALSE(t->ParentContact());
    // The library's late event still ends the transfer, with no session to tell.
    emit ft->Done();
    EXPECT_EQ(t->Status(), FileTransferStatusCompleted);
    const auto denied = failureOf([&] { t->Deny(); });
    ASSERT_TRUE(denied);
    // With no session left, Deny raises 91.
    EXPECT_EQ(denied->number(), 91);
}

}  // namespace
