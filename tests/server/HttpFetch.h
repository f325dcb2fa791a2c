#pragma once
// One HTTP request from a test, without proxies or redirects, answered on the
// test's own event loop: its status, its Content-Length and its body.
#include "support/TestSupport.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace testing_support {

class HttpFetch {
public:
    // method: "GET", "HEAD" or any other verb.
    explicit HttpFetch(const QString& url, const QByteArray& method = "GET") {
        m_network.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request{QUrl(url)};
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        m_reply = method == "GET"    ? m_network.get(request)
                  : method == "HEAD" ? m_network.head(request)
                                     : m_network.sendCustomRequest(request, method);
        QObject::connect(m_reply, &QNetworkReply::finished, m_reply, [this] {
            m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            m_contentLength = length.isValid() ? length.toLongLong() : -1;
            m_body = m_reply->readAll();
            m_finished = true;
        });
    }
    ~HttpFetch() {
        if (m_reply) m_reply->abort();
    }
    HttpFetch(const HttpFetch&) = delete;
    HttpFetch& operator=(const HttpFetch&) = delete;

    bool finished() const { return m_finished; }
    // Runs the event loop until the answer is whole or the nominal time passes.
    bool wait(int nominalMs) {
        return waitUntil([this] { return m_finished; }, nominalMs);
    }
    int status() const { return m_status; }  // 0: no HTTP answer
    qint64 contentLength() const { return m_contentLength; }
    const QByteArray& body() const { return m_body; }

private:
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    bool m_finished = false;
    int m_status = 0;
    qint64 m_contentLength = -1;
    QByteArray m_body;
};

}  // namespace testing_support
