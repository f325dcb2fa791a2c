#pragma once
// A connected TCP socket of the server, on its descriptor: reads what arrives and hands
// it to a callback, writes straight to the system and keeps what the system would not
// take until the socket can be written again. Much lighter than a QTcpSocket (no
// ring buffers, no size query before each read, no wait for writability while nothing
// waits to go out), which matters when thousands of connections each carry a message
// now and then: what a message touches of its connection is little and in one place.
// Never calls back from inside write(): a failed write ends the socket on the next
// turn of the event loop. On the server's own event loop the descriptor is watched
// for this object directly; on any other loop through socket notifiers.
#include "server/loop/EpollEventDispatcher.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace netserver {

class StreamSocket final : private DescriptorHandler {
public:
    // Takes the descriptor of a connected, non-blocking socket (closed with the object).
    explicit StreamSocket(int descriptor);
    ~StreamSocket();
    StreamSocket(const StreamSocket&) = delete;
    StreamSocket& operator=(const StreamSocket&) = delete;

    // Bytes as they arrive, in a buffer the next read reuses (valid during the call
    // only: every read of every connection would otherwise be a copy of its own); the
    // handler may close the socket.
    void setDataHandler(std::function<void(QByteArrayView)> handler) { m_onData = std::move(handler); }
    // The peer closed the connection, it failed, or a write failed; called once, never
    // after close().
    void setClosedHandler(std::function<void()> handler) { m_onClosed = std::move(handler); }

    bool isOpen() const { return m_fd >= 0; }
    // Queued behind what waits already; the part the system does not take now waits.
    void write(const QByteArray& bytes);
    // Bytes the system has not taken yet.
    qint64 bytesToWrite() const { return qint64(m_unsent.size()) - m_unsentOffset; }
    // Ends the connection at once; what waits is thrown away. No closed handler call.
    void close();

    const QHostAddress& localAddress() const { return m_localAddress; }
    quint16 localPort() const { return m_localPort; }
    const QHostAddress& peerAddress() const { return m_peerAddress; }
    quint16 peerPort() const { return m_peerPort; }

private:
    void descriptorReady(bool readable, bool writable) override;
    // Whether the loop wakes this socket when it can be written.
    void setWriteInterest(bool on);
    void onReadable();
    void onWritable();
    // Sends from data until the system takes no more; how much it took, -1 on failure.
    qsizetype sendSome(const char* data, qsizetype size);
    // Writes what waits; false when the connection failed.
    bool flushUnsent();
    void fail();

    // What a message reads or changes first, together; the rest after.
    int m_fd;
    bool m_failing = false;  // a failure is being reported on the next turn
    bool m_writeInterest = false;
    qsizetype m_unsentOffset = 0;
    QByteArray m_unsent;
    std::function<void(QByteArrayView)> m_onData;
    EpollEventDispatcher* m_loop;  // null: watched through the notifiers
    std::function<void()> m_onClosed;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;  // made when the system first refuses bytes
    QObject m_context;  // for the failure reported on the next turn
    QHostAddress m_localAddress;
    QHostAddress m_peerAddress;
    quint16 m_localPort = 0;
    quint16 m_peerPort = 0;
};

}  // namespace netserver
