/*
 * SetUp runs in this order: the contact fixture, the relay host set as the server address, the
 * launcher swapped in, the transfer hooks connected, then log-on with alice (201) and bob (202)
 * under "Friends" and a FUNC setting built from the file-transfer bit, and last the local IP
 * fixed. The launcher records every Start in starts and, unless refuseStart is set, returns a new
 * CFileTransfer that it keeps in running, so a test reaches the n-th started transfer by index.
 * The deliver helpers wrap offer, refusal and acceptance bodies as channel messages from a
 * contact; sentFileMessages and transferEvents read back what went out and which transfer events
 * fired.
 */
#pragma once
// A logged-on session with two private-network contacts, file transfers allowed,
// and a recording launcher in place of the transfer library: the bytes never
// move, each started transfer is an idle transfer object whose Done and Error
// the tests raise. Helpers script the channel "SecureFileTransfer" and the relay.
#include "ContactsFakes.h"
#include "PublicContactFakes.h"

#include "filetransfer/CFileTransfer.h"
#include "platform/Clock.h"
#include "sdk/codec/ChannelPayloads.h"
#include "sdk/codec/FileRelayParams.h"
#include "sdk/session/FileTransferPayloads.h"
#include "sdk/session/IMFileTransfer.h"
#include "sdk/session/SessionFileTransfers.h"

#include <QFile>

namespace session_test {

inline constexpr qint16 kPrv = ContactListParams::kPrivateContact;
// The contact ids under which alice and bob are listed at log-on.
inline constexpr qint32 kAlice = 201;
inline constexpr qint32 kBob = 202;
// Passed through func into the FUNC setting at log-on.
inline constexpr quint32 kFileTransferBit = 0x80;
inline constexpr quint32 kOwnIp = 0xE600007Fu;  // 127.0.0.230
inline const QString kOwnAddress = QStringLiteral("127.0.0.230");
inline const QString kRelayHost = QStringLiteral("127.0.0.231");
inline const QString kWebServer = QStringLiteral("127.0.0.232");
inline const QString kPeerAddress = QStringLiteral("127.0.0.233");
inline const QString kChannel = QString::fromLatin1(Channels::kFileTransfer);
// 2^31 = 2147483648, one more than the largest qint32.
inline constexpr qint64 kTwoGiB = qint64(1) << 31;

// A public-network contact that records the messages it is asked to send.
class MessagedContact : public FakePublicContact {
public:
    using FakePublicContact::FakePublicContact;
    // Sending does nothing but record the text, so a test can read what the session asked this
    // contact to send.
    void SendMessage(const QString& text) override { messages << text; }
    QStringList messages;
};

// kKeyLength bytes, each set to the seed, 'k' by default.
inline QByteArray key128(char seed = 'k') { return QByteArray(FileTransferChannel::kKeyLength, seed); }

class FileTransfersFixture : public ContactsFixture {
protected:
    void SetUp() override {
        ContactsFixture::SetUp();
        app->setServerAddress(kRelayHost);
        app->FileTransfers().setLauncher(
            [this](const SessionFileTransfers::Start& start) -> std::shared_ptr<xferhub::CFileTransfer> {
                starts.append(start);
                // A refused start is still recorded in starts, but the launcher returns null and
                // no transfer object is made.
                if (refuseStart) return nullptr;
                running.append(xferhub::CFileTransfer::Create());
                return running.last();
            });
        recordTransfers();
        logOnWithList({{kPrv, kAlice, record(QStringLiteral("alice"), 11)},
                       {kPrv, kBob, record(QStringLiteral("bob"), 11)}},
                      {{QStringLiteral("FUNC"), func(kFileTransferBit)}});
        // Set after log-on, as the last step of SetUp.
        Nodrix::Util::SetLocalIPOverride(kOwnIp);
    }

    void recordTransfers() {
        IMApp* a = app.get();
        // Builds one recording lambda per signal name. The line has the form "FT:Received:<contact
        // name>:<transfer ID>". The transfer is appended to eventTransfers even when it is null,
        // so the n-th entry there matches the n-th "FT:" line.
        const auto hook = [this](const char* name) {
            return [this, name](const std::shared_ptr<IMContact>& c, const std::shared_ptr<IMFileTransfer>& t) {
                timeline << QStringLiteral("FT:") + QLatin1String(name) + QLatin1Char(':') + nameOf(c) +
                                QLatin1Char(':') + (t ? t->ID() : QStringLiteral("(null)"));
                eventTransfers.append(t);
            };
        };
        QObject::connect(a, &IMApp::FileTransferRequestReceived, hook("Received"));
        QObject::connect(a, &IMApp::FileTransferRequestAccepted, hook("Accepted"));
        QObject::connect(a, &IMApp::FileTransferRequestDenied, hook("Denied"));
        QObject::connect(a, &IMApp::FileTransferFailed, hook("Failed"));
        QObject::connect(a, &IMApp::FileTransferCompleted, hook("Completed"));
        QObject::connect(a, &IMApp::FileTransferCanceled, hook("Canceled"));
    }

    QString makeFile(const QString& name, qint64 size) const {
        const QString path = folder + QLatin1Char('/') + name;
        QFile f(path);
        // Failures are reported through EXPECT, but the path is returned either way.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Sparse: large sizes take no room on disk.
        EXPECT_TRUE(f.resize(size));
        return path;
    }

    static FileOffer offer(const QString& id = QStringLiteral("777"), const QString& name = QStringLiteral("a.txt")) {
        FileOffer o;
        o.fileName = name;
        // The size is always 10, whatever file the name refers to.
        o.fileSize = 10;
        o.transferId = id;
        o.key = key128();
        o.senderAddress = kPeerAddress;
        return o;
    }

    // A file-transfer message from a contact, with the body as a peer sends it.
    void deliverFromRaw(qint32 sender, qint16 kind, const QByteArray& data) {
        // The raw body is wrapped in a QVariant and encoded the way a peer sends channel values.
        server().deliver(message(sender, kChannel, kind, Channels::valueBody(QVariant(data))));
    }
    void deliverOffer(qint32 sender, const FileOffer& o) {
        deliverFromRaw(sender, FileTransferChannel::kOffer, o.build());
    }
    void deliverRefusal(qint32 sender, const QString& id) {
        FileRefusal r;
        r.transferId = id;
        deliverFromRaw(sender, FileTransferChannel::kRefusal, r.build());
    }
    void deliverAcceptance(qint32 sender, const QString& id, const QString& address = kPeerAddress) {
        FileAcceptance a;
        a.transferId = id;
        a.receiverAddress = address;
        deliverFromRaw(sender, FileTransferChannel::kAcceptance, a.build());
    }

    std::shared_ptr<IMFileTransfer> receivedOffer(const QString& id = QStringLiteral("777")) {
        deliverOffer(kAlice, offer(id));
        // Looks the transfer up by id after delivery; the result is null if the session did not
        // enter the offer.
        return app->AllFileTransfers(id);
    }

    // An offer of this side, entered as SendFile or StartFT enter theirs.
    std::shared_ptr<IMFileTransfer> ownOffer(const QString& id, qint32 to = kAlice,
                                             IMNetworkType network = IMNetworkTypePrivate) {
        const std::shared_ptr<IMFileTransfer> t = IMFileTransfer::create();
        t->Init(app, to, QStringLiteral("a.txt"), 10, id, key128(), QString(), false, folder + QStringLiteral("/a.txt"),
                network);
        // The transfer is entered directly into the session's list; no offer message is delivered
        // for it.
        app->FileTransfers().Enter(t);
        return t;
    }

    // The file-transfer messages sent (1040), in order.
    QList<OutgoingMessage> sentFileMessages() const {
        QList<OutgoingMessage> out;
        for (const QByteArray& params : sentParams(SessionCommands::CmdSendMsg)) {
            const OutgoingMessage m = OutgoingMessage::parseToId(params);
            // Only messages on the file-transfer channel are kept, in the order they were sent.
            if (m.channel == kChannel) out << m;
        }
        return out;
    }

    // The session's events about transfers, in order.
    QStringList transferEvents() const { return events().filter(QStringLiteral("FT:")); }

    std::shared_ptr<IMContact> addMsnContact(std::shared_ptr<MessagedContact>* object = nullptr) {
        // The contact is added to the store under the MSN network. When object is given, the fake
        // is handed back so a test can read its recorded messages.
        auto c = std::make_shared<MessagedContact>(app, IMNetworkTypeMSN, QStringLiteral("bob@msn"), nullptr);
        app->AllContactsStore()->Add(c, IMNetworkTypeMSN);
        if (object) *object = c;
        return c->GetIMC();
    }

    void relayReply(qint16 port, const QString& id) {
        // The web server address is set before the reply is delivered.
        app->setWebServerIP(Nodrix::Util::TextToIP(kWebServer));
        FileRelayReply r;
        r.port = port;
        r.transferId = id;
        server().deliver(packet(SessionCommands::CmdFileRelayReply, r.build()));
    }

    QList<SessionFileTransfers::Start> starts;
    QList<std::shared_ptr<xferhub::CFileTransfer>> running;
    QList<std::shared_ptr<IMFileTransfer>> eventTransfers;
    // When set, the launcher refuses every later start.
    bool refuseStart = false;
};

}  // namespace session_test
