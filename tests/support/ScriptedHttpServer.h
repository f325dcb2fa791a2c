/*
 * Serves scripted HTTP answers to loopback clients. listen() makes the QTcpServer; accept() wraps
 * each new socket in a Connection owned by m_connections, and that socket's readyRead drives
 * read(). read() buffers bytes, cuts out each complete request, appends it to requests and passes
 * it to answer(), which asks the respond script what to send. The script and the recorded requests
 * are public, so a test may swap the script or inspect requests between its calls.
 */
#pragma once
// A small HTTP/1.x responder in the test process: it listens on its own loopback
// address (a port of the system's choice unless one is given), reads each request
// whole (request line, headers, Content-Length body), records it and answers with
// whatever the test's script returns: a status and body, raw bytes, silence, or a
// closed connection. Keep-alive connections carry several requests. Header-only.
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace testing_support {

class ScriptedHttpServer {
public:
    struct Request {
        QByteArray method;
        QByteArray target;   // as on the request line
        QByteArray version;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // Gives the value of the first header whose name matches case-insensitively, so
        // "content-length" finds "Content-Length"; gives an empty array when no header matches.
        QByteArray header(const QByteArray& name) const {
            for (const auto& h : headers)
                if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
            return {};
        }
    };

    struct Response {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray body;
        QByteArray contentType = "text/plain";
        // answer() checks hold first, then closeWithoutAnswer, then raw; status, reason, body and
        // contentType apply only when all three are unset.
        bool hold = false;               // never answer
        bool closeWithoutAnswer = false; // drop the connection
        std::optional<QByteArray> raw;   // sent as it is, then the connection closes

        static Response ok(const QByteArray& body) {
            Response r;
            r.body = body;
            return r;
        }
        static Response withStatus(int code, const QByteArray& reason, const QByteArray& body = {}) {
            Response r;
            r.status = code;
            r.reason = reason;
            r.body = body;
            return r;
        }
    };

    // By default every request gets 200 with the body "ok".
    std::function<Response(const Request&)> respond = [](const Request&) { return Response::ok("ok"); };
    QList<Request> requests;

    ~ScriptedHttpServer() { close(); }

    // Port 0 lets the system choose; port() reads back the port actually bound.
    bool listen(const QString& address, quint16 port = 0) {
        m_server = std::make_unique<QTcpServer>();
        QObject::connect(m_server.get(), &QTcpServer::newConnection, [this] { accept(); });
        return m_server->listen(QHostAddress(address), port);
    }
    quint16 port() const { return m_server ? m_server->serverPort() : 0; }
    void close() {
        for (auto& c : m_connections)
            if (c->socket) c->socket->abort();
        m_connections.clear();
        if (m_server) m_server->close();
        m_server.reset();
    }
    int connections() const { return int(m_connections.size()); }

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
    };

    // Each Connection sits on the heap, so the raw pointer captured for readyRead stays valid when
    // m_connections grows.
    void accept() {
        while (QTcpSocket* s = m_server->nextPendingConnection()) {
            auto c = std::make_unique<Connection>();
            c->socket = s;
            Connection* raw = c.get();
            m_connections.push_back(std::move(c));
            QObject::connect(s, &QTcpSocket::readyRead, [this, raw] { read(*raw); });
        }
    }

    // Several requests in one read are handled in turn; an incomplete head or body returns and
    // waits for more bytes. Example: with the head ending at index 40 and Content-Length 5, the
    // request needs 49 buffered bytes, the body is taken from 44, and 49 bytes are removed.
    void read(Connection& c) {
        if (!c.socket) return;
        c.buffer += c.socket->readAll();
        for (;;) {
            const qsizetype end = c.buffer.indexOf("\r\n\r\n");
            if (end < 0) return;
            const QList<QByteArray> lines = c.buffer.left(end).split('\n');
            Request r;
            // Parts missing from the request line stay empty.
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            r.method = first.value(0);
            r.target = first.value(1);
            r.version = first.value(2);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                // Lines without a colon, or starting with one, are skipped; trimming drops the
                // '\r' left by splitting on '\n'.
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0) r.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
            }
            // A missing or non-numeric Content-Length gives 0, so the body is empty.
            const qsizetype length = r.header("Content-Length").toLongLong();
            if (c.buffer.size() < end + 4 + length) return;
            r.body = c.buffer.mid(end + 4, length);
            c.buffer.remove(0, end + 4 + length);
            requests.append(r);
            // Once the connection is closed or closing, bytes still in the buffer are left
            // unparsed.
            if (!answer(c, r)) return;
        }
    }

    // False when the connection is gone.
    bool answer(Connection& c, const Request& r) {
        const Response response = respond(r);
        if (!c.socket) return false;
        // A held request gets no answer, yet later requests on the same connection are still read
        // and answered.
        if (response.hold) return true;
        if (response.closeWithoutAnswer) {
            c.socket->abort();
            return false;
        }
        if (response.raw) {
            c.socket->write(*response.raw);
            c.socket->disconnectFromHost();
            return false;
        }
        // The connection closes after the answer for HTTP/1.0 or when Connection or
        // Proxy-Connection says close; otherwise it stays open for more requests.
        const bool close = r.version == "HTTP/1.0" || r.header("Connection").compare("close", Qt::CaseInsensitive) == 0 ||
                           r.header("Proxy-Connection").compare("close", Qt::CaseInsensitive) == 0;
        // The status line always says HTTP/1.1, whatever the request's version.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
        out += "Content-Type: " + response.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        if (close) out += "Connection: close\r\n";
        out += "\r\n" + response.body;
        c.socket->write(out);
        c.socket->flush();
        if (close) {
            c.socket->disconnectFromHost();
            return false;
        }
        return true;
    }

    std::unique_ptr<QTcpServer> m_server;
    // Entries are removed only by close(), so connections() counts every accepted connection,
    // including those already closed.
    std::vector<std::unique_ptr<Connection>> m_connections;
};

}  // namespace testing_support
