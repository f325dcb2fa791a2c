#pragma once
// One file transfer, on either side. The sending side serves the file from a small
// HTTP server on a local port and asks the tunnel manager for an outgoing tunnel
// through which the receiver's request reaches that port; the receiving side asks
// for an incoming tunnel and, once it is ready, fetches the file with a GET sent to
// the tunnel's local port. Both sides end through three timers: Done is raised
// once (or Error with the failure's code), and the tunnel is closed five seconds
// after the clean-up starts.
//
// Made by the library (Xferhub.SendFile, Xferhub.RcvFile) and owned by whoever
// holds the shared pointer; dropping the last reference inside one of the
// object's own events is safe (the object then goes once the event returns).
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <memory>

namespace platform {
class HttpDownload;
class HttpFileServer;
}  // namespace platform

namespace Tickwell {
class TickTimer;
}

namespace xferhub {

class CFileTransfer : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Port READ Port WRITE setPort)
    Q_PROPERTY(QString destIP READ destIP WRITE setDestIP)
    Q_PROPERTY(int destPort READ destPort WRITE setDestPort)
    Q_PROPERTY(QString destUserIP READ destUserIP WRITE setDestUserIP)
    Q_PROPERTY(QString FileName READ FileName WRITE setFileName)
    Q_PROPERTY(qint64 Size READ Size WRITE setSize)
    Q_PROPERTY(QString TunnelId READ TunnelId WRITE setTunnelId)
    Q_PROPERTY(int ListenPort READ ListenPort WRITE setListenPort)
    Q_PROPERTY(qint64 fSize READ fSize WRITE setFSize)
    Q_PROPERTY(QObject* shrOb READ shrOb WRITE setShrOb)
    Q_PROPERTY(int destObId READ destObId WRITE setDestObId)
    Q_PROPERTY(bool bEncode READ bEncode WRITE setBEncode)
    Q_PROPERTY(int mode READ mode WRITE setMode)
    Q_PROPERTY(int iPort READ iPort WRITE setIPort)
    Q_PROPERTY(int Prcnt READ Prcnt WRITE setPrcnt)
    Q_PROPERTY(qint64 Progress READ Progress)

public:
    // The first port the HTTP server tries lies in kFirstPortBase .. kFirstPortBase + kPortSpan - 1.
    static constexpr int kFirstPortBase = 1600;
    static constexpr int kPortSpan = 500;
    static constexpr int kLastPort = 32767;          // the port field is a 16-bit value
    // Ending timers.
    static constexpr int kServedTailMs = 5000;       // tmr2 after the sender's last byte went out
    static constexpr int kUserGoneMs = 5000;         // tmr after the receiver left a finished download
    static constexpr int kFetchedTailMs = 1000;      // tmr2 after the receiver's client finished
    static constexpr int kDoneDelayMs = 1000;        // tmr: from a clean end to Done
    static constexpr int kCleanUpMs = 5000;          // CleanUpTimer: from the clean-up to the tunnel's close
    // Receive's size when the offer announced none: the body may have any length,
    // as with any negative size (a 32-bit size field shows files of 2 GiB and more
    // as negative). Any other size is the most the receiving side takes: a longer
    // body ends the transfer with Error (platform::HttpDownload::kErrorBodyTooLong).
    static constexpr qint64 kSizeUnknown = -1;
    // Once the clean-up is due, the sending side waits while a receiver still reads
    // (what the server wrote out may still be on its way), but no longer than this.
    static constexpr int kClientWaitLimitMs = 60000;
    // Error numbers of the refusals this class makes.
    static constexpr int kErrorCancelled = 10101;
    static constexpr int kErrorAlreadyStarted = 10102;
    static constexpr int kErrorAlreadyReceiving = 10103;
    static constexpr int kErrorNotReceiving = 10104;

    static std::shared_ptr<CFileTransfer> Create();
    ~CFileTransfer() override;

    // ---- fields ----
    int Port() const { return m_Port; }
    void setPort(int v) { m_Port = v; }
    QString destIP() const { return m_destIP; }
    void setDestIP(const QString& v) { m_destIP = v; }
    int destPort() const { return m_destPort; }
    void setDestPort(int v) { m_destPort = v; }
    QString destUserIP() const { return m_destUserIP; }
    void setDestUserIP(const QString& v) { m_destUserIP = v; }
    QString FileName() const { return m_FileName; }
    void setFileName(const QString& v) { m_FileName = v; }
    qint64 Size() const { return m_Size; }
    void setSize(qint64 v) { m_Size = v; }
    QString TunnelId() const { return m_TunnelId; }
    void setTunnelId(const QString& v) { m_TunnelId = v; }
    int ListenPort() const { return m_ListenPort; }
    void setListenPort(int v) { m_ListenPort = v; }
    qint64 fSize() const { return m_fSize; }
    void setFSize(qint64 v) { m_fSize = v; }
    QObject* shrOb() const { return m_shrOb; }
    void setShrOb(QObject* v) { m_shrOb = v; }
    int destObId() const { return m_destObId; }
    void setDestObId(int v) { m_destObId = v; }
    bool bEncode() const { return m_bEncode; }
    void setBEncode(bool v) { m_bEncode = v; }
    int mode() const { return m_mode; }
    void setMode(int v) { m_mode = v; }
    int iPort() const { return m_iPort; }
    void setIPort(int v) { m_iPort = v; }
    int Prcnt() const { return m_Prcnt; }
    void setPrcnt(int v) { m_Prcnt = v; }
    // Bytes moved so far: served (sending side) or fetched (receiving side).
    qint64 Progress() const { return m_BytesDone; }

    // ---- members ----
    Q_INVOKABLE int GetStatus() const { return m_Prcnt; }
    Q_INVOKABLE void Cancel();
    Q_INVOKABLE void SendFile(const QString& szFileName, const QString& destIP, int destPort, const QByteArray& Key,
                              const QString& tID);
    // Tunnel callback of the receiving side.
    Q_INVOKABLE void InReady(QVariant Data, int State);
    Q_INVOKABLE void Receive(const QString& szFName, qint64 iSize, const QString& IpSrc, int PortSrc,
                             const QString& FTId, const QByteArray& EncryptionKey);
    Q_INVOKABLE bool Start(const QByteArray& Key);
    // Tunnel callbacks of the sending side.
    Q_INVOKABLE void OutReady(QVariant Data, int State);
    Q_INVOKABLE void OutCnxClose(QVariant Data, int State);
    Q_INVOKABLE void PublishFile(const QString& szName, const QString& dIp, int dPort, const QByteArray& Key);
    Q_INVOKABLE void CleanUp();
    Q_INVOKABLE void DoStart();

    // Position as a percentage of Total, rounded to the nearest whole number (halves
    // to the even neighbour), exact for any 64-bit size; Total must not be 0.
    static int Percent(qint64 Position, qint64 Total);

signals:
    void Done();
    void Error(int nError);

private:
    CFileTransfer();
    // Drops the last reference: at once, or after the running handler returns.
    static void Release(CFileTransfer* transfer);

    // Marks a handler of this object as running for as long as it lives.
    class Busy {
    public:
        explicit Busy(CFileTransfer& t) : m_t(t) { ++m_t.m_busy; }
        ~Busy() { --m_t.m_busy; }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        CFileTransfer& m_t;
    };

    // Sending side: events of the HTTP server.
    void HttpServer_RequestDone(int User, int RequestIndex);
    void HttpServer_TransferProgress(int User, int RequestIndex, qint64 Position, qint64 Total);
    void HttpServer_UserDisconnected(int User);
    // Receiving side: events of the HTTP client.
    void httpw_Progress(int Method, const QString& Request, const QString& Response, qint64 Position, qint64 Total);
    void httpw_Done(int Method, const QString& Request, const QString& Response, int ErrorCode,
                    const QString& ErrorString);
    void httpw_Disconnected();
    // Ending.
    void tmr_Timer(int Milliseconds);
    void tmr2_Timer(int Milliseconds);
    void CleanUpTimer_Timer(int Milliseconds);

    void Fetch();
    void ReleaseClient();
    void EndReception();
    void StartTimer(Tickwell::TickTimer* timer, int milliseconds);

    // Public fields.
    int m_Port = 0;
    QString m_destIP;
    int m_destPort = 0;
    QString m_destUserIP;
    QString m_FileName;
    qint64 m_Size = 0;
    QString m_TunnelId;
    int m_ListenPort = 0;
    qint64 m_fSize = 0;
    QPointer<QObject> m_shrOb;
    int m_destObId = 0;
    bool m_bEncode = false;
    int m_mode = 0;
    int m_iPort = 0;
    int m_Prcnt = 0;

    // Private state.
    qint64 m_BytesDone = 0;
    bool m_DoneRaised = false;
    bool m_ErrorRaised = false;
    int m_ClientError = 0;
    QByteArray m_SavedKey;
    QPointer<platform::HttpFileServer> HttpServer;
    QPointer<platform::HttpDownload> httpw;
    Tickwell::TickTimer* tmr = nullptr;
    Tickwell::TickTimer* tmr2 = nullptr;
    Tickwell::TickTimer* CleanUpTimer = nullptr;

    int m_busy = 0;                 // handlers of this object on the stack
    bool m_cancelled = false;       // Cancel ran: nothing starts any more
    bool m_receiving = false;       // holds a reservation of its target file and id
    bool m_opening = false;         // inside the incoming open call
    bool m_readyWhileOpening = false;
    bool m_fetchStarted = false;    // the one fetch of this transfer has begun
    bool m_tunnelOpen = false;      // a tunnel was asked for and not yet closed by the clean-up
    bool m_sendStarted = false;     // the server listens and the tunnel was asked for
    qint64 m_clientWaitStart = -1;  // when the clean-up first found a receiver still reading
    QString m_reservedFile;         // the reception reserved by Receive
    QString m_reservedId;
    QSet<qint64> m_notFound;        // requests answered with the not-found page
};

}  // namespace xferhub
