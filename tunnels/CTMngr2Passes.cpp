// The tunnel manager's tick and its four pump passes: the race between the paths
// of a tunnel id and the selection of the winner.
#include "CSocket.h"
#include "CTMngr2.h"
#include "CTunnel2.h"
#include "DebugLog.h"
#include "TunnelCallback.h"
#include "TunnelGlobals.h"
#include "Types.h"

#include "platform/TickTimer.h"

namespace Brumel {
namespace {

using TunnelPtr = std::shared_ptr<CTunnel2>;

QString yesNo(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

// A pass walks a snapshot, so that what a callback adds or removes meanwhile
// stays as the callback left it; tunnels that do not stay are taken out by identity.
void Drop(const std::unique_ptr<TunnelList>& list, const TunnelPtr& t) {
    if (!list) return;
    // Positions in TunnelList are 1-based, so the walk runs from 1 to Count. Only the first entry
    // holding this very pointer is removed, and a tunnel that is not in the list is left alone.
    for (int pos = 1; pos <= list->Count(); ++pos) {
        if (list->Item(pos) == t) {
            list->Remove(pos);
            return;
        }
    }
}

// Removing a losing candidate releases it, which closes it.
void RemoveId(const std::unique_ptr<TunnelList>& list, const QString& id) {
    // Checking the list and Exists first turns a missing list, or an id with no candidate on this
    // path, into a no-op.
    if (list && list->Exists(id)) list->Remove(id);
}

// Accepted tunnels that this side's application has not opened.
int UnclaimedCount() {
    // Counts each accepted entry that still lacks bReadyToProcess, which ProcessWaiting sets when
    // this side has already opened the id. The count is checked against kMaxUnclaimedTunnels.
    const std::unique_ptr<TunnelList>& accepted = TunnelGlobals::instance().AcceptedCnxs;
    int count = 0;
    if (accepted)
        for (int pos = 1; pos <= accepted->Count(); ++pos)
            if (!accepted->Item(pos)->bReadyToProcess) ++count;
    return count;
}

// Why an unclaimed tunnel goes now; empty while it may still be claimed.
QString WhyDropUnclaimed(CTunnel2& t) {
    // The checks run in this order: a tunnel marked closed or without its socket, then one whose
    // socket the peer closed, then one past kUnclaimedWaitMs. For example, a tunnel created at
    // tick 1000 and checked at tick 61001 gives Since 60001 > 60000, so it goes.
    if (t.bClosed || !t.ServerCn) return QStringLiteral("closed");
    int err = 0;
    if (t.ServerCn->IsClosed(err)) return QStringLiteral("closed by the peer");
    if (CTunnel2::Since(t.timeCreated) > CTMngr2::kUnclaimedWaitMs) return QStringLiteral("not opened in time");
    return {};
}

// The ready method gets the tunnel's stored data and, as State, whatever the caller passes. Every
// pass here passes the local ListenPort.
void CallReady(const TunnelPtr& t, int state) {
    TunnelCallback::Invoke(t->CallbackObj, t->CallbackFunction, t->CallbackData, state);
}

}  // namespace

void CTMngr2::tmr_Timer(int Milliseconds) {
    try {
        // The timer stays off while the four passes run, so no new tick begins before this one is
        // done.
        tmr->setEnabled(false);
        // With ticks of 100 ms, the sum goes 100, 200, …, 500 without passing kAcceptEveryMs and
        // reaches 600 on the sixth tick. Peers are therefore accepted about every 600 ms, and the
        // sum then restarts at 0.
        timeSinceAccept += Milliseconds;
        if (timeSinceAccept > kAcceptEveryMs) {
            AcceptCnxs();
            timeSinceAccept = 0;
        }
        ProcessWaiting();
        ProcessConnected();
        ProcessAccepted();
        ProcessServer();
        // tmr is a QPointer: if the timer object was destroyed during the passes, it reads null
        // here and ticking stays stopped.
        if (tmr) tmr->setEnabled(true);
    } BRUMEL_REPORT("CTMngr2.tmr_Timer")
}

void CTMngr2::AcceptCnxs() {
    try {
        TunnelList& waiting = Existing(TunnelGlobals::instance().WaitingCnxs);
        if (!PeerListenCn) return;
        // For example, with 30 tunnels already waiting, two peers are taken (at 30 and at 31) and
        // the loop stops at 32. The loop also stops as soon as Accept2 reports no pending peer.
        for (int n = 0; n < kMaxAcceptsPerPass && waiting.Count() < kMaxWaitingTunnels; ++n) {
            std::shared_ptr<CSocket> s;
            if (PeerListenCn->Accept2(s) == Wirelet::kInvalidSocket) break;
            DebugLog2(QStringLiteral("Connection accepted..."));
            auto t = std::make_shared<CTunnel2>();
            t->szOrig = QStringLiteral("Accepted");
            s->szOrig = QStringLiteral("ServerCn - ") + t->szOrig;
            t->ServerCn = s;
            waiting.Add(t);
        }
    } BRUMEL_REPORT("CTMngr2.AcceptCnxs")
}

void CTMngr2::ProcessWaiting() {
    try {
        TunnelGlobals& g = TunnelGlobals::instance();
        const QList<TunnelPtr> snapshot = Existing(g.WaitingCnxs).Collection();
        for (const TunnelPtr& t : snapshot) {
            // PreProcess returns 0 while the INIT is still awaited, a positive command once it is
            // read, and a negative code on error or timeout. Only 0 keeps the tunnel in
            // WaitingCnxs.
            const int r = t->PreProcess();
            if (r == 0) continue;
            Drop(g.WaitingCnxs, t);  // it lives on in AcceptedCnxs, or is closed
            if (r < 0) {
                DebugLog2(QStringLiteral("Accepted error: ") + QString::number(r));
                continue;
            }
            DebugLog2(QStringLiteral("Accepted connection INIT: ") + t->Id + QStringLiteral(" - Resp:") +
                      yesNo(t->bResponsable));
            // The cap applies only to ids this side has not opened; an id that already has a relay
            // candidate here is taken at any count.
            const bool opened = g.ServerCnxs && g.ServerCnxs->Exists(t->Id);
            if (!opened && UnclaimedCount() >= kMaxUnclaimedTunnels) {
                DebugLog(QStringLiteral("Too many unclaimed tunnels, refused: ") + t->Id);
                continue;  // released, and so closed
            }
            if (g.CnxMode & kModeAccept) Existing(g.AcceptedCnxs).Add(t, t->Id);
            if (opened) {
                // This side already opened the id: its relay candidate carries the opening.
                DebugLog2(QStringLiteral("Cnx Exists in server"));
                // The copied fields give the accepted tunnel the relay candidate's callbacks, key,
                // encryption and local port, and bReadyToProcess lets ProcessAccepted pump it.
                const TunnelPtr c = g.ServerCnxs->Item(t->Id);
                t->ListenPort = c->ListenPort;
                t->bResponsable = c->bResponsable;
                t->CallbackObj = c->CallbackObj;
                t->CallbackFunction = c->CallbackFunction;
                t->CF_Close = c->CF_Close;
                t->bIsEncrypted = c->bIsEncrypted;
                t->PortToConnect = c->PortToConnect;
                t->SetKey(c->GetKey());
                t->CallbackData = c->CallbackData;
                t->bReadyToProcess = true;
            }
            // A responsible side picks this path at once: the id's other candidates go,
            // StartTunnel sends ready and opens the local listener, and the application hears the
            // port. Otherwise this side only answers ready and waits for the peer's first
            // connection here.
            if (t->bResponsable) {
                RemoveId(g.ServerCnxs, t->Id);
                RemoveId(g.ConnectedCnxs, t->Id);
                DebugLog(QStringLiteral("Accepted selected - 1 : ") + QString::number(t->ListenPort));
                t->bPasiveSelected = true;
                t->StartTunnel();
                CallReady(t, t->ListenPort);
            } else {
                t->Send11();
                t->bTunnelReady = true;
            }
        }
    } BRUMEL_REPORT("CTMngr2.ProcessWaiting")
}

void CTMngr2::ProcessConnected() {
    try {
        TunnelGlobals& g = TunnelGlobals::instance();
        const QList<TunnelPtr> snapshot = Existing(g.ConnectedCnxs).Collection();
        for (const TunnelPtr& t : snapshot) {
            // A ready direct tunnel is pumped in full; before that, PreProcess drives its
            // handshake.
            if (t->bTunnelReady) {
                const int r = t->ProcessTunnel(0);
                if (t->ActiveCnxs.Count() >= 1 && !t->bPasiveSelected) {
                    // The peer opened its first connection here: it chose this path.
                    t->bPasiveSelected = true;
                    RemoveId(g.ServerCnxs, t->Id);
                    RemoveId(g.AcceptedCnxs, t->Id);
                    DebugLog(QStringLiteral("Connected selected - 2: ") +
                             QString::number(CTunnel2::Since(t->timeEnabled)));
                    CallReady(t, t->ListenPort);
                }
                if (r < 0) Drop(g.ConnectedCnxs, t);
                continue;
            }
            const int r = t->PreProcess();
            // On the responsible side the direct path wins as soon as its handshake completes.
            if (t->bTunnelReady && t->bResponsable) {
                RemoveId(g.ServerCnxs, t->Id);
                RemoveId(g.AcceptedCnxs, t->Id);
                t->Listen();
                DebugLog(QStringLiteral("Connected selected - 1"));
                t->bPasiveSelected = true;
                CallReady(t, t->ListenPort);
            }
            if (r < 0) {
                DebugLog2(QStringLiteral("Res: ") + QString::number(r));
                Drop(g.ConnectedCnxs, t);
            } else {
                DebugLog2(QStringLiteral("Recycled..."));
            }
        }
    } BRUMEL_REPORT("CTMngr2.ProcessConnected")
}

void CTMngr2::ProcessAccepted() {
    try {
        TunnelGlobals& g = TunnelGlobals::instance();
        const QList<TunnelPtr> snapshot = Existing(g.AcceptedCnxs).Collection();
        for (const TunnelPtr& t : snapshot) {
            // Unread until this side's application opens the id, but not for ever.
            if (!t->bReadyToProcess) {
                if (const QString why = WhyDropUnclaimed(*t); !why.isEmpty()) {
                    DebugLog(QStringLiteral("Unclaimed tunnel dropped (") + why + QStringLiteral("): ") + t->Id);
                    Drop(g.AcceptedCnxs, t);
                }
                continue;
            }
            // A closed one waits for CloseTunnel.
            if (t->bClosed) continue;
            const int r = t->ProcessTunnel(0);
            // The peer's first connection over a tunnel this side answered with ready is the
            // peer's choice. It closes the id's relay and direct candidates once, because
            // bPasiveSelected then stays set.
            if (t->ActiveCnxs.Count() >= 1 && !t->bPasiveSelected) {
                t->bPasiveSelected = true;
                RemoveId(g.ServerCnxs, t->Id);
                RemoveId(g.ConnectedCnxs, t->Id);
                DebugLog(QStringLiteral("Accepted selected - 2"));
                CallReady(t, t->ListenPort);
            }
            if (r < 0) {
                DebugLog(QStringLiteral("Ignoring: ") + QString::number(r));
                Drop(g.AcceptedCnxs, t);
            }
        }
    } BRUMEL_REPORT("CTMngr2.ProcessAccepted")
}

void CTMngr2::ProcessServer() {
    try {
        TunnelGlobals& g = TunnelGlobals::instance();
        const QList<TunnelPtr> snapshot = Existing(g.ServerCnxs).Collection();
        for (const TunnelPtr& t : snapshot) {
            // Until PreProcess has sent the INIT, which sets bTunnelActive, only the handshake
            // runs on a relay candidate.
            if (!t->bTunnelActive) {
                const int r = t->PreProcess();
                if (r < 0) {
                    DebugLog2(QStringLiteral("res: ") + QString::number(r));
                    Drop(g.ServerCnxs, t);
                }
                continue;
            }
            // Held back after its INIT, so that a direct path that completes meanwhile wins.
            if (CTunnel2::Since(t->timeEnabled) <= kRelayHoldMs) continue;
            const int r = t->ProcessTunnel(0);
            // The non-responsible side selects the relay only when the peer has opened a
            // connection through it.
            if (t->ActiveCnxs.Count() >= 1 && !t->bResponsable && !t->bPasiveSelected) {
                t->bPasiveSelected = true;
                RemoveId(g.ConnectedCnxs, t->Id);
                RemoveId(g.AcceptedCnxs, t->Id);
                DebugLog(QStringLiteral("Server Selected - 1: ") + QString::number(t->ActiveCnxs.Count()));
                CallReady(t, t->ListenPort);
            }
            if (r < 0) {
                DebugLog2(QStringLiteral("Res2: ") + QString::number(r));
                Drop(g.ServerCnxs, t);
            }
            // The responsible side selects the relay outright once the hold is over. Clearing
            // bResponsable keeps this branch from running again on later ticks.
            if (t->bResponsable) {
                RemoveId(g.AcceptedCnxs, t->Id);
                RemoveId(g.ConnectedCnxs, t->Id);
                DebugLog(QStringLiteral("Server Selected - 2"));
                t->bPasiveSelected = true;
                t->bResponsable = false;
                // The local listener exists before the application hears of its port.
                t->Listen();
                CallReady(t, t->ListenPort);
            }
        }
    } BRUMEL_REPORT("CTMngr2.ProcessServer")
}

}  // namespace Brumel
