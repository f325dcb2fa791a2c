#pragma once
// The web relay: files that users send to contacts who can only follow a link.
// For each granted transfer id the relay has the user's file fetched (by its
// Receiver: the file transfer library) into its folder, and serves it over HTTP at
// "/<transfer id>" once the fetch is done. A GET that comes while the fetch runs
// waits for it, up to kGetWaitMs; an unknown id, a failed fetch, and anything but
// such a GET get 404. An id stays taken for as long as the server runs, so a link
// that was handed out never leads to another file. The folder is emptied when the
// relay starts and when it ends; a fetched file is kept until then. Anyone may
// connect, so the connections are bounded in all and from one address, and one that
// goes kConnectionIdleMs without a byte either way is closed (a GET waiting for its
// fetch is not idle).
#include "server/commands/FileRelay.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace platform {
class HttpFileServer;
}
namespace Tickwell {
class TickTimer;
}
namespace xferhub {
class CFileTransfer;
}

namespace netserver {

class WebRelay : public QObject, public FileRelay {
    Q_OBJECT
public:
    static constexpr char kFolderName[] = "webrelay";  // in the server's data folder
    static constexpr int kGetWaitMs = 600000;  // a GET waits this long for a fetch under way (nominal)
    static constexpr int kWaitCheckMs = 1000;  // how often waiting GETs are looked at
    static constexpr int kStatusOk = 200;
    static constexpr int kStatusNotFound = 404;
    static constexpr int kStatusUnavailable = 503;  // the fetch did not end within kGetWaitMs
    // Connections at most (unless the settings give fewer), and the part of them one
    // address may hold (16 of 256).
    static constexpr int kMaxConnections = 256;
    static constexpr int kConnectionsPerAddressShare = 16;
    static constexpr int kConnectionIdleMs = 60000;

    // Starts fetching one file from the sender at senderAddress (dotted text) into
    // filePath; null when the fetch cannot start. Its Done or Error ends it.
    using Receiver = std::function<std::shared_ptr<xferhub::CFileTransfer>(
        const QString& filePath, const QString& senderAddress, const QString& transferId, const QByteArray& key)>;

    struct Settings {
        QHostAddress address;  // the server's address: GETs come in here, and it stands for an unknown sender
        quint16 port = 0;      // of the download links
        QString folder;        // where fetched files are kept
        int maxConnections = 0;  // 0: kMaxConnections
    };

    WebRelay(Settings settings, Receiver receiver, QObject* parent = nullptr);
    ~WebRelay() override;

    // Empties the folder and listens for GETs. False with a message when it cannot.
    bool start(QString* error);

    quint16 port() const override { return m_settings.port; }
    bool startTransfer(qint32 userId, quint32 senderIP, const QString& transferId, const QByteArray& key) override;

    // Where the file of a transfer is written: "<folder>/<user id>-<transfer id>".
    QString filePath(qint32 userId, const QString& transferId) const;
    // GETs waiting for a fetch to end.
    int waitingRequests() const { return int(m_waiting.size()); }
    // Open download connections.
    int connectionCount() const;

private:
    enum class State { Fetching, Done, Failed };
    struct Transfer {
        State state = State::Fetching;
        QString path;
        std::shared_ptr<xferhub::CFileTransfer> fetch;
    };
    struct Waiter {
        QString id;
        int user = 0;
        int request = 0;
        qint64 deadline = 0;  // platform::Clock::elapsedMs
    };

    void requestDone(int user, int requestIndex);
    void fetchEnded(const QString& id, bool fetched);
    // Answers a request by the state of its transfer; nothing while it is fetched.
    bool answer(int user, int requestIndex, const QString& id);
    void reply(int user, int requestIndex, int status, const QString& file = QString());
    void userDisconnected(int user);
    void checkWaiters();

    Settings m_settings;
    Receiver m_receive;
    platform::HttpFileServer* m_http;
    Tickwell::TickTimer* m_waitTimer;
    QHash<QString, Transfer> m_transfers;
    QList<Waiter> m_waiting;
};

}  // namespace netserver
