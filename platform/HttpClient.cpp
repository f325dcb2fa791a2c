/*
 * Posts one form-encoded body per request over plain http and turns the outcome into a single Done
 * signal. Post checks its inputs and throws before any network work, then starts the reply and a
 * sixty-second timer. onFinished or onTimeOut ends the request, while Cancel ends it silently by
 * disconnecting first. m_reply doubles as the busy flag and is cleared before Done is emitted, so
 * a Done handler can start the next request. A process-wide port override, shared by every client,
 * replaces RemotePort.
 */
#include "HttpClient.h"

#include "Error.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace platform {

namespace {

constexpr int kErrInvalidArgument = 5;
constexpr int kHighestPort = 65535;
constexpr int kFirstSuccessStatus = 200, kLastSuccessStatus = 299;

std::optional<int>& portOverride() {
    static std::optional<int> port;
    return port;
}

// A host name or dotted address: letters, digits, '-' and '.', nothing else.
bool isHostText(const QString& host) {
    if (host.isEmpty()) return false;
    for (const QChar c : host) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                        c == u'-' || c == u'.';
        if (!ok) return false;
    }
    return true;
}

[[noreturn]] void refuse(const QString& why) {
    throw Error(kErrInvalidArgument, why, QStringLiteral("HttpClient"));
}

// Proxy failures map to the same numbers as direct ones; any error not listed becomes kErrorOther.
int errorNumber(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError: return HttpClient::kErrorRefused;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError: return HttpClient::kErrorClosed;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError: return HttpClient::kErrorHostNotFound;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError: return HttpClient::kErrorTimedOut;
    case QNetworkReply::ProxyAuthenticationRequiredError: return HttpClient::kErrorProxyCredentials;
    default: return HttpClient::kErrorOther;
    }
}

}  // namespace

HttpClient::HttpClient(QObject* parent) : QObject(parent), m_network(new QNetworkAccessManager(this)) {
    // Only the proxy set on this client is used, never one from the environment.
    m_network->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // With manual redirects a 3xx answer reaches onFinished as a status outside 200-299 and ends
    // with that status as ErrorCode.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    connect(&m_timeOut, &Tickwell::TickTimer::Timer, this, [this](int) { onTimeOut(); });
}

HttpClient::~HttpClient() {
    Cancel();
}

void HttpClient::SetPortOverride(std::optional<int> port) {
    portOverride() = port;
}

void HttpClient::applyProxy() {
    if (m_proxyType == kProxySocks5)
        m_network->setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, m_proxyHost, quint16(m_proxyPort),
                                          m_proxyUser, m_proxyPassword));
    else if (m_proxyType == kProxyFirewall)
        m_network->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, m_proxyHost, quint16(m_proxyPort)));
    else
        m_network->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

void HttpClient::Post() {
    if (m_reply) refuse(QStringLiteral("A request is already in progress"));
    // The override wins even when RemotePort itself is out of range.
    const int port = portOverride().value_or(m_remotePort);
    if (port <= 0 || port > kHighestPort) refuse(QStringLiteral("Invalid remote port"));
    const QString host = m_url.trimmed();
    if (!isHostText(host)) refuse(QStringLiteral("Invalid server address"));
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(port);
    url.setPath(QStringLiteral("/"));
    // Proxy host and port are checked only when a proxy is chosen, and before anything is sent.
    if (m_proxyType != kProxyNone && (m_proxyHost.trimmed().isEmpty() || m_proxyPort <= 0 || m_proxyPort > kHighestPort))
        refuse(QStringLiteral("Invalid proxy"));

    applyProxy();
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    if (m_logoutFlag) request.setRawHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
    m_timedOut = false;
    m_reply = m_network->post(request, m_body);
    connect(m_reply, &QNetworkReply::finished, this, &HttpClient::onFinished);
    m_timeOut.setInterval(kRequestTimeOutMs);
    m_timeOut.setEnabled(true);
}

void HttpClient::Cancel() {
    m_timeOut.setEnabled(false);
    if (!m_reply) return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    // Disconnecting before abort keeps the finished signal raised by abort from reaching
    // onFinished, so no Done follows.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void HttpClient::onTimeOut() {
    m_timeOut.setEnabled(false);
    if (!m_reply) return;
    // Marks the abort as the timer's, so onFinished reports kErrorTimedOut rather than the abort's
    // own error.
    m_timedOut = true;
    m_reply->abort();  // finishes the reply, so Done follows once
}

void HttpClient::onFinished() {
    QNetworkReply* reply = m_reply;
    if (!reply) return;
    m_timeOut.setEnabled(false);
    // Cleared before Done so Busy reads 0 inside handlers; deleteLater keeps the reply readable
    // for the rest of this call.
    m_reply = nullptr;
    reply->deleteLater();

    m_responseBody = reply->readAll();
    m_responseHeaders = reply->rawHeaderPairs();
    m_responseStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    int errorCode = 0;
    QString errorString;
    // The timeout comes first, then an HTTP status outside 200-299 (a 404 gives ErrorCode 404 and
    // its reason phrase), then a transport error; a status of 0 means no HTTP answer arrived.
    if (m_timedOut) {
        errorCode = kErrorTimedOut;
        errorString = QStringLiteral("Request timed out");
    } else if (m_responseStatus != 0 &&
               (m_responseStatus < kFirstSuccessStatus || m_responseStatus > kLastSuccessStatus)) {
        errorCode = m_responseStatus;
        errorString = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    } else if (reply->error() != QNetworkReply::NoError) {
        errorCode = errorNumber(reply->error());
        errorString = reply->errorString();
    }
    // A Done handler may delete this client or Post again; the pointer guard and the m_reply check
    // keep a self-releasing client from scheduling its deletion after either.
    const QPointer<HttpClient> alive(this);
    emit Done(kMethodPost, QString::fromUtf8(m_body), ResponseText(), errorCode, errorString);
    if (alive && m_selfRelease && !m_reply) deleteLater();
}

QString HttpClient::ResponseHeader(const QByteArray& name) const {
    for (const auto& header : m_responseHeaders)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) return QString::fromLatin1(header.second);
    return {};
}

void HttpClient::ClearResponse() {
    m_responseBody.clear();
    m_responseHeaders.clear();
    m_responseStatus = 0;
}

void HttpClient::releaseWhenDone() {
    m_selfRelease = true;
    // Kept by the application until the request ends, then gone.
    setParent(QCoreApplication::instance());
    if (!m_reply) deleteLater();
}

}  // namespace platform
