#pragma once
// The library's public manager, through which the session starts file transfers:
// Init (re)creates the one tunnel manager of the library and starts it, SendFile
// serves a file to a peer, RcvFile fetches one from a peer. Every member shows its
// own failures in a message box and returns normally.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace xferhub {

class CFileTransfer;
class CSharedFT;

class Xferhub : public QObject {
    Q_OBJECT

public:
    explicit Xferhub(QObject* parent = nullptr);
    // Runs Terminate.
    ~Xferhub() override;

    // Replaces the library's tunnel manager with a new one using the path mode bits
    // iMode (none when left out), the relay IpServer, and a listener for peers on
    // IpListen:PortListen. The result is always false.
    Q_INVOKABLE bool Init(const QString& IpListen, int PortListen, const QString& IpServer, int PortServer,
                          int iMode = 0);
    // 128 random bytes for a transfer's key; empty on failure.
    Q_INVOKABLE QByteArray GetRandomKey();
    // Serves the file through a tunnel under FTId towards IpDest:PortDest; null on failure.
    std::shared_ptr<CFileTransfer> SendFile(const QString& FileName, const QString& IpDest, int PortDest,
                                            const QString& FTId, const QByteArray& EncryptionKey);
    // Shows msg in a message box.
    Q_INVOKABLE void SendMsg(int id, const QString& msg, const QByteArray& Key);
    // Fetches a file through a tunnel under FTId from IpSrc:PortSrc into FileName;
    // null on failure, also when that file or that id is already being received.
    std::shared_ptr<CFileTransfer> RcvFile(const QString& FileName, qint64 Size, const QString& IpSrc, int PortSrc,
                                           const QString& FTId, const QByteArray& EncryptionKey);
    // Drops the shared sender; the tunnel manager and running transfers go on.
    Q_INVOKABLE void Terminate();
    Q_INVOKABLE void SetViaServer(bool viasvr);
    // The address this host's tunnels and fetches use locally (see LocalAddress);
    // empty: the machine's first address.
    Q_INVOKABLE void SetLocalAddress(const QString& address);
    bool ViaServer() const { return m_viaServer; }

    CSharedFT* SharedFT() const { return m_sharedFT.get(); }

private:
    std::unique_ptr<CSharedFT> m_sharedFT;
    bool m_viaServer = false;
};

}  // namespace xferhub
