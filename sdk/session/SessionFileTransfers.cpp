/*
 * Keeps one session's file transfers: a store of offers keyed by transfer id and a transfer
 * manager created on first use and terminated on release. Outgoing relay offers are entered in the
 * store before command 1401 is sent, so reply 2401 can find them there. That reply either marks
 * the offer denied and removes it, or starts the upload and sends the contact a download link.
 * Direct offers, refusals and acceptances from private contacts arrive through ChannelMessage.
 * Answers act only on a matching offer still in Requested state.
 */
#include "SessionFileTransfers.h"

#include "filetransfer/CFileTransfer.h"
#include "filetransfer/FileNames.h"
#include "filetransfer/Xferhub.h"
#include "platform/Clock.h"
#include "platform/Util.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMContacts.h"
#include "sdk/codec/CommandNumbers.h"
#include "sdk/codec/FileRelayParams.h"
#include "sdk/session/FileTransferPayloads.h"
#include "sdk/session/IMApp.h"
#include "sdk/session/IMFileTransfer.h"
#include "sdk/session/IMPrvContact.h"
#include "sdk/codec/MessageParams.h"
#include "sdk/session/ServerDispatcher.h"

#include <QFileInfo>

#include <optional>
#include <utility>

namespace {

// Interface index passed to GetLocalIP when the manager is first set up.
constexpr int kLocalInterface = 1;
// Error numbers thrown by StartFT for a path that is not a regular file, and by Enter for an id
// already in the store.
constexpr int kErrFileNotFound = 53;
constexpr int kErrDuplicateKey = 457;

// Gives transfers an owning pointer to the session. It throws kObjectNotSet when the app is not
// owned by a shared_ptr, so no transfer is created then.
std::shared_ptr<IMApp> sessionOf(IMApp& app) {
    std::shared_ptr<IMApp> self = app.weak_from_this().lock();
    if (!self) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return self;
}

}  // namespace

// The store exists from construction; the manager is only made by FTMngr.
SessionFileTransfers::SessionFileTransfers(IMApp& app)
    : m_app(app), m_store(std::make_unique<Store>(Globals::CollectionReporter())) {}

SessionFileTransfers::~SessionFileTransfers() { Release(); }

// exchange installs the new empty store first; the old one lives in `old` until return, so
// anything reached while old transfers are destroyed already sees the new store.
void SessionFileTransfers::ResetStore() {
    // The old transfers go after the new store is in place.
    const std::unique_ptr<Store> old = std::exchange(m_store, std::make_unique<Store>(Globals::CollectionReporter()));
}

void SessionFileTransfers::Release() {
    ResetStore();
    if (m_manager) {
        m_manager->Terminate();
        // Reset after Terminate, so HasManager() is false and the next FTMngr call builds and
        // initialises a fresh manager.
        m_manager.reset();
    }
}

xferhub::Xferhub& SessionFileTransfers::FTMngr() {
    if (!m_manager) {
        // The manager is stored before Init, so a failed Init is never retried while this manager
        // lives.
        m_manager = std::make_unique<xferhub::Xferhub>();
        // The result says nothing; the library shows its own failures.
        m_manager->Init(Nodrix::Util::IPToText(Nodrix::Util::GetLocalIP(kLocalInterface)), kListenPort,
                        m_app.FileTransferHost(), kRelayPort, kAllPaths);
    }
    return *m_manager;
}

std::shared_ptr<xferhub::CFileTransfer> SessionFileTransfers::Launch(const Start& start) {
    // A set launcher replaces the manager completely; the manager is then never created by this
    // call.
    if (m_launcher) return m_launcher(start);
    xferhub::Xferhub& manager = m_app.FTMngr();
    if (start.sending)
        return manager.SendFile(start.filePath, start.address, start.port, start.transferId, start.key);
    return manager.RcvFile(start.filePath, start.size, start.address, start.port, start.transferId, start.key);
}

void SessionFileTransfers::Enter(const std::shared_ptr<IMFileTransfer>& transfer) {
    // Add returns false for an id already present; the throw leaves the store unchanged.
    if (!m_app.AllFT().Add(transfer, transfer->ID())) throw Globals::RuntimeError(kErrDuplicateKey);
}

std::shared_ptr<IMFileTransfer> SessionFileTransfers::StartFT(const QString& FilePath,
                                                              const std::shared_ptr<IMContact>& contact) {
    const QFileInfo file(FilePath);
    // A directory or missing path fails here, before the contact is checked.
    if (!file.isFile()) throw Globals::RuntimeError(kErrFileNotFound);
    if (!contact) throw Globals::RuntimeError(Globals::kObjectNotSet);
    const std::shared_ptr<IMApp> self = sessionOf(m_app);
    const std::shared_ptr<IMFileTransfer> transfer = IMFileTransfer::create();
    // The size never goes on the wire here, so it keeps all its 64 bits.
    transfer->Init(self, contact->ID(), file.fileName(), file.size(), QString::number(platform::Clock::tickCount()),
                   m_app.FTMngr().GetRandomKey(), QString(), false, file.absoluteFilePath(), contact->NetworkType());
    FileRelayRequest request;
    request.transferId = transfer->ID();
    request.key = transfer->EncryptionKey();
    const QByteArray params = request.build();
    // Entered before the command is sent, so the server's 2401 reply finds it in the store; if
    // Enter throws, nothing is sent.
    Enter(transfer);
    m_app.SendCommand(SessionCommands::CmdRequestFileRelay, params);
    return transfer;
}

std::shared_ptr<IMFileTransfer> SessionFileTransfers::pendingOffer(const QString& id, qint32 contactId) const {
    std::shared_ptr<IMFileTransfer> transfer = m_store->Item(id);
    // Only outgoing offers still Requested qualify; answers to finished, refused or incoming
    // transfers are ignored.
    if (!transfer || transfer->Incoming() || transfer->Status() != FileTransferStatusRequested) return nullptr;
    IMNetworkType network = IMNetworkType(0);
    qint32 offeredTo = 0;
    // Fills both out-parameters with the network and contact id the offer was made to.
    transfer->GetContactKey(network, offeredTo);
    if (network != IMNetworkTypePrivate || offeredTo != contactId) return nullptr;
    return transfer;
}

void SessionFileTransfers::ChannelMessage(IMPrvContact& contact, const IncomingMessage& m) {
    switch (m.kind) {
    case FileTransferChannel::kOffer:
        offer(contact, m.payload);
        return;
    case FileTransferChannel::kRefusal: {
        const std::shared_ptr<IMFileTransfer> transfer =
            pendingOffer(FileRefusal::parse(m.payload).transferId, contact.ID());
        if (!transfer) return;
        // The refused offer stays in the store with status Denied, unlike a relay refusal, which
        // removes it.
        transfer->setStatus(FileTransferStatusDenied);
        emit m_app.FileTransferRequestDenied(contact.GetIMC(), transfer);
        return;
    }
    case FileTransferChannel::kAcceptance: {
        const FileAcceptance acceptance = FileAcceptance::parse(m.payload);
        const std::shared_ptr<IMFileTransfer> transfer = pendingOffer(acceptance.transferId, contact.ID());
        if (!transfer) return;
        transfer->setStatus(FileTransferStatusAccepted);
        // Sending goes straight to the receiver's own address on the fixed peer port.
        transfer->StartSending(acceptance.receiverAddress, IMFileTransfer::kPeerPort);
        emit m_app.FileTransferRequestAccepted(contact.GetIMC(), transfer);
        return;
    }
    default:
        return;
    }
}

void SessionFileTransfers::offer(IMPrvContact& contact, const QByteArray& payload) {
    const FileOffer offer = FileOffer::parse(payload);
    // The peer's name may carry folders; only its bare name is kept or shown.
    const QString name = xferhub::BareFileName(offer.fileName);
    // An offer that names no file, or that could never be answered, is no offer.
    if (name.isEmpty() || offer.transferId.isEmpty() || !FileTransferChannel::Answerable(offer.transferId)) return;
    const std::shared_ptr<IMFileTransfer> transfer = IMFileTransfer::create();
    transfer->Init(sessionOf(m_app), contact.ID(), name, offer.fileSize, offer.transferId, offer.key,
                   offer.senderAddress, true, QString(), IMNetworkTypePrivate);
    // A repeated offer id throws here, so no second request event is raised for it.
    Enter(transfer);
    emit m_app.FileTransferRequestReceived(contact.GetIMC(), transfer);
}

void SessionFileTransfers::RelayReply(const QByteArray& params) {
    std::optional<FileRelayReply> reply;
    ServerDispatcher::guard(kStepRelayRead, [&] { reply = FileRelayReply::parse(params); });
    if (!reply) return;
    const std::shared_ptr<IMFileTransfer> transfer = m_store->Item(reply->transferId);
    // Only an offer of this side that still waits: a cancelled one never starts later.
    if (!transfer || transfer->Incoming() || transfer->Status() != FileTransferStatusRequested) return;
    // Port 0 is the server's refusal: the offer is marked denied, reported as failed and removed
    // from the store.
    if (reply->port == 0) {
        transfer->setStatus(FileTransferStatusDenied);
        ServerDispatcher::guard(kStepRelayRefused, [&] { m_app.RaiseFileTransferFailed(transfer); });
        m_store->Remove(reply->transferId);
        return;
    }
    transfer->setStatus(FileTransferStatusAccepted);
    // Computed once so the upload and the link name the same server.
    const QString webServer = Nodrix::Util::IPToText(m_app.WebServerIP());
    ServerDispatcher::guard(kStepRelayUpload, [&] { transfer->StartSending(webServer, kWebRelayPort); });
    // No link to a download that cannot work: the library showed why the upload did not start.
    if (!transfer->FT()) return;
    ServerDispatcher::guard(kStepRelayLink, [&] {
        IMNetworkType network = IMNetworkType(0);
        qint32 contactId = 0;
        transfer->GetContactKey(network, contactId);
        const std::shared_ptr<IMContacts> contacts = m_app.AllContactsStore();
        // With no contacts store, or no contact for that key, no link is sent and nothing is
        // reported.
        const std::shared_ptr<IMContact> contact = contacts ? contacts->Item2(QVariant(contactId), network) : nullptr;
        if (!contact) return;
        // The port field is 16 bits wide; read unsigned, every port gives a usable link.
        contact->SendMessage(QStringLiteral("http://") + webServer + QLatin1Char(':') +
                             QString::number(quint16(reply->port)) + QLatin1Char('/') + reply->transferId);
    });
}
