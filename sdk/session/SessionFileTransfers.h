#pragma once
// What the file transfers of one session share: the transfer manager of the
// transfer library (made on first use, then kept until the session ends), the
// store in which every offer made or received waits under its transfer id, the
// channel "SecureFileTransfer" as received, and the relayed transfer to a contact
// of a public network (command 1401 asks the server for an upload slot; its reply
// 2401 gives the port of the download link the contact receives as a message).
//
// An answer (refusal, acceptance, relay reply) acts only on an offer this side
// made that is still Requested; an acceptance or refusal also only when it comes
// from the very contact the offer went to.
#include "platform/Collection2.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class IMApp;
class IMContact;
class IMFileTransfer;
class IMPrvContact;
struct IncomingMessage;

namespace xferhub {
class CFileTransfer;
class Xferhub;
}  // namespace xferhub

class SessionFileTransfers {
public:
    using Store = platform::Collection2<std::shared_ptr<IMFileTransfer>>;

    // How the bytes of one transfer are started.
    struct Start {
        bool sending = false;
        QString filePath;
        qint64 size = 0;
        QString address;
        int port = 0;
        QString transferId;
        QByteArray key;
    };
    // Starts a transfer; null when it could not start.
    using Launcher = std::function<std::shared_ptr<xferhub::CFileTransfer>(const Start&)>;

    static constexpr int kListenPort = 9213;
    static constexpr int kRelayPort = 9212;
    static constexpr int kAllPaths = 255;
    static constexpr int kWebRelayPort = 9219;

    explicit SessionFileTransfers(IMApp& app);
    ~SessionFileTransfers();

    // The transfer store (a new, empty one after ResetStore).
    Store& AllFT() { return *m_store; }
    void ResetStore();
    // The manager, made and started on first use.
    xferhub::Xferhub& FTMngr();
    bool HasManager() const { return bool(m_manager); }
    // The store first, then the manager's Terminate: for the session's release.
    void Release();

    // Starts the bytes of a transfer: through the manager unless a launcher was set.
    std::shared_ptr<xferhub::CFileTransfer> Launch(const Start& start);
    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }

    // A file offer to a contact of a public network through the server's relay.
    std::shared_ptr<IMFileTransfer> StartFT(const QString& FilePath, const std::shared_ptr<IMContact>& contact);
    // Enters a new offer under its id; an id already held fails (457) and changes nothing.
    void Enter(const std::shared_ptr<IMFileTransfer>& transfer);

    // A message of the channel "SecureFileTransfer" from a contact.
    void ChannelMessage(IMPrvContact& contact, const IncomingMessage& m);
    // Command 2401.
    void RelayReply(const QByteArray& params);

    // Step numbers of the relay reply's failure reports.
    enum Step {
        kStepRelayRead = 91,
        kStepRelayUpload = 92,
        kStepRelayLink = 93,
        kStepRelayRefused = 94,
    };

private:
    void offer(IMPrvContact& contact, const QByteArray& payload);
    // The offer of that id this side made to that contact and that is still
    // waiting for an answer; null for anything else.
    std::shared_ptr<IMFileTransfer> pendingOffer(const QString& id, qint32 contactId) const;

    IMApp& m_app;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<xferhub::Xferhub> m_manager;
    Launcher m_launcher;
};
