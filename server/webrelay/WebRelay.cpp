/*
 * Relays files to web clients. startTransfer starts a fetch of a sender's file into the relay
 * folder under a transfer id, and an HTTP GET of "/<id>" downloads it. Each transfer leaves
 * Fetching once, for Done or Failed. A GET arriving while the fetch runs is kept as a waiter and
 * answered when the fetch ends, or with the unavailable status once its deadline passes. A timer
 * checks those deadlines only while someone waits, and the folder is emptied at start and removed
 * with the relay.
 */
#include "server/webrelay/WebRelay.h"

#include "filetransfer/CFileTransfer.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/HttpFileServer.h"
#include "platform/TickTimer.h"
#include "platform/Util.h"
#include "server/core/ServerLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace netserver {

namespace {

const QString kNotFoundText = QStringLiteral("Not found");
const QString kStillComingText = QStringLiteral("The file has not arrived yet; try again later");
const QString kContentType = QStringLiteral("application/octet-stream");

QString tag(const QString& id) { return QStringLiteral("web relay: transfer ") + id; }

}  // namespace

WebRelay::WebRelay(Settings settings, Receiver receiver, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_receive(std::move(receiver)),
      m_http(new platform::HttpFileServer(this)), m_waitTimer(new Tickwell::TickTimer(this)) {
    // The links go to contacts on other networks, wherever they are, so every client
    // is served (the server's default is this machine only). A client reaches no more
    // than the files of granted ids, each by its own id.
    m_http->setPeerFilter([](const QHostAddress&) { return true; });
    // A configured limit of zero or less falls back to kMaxConnections.
    m_http->setConnectionLimits(platform::ConnectionGuard::Limits::shared(
        m_settings.maxConnections > 0 ? m_settings.maxConnections : kMaxConnections, kConnectionsPerAddressShare,
        kConnectionIdleMs));
    connect(m_http, &platform::HttpFileServer::UserRefused, this, [](const QHostAddress& from) {
        unauthenticatedLog(QStringLiteral("web relay: connection from ") + from.toString() +
                           QStringLiteral(" refused: too many, in all or from its address"));
    });
    connect(m_http, &platform::HttpFileServer::RequestDone, this, &WebRelay::requestDone);
    connect(m_http, &platform::HttpFileServer::UserDisconnected, this, &WebRelay::userDisconnected);
    // The timer stays off until a GET must wait, and checkWaiters turns it off again when no one
    // is left.
    m_waitTimer->setInterval(kWaitCheckMs);
    connect(m_waitTimer, &Tickwell::TickTimer::Timer, this, [this](int) { checkWaiters(); });
}

WebRelay::~WebRelay() {
    // Clients are cut off before the transfers and their files go.
    m_http->Shutdown();
    // The fetches close their files (and tunnels) before the folder goes.
    m_transfers.clear();
    QDir(m_settings.folder).removeRecursively();
}

bool WebRelay::start(QString* error) {
    const auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    QDir folder(m_settings.folder);
    // Whatever an earlier run left is deleted, so only files fetched by this relay are served.
    if ((folder.exists() && !folder.removeRecursively()) || !QDir().mkpath(m_settings.folder))
        return fail(QStringLiteral("Cannot empty the web relay's folder ") + m_settings.folder);
    m_http->setLocalAddress(m_settings.address);
    m_http->setLocalPort(m_settings.port);
    try {
        m_http->Listen();
    } catch (const platform::Error& e) {
        return fail(QStringLiteral("Cannot listen for the web relay on ") + m_settings.address.toString() +
                    QLatin1Char(':') + QString::number(m_settings.port) + QStringLiteral(": ") + e.description());
    }
    return true;
}

int WebRelay::connectionCount() const { return m_http->UserCount(); }

QString WebRelay::filePath(qint32 userId, const QString& transferId) const {
    // User 42 and transfer 9001 give "<folder>/42-9001".
    return m_settings.folder + QLatin1Char('/') + QString::number(userId) + QLatin1Char('-') + transferId;
}

bool WebRelay::startTransfer(qint32 userId, quint32 senderIP, const QString& transferId, const QByteArray& key) {
    // The id becomes a file name and a URL path: nothing but digits passes.
    if (!isUsableId(transferId) || m_transfers.contains(transferId)) return false;
    // A sender IP of 0 hands the relay's own listening address to the receiver.
    const QString sender = senderIP != 0 ? Nodrix::Util::IPToText(senderIP) : m_settings.address.toString();
    Transfer t;
    t.path = filePath(userId, transferId);
    // With no receiver, or when it gives no fetch, nothing is recorded and false is returned.
    t.fetch = m_receive ? m_receive(t.path, sender, transferId, key) : nullptr;
    if (!t.fetch) return false;
    // The lambdas capture the id rather than an iterator, because the hash may move its entries
    // while the fetch runs.
    connect(t.fetch.get(), &xferhub::CFileTransfer::Done, this, [this, transferId] { fetchEnded(transferId, true); });
    connect(t.fetch.get(), &xferhub::CFileTransfer::Error, this, [this, transferId](int nError) {
        serverLog(tag(transferId) + QStringLiteral(": the fetch failed with error ") + QString::number(nError));
        fetchEnded(transferId, false);
    });
    m_transfers.insert(transferId, std::move(t));
    serverLog(tag(transferId) + QStringLiteral(": fetching from ") + sender);
    return true;
}

void WebRelay::fetchEnded(const QString& id, bool fetched) {
    const auto it = m_transfers.find(id);
    // Only the first end counts: a second Done or Error finds the state no longer Fetching and is
    // dropped.
    if (it == m_transfers.end() || it->state != State::Fetching) return;
    // A fetch that reports success but left no file is counted as failed.
    if (fetched && QFileInfo(it->path).isFile()) {
        it->state = State::Done;
        serverLog(tag(id) + QStringLiteral(": fetched, ") + QString::number(QFileInfo(it->path).size()) +
                  QStringLiteral(" bytes"));
    } else {
        it->state = State::Failed;
        // What came of a broken fetch is no file of the sender's.
        QFile::remove(it->path);
    }
    QList<Waiter> due;
    // Walking backwards lets takeAt remove entries without skipping any, and prepend keeps the
    // waiters in arrival order.
    for (qsizetype i = m_waiting.size() - 1; i >= 0; --i)
        if (m_waiting.at(i).id == id) due.prepend(m_waiting.takeAt(i));
    // Waiters are answered after the state is set, so each gets either the file or not-found.
    for (const Waiter& w : std::as_const(due)) answer(w.user, w.request, w.id);
}

void WebRelay::requestDone(int user, int requestIndex) {
    const platform::HttpServerRequest* request = m_http->Request(user, requestIndex);
    if (!request) return;
    QString id;
    // GET /9001 gives the id "9001"; any other method leaves the id empty.
    if (request->Method == "GET" && request->Target.startsWith('/'))
        id = QString::fromLatin1(request->Target.mid(1));
    if (!m_transfers.contains(id)) {
        reply(user, requestIndex, kStatusNotFound);
        return;
    }
    // A finished transfer is answered at once; only one still fetching makes the client wait.
    if (answer(user, requestIndex, id)) return;
    // The deadline is now plus kGetWaitMs; checkWaiters answers the waiter once elapsedMs reaches
    // it.
    m_waiting.append({id, user, requestIndex, platform::Clock::elapsedMs() + kGetWaitMs});
    serverLog(tag(id) + QStringLiteral(": a download waits for the fetch"));
    // Enabling anew would restart the period: GETs that keep coming must not hold the check off.
    if (!m_waitTimer->Enabled()) m_waitTimer->setEnabled(true);
}

bool WebRelay::answer(int user, int requestIndex, const QString& id) {
    const auto it = m_transfers.constFind(id);
    if (it == m_transfers.cend()) return false;
    switch (it->state) {
    case State::Fetching: return false;
    case State::Done: reply(user, requestIndex, kStatusOk, it->path); return true;
    case State::Failed: reply(user, requestIndex, kStatusNotFound); return true;
    }
    // Reached only for a state outside the three cases.
    return false;
}

void WebRelay::reply(int user, int requestIndex, int status, const QString& file) {
    platform::HttpServerRequest* request = m_http->Request(user, requestIndex);
    if (!request) return;  // the client has gone
    // When the file cannot be set as the response, the client gets not-found instead of an OK with
    // no file.
    if (status == kStatusOk && request->SetResponseFile(file)) {
        request->StatusCode = kStatusOk;
        request->AddResponseHeader(QStringLiteral("Content-Type"), kContentType);
    } else {
        // Any status other than unavailable is sent as not-found, with the matching text.
        request->StatusCode = status == kStatusUnavailable ? kStatusUnavailable : kStatusNotFound;
        request->ResponseText = status == kStatusUnavailable ? kStillComingText : kNotFoundText;
    }
    try {
        m_http->SendResponse(user);
    } catch (const platform::Error&) {
        // The client left while the response was prepared.
    }
}

void WebRelay::userDisconnected(int user) {
    // A gone client's waiters are dropped, so they are neither answered nor kept until their
    // deadline.
    m_waiting.removeIf([user](const Waiter& w) { return w.user == user; });
}

void WebRelay::checkWaiters() {
    const qint64 now = platform::Clock::elapsedMs();
    QList<Waiter> due;
    for (qsizetype i = m_waiting.size() - 1; i >= 0; --i)
        if (m_waiting.at(i).deadline <= now) due.prepend(m_waiting.takeAt(i));
    for (const Waiter& w : std::as_const(due)) reply(w.user, w.request, kStatusUnavailable);
    // The timer is switched off only when no one waits, so it does not tick while idle.
    if (m_waiting.isEmpty()) m_waitTimer->setEnabled(false);
}

}  // namespace netserver
