/*
 * Carries one file offer from Init through its answer to the end of the bytes. Deny, Accept and
 * Cancel answer or stop the offer over the file-transfer channel. StartSending and StartReceiving
 * ask the session's transfer store to launch the running transfer, and setRunning wires that
 * transfer's Done and Error to FT_Done and FT_Error. Those handlers settle the status once and
 * raise the session's event. The session is reached through a weak pointer, so calls that go
 * through session() throw once it is gone.
 */
#include "IMFileTransfer.h"

#include "filetransfer/CFileTransfer.h"
#include "platform/Util.h"
#include "sdk/model/ErrorState.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMContacts.h"
#include "sdk/codec/ChannelPayloads.h"
#include "sdk/session/FileTransferPayloads.h"
#include "sdk/session/IMApp.h"
#include "sdk/session/SessionFileTransfers.h"

namespace {

// Interface number passed to GetLocalIP when the acceptance reports this computer's address.
constexpr int kLocalInterface = 1;

// A null store gives a null contact instead of a failure.
std::shared_ptr<IMContact> find(const std::shared_ptr<IMContacts>& contacts, qint32 id, IMNetworkType network) {
    return contacts ? contacts->Item2(QVariant(id), network) : nullptr;
}

}  // namespace

IMFileTransfer::IMFileTransfer() = default;

IMFileTransfer::~IMFileTransfer() = default;

std::shared_ptr<IMFileTransfer> IMFileTransfer::create() {
    // Release replaces plain delete as the deleter, so the last reference can drop while a signal
    // handler of this object is still running.
    return std::shared_ptr<IMFileTransfer>(new IMFileTransfer, &IMFileTransfer::Release);
}

void IMFileTransfer::Release(IMFileTransfer* transfer) {
    // m_busy is above zero only inside FT_Done or FT_Error. deleteLater then defers destruction to
    // the event loop, so the rest of the handler never runs on a freed object.
    if (transfer->m_busy > 0)
        transfer->deleteLater();
    else
        delete transfer;
}

std::shared_ptr<IMApp> IMFileTransfer::session() const {
    std::shared_ptr<IMApp> app = m_session.lock();
    if (!app) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return app;
}

void IMFileTransfer::Init(const std::shared_ptr<IMApp>& session, qint32 contactId, const QString& fileName,
                          qint64 fileSize, const QString& transferId, const QByteArray& key,
                          const QString& remoteAddress, bool incoming, const QString& filePath,
                          IMNetworkType network) {
    m_session = session;
    m_contactId = contactId;
    m_fileName = fileName;
    m_fileSize = fileSize;
    m_id = transferId;
    m_key = key;
    m_remoteAddress = remoteAddress;
    m_incoming = incoming;
    m_filePath = filePath;
    m_network = network;
    // Every transfer starts Requested, whichever side made it; an outgoing offer may have an empty
    // remote address until StartSending fills it.
    m_status = FileTransferStatusRequested;
}

void IMFileTransfer::GetContactKey(IMNetworkType& network, qint32& contactId) const {
    network = m_network;
    contactId = m_contactId;
}

qint64 IMFileTransfer::Progress() const {
    // Throws kObjectNotSet until setRunning has stored a running transfer, for example on an offer
    // not yet accepted.
    if (!m_ft) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return m_ft->Progress();
}

std::shared_ptr<IMContact> IMFileTransfer::ParentContact() const {
    const std::shared_ptr<IMApp> app = m_session.lock();
    if (!app) return nullptr;
    // The session's contacts are tried first; the last search results serve only when the contact
    // is not found there.
    if (std::shared_ptr<IMContact> contact = find(app->AllContactsStore(), m_contactId, m_network)) return contact;
    return find(app->SearchResultsStore(), m_contactId, m_network);
}

std::shared_ptr<IMContact> IMFileTransfer::eventContact() const {
    const std::shared_ptr<IMApp> app = m_session.lock();
    // Events look only in the session's contacts, so a contact known only from search results is
    // raised as null.
    return app ? find(app->AllContactsStore(), m_contactId, m_network) : nullptr;
}

void IMFileTransfer::Deny() {
    const std::shared_ptr<IMApp> app = session();
    FileRefusal refusal;
    refusal.transferId = m_id;
    const QByteArray data = refusal.build();
    // Status turns Denied before the network check, so a relayed offer is Denied locally even
    // though no refusal is sent.
    m_status = FileTransferStatusDenied;
    // A relayed transfer has no peer on the private network to tell.
    if (relayed()) return;
    app->SendMsgVariant(m_contactId, QString::fromLatin1(Channels::kFileTransfer), FileTransferChannel::kRefusal,
                        QVariant(data), false);
}

void IMFileTransfer::Accept(const QString& filePath) {
    const std::shared_ptr<IMApp> app = session();
    // Only a received offer that waits for its answer can become a transfer, and only once.
    if (!m_incoming || m_status != FileTransferStatusRequested || m_ft) {
        app->Errors().Fail(&ErrorState::ErrorInvalidCall);
    }
    // Stored first because StartReceiving reads the destination from m_filePath.
    m_filePath = filePath;
    FileAcceptance acceptance;
    acceptance.transferId = m_id;
    acceptance.receiverAddress = Nodrix::Util::IPToText(Nodrix::Util::GetLocalIP(kLocalInterface));
    const QByteArray data = acceptance.build();
    // Accepted while the receiver starts; the check below puts it back to Requested if no transfer
    // was launched.
    m_status = FileTransferStatusAccepted;
    StartReceiving(kPeerPort);
    if (!m_ft) {
        // The library could not start receiving (it showed why): the offer still
        // waits, and the sender is not told to start serving.
        m_status = FileTransferStatusRequested;
        return;
    }
    app->SendMsgVariant(m_contactId, QString::fromLatin1(Channels::kFileTransfer), FileTransferChannel::kAcceptance,
                        QVariant(data), false);
}

void IMFileTransfer::Cancel() {
    // With nothing running there are no bytes to stop, so the offer is refused instead, which
    // needs the session through Deny.
    if (!m_ft) {
        Deny();
        return;
    }
    m_ft->Cancel();
}

void IMFileTransfer::StartSending(const QString& remoteAddress, int port) {
    // Kept so RemoteAddress reports where the file is served.
    m_remoteAddress = remoteAddress;
    SessionFileTransfers::Start start;
    start.sending = true;
    start.filePath = m_filePath;
    start.size = m_fileSize;
    start.address = remoteAddress;
    start.port = port;
    start.transferId = m_id;
    start.key = m_key;
    setRunning(session()->FileTransfers().Launch(start));
}

void IMFileTransfer::StartReceiving(int port) {
    SessionFileTransfers::Start start;
    start.filePath = m_filePath;
    start.size = m_fileSize;
    start.address = m_remoteAddress;
    start.port = port;
    start.transferId = m_id;
    start.key = m_key;
    setRunning(session()->FileTransfers().Launch(start));
}

void IMFileTransfer::setRunning(std::shared_ptr<xferhub::CFileTransfer> ft) {
    // Signals of a replaced transfer are disconnected, so a stale Done or Error cannot change this
    // object's status.
    if (m_ft) m_ft->disconnect(this);
    m_ft = std::move(ft);
    // When the store launched nothing, m_ft stays null with no connections, which Accept checks.
    if (!m_ft) return;
    connect(m_ft.get(), &xferhub::CFileTransfer::Done, this, &IMFileTransfer::FT_Done);
    connect(m_ft.get(), &xferhub::CFileTransfer::Error, this, &IMFileTransfer::FT_Error);
}

void IMFileTransfer::FT_Done() {
    // Locals die in reverse order, so busy outlives self: when self drops the last reference,
    // m_busy is still positive and Release defers the deletion.
    Busy busy(*this);
    // Held until the handler returns, whatever the application drops meanwhile.
    const std::shared_ptr<IMFileTransfer> self = shared_from_this();
    try {
        // The first end wins: a second Done, or a Done after an Error, changes nothing and raises
        // no event.
        if (m_status == FileTransferStatusCompleted || m_status == FileTransferStatusCanceled) return;
        const std::shared_ptr<IMApp> app = m_session.lock();
        if (app) app->RaiseDebugMsg(QStringLiteral("FT DONE"));
        m_status = FileTransferStatusCompleted;
        if (app) app->RaiseFileTransferCompleted(eventContact(), self);
    } catch (...) {
        // Any exception stops here and is reported under the handler's name, so none returns into
        // the transfer library's signal.
        KELMORA_REPORT("IMFileTransfer.FT_Done");
    }
}

void IMFileTransfer::FT_Error(int /*nError*/) {
    Busy busy(*this);
    const std::shared_ptr<IMFileTransfer> self = shared_from_this();
    try {
        // An Error after completion or cancellation is ignored; otherwise the transfer ends
        // Canceled and the error number is not kept.
        if (m_status == FileTransferStatusCompleted || m_status == FileTransferStatusCanceled) return;
        m_status = FileTransferStatusCanceled;
        if (const std::shared_ptr<IMApp> app = m_session.lock()) app->RaiseFileTransferError(eventContact(), self);
    } catch (...) {
        KELMORA_REPORT("IMFileTransfer.FT_Error");
    }
}
