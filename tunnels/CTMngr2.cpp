/*
 * Runs the tunnel manager, which keeps four shared tunnel collections in TunnelGlobals, a peer
 * listener socket and a repeating timer, and opens, closes and queries tunnels by id. Start must
 * run first, because it creates the collections and the timer; Finish and CleanUp release them. An
 * open call first looks in AcceptedCnxs for a tunnel the peer already connected under the same id
 * and takes it over. Otherwise it starts candidates on the direct and relay paths that CnxMode
 * allows.
 */
#include "CTMngr2.h"

#include "CSocket.h"
#include "CTunnel2.h"
#include "DebugLog.h"
#include "TunnelCallback.h"
#include "TunnelGlobals.h"
#include "Types.h"
#include "frmCheckBytes.h"

#include "platform/Error.h"
#include "platform/Keyforge.h"
#include "platform/TickTimer.h"
#include "platform/Util.h"

namespace Brumel {
namespace {

constexpr int kObjectNotSet = 91;
// ServerIp holds this text while no relay server is known.
const QString kNoServer = QStringLiteral("Error");

platform::Error notSet() {
    return platform::Error(kObjectNotSet, QStringLiteral("Object variable or With block variable not set"),
                           QStringLiteral("Brumel"));
}


// What an open call gives every candidate it makes.
struct OpenRequest {
    QString TunnelId;
    QByteArray Key;
    int PortToConnect = 0;
    int ListenPort = 0;
    QObject* CallbackObj = nullptr;
    QString CallbackFunction;
    QVariant CallbackData;
    bool bEncrypted = false;
    QString CallbackClose;
    QString destIP;
    bool bResp = false;
    int destPort = 0;
};

// Starts one candidate and adds it under the id; a second one of the same id is
// released (and so closed) at once and the first stays.
void StartCandidate(TunnelList& list, const OpenRequest& r, const QString& label, const QString& address, int port) {
    // Every candidate of one request gets the same id, key and callbacks; only the address, the
    // port and the label differ.
    auto t = std::make_shared<CTunnel2>();
    t->destIP = address;
    t->bIsEncrypted = r.bEncrypted;
    t->Id = r.TunnelId;
    t->SetKey(r.Key);
    t->CallbackObj = r.CallbackObj;
    t->CallbackFunction = r.CallbackFunction;
    t->CF_Close = r.CallbackClose;
    t->CallbackData = r.CallbackData;
    t->PortToConnect = r.PortToConnect;
    t->ListenPort = r.ListenPort;
    t->ServerPort = port;
    t->bResponsable = r.bResp;
    t->szOrig = label;
    // Connecting starts before the tunnel is listed under the id.
    t->ConnectToServer();
    list.Add(t, r.TunnelId);
}

void StartCandidates(const OpenRequest& r) {
    TunnelGlobals& g = TunnelGlobals::instance();
    // CnxMode is a set of bits: with both path bits set, two candidates start under the same id,
    // one in ConnectedCnxs and one in ServerCnxs.
    if (g.CnxMode & CTMngr2::kModeDirect) {
        DebugLog(QStringLiteral("Using Connected"));
        if (!r.destIP.isEmpty()) StartCandidate(Existing(g.ConnectedCnxs), r, QStringLiteral("Connected"), r.destIP, r.destPort);
    }
    if (g.CnxMode & CTMngr2::kModeRelay) {
        DebugLog(QStringLiteral("Using Server"));
        // A relay candidate starts only when ServerIp is not kNoServer, and it connects to the
        // relay's address rather than destIP.
        if (g.ServerIp != kNoServer)
            StartCandidate(Existing(g.ServerCnxs), r, QStringLiteral("Server"), g.ServerIp, CTMngr2::kRelayPort);
    }
}

// The tunnel under an id in the first collection that holds it.
std::shared_ptr<CTunnel2> FindTunnel(const QString& id) {
    TunnelGlobals& g = TunnelGlobals::instance();
    // The order decides which copy is found when an id sits in more than one collection: accepted
    // first, then connected, server and waiting.
    for (const auto* list : {&g.AcceptedCnxs, &g.ConnectedCnxs, &g.ServerCnxs, &g.WaitingCnxs}) {
        if (Existing(*list).Exists(id)) return (*list)->Item(id);
    }
    return nullptr;
}

}  // namespace

CTMngr2::CTMngr2(QObject* parent) : QObject(parent) {
    try {
        // The listen address starts as this machine's local IP in text form; SetListenIp can
        // replace it later.
        TunnelGlobals::instance().ListenIp = Nodrix::Util::IPToText(Nodrix::Util::GetLocalIP(1));
    } BRUMEL_REPORT("CTMngr2.Class_Initialize")
}

CTMngr2::~CTMngr2() { CleanUp(); }

void CTMngr2::CleanUp() {
    try {
        Finish();
        PeerListenCn.reset();
    } BRUMEL_REPORT("CTMngr2.CleanUp")
}

QByteArray CTMngr2::GetRandomKey() {
    try {
        QByteArray key(Keyforge::kKeyBytes, '\0');
        Keyforge::GetRandomPrivateKey(reinterpret_cast<quint8*>(key.data()));
        return key;
    } BRUMEL_REPORT("CTMngr2.GetRandomKey")
    return {};
}

void CTMngr2::AddLog(const QString& s) { Q_UNUSED(s); }

void CTMngr2::RetireTimer() {
    if (!tmr) return;
    // The timer may be the one whose tick is running: stop it now, free it later.
    tmr->setEnabled(false);
    // disconnect stops any further tick from reaching this object, even before deleteLater frees
    // the timer.
    tmr->disconnect(this);
    tmr->deleteLater();
    tmr = nullptr;
}

void CTMngr2::Finish() {
    try {
        RetireTimer();
        TunnelGlobals& g = TunnelGlobals::instance();
        // Resetting the collections releases every tunnel that is held only there.
        g.ServerCnxs.reset();
        g.ConnectedCnxs.reset();
        g.AcceptedCnxs.reset();
        g.WaitingCnxs.reset();
    } BRUMEL_REPORT("CTMngr2.Finish")
}

void CTMngr2::Start(const QString& bindAddr, int iPort) {
    try {
        TunnelGlobals& g = TunnelGlobals::instance();
        // Each Start makes new, empty collections and drops the tunnels of an earlier Start.
        g.AcceptedCnxs = NewTunnelList();
        g.WaitingCnxs = NewTunnelList();
        g.ServerCnxs = NewTunnelList();
        g.ConnectedCnxs = NewTunnelList();
        // A socket is made even without kModeAccept, but it listens only in that mode, and the
        // result of Listen is not used.
        PeerListenCn = std::make_shared<CSocket>();
        if (g.CnxMode & kModeAccept) {
            PeerListenCn->setLocalIp(bindAddr);
            PeerListenCn->setLocalPort(iPort);
            PeerListenCn->Listen(kListenBacklog);
        }
        timeSinceAccept = 0;
        // Any timer from an earlier Start is retired first, so only one timer ticks.
        RetireTimer();
        tmr = new Tickwell::TickTimer(this);
        connect(tmr, &Tickwell::TickTimer::Timer, this, &CTMngr2::tmr_Timer);
        tmr->setInterval(kTickMs);
        tmr->setEnabled(true);
    } BRUMEL_REPORT("CTMngr2.Start")
}

void CTMngr2::OpenOutgoingTunnel(const QString& TunnelId, const QByteArray& Key, int PortToConnect,
                                 QObject* CallbackObj, const QString& CallbackFunction, const QVariant& CallbackData,
                                 bool bEncrypted, const QString& CallbackClose, const QString& destIP, bool bResp,
                                 int destPort) {
    try {
        DebugLog(QStringLiteral("Outgoing: ") + TunnelId);
        TunnelGlobals& g = TunnelGlobals::instance();
        // With no destination and no relay server there is no path, so the callback gets
        // kNoPathState and nothing starts.
        if (destIP.isEmpty() && g.ServerIp == kNoServer) {
            TunnelCallback::Invoke(CallbackObj, CallbackFunction, CallbackData, TunnelCallback::kNoPathState);
            return;
        }
        if (const std::shared_ptr<CTunnel2> t = Existing(g.AcceptedCnxs).Item(TunnelId)) {
            // The peer has already connected under this id: follow it at once.
            t->CallbackObj = CallbackObj;
            t->CallbackFunction = CallbackFunction;
            t->CF_Close = CallbackClose;
            t->CallbackData = CallbackData;
            t->destIP = destIP;
            t->SetKey(Key);
            t->bPasiveSelected = true;
            t->bIsEncrypted = bEncrypted;
            t->bReadyToProcess = true;
            t->PortToConnect = PortToConnect;
            t->bResponsable = bResp;
            // The tunnel is already connected, so the callback gets 0 at once and no candidate is
            // started.
            t->Send11();
            DebugLog(QStringLiteral("Accepted Selected - 3"));
            TunnelCallback::Invoke(CallbackObj, CallbackFunction, CallbackData, 0);
            return;
        }
        OpenRequest r;
        r.TunnelId = TunnelId;
        r.Key = Key;
        r.PortToConnect = PortToConnect;
        r.CallbackObj = CallbackObj;
        r.CallbackFunction = CallbackFunction;
        r.CallbackData = CallbackData;
        r.bEncrypted = bEncrypted;
        r.CallbackClose = CallbackClose;
        r.destIP = destIP;
        r.bResp = bResp;
        r.destPort = destPort;
        StartCandidates(r);
    } BRUMEL_REPORT("CTMngr2.OpenOutgoingTunnel")
}

int CTMngr2::OpenIncomingTunnel(const QString& TunnelId, const QByteArray& Key, int PortToListen,
                                QObject* CallbackObj, const QString& CallbackFunction, const QVariant& CallbackData,
                                bool bEncrypted, const QString& CallbackClose, const QString& destIP, bool bResp,
                                int destPort) {
    int result = 0;
    try {
        DebugLog(QStringLiteral("Incoming..."));
        TunnelGlobals& g = TunnelGlobals::instance();
        if (destIP.isEmpty() && g.ServerIp == kNoServer) {
            TunnelCallback::Invoke(CallbackObj, CallbackFunction, CallbackData, TunnelCallback::kNoPathState);
            return 0;
        }
        // Port 0 asks the system for a free port. A short-lived socket listens on ListenIp at port
        // 0, its chosen port is read back, and the socket is closed. Example: if the system picks
        // 50123, both ListenPort and the result become 50123.
        if (PortToListen == 0) {
            CSocket probe;
            probe.setLocalIp(g.ListenIp);
            probe.setLocalPort(0);
            probe.Listen(kListenBacklog);
            PortToListen = probe.LocalPort();
            probe.CloseSocket();
        }
        // The result is the listen port even when a candidate is started later; 0 comes only from
        // the no-path case or an error.
        result = PortToListen;
        if (const std::shared_ptr<CTunnel2> t = Existing(g.AcceptedCnxs).Item(TunnelId)) {
            t->CallbackObj = CallbackObj;
            t->CallbackFunction = CallbackFunction;
            t->CF_Close = CallbackClose;
            t->CallbackData = CallbackData;
            t->bPasiveSelected = true;
            t->ListenPort = PortToListen;
            t->bIsEncrypted = bEncrypted;
            t->bReadyToProcess = true;
            t->SetKey(Key);
            t->bResponsable = bResp;
            DebugLog(QStringLiteral("Accepted Selected - 4"));
            // Unlike the outgoing case, the taken-over tunnel is started at once, and the callback
            // gets the listen port instead of 0.
            t->StartTunnel();
            TunnelCallback::Invoke(CallbackObj, CallbackFunction, CallbackData, PortToListen);
            return result;
        }
        OpenRequest r;
        r.TunnelId = TunnelId;
        r.Key = Key;
        r.ListenPort = PortToListen;
        r.CallbackObj = CallbackObj;
        r.CallbackFunction = CallbackFunction;
        r.CallbackData = CallbackData;
        r.bEncrypted = bEncrypted;
        r.CallbackClose = CallbackClose;
        r.destIP = destIP;
        r.bResp = bResp;
        r.destPort = destPort;
        StartCandidates(r);
    } BRUMEL_REPORT("CTMngr2.OpenIncomingTunnel")
    return result;
}

void CTMngr2::CloseTunnel(const QString& idTunnel) {
    try {
        TunnelGlobals& g = TunnelGlobals::instance();
        // Every collection is searched, so all copies under the id close, not just the first one
        // found; collections that do not exist are skipped.
        for (auto* list : {&g.ConnectedCnxs, &g.AcceptedCnxs, &g.ServerCnxs, &g.WaitingCnxs}) {
            if (!*list || !(*list)->Exists(idTunnel)) continue;
            const std::shared_ptr<CTunnel2> t = (*list)->Item(idTunnel);
            t->CloseTunnel();
            // The list may have been replaced while the tunnel closed.
            if (*list) (*list)->Remove(idTunnel);
        }
    } BRUMEL_REPORT("CTMngr2.CloseTunnel")
}

// Does nothing; the closing is done in CloseTunnel.
void CTMngr2::RealyCloseTunnel(const QString& idTunnel) { Q_UNUSED(idTunnel); }

int CTMngr2::GetTunnelStatus(const QString& idTunnel) {
    // Unlike its neighbours, this has no try block, so an unknown id throws to the caller.
    const std::shared_ptr<CTunnel2> t = FindTunnel(idTunnel);
    if (!t) throw notSet();
    // Gives 0 while connecting, 1 when active and -1 otherwise.
    if (t->bConnecting) return 0;
    return t->bTunnelActive ? 1 : -1;
}

int CTMngr2::GetTunnelNCnxs(const QString& idTunnel) {
    try {
        const std::shared_ptr<CTunnel2> t = FindTunnel(idTunnel);
        // Gives -1 for an unknown or closed tunnel, otherwise the number of active connections.
        if (!t || t->bClosed) return -1;
        return t->ActiveCnxs.Count();
    } BRUMEL_REPORT("CTMngr2.GetTunnelNCnxs")
    return 0;
}

void CTMngr2::SetServerData(const QString& szServerIP, int iServerPort) {
    Q_UNUSED(iServerPort);  // the relay path always uses kRelayPort
    TunnelGlobals::instance().ServerIp = szServerIP;
}

// The mode is read when Start sets up the listener and when candidates start, so a change reaches
// only later calls.
void CTMngr2::SetCnxMode(int iMode) { TunnelGlobals::instance().CnxMode = iMode; }

void CTMngr2::SetListenIp(const QString& newIp) { TunnelGlobals::instance().ListenIp = newIp; }

void CTMngr2::SetDebug(bool showdebug) {
    Q_UNUSED(showdebug);  // any call switches the debug window on
    // Level 2 is set on every call, and the form is loaded only if it is not loaded yet before it
    // is shown.
    SetDebugLevel(2);
    frmCheckBytes& form = frmCheckBytes::instance();
    if (!form.IsLoaded()) form.Load();
    form.Show();
}

}  // namespace Brumel
