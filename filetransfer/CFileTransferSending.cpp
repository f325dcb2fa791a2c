// The sending side of a file transfer: the local HTTP server that serves the file
// and the outgoing tunnel through which the receiver's request reaches it.
#include "CFileTransfer.h"

#include "Types.h"
#include "XferGlobals.h"

#include "platform/Error.h"
#include "platform/HttpFileServer.h"
#include "platform/TickTimer.h"
#include "tunnels/CTMngr2.h"

#include <QFileInfo>

#include <random>

namespace xferhub {
namespace {

// notSet uses this number when the server, a request or the tunnel manager is missing.
constexpr int kObjectNotSet = 91;
// Raised when the port search passes kLastPort.
constexpr int kOverflow = 6;
constexpr int kStatusOk = 200;
constexpr int kStatusNotFound = 404;
// The body answered to any request that cannot get the file, sent with kStatusNotFound.
const QString kNotFoundPage = QStringLiteral("<HTML>The file has been deleted or does not exists!</HTML>");

platform::Error notSet() {
    return platform::Error(kObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
}

// The next value in [0, 1) of one generator for the whole process, never seeded,
// so the first port a process tries is always the same.
double nextRandom() {
    static std::minstd_rand generator;
    // Subtracting min and dividing by the range's size plus one keeps the result below 1: even max
    // gives (max - min) / (max - min + 1).
    return double(generator() - std::minstd_rand::min()) /
           (double(std::minstd_rand::max()) - double(std::minstd_rand::min()) + 1.0);
}

// The user goes in the upper 32 bits and the index, as unsigned, in the lower: User 2, index 5
// gives 0x0000000200000005, and an index of -1 fills only the low half instead of sign-extending
// over the user.
qint64 requestKey(int User, int RequestIndex) { return (qint64(User) << 32) | quint32(RequestIndex); }

}  // namespace

void CFileTransfer::SendFile(const QString& szFileName, const QString& destIP, int destPort, const QByteArray& Key,
                             const QString& tID) {
    try {
        if (m_cancelled)
            throw platform::Error(kErrorCancelled, QStringLiteral("The transfer has been cancelled"));
        if (m_sendStarted)
            throw platform::Error(kErrorAlreadyStarted, QStringLiteral("The transfer has already started"));
        // A server left from an earlier call is shut down and deleted once control returns to the
        // event loop.
        if (HttpServer) {
            HttpServer->Shutdown();
            HttpServer->deleteLater();
        }
        auto* server = new platform::HttpFileServer(this);
        HttpServer = server;
        connect(server, &platform::HttpFileServer::RequestDone, this, &CFileTransfer::HttpServer_RequestDone);
        connect(server, &platform::HttpFileServer::TransferProgress, this,
                &CFileTransfer::HttpServer_TransferProgress);
        connect(server, &platform::HttpFileServer::UserDisconnected, this,
                &CFileTransfer::HttpServer_UserDisconnected);
        m_destObId = 0;
        m_TunnelId = tID;
        m_ListenPort = 0;
        m_bEncode = true;
        // PublishFile calls DoStart, which calls Start with the saved key; each layer catches and
        // reports its own failure, so SendFile throws nothing, and DoStart drops Start's result.
        PublishFile(szFileName, destIP, destPort, Key);
    } XFERHUB_REPORT("CFileTransfer.SendFile")
}

void CFileTransfer::PublishFile(const QString& szName, const QString& dIp, int dPort, const QByteArray& Key) {
    try {
        m_destIP = dIp;
        m_destPort = dPort;
        m_FileName = szName;
        m_SavedKey = Key;
        DoStart();
    } XFERHUB_REPORT("CFileTransfer.PublishFile")
}

void CFileTransfer::DoStart() {
    try {
        Types::LogEvent(QStringLiteral("DoStart..."));
        Start(m_SavedKey);
    } XFERHUB_REPORT("CFileTransfer.DoStart")
}

bool CFileTransfer::Start(const QByteArray& Key) {
    try {
        if (m_cancelled)
            throw platform::Error(kErrorCancelled, QStringLiteral("The transfer has been cancelled"));
        if (m_sendStarted)
            throw platform::Error(kErrorAlreadyStarted, QStringLiteral("The transfer has already started"));
        if (!HttpServer) throw notSet();
        // nextRandom in [0, 1) times 500, truncated, plus 1600 gives 1600 to 2099: 0.5 gives 1850.
        m_Port = int(nextRandom() * kPortSpan) + kFirstPortBase;
        for (;;) {
            // The bound is checked before each try; the Overflow error reaches the outer catch,
            // which reports it and returns false.
            if (m_Port > kLastPort) throw platform::Error(kOverflow, QStringLiteral("Overflow"));
            HttpServer->setLocalPort(m_Port);
            try {
                HttpServer->Listen();
                break;
            } catch (const platform::Error&) {
                // Only platform::Error from Listen moves on to the next port; any other exception
                // leaves the loop for the outer catch.
                ++m_Port;  // in use: the next one
            }
        }
        // Set only after Listen succeeded, so a Start that failed here is not refused later as
        // already started.
        m_sendStarted = true;
        Types::LogEvent(QStringLiteral("Start Fanlow: ") + QString::number(m_Port));
    } catch (...) {
        Types::ReportError(Types::Trail("CFileTransfer.Start", __LINE__, std::current_exception()));
        return false;
    }
    // A separate try: a failure to open the tunnel is reported, but Start still returns true with
    // the server listening.
    try {
        Brumel::CTMngr2* manager = TunnelManager();
        if (!manager) throw notSet();
        manager->OpenOutgoingTunnel(m_TunnelId, Key, m_Port, this, QStringLiteral("OutReady"), QString(), m_bEncode,
                                    QStringLiteral("OutCnxClose"), m_destIP, false, m_destPort);
        // Marks the tunnel for closing by the clean-up, Cancel or the destructor.
        m_tunnelOpen = true;
    } XFERHUB_REPORT("CFileTransfer.Start")
    return true;
}

void CFileTransfer::OutReady(QVariant Data, int State) {
    // The receiver's request will come through the tunnel; nothing to do before.
    Q_UNUSED(Data);
    Q_UNUSED(State);
}

void CFileTransfer::OutCnxClose(QVariant Data, int State) {
    Q_UNUSED(Data);
    Q_UNUSED(State);
    Busy busy(*this);
    try {
        // CleanUp only arms CleanUpTimer; the tunnel and server close when it fires.
        CleanUp();
    } XFERHUB_REPORT("CFileTransfer.OutCnxClose")
}

void CFileTransfer::HttpServer_RequestDone(int User, int RequestIndex) {
    Busy busy(*this);
    const auto report = [](int line, const std::exception_ptr& failure) {
        Types::ReportError(QStringLiteral("CFileTransfer.HttpServer_RequestDone: ") + QString::number(line) +
                           QStringLiteral("\r\n") + Types::Description(failure));
    };
    platform::HttpServerRequest* request = HttpServer ? HttpServer->Request(User, RequestIndex) : nullptr;
    // Every request, whatever its method or path, gets the file or the not-found page.
    try {
        if (!request) throw notSet();
        // The file must still exist as a regular file and be accepted by the request; the key is
        // removed in case an earlier request with the same user and index got the not-found page.
        if (QFileInfo(m_FileName).isFile() && request->SetResponseFile(m_FileName)) {
            m_notFound.remove(requestKey(User, RequestIndex));
            request->AddResponseHeader(QStringLiteral("Content-type"), QStringLiteral("application/x-msdownload"));
            request->AddResponseHeader(QStringLiteral("content-disposition"),
                                       QStringLiteral("attachment; filename=") + QFileInfo(m_FileName).fileName());
            request->AddResponseHeader(QStringLiteral("expires"), QStringLiteral("0"));
            request->StatusCode = kStatusOk;
        } else {
            // The key lets the progress handler tell this page's bytes from the file's.
            m_notFound.insert(requestKey(User, RequestIndex));
            request->ResponseText = kNotFoundPage;
            request->StatusCode = kStatusNotFound;
        }
    } catch (...) {
        report(__LINE__, std::current_exception());
    }
    // This runs whatever happened above, so a failure while building the answer still sends a
    // response.
    try {
        if (!HttpServer) throw notSet();
        HttpServer->SendResponse(User);
    } catch (...) {
        report(__LINE__, std::current_exception());
    }
}

void CFileTransfer::HttpServer_TransferProgress(int User, int RequestIndex, qint64 Position, qint64 Total) {
    Busy busy(*this);
    try {
        const qint64 key = requestKey(User, RequestIndex);
        if (m_notFound.contains(key)) {
            // The not-found page is no progress of the file; once it is out, the
            // transfer ends with Error(404) instead of Done. The holder of a sending
            // transfer turns Done into "completed" for its user: Done here would
            // report a file that nobody received as delivered.
            if (Position >= Total) {
                m_notFound.remove(key);
                // tmr2_Timer sees a nonzero code and raises Error(404) instead of Done.
                m_ClientError = kStatusNotFound;
                if (!m_DoneRaised) StartTimer(tmr2, kServedTailMs);
            }
            return;
        }
        // Percent rounds halves to even: 1 of 8 gives 12.5, so 12; 3 of 8 gives 37.5, so 38.
        if (Total != 0) m_Prcnt = Percent(Position, Total);
        if (Position >= Total && !m_DoneRaised) {
            // Cleared so an earlier not-found answer does not turn a delivered file into Error.
            m_ClientError = 0;
            // After 5 s, tmr2_Timer releases the client and, with no error, starts tmr, which
            // raises Done.
            StartTimer(tmr2, kServedTailMs);
        }
        m_BytesDone = Position;
    } catch (...) {
        Types::ReportError(QStringLiteral("CFileTransfer.HttpServer_TransferProgress(") + QString::number(__LINE__) +
                           QStringLiteral(") : ") + Types::Description(std::current_exception()));
    }
}

void CFileTransfer::HttpServer_UserDisconnected(int User) {
    Q_UNUSED(User);
    Busy busy(*this);
    try {
        // Percent also reaches 100 by rounding before the last byte: 995 of 1000 gives 99.5,
        // rounded to the even 100.
        if (m_Prcnt > 99) StartTimer(tmr, kUserGoneMs);
    } catch (...) {
        Types::ReportError(QStringLiteral("CFileTransfer.HttpServer_UserDisconnected"));
    }
}

}  // namespace xferhub
