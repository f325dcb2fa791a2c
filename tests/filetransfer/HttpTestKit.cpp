/*
 * Implements the file helpers, the raw client and the event recorder of the file-transfer tests.
 * RawHttpClient gathers everything its socket delivers into one buffer through Qt signals, so its
 * waits run the event loop through testing_support::waitUntil. A disconnect and a socket error
 * both set the closed flag, which ends any pending wait early. The static HeadOf, BodyOf and
 * HeaderOf then cut that buffer at the first blank line. EventRecorder counts a transfer's Done
 * and Error signals and keeps the nominal time of the latest of each.
 */
#include "HttpTestKit.h"

#include "TunnelTestKit.h"

#include "filetransfer/CFileTransfer.h"
#include "platform/Clock.h"
#include "platform/HttpDownload.h"
#include "platform/HttpFileServer.h"
#include "support/TestSupport.h"

#include <QFile>

#include <memory>

namespace transfer_test {
namespace {

// Once paused, the slot no longer drains the socket, so Qt keeps at most this one byte and the
// rest stays queued in the kernel.
constexpr int kPausedReadBufferBytes = 1;
const QByteArray kHeadEnd = QByteArrayLiteral("\r\n\r\n");

}  // namespace

// bytes is narrowed to int before it reaches Pattern, so the file holds exactly the returned bytes
// only for sizes that fit in an int.
QByteArray WritePatternFile(const QString& path, int seed, qint64 bytes) {
    const QByteArray data = tunnel_test::Pattern(seed, int(bytes));
    WriteWholeFile(path, data);
    return data;
}

QByteArray ReadWholeFile(const QString& path) {
    QFile f(path);
    // A missing or unreadable file and an empty file both give an empty array.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void WriteWholeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A file that cannot be opened is skipped silently; callers notice only when they read it
    // back.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

RawHttpClient::RawHttpClient(const QString& fromAddress, QObject* parent) : QObject(parent) {
    // Port 0 takes any free port on the given address, so the server sees the connection come from
    // that loopback address.
    m_socket.bind(QHostAddress(fromAddress), 0);
    QObject::connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
        // While paused, incoming data is left in the socket rather than moved into the received
        // buffer.
        if (!m_paused) m_received += m_socket.readAll();
    });
    QObject::connect(&m_socket, &QTcpSocket::disconnected, this, [this] { m_closed = true; });
    QObject::connect(&m_socket, &QTcpSocket::connected, this, [this] { m_connected = true; });
    // An error counts as closed, so waits for bytes or for a connection end at once after a
    // refused or reset connection.
    QObject::connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        m_closed = true;
    });
}

bool RawHttpClient::connectTo(const QHostAddress& address, quint16 port, int nominalWaitMs) {
    m_socket.connectToHost(address, port);
    // A close also ends the wait, so success is decided by the connected flag and not by the
    // wait's result alone.
    return testing_support::waitUntil([this] { return m_connected || m_closed; }, nominalWaitMs) && m_connected;
}

bool RawHttpClient::waitForBytes(qint64 bytes, int nominalWaitMs) {
    // As in connectTo, a close ends the wait early; only the size of the buffer decides the
    // answer.
    return testing_support::waitUntil([&] { return m_received.size() >= bytes || m_closed; }, nominalWaitMs) &&
           m_received.size() >= bytes;
}

bool RawHttpClient::waitClosed(int nominalWaitMs) {
    return testing_support::waitUntil([this] { return m_closed; }, nominalWaitMs);
}

void RawHttpClient::pauseReading() {
    m_paused = true;
    m_socket.setReadBufferSize(kPausedReadBufferBytes);
}

QByteArray RawHttpClient::HeadOf(const QByteArray& response) {
    const qsizetype end = response.indexOf(kHeadEnd);
    // A response whose blank line has not arrived yet has no head; the head never includes the
    // CRLFCRLF.
    return end < 0 ? QByteArray() : response.left(end);
}

QByteArray RawHttpClient::BodyOf(const QByteArray& response) {
    const qsizetype end = response.indexOf(kHeadEnd);
    // For "HTTP/1.1 200 OK\r\n\r\nab" the blank line is found at 15, and the body starts at 15 + 4
    // = 19, giving "ab".
    return end < 0 ? QByteArray() : response.mid(end + kHeadEnd.size());
}

QByteArray RawHttpClient::HeaderOf(const QByteArray& response, const QByteArray& name) {
    // Splitting on LF and trimming each line handles CRLF endings. The first line whose text
    // before its first colon matches the name, ignoring case, gives the value. The status line has
    // no colon before its text, so it never matches; a missing header gives an empty array, the
    // same as an empty value.
    const QList<QByteArray> lines = HeadOf(response).split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).compare(name, Qt::CaseInsensitive) == 0) return line.mid(colon + 1).trimmed();
    }
    return {};
}

// The counters keep every signal, while doneAt and errorAt hold only the time of the latest one of
// each kind.
EventRecorder::EventRecorder(xferhub::CFileTransfer* transfer) {
    QObject::connect(transfer, &xferhub::CFileTransfer::Done, this, [this] {
        ++done;
        doneAt = testing_support::nowMs();
    });
    QObject::connect(transfer, &xferhub::CFileTransfer::Error, this, [this](int code) {
        errors << code;
        errorAt = testing_support::nowMs();
    });
}

}  // namespace transfer_test
