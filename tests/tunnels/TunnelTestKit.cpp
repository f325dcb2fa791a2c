/*
 * Helpers for the tunnel tests and the peer program. Pattern gives each seed a repeatable byte
 * stream. A StreamClient sends one such stream through the tunnel, and the EchoServer on the far
 * side writes it back, so the client can compare what returns with what it sent. A StreamClient
 * can also stop reading to make the tunnel back up. ChildProgram runs a helper executable and
 * collects its output lines so that tests can wait for one by prefix.
 */
#include "TunnelTestKit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace tunnel_test {
namespace {

// While paused, Qt holds at most this much unread data, and the kernel buffer is set this small so
// the sender backs up quickly.
constexpr int kPausedReadBufferBytes = 1024;
constexpr int kPausedKernelBufferBytes = 4096;
constexpr int kStopWaitMs = 5000;
constexpr int kPollPauseUs = 500;

}  // namespace

QByteArray Pattern(int seed, int bytes) {
    QByteArray out(bytes, '\0');
    quint32 x = 2166136261u ^ quint32(seed) * 16777619u;
    // The low 8 bits are taken after each xorshift round, so equal seeds give equal bytes and a
    // shorter stream is a prefix of a longer one with the same seed.
    for (int i = 0; i < bytes; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = char(x & 0xFF);
    }
    return out;
}

EchoServer::EchoServer(const QHostAddress& address, QObject* parent) : QObject(parent) {
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can cover several pending sockets, so all of them are drained.
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            ++m_connections;
            // Parenting ties leftover sockets to the server's lifetime; deleteLater frees each one
            // when its peer disconnects.
            s->setParent(this);
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->write(s->readAll()); });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    // Port 0 lets the system pick a free port.
    m_server.listen(address, 0);
}

StreamClient::StreamClient(int seed, int bytes, QObject* parent)
    : QObject(parent), m_sent(Pattern(seed, bytes)) {
    QObject::connect(&m_socket, &QTcpSocket::connected, this, [this] {
        // The kernel takes a smaller receive buffer only once the socket exists.
        if (m_paused) m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kPausedKernelBufferBytes);
        // The whole pattern is queued at connect time, and Qt writes it out as the socket allows.
        m_socket.write(m_sent);
    });
    QObject::connect(&m_socket, &QTcpSocket::readyRead, this, [this] { readSome(); });
    QObject::connect(&m_socket, &QTcpSocket::disconnected, this, [this] { m_disconnected = true; });
}

void StreamClient::connectTo(const QHostAddress& address, quint16 port) { m_socket.connectToHost(address, port); }

void StreamClient::setPaused(bool paused) {
    m_paused = paused;
    if (paused) {
        // With a bounded read buffer, Qt stops taking data from the kernel once 1024 bytes are
        // waiting.
        m_socket.setReadBufferSize(kPausedReadBufferBytes);
    } else {
        // 0 removes the bound; readSome runs now because bytes held during the pause may bring no
        // new readyRead.
        m_socket.setReadBufferSize(0);
        readSome();
    }
}

void StreamClient::readSome() {
    if (m_paused) return;
    m_received += m_socket.readAll();
}

ChildProgram::~ChildProgram() { stop(); }

bool ChildProgram::start(const QString& program, const QStringList& arguments) {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, arguments);
    return m_process.waitForStarted();
}

void ChildProgram::readLines() {
    m_partial += m_process.readAllStandardOutput();
    int nl = 0;
    // A trailing piece without a newline stays in m_partial until the rest arrives; trimmed drops
    // a carriage return.
    while ((nl = int(m_partial.indexOf('\n'))) >= 0) {
        m_lines << QString::fromUtf8(m_partial.left(nl)).trimmed();
        m_partial.remove(0, nl + 1);
    }
}

bool ChildProgram::sawLine(const QString& prefix) {
    readLines();
    for (const QString& l : std::as_const(m_lines))
        if (l.startsWith(prefix)) return true;
    return false;
}

QString ChildProgram::waitForLine(const QString& prefix, int realTimeoutMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        readLines();
        for (const QString& l : std::as_const(m_lines))
            if (l.startsWith(prefix)) return l;
        // Lines already read are checked before giving up, so a line printed just before the child
        // exited is still found.
        if (timer.elapsed() > realTimeoutMs || m_process.state() == QProcess::NotRunning) return {};
        // Events keep being processed so the test's own sockets and managers go on running while
        // it waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(kPollPauseUs);
    }
}

QStringList ChildProgram::lines() {
    readLines();
    return m_lines;
}

void ChildProgram::stop() {
    if (m_process.state() == QProcess::NotRunning) return;
    // Asks the child to end first, and kills it only if it has not finished within 5 seconds.
    m_process.terminate();
    if (!m_process.waitForFinished(kStopWaitMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopWaitMs);
    }
}

}  // namespace tunnel_test
