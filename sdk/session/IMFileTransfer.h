#pragma once
// One file offered between the user and one contact, in either direction, from
// the offer to its end. Between two users of the private network the offer and
// its answers travel on the channel "SecureFileTransfer" and the bytes go
// directly between the two computers through the transfer library; a file for a
// contact of a public network goes through the server's relay. The end of the
// bytes' journey (the running transfer's Done or Error) reaches the application
// as the session's FileTransferCompleted or FileTransferCanceled.
//
// Always held by std::shared_ptr (create()); holds its session weakly, so the
// session's transfer store never keeps the session alive. Members marked
// "inside the library" are what the session and the contacts call.
#include "sdk/model/IMTypes.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class IMApp;
class IMContact;

namespace xferhub {
class CFileTransfer;
}

class IMFileTransfer : public QObject, public std::enable_shared_from_this<IMFileTransfer> {
    Q_OBJECT
    Q_PROPERTY(qint64 Progress READ Progress)
    Q_PROPERTY(QVariant Tag READ Tag WRITE setTag)
    Q_PROPERTY(qint32 Status READ statusNumber)
    Q_PROPERTY(QString FileName READ FileName)
    Q_PROPERTY(qint64 FileSize READ FileSize)
    Q_PROPERTY(bool Incoming READ Incoming)
    Q_PROPERTY(QString ID READ ID)

public:
    // The port on which both peers' transfer managers meet.
    static constexpr int kPeerPort = 9213;

    static std::shared_ptr<IMFileTransfer> create();
    ~IMFileTransfer() override;

    // ---- Public face ----
    // Bytes moved so far by the running transfer; fails (91) while none runs.
    qint64 Progress() const;
    // An object is kept as a QVariant holding its std::shared_ptr, so Tag gives back the same object.
    QVariant Tag() const { return m_tag; }
    void setTag(const QVariant& value) { m_tag = value; }
    FileTransferStatus Status() const { return m_status; }
    std::shared_ptr<IMApp> ParentApp() const { return m_session.lock(); }
    // The contact from the session's contacts, else from its last search results; may be null.
    std::shared_ptr<IMContact> ParentContact() const;
    // The file's name without folder.
    QString FileName() const { return m_fileName; }
    qint64 FileSize() const { return m_fileSize; }
    bool Incoming() const { return m_incoming; }
    // Refuses the offer: status Denied and, to a private-network contact, a refusal message.
    Q_INVOKABLE void Deny();
    // Accepts a received offer that is still Requested and starts receiving into
    // filePath before the acceptance is sent; anything else fails with Invalid_Call
    // and sends nothing.
    Q_INVOKABLE void Accept(const QString& filePath);
    QString ID() const { return m_id; }
    // Refuses the offer (as Deny) while no bytes move, else stops the running transfer.
    Q_INVOKABLE void Cancel();

    // ---- Inside the library ----
    void Init(const std::shared_ptr<IMApp>& session, qint32 contactId, const QString& fileName, qint64 fileSize,
              const QString& transferId, const QByteArray& key, const QString& remoteAddress, bool incoming,
              const QString& filePath, IMNetworkType network);
    void GetContactKey(IMNetworkType& network, qint32& contactId) const;
    void setStatus(FileTransferStatus status) { m_status = status; }
    // Serves the file towards remoteAddress:port.
    void StartSending(const QString& remoteAddress, int port);
    // Fetches the file from the remote address at port into the file path.
    void StartReceiving(int port);
    QString FTId() const { return m_id; }
    QByteArray EncryptionKey() const { return m_key; }
    QString FilePath() const { return m_filePath; }
    QString RemoteAddress() const { return m_remoteAddress; }
    // The running transfer; null until the bytes start to move (or when the library could not start them).
    std::shared_ptr<xferhub::CFileTransfer> FT() const { return m_ft; }

private:
    IMFileTransfer();
    // Drops the last reference: at once, or after the running handler returns.
    static void Release(IMFileTransfer* transfer);

    class Busy {
    public:
        explicit Busy(IMFileTransfer& t) : m_t(t) { ++m_t.m_busy; }
        ~Busy() { --m_t.m_busy; }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        IMFileTransfer& m_t;
    };

    std::shared_ptr<IMApp> session() const;
    bool relayed() const { return m_network != IMNetworkTypePrivate; }
    void setRunning(std::shared_ptr<xferhub::CFileTransfer> ft);
    std::shared_ptr<IMContact> eventContact() const;
    void FT_Done();
    void FT_Error(int nError);
    qint32 statusNumber() const { return m_status; }

    std::weak_ptr<IMApp> m_session;
    qint32 m_contactId = 0;
    IMNetworkType m_network = IMNetworkTypePrivate;
    QString m_fileName;
    qint64 m_fileSize = 0;
    QString m_id;
    QByteArray m_key;
    QString m_remoteAddress;
    bool m_incoming = false;
    QString m_filePath;
    FileTransferStatus m_status = FileTransferStatusRequested;
    QVariant m_tag;
    std::shared_ptr<xferhub::CFileTransfer> m_ft;
    int m_busy = 0;
};
