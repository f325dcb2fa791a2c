/*
 * Accepts connections itself from QTcpServer's listening descriptor: the server only binds and
 * listens, and a QSocketNotifier on its socket calls onReadable. Each wakeup takes up to kBatch
 * connections with accept4. The notifier is on only while the acceptor is neither paused nor
 * resting, so in both states connections wait in the system's queue.
 */
#include "server/gateway/ConnectionAcceptor.h"

#include "server/core/NominalDelay.h"

#include <QMetaMethod>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace netserver {

ConnectionAcceptor::ConnectionAcceptor(QObject* parent) : QObject(parent) {}

bool ConnectionAcceptor::listen(const QHostAddress& address, quint16 port, QString* error) {
    if (!m_server.listen(address, port)) {
        if (error) *error = m_server.errorString();
        return false;
    }
    // After this, only onReadable takes connections from the descriptor.
    m_server.pauseAccepting();  // the server's own notices stay off: this takes the connections
    m_notifier = new QSocketNotifier(m_server.socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ConnectionAcceptor::onReadable);
    updateNotifier();
    return true;
}

void ConnectionAcceptor::setPaused(bool paused) {
    m_paused = paused;
    updateNotifier();
}

void ConnectionAcceptor::updateNotifier() {
    if (m_notifier) m_notifier->setEnabled(!m_paused && !m_resting);
}

void ConnectionAcceptor::onReadable() {
    // m_paused is checked again on each turn, so a receiver of accepted that pauses the acceptor
    // stops the batch at once.
    for (int n = 0; n < kBatch && !m_paused && !m_resting; ++n) {
        const int fd = ::accept4(int(m_server.socketDescriptor()), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            const int e = errno;
            if (e == EAGAIN || e == EWOULDBLOCK) return;  // nothing more waits
            // These retries still count toward kBatch.
            if (e == EINTR || e == ECONNABORTED || e == EPROTO) continue;  // a peer gone before its turn
            // Out of descriptors or memory (or anything else that would fail again at once).
            m_resting = true;
            updateNotifier();
            emit resting(QString::fromLocal8Bit(std::strerror(e)));
            runAfter(this, kRetryMs, [this] {
                m_resting = false;
                updateNotifier();
            });
            return;
        }
        // Without a receiver, the descriptor would have no owner, so it is closed here.
        if (!isSignalConnected(QMetaMethod::fromSignal(&ConnectionAcceptor::accepted))) {
            ::close(fd);
            continue;
        }
        emit accepted(fd);
    }
}

}  // namespace netserver
