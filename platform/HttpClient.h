#pragma once
// A small HTTP client for posting one body at a time: set URL (a host), RemotePort and
// the request body, call Post, and Done comes exactly once when the request has ended
// (a cancelled request ends without Done). Optional proxy: SOCKS 5 with user and
// password, or an HTTP ("firewall") proxy.
#include "platform/TickTimer.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QNetworkAccessManager;

namespace platform {

class HttpClient : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString URL READ URL WRITE setURL)
    Q_PROPERTY(int RemotePort READ RemotePort WRITE setRemotePort)
    Q_PROPERTY(int ProxyType READ ProxyType WRITE setProxyType)
    Q_PROPERTY(QString ProxyHost READ ProxyHost WRITE setProxyHost)
    Q_PROPERTY(int ProxyPort READ ProxyPort WRITE setProxyPort)
    Q_PROPERTY(QString ProxyUser READ ProxyUser WRITE setProxyUser)
    Q_PROPERTY(bool LogoutFlag READ LogoutFlag WRITE setLogoutFlag)
    Q_PROPERTY(int LogoutValue READ LogoutValue WRITE setLogoutValue)
    Q_PROPERTY(int Busy READ Busy)

public:
    enum ProxyKind { kProxyNone = 0, kProxySocks5 = 2, kProxyFirewall = 3 };
    static constexpr int kMethodPost = 3;
    // A request with no answer by then ends with kErrorTimedOut.
    static constexpr int kRequestTimeOutMs = 60000;
    // ErrorCode of a request that got no answer (Winsock numbers); an answer whose
    // status is outside 200-299 ends with that status as its ErrorCode.
    static constexpr int kErrorRefused = 10061;
    static constexpr int kErrorClosed = 10054;
    static constexpr int kErrorTimedOut = 10060;
    static constexpr int kErrorHostNotFound = 11001;
    static constexpr int kErrorProxyCredentials = 407;
    static constexpr int kErrorOther = 10050;

    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    // The server: a host name or dotted address, without scheme or path.
    QString URL() const { return m_url; }
    void setURL(const QString& host) { m_url = host; }
    int RemotePort() const { return m_remotePort; }
    void setRemotePort(int port) { m_remotePort = port; }
    // Posted exactly as given.
    QByteArray RequestBody() const { return m_body; }
    void setRequestBody(const QByteArray& body) { m_body = body; }

    int ProxyType() const { return m_proxyType; }
    void setProxyType(int type) { m_proxyType = type; }
    QString ProxyHost() const { return m_proxyHost; }
    void setProxyHost(const QString& host) { m_proxyHost = host; }
    int ProxyPort() const { return m_proxyPort; }
    void setProxyPort(int port) { m_proxyPort = port; }
    QString ProxyUser() const { return m_proxyUser; }
    void setProxyUser(const QString& user) { m_proxyUser = user; }
    // Write-only from outside: the password never leaves the client.
    void setProxyPassword(const QString& password) { m_proxyPassword = password; }

    // Set on the client of a session's last request: the connection is not kept.
    bool LogoutFlag() const { return m_logoutFlag; }
    void setLogoutFlag(bool on) { m_logoutFlag = on; }
    int LogoutValue() const { return m_logoutValue; }
    void setLogoutValue(int value) { m_logoutValue = value; }

    // Starts the request. Throws platform::Error while another request runs or when
    // the URL is not a usable host.
    void Post();
    // Nonzero while a request runs; 0 from the moment Done is raised.
    int Busy() const { return m_reply ? 1 : 0; }
    // Ends the running request at once; no Done follows for it.
    void Cancel();

    // The answer of the last request (empty before one ended).
    QString ResponseText() const { return QString::fromUtf8(m_responseBody); }
    qint64 ResponseLength() const { return m_responseBody.size(); }
    int ResponseStatus() const { return m_responseStatus; }
    // The value of a response header, empty when absent.
    QString ResponseHeader(const QByteArray& name) const;
    void ClearResponse();

    // Lets a running request finish on its own: the client detaches from its owner
    // and deletes itself after Done (at once when nothing runs). Done still reaches
    // whoever stays connected.
    void releaseWhenDone();

    // Tests: every request goes to this port instead of RemotePort.
    static void SetPortOverride(std::optional<int> port);

signals:
    void Done(int Method, QString Request, QString Response, int ErrorCode, QString ErrorString);

private:
    void onFinished();
    void onTimeOut();
    void applyProxy();

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    Tickwell::TickTimer m_timeOut;
    bool m_timedOut = false;
    bool m_selfRelease = false;

    QString m_url;
    int m_remotePort = 80;
    QByteArray m_body;
    int m_proxyType = kProxyNone;
    QString m_proxyHost;
    int m_proxyPort = 0;
    QString m_proxyUser;
    QString m_proxyPassword;
    bool m_logoutFlag = false;
    int m_logoutValue = 0;

    QByteArray m_responseBody;
    QList<QPair<QByteArray, QByteArray>> m_responseHeaders;
    int m_responseStatus = 0;
};

}  // namespace platform
