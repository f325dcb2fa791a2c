#pragma once
// The tunnel manager: the public object of the tunnel library. It keeps the tunnel
// configuration (local address, relay server, path modes), the listener on which
// peers connect and the 100 ms tick that drives every candidate and live tunnel.
// The application opens a tunnel under an id, is called back by method name when
// it is usable, and closes it by id. Tunnel state is shared library-wide.
//
// Callbacks: the ready and close methods named by the application are called as
//   void Method(QVariant Data, int State)
// (a Q_INVOKABLE member or slot). Ports are whole numbers 0..65535 everywhere.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

namespace Tickwell {
class TickTimer;
}

namespace Brumel {

class CSocket;
class CTunnel2;

class CTMngr2 : public QObject {
    Q_OBJECT

public:
    explicit CTMngr2(QObject* parent = nullptr);
    ~CTMngr2() override;

    static constexpr int kTickMs = 100;           // the manager's tick
    static constexpr int kAcceptEveryMs = 500;    // peers are accepted once more than this has added up
    static constexpr int kRelayPort = 9212;       // the relay path always connects here
    static constexpr int kRelayHoldMs = 5000;     // a relay tunnel is read only this long after its INIT
    static constexpr int kListenBacklog = 5;
    // Peers on the listener. An accept pass takes at most kMaxAcceptsPerPass new
    // connections, and none while kMaxWaitingTunnels still wait for their INIT
    // (each waits at most CTunnel2::kMaxTimeMs).
    static constexpr int kMaxAcceptsPerPass = 4;
    static constexpr int kMaxWaitingTunnels = 32;
    // A tunnel a peer opened under an id that this side's application has not
    // opened (yet) is unclaimed. The race of one id is decided within about
    // CTunnel2::kMaxTimeMs plus kRelayHoldMs after both sides opened it; the wait
    // also covers the peer opening well before this side, while the answer that
    // makes this side open it travels through the server. Past the wait, or
    // closed by its peer, an unclaimed tunnel is dropped; beyond the cap a new
    // one is refused.
    static constexpr int kUnclaimedWaitMs = 60000;
    static constexpr int kMaxUnclaimedTunnels = 32;
    // Path mode bits.
    static constexpr int kModeDirect = 1;
    static constexpr int kModeAccept = 2;
    static constexpr int kModeRelay = 4;

    Q_INVOKABLE QByteArray GetRandomKey();
    Q_INVOKABLE void AddLog(const QString& s);
    Q_INVOKABLE void Finish();
    Q_INVOKABLE void Start(const QString& bindAddr, int iPort);
    Q_INVOKABLE void OpenOutgoingTunnel(const QString& TunnelId, const QByteArray& Key, int PortToConnect,
                                        QObject* CallbackObj, const QString& CallbackFunction,
                                        const QVariant& CallbackData, bool bEncrypted = false,
                                        const QString& CallbackClose = QString(), const QString& destIP = QString(),
                                        bool bResp = false, int destPort = 0);
    // Gives the local port where the application's clients connect (0 when no path
    // can be tried); PortToListen 0 picks a free port.
    Q_INVOKABLE int OpenIncomingTunnel(const QString& TunnelId, const QByteArray& Key, int PortToListen,
                                       QObject* CallbackObj, const QString& CallbackFunction,
                                       const QVariant& CallbackData, bool bEncrypted = false,
                                       const QString& CallbackClose = QString(), const QString& destIP = QString(),
                                       bool bResp = false, int destPort = 0);
    Q_INVOKABLE void CloseTunnel(const QString& idTunnel);
    Q_INVOKABLE void RealyCloseTunnel(const QString& idTunnel);
    Q_INVOKABLE void ProcessConnected();
    Q_INVOKABLE void ProcessServer();
    Q_INVOKABLE void ProcessAccepted();
    Q_INVOKABLE void ProcessWaiting();
    // 0 connecting, 1 active, -1 otherwise; throws platform::Error for an unknown id.
    Q_INVOKABLE int GetTunnelStatus(const QString& idTunnel);
    Q_INVOKABLE int GetTunnelNCnxs(const QString& idTunnel);
    Q_INVOKABLE void SetServerData(const QString& szServerIP, int iServerPort);
    Q_INVOKABLE void SetCnxMode(int iMode);
    Q_INVOKABLE void SetListenIp(const QString& newIp);
    Q_INVOKABLE void SetDebug(bool showdebug);

private:
    void CleanUp();
    void AcceptCnxs();
    void tmr_Timer(int Milliseconds);
    void RetireTimer();

    QPointer<Tickwell::TickTimer> tmr;
    int timeSinceAccept = 0;
    std::shared_ptr<CSocket> PeerListenCn;
};

}  // namespace Brumel
