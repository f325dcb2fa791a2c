// The receiving side of a file transfer: the incoming tunnel and the HTTP client
// that fetches the file through the tunnel's local port.
#include "CFileTransfer.h"

#include "Types.h"
#include "XferGlobals.h"

#include "platform/Error.h"
#include "platform/HttpDownload.h"
#include "platform/TickTimer.h"
#include "tunnels/CTMngr2.h"

namespace xferhub {
namespace {

constexpr int kObjectNotSet = 91;

platform::Error notSet() {
    return platform::Error(kObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
}

}  // namespace

void CFileTransfer::Receive(const QString& szFName, qint64 iSize, const QString& IpSrc, int PortSrc,
                            const QString& FTId, const QByteArray& EncryptionKey) {
    try {
        if (m_cancelled)
            throw platform::Error(kErrorCancelled, QStringLiteral("The transfer has been cancelled"));
        if (m_receiving || m_fetchStarted || !ReserveReception(szFName, FTId))
            throw platform::Error(kErrorAlreadyReceiving, QStringLiteral("The file is already being received"));
        m_receiving = true;
        m_reservedFile = szFName;
        m_reservedId = FTId;
        m_FileName = szFName;
        m_Size = iSize;
        Brumel::CTMngr2* manager = TunnelManager();
        if (!manager) throw notSet();
        // A peer that connected first makes the manager call InReady inside this
        // call, before the local port is known: the fetch then waits for the port.
        m_opening = true;
        m_readyWhileOpening = false;
        m_iPort = manager->OpenIncomingTunnel(FTId, EncryptionKey, 0, this, QStringLiteral("InReady"), 0, true,
                                              QString(), IpSrc, true, PortSrc);
        m_opening = false;
        m_tunnelOpen = true;
        m_TunnelId = FTId;
        if (m_readyWhileOpening) Fetch();
    } catch (...) {
        m_opening = false;
        if (!m_tunnelOpen) EndReception();
        Types::ReportError(Types::Trail("CFileTransfer.Receive", __LINE__, std::current_exception()));
    }
}

void CFileTransfer::InReady(QVariant Data, int State) {
    // The request goes out whatever the state says, even when no path is usable.
    Q_UNUSED(Data);
    Q_UNUSED(State);
    Busy busy(*this);
    try {
        if (m_opening) {
            m_readyWhileOpening = true;
            return;
        }
        Fetch();
    } XFERHUB_REPORT("CFileTransfer.InReady")
}

void CFileTransfer::Fetch() {
    // Late or repeated ready calls start nothing: one fetch per transfer, none after Cancel.
    if (m_cancelled || m_fetchStarted) return;
    if (!m_receiving)
        throw platform::Error(kErrorNotReceiving, QStringLiteral("The transfer is not receiving a file"));
    m_fetchStarted = true;
    auto* client = new platform::HttpDownload(this);
    httpw = client;
    client->setResponseFile(m_FileName);
    // The sender serves no more than it offered (a negative size sets no limit).
    client->setMaxBodyBytes(m_Size);
    connect(client, &platform::HttpDownload::Progress, this, &CFileTransfer::httpw_Progress);
    connect(client, &platform::HttpDownload::Done, this, &CFileTransfer::httpw_Done);
    connect(client, &platform::HttpDownload::Disconnected, this, &CFileTransfer::httpw_Disconnected);
    const QString url = QStringLiteral("http://") + LocalAddress() +
                        QLatin1Char(':') + QString::number(m_iPort);
    client->Get(url);
}

void CFileTransfer::httpw_Progress(int Method, const QString& Request, const QString& Response, qint64 Position,
                                   qint64 Total) {
    Q_UNUSED(Method);
    Q_UNUSED(Request);
    Q_UNUSED(Response);
    Busy busy(*this);
    try {
        if (Total != 0) m_Prcnt = Percent(Position, Total);
        m_BytesDone = Position;
    } XFERHUB_REPORT("CFileTransfer.httpw_Progress")
}

void CFileTransfer::httpw_Done(int Method, const QString& Request, const QString& Response, int ErrorCode,
                               const QString& ErrorString) {
    Q_UNUSED(Method);
    Q_UNUSED(Request);
    Q_UNUSED(Response);
    Q_UNUSED(ErrorString);
    Busy busy(*this);
    try {
        m_ClientError = ErrorCode;
        m_Prcnt = 100;
        StartTimer(tmr2, kFetchedTailMs);
    } XFERHUB_REPORT("CFileTransfer.httpw_Done")
}

void CFileTransfer::httpw_Disconnected() {}

}  // namespace xferhub
