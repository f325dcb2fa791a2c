/*
 * Runs one GET at a time and streams a successful body into ResponseFile, ending every request
 * through finish, which emits Done. The file is opened lazily, at the first body chunk of a 2xx
 * answer or at the end for an empty body, so an error page never creates or empties it.
 * onReadyRead drains the reply on every signal, writing only while the status is 2xx and the body
 * stays within MaxBodyBytes. A write failure or an overlong body aborts the reply and sets a flag
 * that onFinished turns into the matching ErrorCode.
 */
#include "HttpDownload.h"

#include "Error.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace platform {
namespace {

constexpr int kErrorBusy = 10036;       // a request is already under way
constexpr int kErrorBadUrl = 5;
constexpr int kFirstSuccess = 200;
constexpr int kLastSuccess = 299;

int networkErrorCode(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::ConnectionRefusedError: return HttpDownload::kErrorRefused;
    case QNetworkReply::RemoteHostClosedError: return HttpDownload::kErrorClosed;
    case QNetworkReply::HostNotFoundError: return HttpDownload::kErrorHostNotFound;
    case QNetworkReply::TimeoutError: return HttpDownload::kErrorTimedOut;
    default: return HttpDownload::kErrorOther;
    }
}

bool isSuccess(int status) { return status >= kFirstSuccess && status <= kLastSuccess; }

}  // namespace

HttpDownload::HttpDownload(QObject* parent) : QObject(parent), m_network(new QNetworkAccessManager(this)) {
    m_network->setProxy(QNetworkProxy::NoProxy);
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpDownload::~HttpDownload() { Cancel(); }

void HttpDownload::Get(const QString& url) {
    if (m_reply)
        throw Error(kErrorBusy, QStringLiteral("A request is already under way"), QStringLiteral("HttpDownload"));
    // Strict parsing, the http scheme only and a non-empty host; https is refused as well.
    const QUrl target(url, QUrl::StrictMode);
    if (!target.isValid() || target.scheme() != QLatin1String("http") || target.host().isEmpty())
        throw Error(kErrorBadUrl, QStringLiteral("Not a usable http URL: ") + url, QStringLiteral("HttpDownload"));
    m_url = url;
    m_status = 0;
    m_bytes = 0;
    m_fileFailed = false;
    m_tooLong = false;
    m_file.reset();
    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_reply = m_network->get(request);
    // Caps what the reply holds in memory; past this the connection waits until onReadyRead takes
    // the bytes.
    m_reply->setReadBufferSize(kReadBufferBytes);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &HttpDownload::onProgress);
    connect(m_reply, &QNetworkReply::finished, this, &HttpDownload::onFinished);
}

void HttpDownload::Cancel() {
    m_file.reset();
    if (!m_reply) return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

bool HttpDownload::statusKnown() {
    // Caches the status the first time the reply knows it; before the answer's head arrives it
    // stays 0.
    if (m_status == 0 && m_reply) {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) m_status = status.toInt();
    }
    return m_status != 0;
}

bool HttpDownload::openFile() {
    if (m_file) return true;
    auto file = std::make_unique<QFile>(m_path);
    // WriteOnly with Truncate empties an existing file; an empty path is refused.
    if (m_path.isEmpty() || !file->open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    m_file = std::move(file);
    return true;
}

bool HttpDownload::overLimit(qint64 more) const {
    if (m_maxBody == kNoBodyLimit) return false;
    // With a limit of 1000 and 900 bytes written, a 200-byte chunk gives 1100 and is refused
    // whole; an announced Content-Length over the limit refuses even the first chunk.
    if (m_bytes + more > m_maxBody) return true;
    const QVariant announced = m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
    return announced.isValid() && announced.toLongLong() > m_maxBody;
}

void HttpDownload::onReadyRead() {
    if (!m_reply || m_fileFailed || m_tooLong) return;
    // Read before the status test so the bytes of an error page are drained and dropped rather
    // than left in the buffer.
    const QByteArray data = m_reply->readAll();
    if (!statusKnown() || !isSuccess(m_status)) return;  // an error page never reaches the file
    if (overLimit(data.size())) {
        m_tooLong = true;
        m_reply->abort();  // ends the request; onFinished reports the length
        return;
    }
    if (!openFile() || m_file->write(data) != data.size()) {
        m_fileFailed = true;
        m_reply->abort();  // ends the request; onFinished reports the file error
        return;
    }
    m_bytes += data.size();
}

void HttpDownload::onProgress(qint64 received, qint64 total) {
    if (!m_reply || m_fileFailed || m_tooLong || !statusKnown() || !isSuccess(m_status)) return;
    emit Progress(kMethodGet, m_url, QString::number(m_status), received, total < 0 ? 0 : total);
}

void HttpDownload::onFinished() {
    if (!m_reply) return;
    // Bytes may still wait in the reply when finished comes; they go through the normal path
    // first, which can itself end the request.
    if (!m_fileFailed && !m_tooLong && m_reply->bytesAvailable() > 0) onReadyRead();
    if (!m_reply) return;
    statusKnown();
    const QNetworkReply::NetworkError e = m_reply->error();
    // Its own failures are checked first, then the HTTP status, then the transport error, so a
    // length or file abort is not reported as the abort's error.
    if (m_tooLong) {
        finish(kErrorBodyTooLong, QStringLiteral("The body is longer than the ") + QString::number(m_maxBody) +
                                      QStringLiteral(" bytes expected"));
    } else if (m_fileFailed) {
        finish(kErrorFileAccess, QStringLiteral("The file could not be written: ") + m_path);
    } else if (m_status != 0 && !isSuccess(m_status)) {
        finish(m_status, m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    } else if (e != QNetworkReply::NoError) {
        if (e == QNetworkReply::RemoteHostClosedError) emit Disconnected();
        // A Disconnected handler may Cancel, which clears m_reply; the request then ends without
        // Done.
        if (!m_reply) return;
        finish(networkErrorCode(e), m_reply->errorString());
    } else if (!openFile()) {
        finish(kErrorFileAccess, QStringLiteral("The file could not be written: ") + m_path);
    } else {
        const bool flushed = m_file->flush();
        m_file->close();
        if (!flushed || m_file->error() != QFileDevice::NoError)
            finish(kErrorFileAccess, QStringLiteral("The file could not be written: ") + m_path);
        else
            finish(0, QString());
    }
}

void HttpDownload::finish(int code, const QString& text) {
    m_file.reset();
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (reply) {
        reply->disconnect(this);
        reply->deleteLater();
    }
    // m_reply is already null, so Busy is false and Get may be called again from a Done handler;
    // Response is the status number, or empty when none arrived.
    emit Done(kMethodGet, m_url, m_status ? QString::number(m_status) : QString(), code, text);
}

}  // namespace platform
