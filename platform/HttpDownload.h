#pragma once
// Fetches one URL with a GET and streams a successful body (status 200-299) into a
// file, as the receiving side of a file transfer uses it: set ResponseFile, call
// Get; Progress follows the body, and Done comes exactly once when the request has
// ended, with ErrorCode 0 for a whole body written to the file. A cancelled
// request ends without Done. Proxies are never used and redirects never followed.
#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace platform {

class HttpDownload : public QObject {
    Q_OBJECT

public:
    static constexpr int kMethodGet = 1;
    // ErrorCode of a request that got no whole answer (Winsock numbers); an answer
    // whose status is outside 200-299 ends with that status as its ErrorCode and
    // leaves the file untouched.
    static constexpr int kErrorRefused = 10061;
    static constexpr int kErrorClosed = 10054;
    static constexpr int kErrorTimedOut = 10060;
    static constexpr int kErrorHostNotFound = 11001;
    static constexpr int kErrorOther = 10050;
    // The body could not be written to the file.
    static constexpr int kErrorFileAccess = 75;
    // The body was longer than MaxBodyBytes (Winsock's "message too long").
    static constexpr int kErrorBodyTooLong = 10040;
    // MaxBodyBytes when any length is taken.
    static constexpr qint64 kNoBodyLimit = -1;
    // The most body bytes held in memory before the connection waits for the file.
    static constexpr int kReadBufferBytes = 256 * 1024;

    explicit HttpDownload(QObject* parent = nullptr);
    ~HttpDownload() override;

    // Where a successful body goes: created (or emptied) when the answer's head
    // arrives, written as the body comes, closed before Done.
    QString ResponseFile() const { return m_path; }
    void setResponseFile(const QString& path) { m_path = path; }
    // The longest body taken: an answer that announces or brings more ends the
    // request with kErrorBodyTooLong, and no byte past the limit reaches the file.
    qint64 MaxBodyBytes() const { return m_maxBody; }
    void setMaxBodyBytes(qint64 bytes) { m_maxBody = bytes < 0 ? kNoBodyLimit : bytes; }

    // Starts the request. Throws platform::Error while another request runs or when
    // the URL is not an http URL with a host.
    void Get(const QString& url);
    // Ends the running request at once; no Done follows for it.
    void Cancel();
    bool Busy() const { return !m_reply.isNull(); }

    int ResponseStatus() const { return m_status; }
    qint64 BytesWritten() const { return m_bytes; }

signals:
    // Position and Total count body bytes; Total is 0 when the answer does not say.
    void Progress(int Method, QString Request, QString Response, qint64 Position, qint64 Total);
    void Done(int Method, QString Request, QString Response, int ErrorCode, QString ErrorString);
    // The server closed the connection before the answer was whole.
    void Disconnected();

private:
    void onReadyRead();
    void onProgress(qint64 received, qint64 total);
    void onFinished();
    bool statusKnown();
    bool openFile();
    bool overLimit(qint64 more) const;
    void finish(int code, const QString& text);

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QString m_path;
    QString m_url;
    std::unique_ptr<QFile> m_file;
    int m_status = 0;
    qint64 m_bytes = 0;
    bool m_fileFailed = false;
    qint64 m_maxBody = kNoBodyLimit;
    bool m_tooLong = false;
};

}  // namespace platform
