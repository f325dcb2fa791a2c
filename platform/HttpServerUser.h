#pragma once
// One connection of an HttpFileServer: reads request heads (skipping any request
// body), announces each complete request, and streams the response its handler
// prepared: the head, then the body in chunks as the socket drains, so a file is
// never read whole into memory. HTTP/1.1 connections stay open between requests
// unless the client asks to close.
#include "HttpServerRequest.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <memory>

namespace platform {

class HttpServerUser : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxHeadBytes = 16 * 1024;       // a longer request head is refused
    static constexpr int kMaxPendingBytes = 64 * 1024;    // input held while a response is out
    static constexpr int kChunkBytes = 64 * 1024;         // read from the file at once
    static constexpr int kMaxQueuedBytes = 256 * 1024;    // handed to the socket ahead of the network
    // The system's send buffer of a connection. Kept small so that what counts as
    // written out (TransferProgress) stays close to what the client has taken:
    // a large buffer would report a whole file as sent long before it is read.
    static constexpr int kSendBufferBytes = 64 * 1024;

    // Takes the socket over.
    HttpServerUser(int id, QTcpSocket* socket, QObject* parent = nullptr);
    ~HttpServerUser() override;

    int Id() const { return m_id; }
    // The request that waits for its response (null when none does).
    HttpServerRequest* Request(int requestIndex) const;
    int RequestIndex() const { return m_requestIndex; }
    bool WaitsForResponse() const { return m_state == State::WaitingResponse; }
    QTcpSocket* Socket() const { return m_socket; }

    // Sends the prepared response of the waiting request; false when none waits.
    bool SendResponse();
    // Closes at once; no more signals.
    void Drop();

signals:
    void RequestDone(int User, int RequestIndex);
    void TransferProgress(int User, int RequestIndex, qint64 Position, qint64 Total);
    void Disconnected(int User);

private:
    // Closing: the server ends the connection itself; Closed: nothing more happens.
    enum class State { ReadingHead, SkippingBody, WaitingResponse, Sending, Closing, Closed };

    void onReadyRead();
    void onBytesWritten(qint64 bytes);
    void onDisconnected();
    void processInput();
    void refuse(int status);
    void fillSocket();
    void responseSent();
    void closeGracefully();
    bool connected() const;

    int m_id;
    QPointer<QTcpSocket> m_socket;
    State m_state = State::ReadingHead;
    QByteArray m_input;
    qint64 m_bodyToSkip = 0;
    std::unique_ptr<HttpServerRequest> m_request;
    int m_requestIndex = 0;

    // The response under way.
    std::unique_ptr<QFile> m_file;
    QByteArray m_textBody;
    qint64 m_total = 0;         // body bytes to send
    qint64 m_queued = 0;        // body bytes handed to the socket
    qint64 m_written = 0;       // body bytes the socket has written out
    qint64 m_headLeft = 0;      // head bytes not yet written out
    bool m_sendBody = true;     // false for HEAD
    bool m_keepAlive = true;
};

}  // namespace platform
