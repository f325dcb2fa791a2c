/*
 * Each connection runs as a state machine: ReadingHead, then SkippingBody, then WaitingResponse
 * (which emits RequestDone), then Sending, and then back to ReadingHead or into Closing; Closed is
 * final. Incoming bytes pile up in m_input and are consumed by processInput. Outgoing bytes are
 * paced: SendResponse writes the head, fillSocket queues body chunks, and onBytesWritten counts
 * what has gone out and refills the socket. Signal handlers may destroy this object, so loops and
 * emits are guarded by a QPointer to it.
 */
#include "HttpServerUser.h"

namespace platform {
namespace {

const QByteArray kHeadEnd = QByteArrayLiteral("\r\n\r\n");
constexpr int kStatusBadRequest = 400;
constexpr int kStatusNotImplemented = 501;

}  // namespace

HttpServerUser::HttpServerUser(int id, QTcpSocket* socket, QObject* parent)
    : QObject(parent), m_id(id), m_socket(socket) {
    // Owned by the user from here on, so deleting the user also deletes the socket.
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBufferBytes);
    connect(socket, &QTcpSocket::readyRead, this, &HttpServerUser::onReadyRead);
    connect(socket, &QTcpSocket::bytesWritten, this, &HttpServerUser::onBytesWritten);
    connect(socket, &QTcpSocket::disconnected, this, &HttpServerUser::onDisconnected);
}

HttpServerUser::~HttpServerUser() { Drop(); }

HttpServerRequest* HttpServerUser::Request(int requestIndex) const {
    // A stale index from an earlier RequestDone, or any state other than WaitingResponse, gives
    // null.
    if (m_state != State::WaitingResponse || requestIndex != m_requestIndex) return nullptr;
    return m_request.get();
}

void HttpServerUser::Drop() {
    m_state = State::Closed;
    m_file.reset();
    if (!m_socket) return;
    // Signals are cut before abort, so the disconnected signal from the abort never reaches
    // onDisconnected and Disconnected is not emitted.
    m_socket->disconnect(this);
    m_socket->abort();
}

bool HttpServerUser::connected() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void HttpServerUser::closeGracefully() {
    m_state = State::Closing;
    m_file.reset();
    m_input.clear();
    // The state stays Closing until the socket reports disconnected, and then onDisconnected emits
    // Disconnected once.
    if (m_socket) m_socket->disconnectFromHost();  // written data goes out first
}

void HttpServerUser::onDisconnected() {
    // Guards against a second Disconnected, for instance when processInput has already called
    // onDisconnected and the socket's signal comes later.
    if (m_state == State::Closed) return;
    m_state = State::Closed;
    m_file.reset();
    emit Disconnected(m_id);
}

void HttpServerUser::onReadyRead() {
    if (!m_socket || m_state == State::Closed || m_state == State::Closing) {
        // Read and thrown away, so input on a closing connection does not pile up.
        if (m_socket) m_socket->readAll();  // nothing more is read from a closing connection
        return;
    }
    m_input += m_socket->readAll();
    processInput();
}

void HttpServerUser::processInput() {
    // A RequestDone handler may destroy this object; the loop checks self first on each turn and
    // stops once it is null.
    QPointer<HttpServerUser> self(this);
    while (self && (m_state == State::ReadingHead || m_state == State::SkippingBody ||
                    m_state == State::WaitingResponse || m_state == State::Sending)) {
        if (m_state == State::SkippingBody) {
            // For a 100-byte body of which 40 bytes have arrived, 40 are dropped, 60 remain, and
            // the loop returns to wait for more.
            const qint64 skip = qMin<qint64>(m_bodyToSkip, m_input.size());
            m_input.remove(0, skip);
            m_bodyToSkip -= skip;
            if (m_bodyToSkip > 0) return;
            m_state = State::WaitingResponse;
            emit RequestDone(m_id, m_requestIndex);
            continue;  // the handler may have answered already
        }
        // While a response waits or is being sent, further input such as a pipelined request is
        // only held; it is parsed after responseSent.
        if (m_state != State::ReadingHead) {
            // A client that keeps sending while its answer is out is held to a bound.
            if (m_input.size() > kMaxPendingBytes) {
                m_file.reset();
                if (m_socket) m_socket->abort();
                onDisconnected();  // once, whether or not the socket told already
            }
            return;
        }
        const qsizetype end = m_input.indexOf(kHeadEnd);
        if (end < 0) {
            // No blank line yet: more than kMaxHeadBytes buffered is refused, anything less waits
            // for more input.
            if (m_input.size() > kMaxHeadBytes) refuse(kStatusBadRequest);
            return;
        }
        // The end was found but lies past the limit, as when one read brings a 20 KiB head at
        // once.
        if (end > kMaxHeadBytes) {
            refuse(kStatusBadRequest);
            return;
        }
        const QByteArray head = m_input.left(end);
        // The head and its 4-byte terminator are consumed; what follows is the body or the next
        // request.
        m_input.remove(0, end + kHeadEnd.size());
        auto request = std::make_unique<HttpServerRequest>();
        const HttpServerRequest::ParseResult r = HttpServerRequest::Parse(head, *request);
        if (r != HttpServerRequest::ParseResult::Ok) {
            // Unsupported is answered with 501 and Malformed with 400.
            refuse(r == HttpServerRequest::ParseResult::Unsupported ? kStatusNotImplemented : kStatusBadRequest);
            return;
        }
        m_request = std::move(request);
        // Counts the requests on this connection, so the first one has index 1.
        ++m_requestIndex;
        m_bodyToSkip = m_request->RequestBodyLength;
        m_state = State::SkippingBody;
    }
}

void HttpServerUser::refuse(int status) {
    // The server's own answer to a request it cannot read; the connection ends.
    HttpServerRequest answer;
    answer.StatusCode = status;
    // The body is the reason phrase itself, for instance "Bad Request" (11 bytes) for 400.
    const QByteArray body = HttpServerRequest::ReasonPhrase(status);
    // Written before closeGracefully, so disconnectFromHost still sends it.
    if (connected()) m_socket->write(answer.ResponseHead(body.size(), false) + body);
    closeGracefully();
}

bool HttpServerUser::SendResponse() {
    // False also for a second call on the same request, because the first call has already moved
    // the state to Sending.
    if (m_state != State::WaitingResponse || !m_request || !connected()) return false;
    m_keepAlive = m_request->KeepAlive();
    m_sendBody = !m_request->IsHead();
    m_file = m_request->TakeResponseFile();
    if (m_file) {
        m_textBody.clear();
        // The length is fixed from the file's size now; fillSocket closes the connection if the
        // file later yields fewer bytes.
        m_total = m_file->size();
    } else {
        m_textBody = m_request->ResponseText.toUtf8();
        m_total = m_textBody.size();
    }
    m_queued = 0;
    m_written = 0;
    const QByteArray head = m_request->ResponseHead(m_total, m_keepAlive);
    // Lets onBytesWritten tell head bytes from body bytes.
    m_headLeft = head.size();
    m_state = State::Sending;
    m_socket->write(head);
    if (!m_sendBody) {
        // Reset only after the head was built, so a HEAD response announces the real length but is
        // complete as soon as its head is written.
        m_total = 0;
        m_file.reset();
    }
    // Queues the first chunks now; the rest follow from onBytesWritten.
    fillSocket();
    return true;
}

void HttpServerUser::fillSocket() {
    while (connected() && m_state == State::Sending && m_queued < m_total &&
           m_socket->bytesToWrite() < kMaxQueuedBytes) {
        QByteArray chunk;
        // The last chunk is shorter: with a total of 100000 bytes, the first chunk is 65536 and
        // the second 34464.
        const qint64 want = qMin<qint64>(kChunkBytes, m_total - m_queued);
        if (m_file) {
            chunk = m_file->read(want);
            if (chunk.size() != want) {
                // The file shrank under us: the promised length cannot be kept, so the
                // connection ends and the client sees a short body.
                closeGracefully();
                return;
            }
        } else {
            chunk = m_textBody.mid(m_queued, want);
        }
        m_queued += chunk.size();
        m_socket->write(chunk);
    }
}

void HttpServerUser::onBytesWritten(qint64 bytes) {
    if (m_state != State::Sending) return;
    // With a 120-byte head and a first bytesWritten of 1000, 120 are counted as head and 880 as
    // body.
    const qint64 head = qMin(bytes, m_headLeft);
    m_headLeft -= head;
    const qint64 body = bytes - head;
    QPointer<HttpServerUser> self(this);
    // An empty body still gets one progress signal, for 0 of 0, once the head is out.
    if (m_headLeft == 0 && (body > 0 || m_total == 0)) {
        m_written += body;
        if (m_sendBody) emit TransferProgress(m_id, m_requestIndex, m_written, m_total);
        // A TransferProgress handler may have destroyed or dropped this object.
        if (!self || m_state != State::Sending) return;
    }
    // Done once every body byte is out; a response with no body is done as soon as its head is.
    if (m_headLeft == 0 && m_written >= m_total) {
        responseSent();
        return;
    }
    fillSocket();
}

void HttpServerUser::responseSent() {
    m_file.reset();
    m_textBody.clear();
    // Released here, so Request() gives null until the next request is parsed.
    m_request.reset();
    if (!m_keepAlive) {
        closeGracefully();
        return;
    }
    m_state = State::ReadingHead;
    // A pipelined request already held in m_input is parsed now rather than waiting for more
    // input.
    processInput();  // a request that came in the meantime
}

}  // namespace platform
