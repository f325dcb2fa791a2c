#include "CFileTransfer.h"

#include "Types.h"
#include "XferGlobals.h"

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "platform/HttpDownload.h"
#include "platform/HttpFileServer.h"
#include "platform/TickTimer.h"
#include "tunnels/CTMngr2.h"

namespace xferhub {

CFileTransfer::CFileTransfer()
    : tmr(new Tickwell::TickTimer(this)),
      tmr2(new Tickwell::TickTimer(this)),
      CleanUpTimer(new Tickwell::TickTimer(this)) {
    connect(tmr, &Tickwell::TickTimer::Timer, this, &CFileTransfer::tmr_Timer);
    connect(tmr2, &Tickwell::TickTimer::Timer, this, &CFileTransfer::tmr2_Timer);
    connect(CleanUpTimer, &Tickwell::TickTimer::Timer, this, &CFileTransfer::CleanUpTimer_Timer);
}

std::shared_ptr<CFileTransfer> CFileTransfer::Create() {
    return std::shared_ptr<CFileTransfer>(new CFileTransfer, &CFileTransfer::Release);
}

void CFileTransfer::Release(CFileTransfer* transfer) {
    if (transfer->m_busy > 0)
        transfer->deleteLater();
    else
        delete transfer;
}

CFileTransfer::~CFileTransfer() {
    // A transfer given up before its clean-up closed the tunnel takes the tunnel with it.
    try {
        Brumel::CTMngr2* manager = TunnelManager();
        if (m_tunnelOpen && manager && !m_TunnelId.isEmpty()) manager->CloseTunnel(m_TunnelId);
    } catch (...) {
    }
    ReleaseClient();
    if (HttpServer) HttpServer->Shutdown();
}

int CFileTransfer::Percent(qint64 Position, qint64 Total) {
    if (Total <= 0 || Position <= 0) return 0;
    if (Position >= Total) return 100;
    // Exact in 128 bits, whatever the size.
    using Wide = __int128;
    const Wide scaled = Wide(Position) * 100;
    Wide whole = scaled / Total;
    const Wide rest = scaled % Total;
    const Wide other = Total - rest;
    if (rest > other || (rest == other && (whole & 1) != 0)) ++whole;
    return int(whole);
}

void CFileTransfer::StartTimer(Tickwell::TickTimer* timer, int milliseconds) {
    timer->setInterval(milliseconds);
    timer->setEnabled(true);
}

void CFileTransfer::ReleaseClient() {
    if (httpw) {
        platform::HttpDownload* client = httpw;
        httpw = nullptr;
        client->disconnect(this);
        client->Cancel();  // also closes the target file
        client->deleteLater();
    }
    EndReception();
}

void CFileTransfer::EndReception() {
    if (!m_receiving) return;
    m_receiving = false;
    ReleaseReception(m_reservedFile, m_reservedId);
}

void CFileTransfer::Cancel() {
    Busy busy(*this);
    try {
        m_cancelled = true;
        // A cancelled transfer raises no event later either.
        tmr->setEnabled(false);
        tmr2->setEnabled(false);
        if (Brumel::CTMngr2* manager = TunnelManager()) manager->CloseTunnel(m_TunnelId);
        m_tunnelOpen = false;
        if (HttpServer) HttpServer->Shutdown();
        ReleaseClient();
        CleanUp();
    } XFERHUB_REPORT("CFileTransfer.Cancel")
}

void CFileTransfer::CleanUp() {
    try {
        StartTimer(CleanUpTimer, kCleanUpMs);
    } XFERHUB_REPORT("CFileTransfer.CleanUp")
}

void CFileTransfer::tmr2_Timer(int Milliseconds) {
    Q_UNUSED(Milliseconds);
    Busy busy(*this);
    tmr2->setEnabled(false);
    try {
        ReleaseClient();
        if (m_ClientError != 0) {
            if (!m_ErrorRaised && !m_DoneRaised) {
                m_ErrorRaised = true;
                emit Error(m_ClientError);
            }
            CleanUp();
        } else {
            StartTimer(tmr, kDoneDelayMs);
        }
    } XFERHUB_REPORT("CFileTransfer.tmr2_Timer")
}

void CFileTransfer::tmr_Timer(int Milliseconds) {
    Q_UNUSED(Milliseconds);
    Busy busy(*this);
    tmr->setEnabled(false);
    try {
        if (!m_DoneRaised && !m_ErrorRaised) {
            m_DoneRaised = true;
            emit Done();
        }
        CleanUp();
    } catch (...) {
        // This handler shows its failure in a box of its own.
        platform::showDialog({platform::DialogKind::MessageBox, Types::kBoxTitle,
                              Types::Trail("CFileTransfer.tmr_Timer", __LINE__, std::current_exception()), true,
                              {}});
    }
}

void CFileTransfer::CleanUpTimer_Timer(int Milliseconds) {
    Q_UNUSED(Milliseconds);
    Busy busy(*this);
    CleanUpTimer->setEnabled(false);
    if (!m_cancelled && HttpServer && HttpServer->UserCount() > 0) {
        // The receiver still reads the file through the tunnel: what the server has
        // written out may still wait in the connection's buffers, and closing now
        // would cut it off. Its leaving starts the clean-up again; look once more
        // later, but a receiver that never leaves does not hold the transfer for ever.
        const qint64 now = platform::Clock::elapsedMs();
        if (m_clientWaitStart < 0) m_clientWaitStart = now;
        if (now - m_clientWaitStart < kClientWaitLimitMs) {
            StartTimer(CleanUpTimer, kCleanUpMs);
            return;
        }
        Types::LogEvent(QStringLiteral("Receiver still connected, closing"));
    }
    try {
        if (!m_TunnelId.isEmpty()) {
            Types::LogEvent(QStringLiteral("End File Transfer"));
            if (Brumel::CTMngr2* manager = TunnelManager()) manager->CloseTunnel(m_TunnelId);
            m_tunnelOpen = false;
        } else {
            Types::LogEvent(QStringLiteral("TunnelId: ") + m_TunnelId);
        }
    } catch (...) {
        Types::ReportError(QStringLiteral("CFileTransfer.CleanUpTimer_Timer"));
    }
    try {
        // The local HTTP server ends with the transfer.
        if (HttpServer) HttpServer->Shutdown();
    } catch (...) {
        Types::ReportError(QStringLiteral("CFileTransfer.CleanUpTimer_Timer"));
    }
    m_shrOb = nullptr;
}

}  // namespace xferhub
